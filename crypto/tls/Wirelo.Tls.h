#pragma once
// The TLS client engine for TLS 1.0 to 1.3. It does no I/O: the caller hands it the bytes
// that came from the server (ProcessInput), sends what it queues (TakeOutput), and moves
// application data through it (WritePlaintext, ReadPlaintext). Records, handshake
// messages and alerts all run on the byte queues inside the object.
//
// The source is split by subject: Wirelo.Tls.cpp (queues, record intake, dispatch,
// application data), Wirelo.Tls.Alerts.cpp (alerts, Close, Fail), Wirelo.Tls.ClientHello.cpp,
// Wirelo.Tls.ServerHello.cpp (version and suite negotiation, HelloRetryRequest),
// Wirelo.Tls.Handshake13.cpp and Wirelo.Tls.Handshake12.cpp (the two handshakes).
//
// Misuse by the caller raises EWireloTlsError and leaves the engine as it was; every fault
// in what the server sent fails the engine inside ProcessInput, with a fatal alert queued.

#include "crypto/tls/Wirelo.Tls.Keys.PeerKey.h"
#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/Wirelo.Tls.RecordLayer.h"
#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {

enum class TWireloTlsState : uint8_t {
    tlsNew = 0,          // StartHandshake not yet called
    tlsHandshaking = 1,  // ClientHello queued; handshake running
    tlsEstablished = 2,  // application data flows
    tlsClosing = 3,      // our close_notify is queued; the server's has not arrived
    tlsClosed = 4,       // close_notify sent and received
    tlsFailed = 5,       // final
};

// The handshake message expected next.
enum class TWireloTlsStep : uint8_t {
    tsNone = 0,                   // set by Fail
    tsServerHello = 1,            // ServerHello or HelloRetryRequest, all versions
    tsEncryptedExtensions = 2,    // TLS 1.3
    tsCertificateOrRequest = 3,   // TLS 1.3: CertificateRequest or Certificate
    tsCertificate13 = 4,          // TLS 1.3, after a CertificateRequest
    tsCertificateVerify = 5,      // TLS 1.3
    tsFinished13 = 6,             // TLS 1.3
    tsCertificate12 = 7,          // TLS 1.0 to 1.2
    tsServerKeyExchange = 8,      // TLS 1.0 to 1.2, ECDHE and DHE suites
    tsServerHelloDone = 9,        // TLS 1.0 to 1.2: CertificateRequest or ServerHelloDone
    tsChangeCipherSpec = 10,      // TLS 1.0 to 1.2: no handshake message is accepted
    tsFinished12 = 11,            // TLS 1.0 to 1.2
    tsDone = 12,                  // only post-handshake messages
};

enum class TWireloTlsProcessResult : uint8_t {
    prProgressed = 0,  // at least one whole record was handled
    prNeedInput = 1,
    prFailed = 2,
};

// Why the server's certificates were refused.
enum class TWireloTlsCertificateFailure : uint8_t {
    cfNone = 0,
    cfMalformed = 1,             // a certificate could not be read
    cfUntrusted = 2,             // no path to a trust anchor (also self-signed, too long, a loop)
    cfExpired = 3,               // a certificate of the path is past its notAfter
    cfNotYetValid = 4,           // a certificate of the path is before its notBefore
    cfBadSignature = 5,          // a signature does not verify, or the algorithms differ
    cfWeakAlgorithm = 6,         // MD5 or SHA-1, an RSA key below 2048 bits, another curve
    cfUnsupported = 7,           // an unknown critical extension, an unknown algorithm or name constraint form
    cfNotCa = 8,                 // an issuer without cA or keyCertSign, or past its pathLenConstraint
    cfNameConstraints = 9,       // a name outside its issuers' constraints
    cfWrongPurpose = 10,         // the leaf's or a CA's extendedKeyUsage, or the leaf's keyUsage, forbids a TLS server
    cfHostMismatch = 11,         // no subjectAltName names the server
    cfPinMismatch = 12,          // the leaf's key is not the pinned one
};

// What the caller's certificate check decided about the server's chain.
struct TWireloTlsCertificateVerdict {
    bool Accepted = true;
    uint8_t AlertCode = alert::kBadCertificate;  // sent when refused
    std::string Text;                            // the failure text when refused
    TWireloTlsCertificateFailure Reason = TWireloTlsCertificateFailure::cfNone;
    // SHA-256 of the leaf's DER SubjectPublicKeyInfo whenever the leaf could be read (also
    // when accepted), so the program can show it and pin it once the user vouched for it.
    TBytes LeafKeyFingerprint;
    // The leaf's subject common name, read with the fingerprint (empty when it has none), so
    // that the user can tell which server the key belongs to.
    std::string LeafSubject;
};

