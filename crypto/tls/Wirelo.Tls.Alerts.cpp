// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::SendAlert(uint8_t level, uint8_t description) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleAlert(const TBytes& payload) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::Close() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::Fail(const std::string& text, uint8_t alertCode, bool sendAlert) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

}  // namespace quenvail::crypto::tls
