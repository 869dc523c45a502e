// The TLS 1.3 handshake after the ServerHello: the handshake keys, the server's encrypted
// flight (EncryptedExtensions, an optional CertificateRequest, Certificate,
// CertificateVerify, Finished), the client's answer, the application keys, and the two
// post-handshake messages the client knows (NewSessionTicket, KeyUpdate).
#include "crypto/tls/Wirelo.Tls.Extensions.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"

#include <utility>

namespace quenvail::crypto::tls {

namespace {

constexpr uint8_t kUpdateRequested = 1;

// A 16-bit-length list of 16-bit values and nothing else, holding at least one value.
bool IsNonEmptyUInt16List(const TBytes& data) {
    try {
        TWireloTlsReader reader(data);
        const TBytes list = reader.ReadVector16();
        reader.ExpectEnd();
        return !list.empty() && list.size() % 2 == 0;
    } catch (const EWireloTlsError&) {
        return false;
    }
}

// Wipes the old secret before the new one takes its place.
void ReplaceSecret(TBytes& secret, TBytes&& value) {
    WipeBytes(secret);
    secret = std::exchange(value, TBytes());
}

// What the server's CertificateVerify signs (RFC 8446 section 4.4.3).
TBytes ServerCertificateVerifyContent(const TBytes& transcriptHash) {
    TBytes content(64, 0x20);
    const TBytes context = AsciiBytes("TLS 1.3, server CertificateVerify");
    content.insert(content.end(), context.begin(), context.end());
    content.push_back(0);
    content.insert(content.end(), transcriptHash.begin(), transcriptHash.end());
    return content;
}

}  // namespace

void TWireloTlsClient::DeriveHandshakeKeys(const TBytes& sharedSecret) {
    const TWireloCryptoHashAlgorithm hash = suiteParams_.PrfHash;
    // The handshake secret waits in masterSecret_ until the master secret replaces it.
    ReplaceSecret(masterSecret_, Tls13HandshakeSecret(hash, sharedSecret));
    TWireloTlsTrafficSecrets secrets = Tls13HandshakeTrafficSecrets(hash, masterSecret_, transcript_.Hash(hash));
    ReplaceSecret(clientHandshakeTrafficSecret_, std::move(secrets.Client));
    ReplaceSecret(serverHandshakeTrafficSecret_, std::move(secrets.Server));
    ReplaceSecret(masterSecret_, Tls13MasterSecret(hash, masterSecret_));
    // From here on everything the client sends, alerts included, is protected.
    writeProtection_ = CreateTls13Protection(suiteParams_, clientHandshakeTrafficSecret_);
    readProtection_ = CreateTls13Protection(suiteParams_, serverHandshakeTrafficSecret_);
}

void TWireloTlsClient::HandleEncryptedExtensions(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    ReadExtensionBlock(body, [this](uint16_t type, const TBytes& data) {
        switch (type) {
            case extension::kServerName:
                if (!sniSent_ || !data.empty())
                    throw EWireloTlsError("Invalid server-name response", alert::kUnsupportedExtension);
                break;
            case extension::kSupportedGroups:
                // The server's preference list; informative only, so just its form is checked.
                if (!IsNonEmptyUInt16List(data))
                    throw EWireloTlsError("Malformed supported-groups response", alert::kDecodeError);
                break;
            default:
                throw EWireloTlsError("Unsolicited encrypted extension", alert::kUnsupportedExtension);
        }
    });
    body.ExpectEnd();
    transcript_.AddMessage(message);
    step_ = TWireloTlsStep::tsCertificateOrRequest;
}

void TWireloTlsClient::HandleCertificateRequest(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    if (!body.ReadVector8().empty())
        throw EWireloTlsError("Invalid handshake certificate context", alert::kIllegalParameter);
    bool hasSignatureAlgorithms = false;
    ReadExtensionBlock(body, [&hasSignatureAlgorithms](uint16_t type, const TBytes& data) {
        if (type != extension::kSignatureAlgorithms) return;  // walked, not used
        if (!IsNonEmptyUInt16List(data))
            throw EWireloTlsError("Malformed certificate-request signature algorithms", alert::kDecodeError);
        hasSignatureAlgorithms = true;
    });
    body.ExpectEnd();
    if (!hasSignatureAlgorithms)
        throw EWireloTlsError("CertificateRequest has no signature algorithms", alert::kMissingExtension);
    transcript_.AddMessage(message);
    certificateRequested_ = true;
    step_ = TWireloTlsStep::tsCertificate13;
}

void TWireloTlsClient::HandleCertificate(const TBytes& message) {
    ClearPeerCertificates();
    TWireloTlsReader body = HandshakeBodyReader(message);
    if (!body.ReadVector8().empty())
        throw EWireloTlsError("Invalid server certificate context", alert::kIllegalParameter);
    TBytes list = body.ReadVector24();
    TWipeBytesOnExit listGuard(list);
    body.ExpectEnd();

    TWireloTlsReader entries(list);
    while (entries.Remaining() > 0) {
        TBytes certificate = entries.ReadVector24();
        TWipeBytesOnExit certificateGuard(certificate);
        // Entry extensions (status, timestamps) are not used; the walk checks their form.
        ReadExtensionBlock(entries, [](uint16_t, const TBytes&) {});
        AddPeerCertificate(certificate);
    }
    FinishPeerCertificates();
    transcript_.AddMessage(message);
    step_ = TWireloTlsStep::tsCertificateVerify;
}

void TWireloTlsClient::HandleCertificateVerify(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    const uint16_t scheme = body.ReadUInt16();
    const TBytes signature = body.ReadVector16();
    body.ExpectEnd();
    if (signature.empty()) throw EWireloTlsError("Empty TLS CertificateVerify signature", alert::kDecodeError);
    const TBytes content = ServerCertificateVerifyContent(transcript_.Hash(suiteParams_.PrfHash));
    if (!peerKey_ || !peerKey_->VerifySignature(scheme, content, signature, true))
        throw EWireloTlsError("TLS CertificateVerify failed", alert::kDecryptError);
    transcript_.AddMessage(message);
    step_ = TWireloTlsStep::tsFinished13;
}

void TWireloTlsClient::HandleFinished(const TBytes& message) {
    const TWireloCryptoHashAlgorithm hash = suiteParams_.PrfHash;
    TWireloTlsReader body = HandshakeBodyReader(message);
    TBytes received = body.ReadBytes(body.Remaining());
    TBytes expected;
    TWipeBytesOnExit guard(received, expected);
    if (static_cast<int64_t>(received.size()) != HashLength(hash))
        throw EWireloTlsError("Invalid TLS Finished size", alert::kDecodeError);
    // The read keys change after this message: nothing may follow it in its record.
    RequireHandshakeBufferEmpty("TLS Finished");
    expected = ComputeFinishedVerifyData(hash, serverHandshakeTrafficSecret_, transcript_.Hash(hash));
    if (!ConstantTimeEqual(expected, received))
        throw EWireloTlsError("TLS Finished verification failed", alert::kDecryptError);
    transcript_.AddMessage(message);
    DeriveApplicationKeys();
    SendClientFinished();
}

void TWireloTlsClient::DeriveApplicationKeys() {
    const TWireloCryptoHashAlgorithm hash = suiteParams_.PrfHash;
    TWireloTlsTrafficSecrets secrets = Tls13ApplicationTrafficSecrets(hash, masterSecret_, transcript_.Hash(hash));
    ReplaceSecret(clientApplicationTrafficSecret_, std::move(secrets.Client));
    ReplaceSecret(serverApplicationTrafficSecret_, std::move(secrets.Server));
    readProtection_ = CreateTls13Protection(suiteParams_, serverApplicationTrafficSecret_);
}

void TWireloTlsClient::SendClientFinished() {
    const TWireloCryptoHashAlgorithm hash = suiteParams_.PrfHash;
    if (certificateRequested_) {
        // No client certificate: an empty context and an empty list, and no CertificateVerify.
        const TBytes certificate = BuildHandshakeMessage(handshake::kCertificate, TBytes{0, 0, 0, 0});
        transcript_.AddMessage(certificate);
        SendHandshake(certificate, true);
    }
    TBytes verifyData = ComputeFinishedVerifyData(hash, clientHandshakeTrafficSecret_, transcript_.Hash(hash));
    TBytes finished;
    TWipeBytesOnExit guard(verifyData, finished);
    finished = BuildHandshakeMessage(handshake::kFinished, verifyData);
    transcript_.AddMessage(finished);
    SendHandshake(finished, true);
    writeProtection_ = CreateTls13Protection(suiteParams_, clientApplicationTrafficSecret_);

    // No resumption and no exporters: nothing of the handshake stage is needed any more.
    WipeBytes(clientHandshakeTrafficSecret_);
    WipeBytes(serverHandshakeTrafficSecret_);
    WipeBytes(masterSecret_);
    transcript_.Clear();
    step_ = TWireloTlsStep::tsDone;
    handshakeComplete_ = true;
    state_ = TWireloTlsState::tlsEstablished;
}

void TWireloTlsClient::HandlePostHandshake(const TBytes& message) {
    TWireloTlsReader body = HandshakeBodyReader(message);
    switch (message[0]) {
        case handshake::kNewSessionTicket: {
            // Read for its form and dropped: the client does not resume sessions.
            body.ReadUInt32();  // lifetime
            body.ReadUInt32();  // age add
            TBytes nonce = body.ReadVector8();
            TBytes ticket = body.ReadVector16();
            TWipeBytesOnExit guard(nonce, ticket);
            ReadExtensionBlock(body, [](uint16_t, const TBytes&) {});
            body.ExpectEnd();
            if (ticket.empty()) throw EWireloTlsError("Empty TLS session ticket", alert::kDecodeError);
            return;
        }
        case handshake::kKeyUpdate: {
            const uint8_t request = body.ReadUInt8();
            body.ExpectEnd();
            if (request > kUpdateRequested)
                throw EWireloTlsError("Invalid TLS KeyUpdate request", alert::kIllegalParameter);
            // The read keys change after this message: nothing may follow it in its record.
            RequireHandshakeBufferEmpty("TLS KeyUpdate");
            UpdateTrafficKeys(serverApplicationTrafficSecret_, readProtection_);
            // Once our close_notify is out nothing more may be sent, so a request then
            // renews only the read side.
            if (request == kUpdateRequested && !writeClosed_) SendKeyUpdate();
            return;
        }
        default:
            throw EWireloTlsError("Unsupported post-handshake message", alert::kUnexpectedMessage);
    }
}

void TWireloTlsClient::UpdateTrafficKeys(TBytes& secret, std::unique_ptr<TWireloTlsRecordProtection>& protection) {
    TBytes next = Tls13NextTrafficSecret(suiteParams_.PrfHash, secret);
    TWipeBytesOnExit guard(next);
    protection = CreateTls13Protection(suiteParams_, next);
    ReplaceSecret(secret, std::move(next));
}

void TWireloTlsClient::SendKeyUpdate() {
    // Sent under the current keys; only what follows uses the next generation.
    SendHandshake(BuildHandshakeMessage(handshake::kKeyUpdate, TBytes{0}), true);
    UpdateTrafficKeys(clientApplicationTrafficSecret_, writeProtection_);
}

}  // namespace quenvail::crypto::tls
