// Placeholder until the host-name rules land.

#include "crypto/tls/Wirelo.Tls.HostName.h"

#include <stdexcept>

namespace quenvail::crypto::tls {

std::optional<TWireloTlsHostName> NormalizeHostName(std::string_view) { throw std::logic_error("not built yet"); }
std::optional<std::string> ToALabel(std::string_view) { throw std::logic_error("not built yet"); }
bool CertificateMatchesHost(const TWireloTlsCertificate&, const TWireloTlsHostName&) {
    throw std::logic_error("not built yet");
}

}  // namespace quenvail::crypto::tls