// Called once the server's Certificate message has been parsed (every version) with the
// DER certificates, leaf first, the server name given at creation, and whether the leaf's
// key will encrypt the premaster secret (RSA key exchange) rather than sign; runs before
// anything that depends on the server's key is derived or sent. A refusal fails the engine
// with the verdict's text and alert.
using TWireloTlsCertificateCheck = std::function<TWireloTlsCertificateVerdict(
    const std::vector<TBytes>& certificates, const std::string& serverName, bool keyTransport)>;

struct TWireloTlsClientTestAccess;  // tests and fuzzers only: reads and sets internals

class TWireloTlsClient {
public:
    // Without a check (an empty function) the engine does not judge the chain at all.
    explicit TWireloTlsClient(std::string serverName, TWireloTlsCertificateCheck certificateCheck = {});
    TWireloTlsClient(const TWireloTlsClient&) = delete;
    TWireloTlsClient& operator=(const TWireloTlsClient&) = delete;
    // Wipes every secret; sends nothing.
    ~TWireloTlsClient();

    // Only in tlsNew. On failure the engine is tlsFailed and the exception goes on.
    void StartHandshake();
    [[nodiscard]] TWireloTlsProcessResult ProcessInput(const TBytes& data, int64_t offset, int64_t count);

    int32_t PendingOutput() const;
    int32_t TakeOutput(TBytes& buffer, int64_t offset, int64_t count);
    int32_t PlaintextAvailable() const;
    int32_t ReadPlaintext(TBytes& buffer, int64_t offset, int64_t count);
    // Queues protected records; answers count.
    int32_t WritePlaintext(const TBytes& data, int64_t offset, int64_t count);
    // Sends our close_notify once and closes the write side.
    void Close();
    // Ends the connection: records the first failure, optionally queues a fatal alert,
    // wipes the secrets. Outgoing keeps what was queued.
    void Fail(const std::string& text, uint8_t alertCode, bool sendAlert);

    int32_t PeerCertificateCount() const;
    TBytes GetPeerCertificate(int32_t index) const;

    // Bytes received but not yet cut into whole records: non-zero when a stream ends here,
    // the connection ended inside a record.
    int32_t PendingInput() const;

    const std::string& ServerName() const { return serverName_; }
    TWireloTlsState State() const { return state_; }
    TWireloTlsStep Step() const { return step_; }
    TWireloTlsVersion Version() const { return version_; }
    uint16_t CipherSuite() const { return cipherSuite_; }
    const TWireloTlsCipherSuiteParams& SuiteParams() const { return suiteParams_; }
    bool RetryReceived() const { return retryReceived_; }
    bool SniSent() const { return sniSent_; }
    bool ExtendedMasterSecret() const { return extendedMasterSecret_; }
    bool CertificateRequested() const { return certificateRequested_; }
    uint16_t KeyShareGroup() const { return keyShareGroup_; }
    bool PeerClosed() const { return peerClosed_; }
    bool WriteClosed() const { return writeClosed_; }
    bool HandshakeComplete() const { return handshakeComplete_; }
    const std::string& ErrorText() const { return errorText_; }
    uint8_t AlertCode() const { return alertCode_; }
    // What the certificate check answered (Reason, fingerprint); the default verdict before
    // the check ran or without a check.
    const TWireloTlsCertificateVerdict& CertificateVerdict() const { return certificateVerdict_; }

private:
    friend struct TWireloTlsClientTestAccess;

    // ---- records and dispatch (Wirelo.Tls.cpp) ----
    void ProcessRecords(bool& handledRecord);
    void HandleRecord(uint8_t contentType, uint16_t recordVersion, const TBytes& payload);
    void HandleHandshakeData(const TBytes& data);
    void DispatchHandshake(const TBytes& message);
    // Raises "Handshake data follows <what>" (10) unless the handshake buffer is empty:
    // the messages that change keys must end their record.
    void RequireHandshakeBufferEmpty(const char* what) const;
    // A handshake message as a record: protected with WriteProtection when asked, else a
    // plaintext record with version 0x0303 after a HelloRetryRequest and 0x0301 before.
    void SendHandshake(const TBytes& message, bool protect);
    // The server's certificate list: entries in order (the limits of count and size, an
    // empty entry), then the peer key from the leaf and the caller's check.
    void ClearPeerCertificates();
    void AddPeerCertificate(const TBytes& certificate);
    void FinishPeerCertificates();
    // Wipes and drops every secret, the randoms, the session id, the key pair and the cookie.
    void WipeSecrets();
    // TLS 1.0, 1.1 or 1.2 was negotiated.
    bool LegacyVersionNegotiated() const;
    // Our close_notify went out before the handshake finished: the handshake can lead
    // nowhere, so its records are dropped unread.
    bool ClosedDuringHandshake() const;
    // Application data and post-handshake messages are taken: the handshake has finished and
    // the server has not closed (our own close_notify does not stop reading).
    bool ReadsAfterHandshake() const;

