// What the TLS 1.0 to 1.2 client refuses from a server: ServerKeyExchange parameters out
// of range (DHE primes, generators and shares, ECDHE curves and points), bad signatures,
// a certificate key that does not fit the suite, messages and ChangeCipherSpec out of
// order, and a server Finished that does not verify. Each ends the engine with its text
// and alert.

#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestServer12.h"

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <gtest/gtest.h>

#include <functional>

namespace quenvail::crypto::tls::testsupport {
namespace {

using ::quenvail::crypto::testsupport::Concat;
using V = TWireloTlsVersion;

// Plays a TLS server that misbehaves at one chosen point and checks how the client engine reacts.
// Each test first calls Begin with a version and suite, takes messages from server_, spoils or
// reorders them, and feeds the bytes to client_. CertificateThen builds the flight up to the
// server key exchange, while RunToClientFlight goes further for tests that need a later state.
// ExpectFailure then checks the outcome; a failed client is not reused, so every further case
// calls Begin again.
class TlsClient12FailureTest : public TlsClient12Fixture {
protected:
    // The bytes in; the engine must fail with this text and alert, a fatal alert queued.
    void ExpectFailure(const TBytes& input, const std::string& text, uint8_t alertCode) {
        // EXPECT rather than ASSERT throughout, so one run shows a wrong text and a wrong alert
        // together. The text is compared whole, which makes the client's wording part of the
        // contract.
        EXPECT_EQ(Feed(*client_, input), TWireloTlsProcessResult::prFailed);
        EXPECT_EQ(client_->ErrorText(), text);
        EXPECT_EQ(client_->AlertCode(), alertCode);
        EXPECT_NE(client_->PendingOutput(), 0) << "fatal alert queued";
    }
    TBytes CertificateThen(const std::vector<TBytes>& more) {
        // The certificate leads, and an empty list sends it alone, as EcdsaSuiteWithRsaCertificate
        // does.
        std::vector<TBytes> messages{server_->CertificateMessage()};
        messages.insert(messages.end(), more.begin(), more.end());
        return server_->Flight(messages);
    }
};

TlsServer12Options Options(V version, uint16_t suite) {
    TlsServer12Options options;
    options.version = version;
    options.suite = suite;
    return options;
}

// p - 1 of an odd p, or p with its last byte changed.
TBytes WithLastByte(TBytes value, uint8_t last) {
    // The value is a copy, so the shared prime stays intact for later cases. It must not be empty.
    value.back() = last;
    return value;
}

TEST_F(TlsClient12FailureTest, DheParametersOutOfRange) {
    struct Case {
        const char* name;
        // Functions of the session's prime p, so that a row can state a bound such as p - 1
        // without knowing the number.
        std::function<TBytes(const TBytes& p)> prime, generator, share;
        std::string error;  // empty: accepted, the client waits for ServerHelloDone
    };
    const auto same = [](const TBytes& p) { return p; };
    const auto value = [](TBytes v) { return [v](const TBytes&) { return v; }; };
    // Changes the last byte without a borrow: an odd p ending in 0xFF gives 0xFE here and 0xFD in
    // minusTwo. For minusTwo that last byte must be at least 2, or it would wrap.
    const auto minusOne = [](const TBytes& p) { return WithLastByte(p, static_cast<uint8_t>(p.back() - 1)); };
    const auto minusTwo = [](const TBytes& p) { return WithLastByte(p, static_cast<uint8_t>(p.back() - 2)); };
    const std::string modulus = "Unsupported TLS DHE modulus";
    const std::string generator = "Invalid TLS DHE generator";
    const std::string share = "Invalid TLS DHE server share";
    // Rows sit on both sides of each limit: 127 and 1025 bytes are refused and 1024 accepted;
    // generator and share are accepted at 2 and p - 2, refused at 1 and p - 1. Each refused row
    // spoils one value and keeps the others in range, so the expected text can only come from that
    // value.
    const Case cases[] = {
        {"127-byte prime", [](const TBytes& p) { return WithLastByte(TBytes(p.begin(), p.begin() + 127), 0xFF); },
         value({2}), value({5}), modulus},
        {"127 bytes behind a zero", [](const TBytes& p) {
             // 128 bytes on the wire but 127 that count, so padding must not lift a short prime
             // over the limit. The 0xFF ending keeps the cut number odd, leaving length as the
             // reason for refusal.
             return Concat({TBytes{0}, WithLastByte(TBytes(p.begin(), p.begin() + 127), 0xFF)});
         },
         value({2}), value({5}), modulus},
        {"even prime", [](const TBytes& p) { return WithLastByte(p, static_cast<uint8_t>(p.back() & 0xFE)); },
         value({2}), value({5}), modulus},
        {"1025-byte prime", [&](const TBytes&) { return Concat({TBytes{1}, Credentials().dhPrime8192}); },
         value({2}), value({5}), modulus},
        {"g = 0", same, value({0}), value({5}), generator},
        {"g = 1", same, value({0, 1}), value({5}), generator},
        {"g = p - 1", same, minusOne, value({5}), generator},
        {"g = p", same, same, value({5}), generator},
        {"Ys = 1", same, value({2}), value({1}), share},
        {"Ys empty", same, value({2}), value({}), share},
        {"Ys = p - 1", same, value({2}), minusOne, share},
        {"Ys = 2 with leading zeros", same, value({2}), value({0, 0, 2}), ""},
        {"g and Ys = p - 2", same, minusTwo, minusTwo, ""},
        {"1024-byte prime", [](const TBytes&) { return Credentials().dhPrime8192; }, value({2}), value({5}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal assertion inside a helper leaves only the helper; this wrapper ends the test
        // too, before a half-prepared client is used.
        ASSERT_NO_FATAL_FAILURE(Begin(Options(V::tvTls12, 0x009E)));
        const TBytes& p = Credentials().dhPrime2048;
        const TBytes input = CertificateThen({server_->DheServerKeyExchange(c.prime(p), c.generator(p), c.share(p))});
        if (c.error.empty()) {
            EXPECT_EQ(Feed(*client_, input), TWireloTlsProcessResult::prProgressed) << client_->ErrorText();
            EXPECT_EQ(client_->Step(), TWireloTlsStep::tsServerHelloDone);
            // Acceptance is also checked in the client's state: it must hold the prime just sent.
            EXPECT_EQ(TWireloTlsClientTestAccess::dhePrime(*client_), c.prime(p));
            EXPECT_TRUE(TWireloTlsClientTestAccess::keySharePrivate(*client_).empty()) << "x25519 pair dropped";
        } else {
            ExpectFailure(input, c.error, alert::kIllegalParameter);
        }
    }
}

TEST_F(TlsClient12FailureTest, EcdheParametersOutOfRange) {
    struct Case {
        const char* name;
        TBytes params;
        std::string error;
    };
    // An uncompressed point in form only: the 0x04 tag and 64 filler bytes make the 65 that the
    // length byte announces.
    const TBytes p256Point = Concat({TBytes{0x04}, TBytes(64, 1)});
    // Each entry is curve type (3 for a named curve), a two-byte group, a length byte and the
    // point. The length always matches the bytes that follow, so parsing succeeds and the content
    // is what fails. P-384 would need 97 bytes, 1 + 2 * 48, and gets 65.
    const Case cases[] = {
        {"explicit curve", Concat({TBytes{1, 0, 23, 65}, p256Point}), "Unsupported TLS ECDHE curve type"},
        {"secp521r1", Concat({TBytes{3, 0, 25, 65}, p256Point}), "Unsupported TLS ECDHE group"},
        {"P-256 compressed", Concat({TBytes{3, 0, 23, 33, 0x02}, TBytes(32, 1)}), "Invalid P-256 server key share"},
        {"P-256 point tagged 03", Concat({TBytes{3, 0, 23, 65, 0x03}, TBytes(64, 1)}), "Invalid P-256 server key share"},
        {"P-384 with a P-256 point", Concat({TBytes{3, 0, 24, 65}, p256Point}), "Invalid P-384 server key share"},
        {"X25519 of 31 bytes", Concat({TBytes{3, 0, 29, 31}, TBytes(31, 9)}), "Invalid X25519 server key share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Begin(Options(V::tvTls12, 0xC02F)));
        // Type 12 is ServerKeyExchange. The tail names SHA-256 with RSA and a one-byte signature,
        // 0xAA, which could never verify; expecting the parameter's error therefore also fixes
        // that parameters are checked before the signature.
        const TBytes keyExchange = BuildHandshakeMessage(12, Concat({c.params, TBytes{4, 1, 0, 1, 0xAA}}));
        ExpectFailure(CertificateThen({keyExchange}), c.error, alert::kIllegalParameter);
    }
}

// A signature over other data than the one sent, each version's way of signing.
TEST_F(TlsClient12FailureTest, BadServerKeyExchangeSignature) {
    // RSA and ECDSA both appear at TLS 1.2 and below it, where the signed hash is chosen
    // differently; 0x009E adds DHE parameters.
    const TlsServer12Options cases[] = {Options(V::tvTls12, 0xC02F), Options(V::tvTls12, 0xC02B),
                                        Options(V::tvTls12, 0x009E), Options(V::tvTls10, 0xC013),
                                        Options(V::tvTls11, 0xC009)};
    for (const TlsServer12Options& options : cases) {
        SCOPED_TRACE(options.suite);
        ASSERT_NO_FATAL_FAILURE(Begin(options));
        TBytes keyExchange = server_->ServerKeyExchangeMessage();
        // The signature is the message's last field, so flipping its final bit leaves parameters
        // and lengths readable and only verification can fail.
        keyExchange.back() ^= 0x01;
        ExpectFailure(CertificateThen({keyExchange}), "TLS ServerKeyExchange signature failed",
                      alert::kDecryptError);
    }
}

TEST_F(TlsClient12FailureTest, EcdsaSuiteWithRsaCertificate) {
    TlsServer12Options options = Options(V::tvTls12, 0xC02B);
    options.certificate = TestCertificateKind::rsa;
    ASSERT_NO_FATAL_FAILURE(Begin(options));
    // The certificate alone must be enough for the refusal, without waiting for a key exchange
    // message.
    ExpectFailure(CertificateThen({}), "Certificate key does not match the selected cipher suite",
                  alert::kIllegalParameter);
}

TEST_F(TlsClient12FailureTest, MessagesOutOfOrder) {
    // RSA key exchange has no ServerKeyExchange.
    ASSERT_NO_FATAL_FAILURE(Begin(Options(V::tvTls12, 0x009C)));
    // A second server on an ECDHE suite supplies the message, as server_ runs an RSA key exchange
    // suite here.
    TlsTestServer12 ecdhe(Credentials(), Options(V::tvTls12, 0xC02F));
    ExpectFailure(CertificateThen({ecdhe.ServerKeyExchangeMessage()}), "Expected TLS ServerHelloDone",
                  alert::kUnexpectedMessage);

    // The server's ChangeCipherSpec before its ServerHelloDone.
    ASSERT_NO_FATAL_FAILURE(Begin(Options(V::tvTls12, 0xC02F)));
    ExpectFailure(Concat({CertificateThen({server_->ServerKeyExchangeMessage()}), server_->ChangeCipherSpecRecord()}),
                  "Unexpected TLS ChangeCipherSpec", alert::kUnexpectedMessage);

    // The server's Finished before its ChangeCipherSpec, in the clear.
    ASSERT_NO_FATAL_FAILURE(Begin(Options(V::tvTls12, 0xC02F)));
    ASSERT_NO_FATAL_FAILURE(RunToClientFlight());
    // Type 20 is Finished, and 12 bytes is its proper TLS 1.2 length, so the refusal concerns its
    // place in the order and not its form.
    ExpectFailure(server_->Flight({BuildHandshakeMessage(20, TBytes(12, 0))}),
                  "Unexpected legacy TLS handshake message", alert::kUnexpectedMessage);
}

TEST_F(TlsClient12FailureTest, BadServerFinished) {
    for (const TlsServer12Options& options : {Options(V::tvTls12, 0xC02F), Options(V::tvTls10, 0x002F)}) {
        SCOPED_TRACE(options.suite);
        ASSERT_NO_FATAL_FAILURE(Begin(options));
        ASSERT_NO_FATAL_FAILURE(RunToClientFlight());
        // The ChangeCipherSpec has to come first: without it the client would refuse the Finished
        // as an unexpected message and never reach the verification.
        ExpectFailure(Concat({server_->ChangeCipherSpecRecord(), server_->FinishedRecord(true)}),
                      "TLS Finished verification failed", alert::kDecryptError);
        EXPECT_FALSE(client_->HandshakeComplete());
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls::testsupport
