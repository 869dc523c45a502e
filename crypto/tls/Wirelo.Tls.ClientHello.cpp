// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::CreateKeyShare(uint16_t group) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

TBytes TWireloTlsClient::BuildClientHello() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

bool IsIPLiteral(const std::string&) { return false; }
bool IsIPv4Literal(const std::string&) { return false; }
TBytes EncodeServerName(const std::string&) { return {}; }

}  // namespace quenvail::crypto::tls
