// Alerts in both directions, the orderly close and the end of a connection on an error.
#include "crypto/tls/Wirelo.Tls.h"

#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <string>

namespace quenvail::crypto::tls {

namespace {
}  // namespace

void TWireloTlsClient::SendAlert(uint8_t level, uint8_t description) {
    const TBytes body{level, description};
    TBytes record;
    if (writeProtection_) {
        writeProtection_->Protect(record, content::kAlert, body);
    } else {
        // Before keys, TLS 1.0 to 1.2 alerts carry the negotiated version; otherwise 0x0303.
        const uint16_t recordVersion = LegacyVersionNegotiated() ? TlsVersionToWire(version_) : kRecordVersionTls12;
        record = BuildPlaintextRecord(content::kAlert, body, recordVersion);
    }
    outgoing_.Append(record);
}

void TWireloTlsClient::HandleAlert(const TBytes& payload) {
    // One alert per record: anything but two bytes is malformed.
    if (payload.size() != 2) throw EWireloTlsError("Malformed TLS alert", alert::kDecodeError);
    const uint8_t level = payload[0];
    const uint8_t description = payload[1];
    if (description == alert::kCloseNotify) {
        peerClosed_ = true;
        if (!writeClosed_) Close();
        state_ = TWireloTlsState::tlsClosed;
        return;
    }
    if (level != alertlevel::kWarning && level != alertlevel::kFatal)
        throw EWireloTlsError("Malformed TLS alert level", alert::kDecodeError);
    // Warnings end the connection just as fatal alerts do; nothing is sent back.
    Fail("Peer sent TLS alert " + std::to_string(description), description, false);
}

void TWireloTlsClient::Close() {
    if (writeClosed_) return;
    if (state_ == TWireloTlsState::tlsHandshaking || state_ == TWireloTlsState::tlsEstablished ||
        state_ == TWireloTlsState::tlsClosing) {
        SendAlert(alertlevel::kWarning, alert::kCloseNotify);
        writeClosed_ = true;
        state_ = peerClosed_ ? TWireloTlsState::tlsClosed : TWireloTlsState::tlsClosing;
        return;
    }
    writeClosed_ = true;
}

void TWireloTlsClient::Fail(const std::string& text, uint8_t alertCode, bool sendAlert) {
    if (state_ == TWireloTlsState::tlsFailed) return;
    errorText_ = text;
    alertCode_ = alertCode;
    // Nothing goes out after our own close_notify (RFC 8446 section 6.1).
    if (sendAlert && !writeClosed_) {
        try {
            SendAlert(alertlevel::kFatal, alertCode);
        } catch (...) {
            // The failure is recorded already; a lost alert changes nothing for the caller.
        }
    }
    state_ = TWireloTlsState::tlsFailed;
    step_ = TWireloTlsStep::tsNone;
    peerClosed_ = true;
    writeClosed_ = true;
    // Outgoing stays: the fatal alert and what was queued before it may still be sent.
    incoming_.Clear();
    handshakeBuffer_.Clear();
    plaintext_.Clear();
    transcript_.Clear();
    WipeSecrets();
    readProtection_.reset();
    writeProtection_.reset();
}

}  // namespace quenvail::crypto::tls
