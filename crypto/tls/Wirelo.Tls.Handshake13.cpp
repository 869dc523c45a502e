// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::DeriveHandshakeKeys(const TBytes& sharedSecret) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleEncryptedExtensions(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleCertificateRequest(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleCertificate(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleCertificateVerify(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleFinished(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::DeriveApplicationKeys() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::SendClientFinished() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandlePostHandshake(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::UpdateTrafficKeys(TBytes& secret, std::unique_ptr<TWireloTlsRecordProtection>& protection) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::SendKeyUpdate() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

}  // namespace quenvail::crypto::tls
