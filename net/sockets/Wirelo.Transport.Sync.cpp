// Placeholder: filled in by the transport work.
#include "net/sockets/Wirelo.Transport.Sync.h"

namespace quenvail::net {

void TWireloStreamTransport::GetPeerCertificate(crypto::TBytes&, int32_t) const {
    throw EWireloException("not built yet");
}

}  // namespace quenvail::net
