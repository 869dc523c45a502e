#pragma once
// A test-only TLS 1.0 to 1.2 server side for the client engine's tests, built from the
// building blocks (messages, key schedule, record protection, crypto facade) and written
// from the RFCs: it makes the server's flight (Certificate, ServerKeyExchange signed with
// ECDSA P-256 or RSA PKCS #1 v1.5, CertificateRequest, ServerHelloDone), reads the
// client's flight (premaster by ECDHE, DHE or RSA decryption, the client Finished checked)
// and answers with ChangeCipherSpec and Finished, then moves application data.
//
// Keys and certificates are made once per test suite by openssl in a temporary folder.

#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsTestPeer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

// The server's long-term keys: an RSA key (1024 bits) and a P-256 key, each with a
// self-signed certificate in DER, and the primes of two finite-field groups (RFC 7919):
// ffdhe2048 for DHE handshakes, ffdhe8192 for the largest prime the client takes.
struct TlsServer12Credentials {
    TBytes rsaCertificate;
    TBytes rsaModulus;
    TBytes rsaPrivateExponent;
    TBytes ecCertificate;
    TBytes ecPrivateKey;  // the P-256 scalar, 32 bytes
    TBytes dhPrime2048;
    TBytes dhPrime8192;
};

// One openssl run (python3 reads the numbers out); a failure is a test failure and leaves
// the fields empty.
TlsServer12Credentials MakeServer12Credentials();

enum class TestCertificateKind : uint8_t { byAuthentication, rsa, ec };

struct TlsServer12Options {
    TWireloTlsVersion version = TWireloTlsVersion::tvTls12;
    uint16_t suite = 0xC02F;  // TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256
    uint16_t group = 29;      // ECDHE: 29 x25519, 23 P-256, 24 P-384
    bool extendedMasterSecret = false;
    bool requestCertificate = false;
    TestCertificateKind certificate = TestCertificateKind::byAuthentication;
};

class TlsTestServer12 {
public:
    TlsTestServer12(const TlsServer12Credentials& credentials, const TlsServer12Options& options);
    ~TlsTestServer12();

    const TWireloTlsCipherSuiteParams& Params() const { return params_; }
    uint16_t RecordVersion() const { return TlsVersionToWire(options_.version); }

    // Starts a fresh client's handshake, reads its ClientHello and answers with this
    // server's ServerHello in a record of its own: the client then waits for the Certificate.
    void StartClient(TWireloTlsClient& client);
    TBytes ServerHelloMessage(const TBytes& sessionId) const;

    // Handshake messages. None goes into the transcript until it is framed by Flight.
    TBytes CertificateMessage() const;
    TBytes ServerKeyExchangeMessage();
    // A DHE ServerKeyExchange with chosen values, correctly signed.
    TBytes DheServerKeyExchange(const TBytes& prime, const TBytes& generator, const TBytes& serverShare) const;
    TBytes CertificateRequestMessage() const;
    static TBytes ServerHelloDoneMessage();
    // Certificate, ServerKeyExchange (ECDHE and DHE), CertificateRequest when asked, ServerHelloDone.
    std::vector<TBytes> FirstFlightMessages();

    // The messages as one plaintext handshake record; each goes into the transcript.
    TBytes Flight(const std::vector<TBytes>& messages);
    TBytes PlaintextRecord(uint8_t contentType, const TBytes& payload) const;

    // Reads what the client queued after ServerHelloDone: an empty Certificate when one was
    // requested, ClientKeyExchange, ChangeCipherSpec, a protected Finished. Derives the keys
    // and checks the client's Finished (test failures otherwise). Answers the records.
    std::vector<TestRecord> ReadClientFlight(const TBytes& output);
    // ChangeCipherSpec and the server Finished (its last byte flipped when asked).
    TBytes ChangeCipherSpecRecord() const { return PlaintextRecord(content::kChangeCipherSpec, TBytes{1}); }
    TBytes FinishedRecord(bool corrupt = false);

    // Records under the server's write keys, and the client's records opened.
    TBytes ProtectedRecord(uint8_t contentType, const TBytes& plaintext);
    std::vector<TestRecord> OpenRecords(const TBytes& output);

    // The ClientKeyExchange body the client sent (ECDHE point, DHE Yc, RSA ciphertext).
    const TBytes& ClientKeyExchangeBody() const { return clientKeyExchangeBody_; }

private:
    TBytes SignParams(const TBytes& params) const;
    TBytes Premaster(const TBytes& clientKeyExchangeBody) const;
    void InstallKeys(const TBytes& premaster);

    const TlsServer12Credentials& credentials_;
    TlsServer12Options options_;
    TWireloTlsCipherSuiteParams params_;
    TBytes clientRandom_;
    TBytes serverRandom_;
    TBytes ecdhePrivate_;
    TBytes dheExponent_;
    TWireloTlsTranscript transcript_;
    TBytes masterSecret_;
    TBytes clientKeyExchangeBody_;
    std::unique_ptr<TWireloTlsRecordProtection> readProtection_;
    std::unique_ptr<TWireloTlsRecordProtection> writeProtection_;
};

// A shared fixture for the TLS 1.0 to 1.2 client tests: the credentials once per suite,
// a client and a server, and the steps of a whole handshake.
class TlsClient12Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static const TlsServer12Credentials& Credentials() { return *credentials_; }

    // A client set at the Certificate step and its server.
    void Begin(const TlsServer12Options& options);
    // The server's first flight in, the client's flight read by the server.
    void RunToClientFlight();
    // Begin, the first flight, ChangeCipherSpec and Finished: an established connection.
    void Establish(const TlsServer12Options& options);

    std::unique_ptr<TWireloTlsClient> client_;
    std::unique_ptr<TlsTestServer12> server_;
    std::vector<TestRecord> clientFlight_;

private:
    static std::unique_ptr<TlsServer12Credentials> credentials_;
};

}  // namespace quenvail::crypto::tls::testsupport
