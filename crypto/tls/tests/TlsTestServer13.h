#pragma once
// A TLS 1.3 server side for the engine tests, built from the key schedule, the record
// protection and the signing primitives: it answers the client's ClientHello on x25519,
// builds each message of its flight on demand (so a test can change, drop, reorder or
// join them), protects them into records the way a server would, reads the client's
// answer and keeps both directions' keys through KeyUpdates.
//
// Messages go into the server's transcript only through Add (or the flight helpers), so a
// test controls exactly what the CertificateVerify and Finished cover.

#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/tests/TlsClientEngineSupport.h"
#include "crypto/tls/tests/TlsErrorSupport.h"
#include "crypto/tls/tests/TlsTestPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

using ::quenvail::crypto::testsupport::Text;

// A P-256 key and a self-signed certificate for it, made by openssl once per process.
struct TestServerIdentity {
    TBytes certificate;  // DER
    TBytes privateKey;   // the 32-byte scalar
};
const TestServerIdentity& EcdsaP256Identity();

class TlsTestServer13 {
public:
    explicit TlsTestServer13(uint16_t suite = 0x1301);

    // Reads the ClientHello the started client queued, builds the ServerHello and the
    // handshake keys of both sides; the ServerHello goes into the server's transcript.
    TBytes AnswerClientHello(TWireloTlsClient& client);
    // A HelloRetryRequest that only asks for the cookie back, fed to the client as a
    // plaintext record; the message_hash of the first ClientHello and the retry start the
    // transcript. AnswerClientHello or Start then answers the second ClientHello.
    TBytes RetryWithCookie(TWireloTlsClient& client, const TBytes& cookie);
    // The whole way in: AnswerClientHello, the ServerHello as a plaintext record through
    // ProcessInput. The client then waits for EncryptedExtensions.
    void Start(TWireloTlsClient& client);

    // Handshake messages, built over the current transcript but not added to it.
    TBytes EncryptedExtensions(const TBytes& extensions = {}) const;
    TBytes CertificateRequest() const;
    TBytes Certificate(const std::vector<TBytes>& chain) const;
    TBytes Certificate() const;  // the identity's certificate alone
    TBytes CertificateVerify() const;
    TBytes Finished() const;
    static TBytes NewSessionTicket(const TBytes& ticket);
    static TBytes KeyUpdate(uint8_t request);

    // Adds a message to the transcript; answers it.
    const TBytes& Add(const TBytes& message);
    // Adds the server Finished and derives the application secrets from it.
    const TBytes& AddFinished(const TBytes& finished);
    // EncryptedExtensions, [CertificateRequest], Certificate, CertificateVerify and Finished,
    // added in order (the application secrets follow); the messages joined.
    TBytes Flight(bool requestCertificate = false);

    // Records of one content type under the current write keys, cut at maxFragment bytes.
    TBytes Protect(uint8_t contentType, const TBytes& data, size_t maxFragment = 16384);
    // Every record the client queued, taken out and opened with the current read keys.
    std::vector<TestRecord> Open(TWireloTlsClient& client);
    // Opens the client's answer to the flight under its handshake keys, checks its
    // Finished (after an empty Certificate when one was requested), then installs the
    // application keys of both directions. False when anything did not match.
    bool ReadClientFinished(TWireloTlsClient& client, bool certificateRequested = false);

    // Moves one direction to its next traffic secret (after a KeyUpdate).
    void UpdateWriteKeys();
    void UpdateReadKeys();

    const TWireloTlsCipherSuiteParams& Params() const { return params_; }
    const TBytes& ClientHello() const { return clientHello_; }
    const TBytes& FirstClientHello() const { return firstClientHello_; }
    const TBytes& ServerHello() const { return serverHello_; }
    const TBytes& SharedSecret() const { return shared_; }

private:
    TBytes TranscriptHash() const;

    TWireloTlsCipherSuiteParams params_;
    TWireloTlsTranscript transcript_;
    TBytes clientHello_;
    TBytes firstClientHello_;  // the one a retry answered; empty without a retry
    TBytes serverHello_;
    TBytes shared_;
    TBytes masterSecret_;
    TBytes clientHandshakeSecret_;
    TBytes serverHandshakeSecret_;
    TBytes clientApplicationSecret_;
    TBytes serverApplicationSecret_;
    std::unique_ptr<TWireloTlsRecordProtection> write_;  // server to client
    std::unique_ptr<TWireloTlsRecordProtection> read_;   // client to server
};


// One started client and its server; the client waits for EncryptedExtensions.
struct TlsTestConnection13 {
    std::unique_ptr<TWireloTlsClient> client;
    TlsTestServer13 server;

    explicit TlsTestConnection13(const std::string& serverName = "mail.example.test",
                                 TWireloTlsCertificateCheck check = {});
    // Handshake messages from the server in protected records.
    TWireloTlsProcessResult Send(const TBytes& messages, size_t maxFragment = 16384);
    // The whole flight, the client's answer checked; both sides on application keys.
    // False (with the client's error text as a test failure) when it did not complete.
    bool Establish(bool requestCertificate = false);
    // The client's error text and alert once failed; empty while it is not.
    TlsErrorInfo Failure() const;
};

}  // namespace quenvail::crypto::tls::testsupport
