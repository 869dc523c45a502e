// Placeholder until the certificate reader lands.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include <stdexcept>

namespace quenvail::crypto::tls {

TWireloTlsCertificateParse ParseCertificate(const TBytes&) { throw std::logic_error("not built yet"); }
bool VerifyCertificateSignature(const TWireloTlsCertificate&, const TWireloTlsPeerKey&) {
    throw std::logic_error("not built yet");
}
TBytes SubjectKeyFingerprint(const TWireloTlsCertificate&) { throw std::logic_error("not built yet"); }

}  // namespace quenvail::crypto::tls
