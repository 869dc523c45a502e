// Placeholder until the name-constraint rules land.

#include "crypto/tls/Wirelo.Tls.NameConstraints.h"

#include <stdexcept>

namespace quenvail::crypto::tls {

bool NameConstraintsAllow(const TWireloTlsNameConstraints&, const TWireloTlsCertificate&) {
    throw std::logic_error("not built yet");
}

}  // namespace quenvail::crypto::tls
