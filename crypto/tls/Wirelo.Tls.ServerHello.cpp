// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::HandleServerHello(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

}  // namespace quenvail::crypto::tls
