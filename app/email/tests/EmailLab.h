#pragma once
// The e-mail lab: net/smtp's two-host lab (a client, a server, the lab CA and a server
// certificate for the server's address), the test files of this folder, and a sender set
// up as the program sets up its own, sending from inside the client host.

#include <optional>
#include <string>
#include <utility>

#include "app/email/General.Email.h"
#include "net/smtp/tests/SmtpLab.h"

namespace quenvail::app::testing {

inline std::string SourcePath(const std::string& relative) {
    return std::string(QUENVAIL_SOURCE_DIR) + "/" + relative;
}

class EmailLab : public net::testing::SmtpLab {
protected:
    // Sends through a sender like the program's, inside the client host: the outcome and
    // the error text.
    // refusedCertificate, when given, receives the sender's verdict on a refused certificate.
    std::pair<bool, std::string> Send(
        const TEmailSettings& settings, const TEmailMessage& message,
        std::optional<crypto::tls::TWireloTlsCertificateVerdict>* refusedCertificate = nullptr) {
        return InClient([&] {
            TEmailSender sender;
            sender.SenderName = "Quenvail";
            sender.HourlyLimit = 12;
            std::string error;
            const bool ok = sender.Send(settings, message, error, refusedCertificate);
            return std::make_pair(ok, error);
        });
    }
};

}  // namespace quenvail::app::testing