    // ---- alerts, closing, failure (Wirelo.Tls.Alerts.cpp) ----
    void SendAlert(uint8_t level, uint8_t description);
    void HandleAlert(const TBytes& payload);

    // ---- ClientHello (Wirelo.Tls.ClientHello.cpp) ----
    void CreateKeyShare(uint16_t group);
    TBytes BuildClientHello();

    // ---- ServerHello and version negotiation (Wirelo.Tls.ServerHello.cpp) ----
    void HandleServerHello(const TBytes& message);

    // ---- TLS 1.3 handshake (Wirelo.Tls.Handshake13.cpp) ----
    void DeriveHandshakeKeys(const TBytes& sharedSecret);
    void HandleEncryptedExtensions(const TBytes& message);
    void HandleCertificateRequest(const TBytes& message);
    void HandleCertificate(const TBytes& message);
    void HandleCertificateVerify(const TBytes& message);
    void HandleFinished(const TBytes& message);
    void DeriveApplicationKeys();
    void SendClientFinished();
    void HandlePostHandshake(const TBytes& message);
    // Moves one direction to its next traffic secret and protection.
    void UpdateTrafficKeys(TBytes& secret, std::unique_ptr<TWireloTlsRecordProtection>& protection);
    void SendKeyUpdate();

    // ---- TLS 1.0 to 1.2 handshake (Wirelo.Tls.Handshake12.cpp) ----
    void HandleLegacyHandshakeMessage(const TBytes& message);
    void HandleLegacyCertificate(const TBytes& message);
    void HandleServerKeyExchange(const TBytes& message);
    void HandleLegacyCertificateRequest(const TBytes& message);
    void HandleServerHelloDone(const TBytes& message);
    void SendClientKeyExchange();
    void HandleChangeCipherSpec(const TBytes& payload);
    void HandleLegacyFinished(const TBytes& message);

    std::string serverName_;
    TWireloTlsCertificateCheck certificateCheck_;
    TWireloTlsState state_ = TWireloTlsState::tlsNew;
    TWireloTlsStep step_ = TWireloTlsStep::tsNone;
    TWireloTlsVersion version_ = TWireloTlsVersion::tvNone;
    uint16_t cipherSuite_ = 0;
    TWireloTlsCipherSuiteParams suiteParams_;
    uint16_t retrySuite_ = 0;
    bool retryReceived_ = false;
    bool sniSent_ = false;
    bool extendedMasterSecret_ = false;
    bool certificateRequested_ = false;
    bool peerClosed_ = false;
    bool recordReceived_ = false;  // a whole record has come in since the start
    bool writeClosed_ = false;
    bool handshakeComplete_ = false;
    std::string errorText_;
    uint8_t alertCode_ = 0;

    TWireloTlsByteQueue incoming_;
    TWireloTlsByteQueue handshakeBuffer_;
    TWireloTlsByteQueue outgoing_;
    TWireloTlsByteQueue plaintext_;
    TWireloTlsTranscript transcript_;
    std::unique_ptr<TWireloTlsRecordProtection> readProtection_;
    std::unique_ptr<TWireloTlsRecordProtection> writeProtection_;

    TBytes clientRandom_;
    TBytes serverRandom_;
    TBytes sessionId_;
    uint16_t keyShareGroup_ = 0;
    TBytes keySharePrivate_;
    TBytes keySharePublic_;
    TBytes cookie_;
    TBytes clientHandshakeTrafficSecret_;
    TBytes serverHandshakeTrafficSecret_;
    TBytes masterSecret_;
    TBytes clientApplicationTrafficSecret_;
    TBytes serverApplicationTrafficSecret_;
    TBytes serverKeyShare_;
    TBytes dhePrime_;
    TBytes dheGenerator_;
    TBytes pendingServerKey_;
    TBytes pendingServerIv_;
    TBytes pendingServerMacKey_;
    std::vector<TBytes> peerCertificates_;
    int64_t peerCertificateBytes_ = 0;
    TWireloTlsCertificateVerdict certificateVerdict_;
    std::unique_ptr<TWireloTlsPeerKey> peerKey_;
};

std::unique_ptr<TWireloTlsClient> NewTlsClient(const std::string& serverName,
                                               TWireloTlsCertificateCheck certificateCheck = {});

// The server-name rule: a name is sent unless it is empty or an address literal.
bool IsIPLiteral(const std::string& text);
// Four dot-separated parts of 1 to 3 digits, each at most 255 (leading zeros allowed).
bool IsIPv4Literal(const std::string& text);
// The name's bytes: 1 to 253 of them, all ASCII (alert 80 otherwise).
TBytes EncodeServerName(const std::string& text);

}  // namespace quenvail::crypto::tls
