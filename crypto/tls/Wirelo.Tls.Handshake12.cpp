// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::HandleLegacyHandshakeMessage(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleLegacyCertificate(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleServerKeyExchange(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleLegacyCertificateRequest(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleServerHelloDone(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::SendClientKeyExchange() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleChangeCipherSpec(const TBytes& payload) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleLegacyFinished(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

}  // namespace quenvail::crypto::tls
