// Placeholder until path validation lands.

#include "crypto/tls/Wirelo.Tls.Verify.h"

#include <stdexcept>

namespace quenvail::crypto::tls {

TWireloTlsCertificateVerdict VerifyServerCertificates(const std::vector<TBytes>&, const std::string&, bool,
                                                      const TWireloTlsServerTrust&) {
    throw std::logic_error("not built yet");
}
TWireloTlsCertificateCheck NewCertificateCheck(TWireloTlsServerTrust) { throw std::logic_error("not built yet"); }
uint8_t CertificateFailureAlert(TWireloTlsCertificateFailure) { throw std::logic_error("not built yet"); }

}  // namespace quenvail::crypto::tls
