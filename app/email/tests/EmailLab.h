#pragma once
// The e-mail lab: net/smtp's two-host lab (a client, a server, the lab CA and a server
// certificate for the server's address), the test files of this folder and the reader of
// stored e-mails, and a sender set up as the program sets up its own, sending from inside
// the client host.

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/email/General.Email.h"
#include "net/smtp/tests/SmtpLab.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app::testing {

using testsupport::SourcePath;

// What read_alert.py printed for a stored e-mail: the item name and its decoded values, in
// order.
using MailItems = std::vector<std::pair<std::string, std::vector<std::string>>>;

inline MailItems ReadAlert(const std::string& path) {
    const testsupport::ExecResult r =
        testsupport::RunProcess({testsupport::kPython3, SourcePath("app/email/tests/data/read_alert.py"), path});
    EXPECT_TRUE(r.Ok()) << r.Describe();
    MailItems items;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        std::vector<std::string> values;
        while (words >> word) values.push_back(testsupport::BytesFromHex(word));
        // An empty value is printed as nothing between two blanks.
        if (name == "from" && values.size() == 1) values.insert(values.begin(), "");
        items.emplace_back(name, values);
    }
    return items;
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
