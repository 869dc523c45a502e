// Placeholder: filled in by the engine work.
#include "crypto/tls/Wirelo.Tls.h"

namespace quenvail::crypto::tls {

void TWireloTlsClient::ProcessRecords(bool& handledRecord) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleRecord(uint8_t contentType, uint16_t recordVersion, const TBytes& payload) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::HandleHandshakeData(const TBytes& data) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::DispatchHandshake(const TBytes& message) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::RequireHandshakeBufferEmpty(const char* what) const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::SendHandshake(const TBytes& message, bool protect) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::ClearPeerCertificates() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::AddPeerCertificate(const TBytes& certificate) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::FinishPeerCertificates() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::WipeSecrets() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

void TWireloTlsClient::StartHandshake() {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

TWireloTlsProcessResult TWireloTlsClient::ProcessInput(const TBytes& data, int64_t offset, int64_t count) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::PendingOutput() const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::TakeOutput(TBytes& buffer, int64_t offset, int64_t count) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::PlaintextAvailable() const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::ReadPlaintext(TBytes& buffer, int64_t offset, int64_t count) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::WritePlaintext(const TBytes& data, int64_t offset, int64_t count) {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::PeerCertificateCount() const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

TBytes TWireloTlsClient::GetPeerCertificate(int32_t index) const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

int32_t TWireloTlsClient::PendingInput() const {
    throw EWireloTlsError("not built yet", alert::kInternalError);
}

TWireloTlsClient::TWireloTlsClient(std::string serverName, TWireloTlsCertificateCheck certificateCheck)
    : serverName_(std::move(serverName)), certificateCheck_(std::move(certificateCheck)) {}

TWireloTlsClient::~TWireloTlsClient() = default;

std::unique_ptr<TWireloTlsClient> NewTlsClient(const std::string& serverName, TWireloTlsCertificateCheck certificateCheck) {
    return std::make_unique<TWireloTlsClient>(serverName, std::move(certificateCheck));
}

}  // namespace quenvail::crypto::tls
