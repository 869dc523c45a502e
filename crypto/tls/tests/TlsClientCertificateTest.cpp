// The server's certificate list as both handshakes store it: the limits of count and size,
// the peer key from the leaf, the caller's check with its verdict, and how the record
// intake wraps what such a step raises.
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/PeerKeyTestSupport.h"
#include "crypto/tls/tests/TlsClientEngineSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

// A certificate around a P-256 key: its own signature is never looked at.
const TBytes& LeafCertificate() {
    // Built on first use and then shared, so each test that compares chains sees the same bytes.
    static const TBytes certificate = [] {
        // The private key is the number 7 as 32 big-endian bytes: a valid P-256 scalar that gives
        // the same public key on every run.
        TBytes privateKey(32, 0);
        privateKey[31] = 7;
        return asn1test::BuildCertificate(EcCertificateParts(kP256, EcPublicKey(TWireloCryptoCurve::ecP256, privateKey)));
    }();
    return certificate;
}

// The three limits are checked as each certificate is added, before anything is parsed, so
// one-byte entries will do. A refused certificate leaves the list as it was.
TEST(TlsClientCertificateTest, ListLimits) {
    auto client = NewTlsClient("server.test");
    EXPECT_EQ(TlsErrorOf([&] { Access::AddPeerCertificate(*client, {}); }),
              (TlsErrorInfo{"Empty server certificate", 42}));
    for (int i = 0; i < 64; ++i) Access::AddPeerCertificate(*client, TBytes{static_cast<uint8_t>(i)});
    EXPECT_EQ(TlsErrorOf([&] { Access::AddPeerCertificate(*client, {1}); }),
              (TlsErrorInfo{"Too many server certificates", 42}));
    EXPECT_EQ(client->PeerCertificateCount(), 64);
    EXPECT_EQ(client->GetPeerCertificate(63), TBytes{63});

    // Clearing must reset the byte total too. With the 64 bytes from above still counted, the
    // 4194304 bytes added next would go over the limit.
    Access::ClearPeerCertificates(*client);
    EXPECT_EQ(client->PeerCertificateCount(), 0);
    EXPECT_EQ(Access::peerCertificateBytes(*client), 0);
    // 4 MiB in all: exactly at the limit, then one byte over.
    Access::AddPeerCertificate(*client, TBytes(4194304 - 10, 1));
    Access::AddPeerCertificate(*client, TBytes(10, 2));
    // Only two certificates are stored, far from the limit of 64, so it is the total of 4194304 +
    // 1 bytes that is refused.
    EXPECT_EQ(TlsErrorOf([&] { Access::AddPeerCertificate(*client, {3}); }),
              (TlsErrorInfo{"Server certificate chain is too large", 42}));
    EXPECT_EQ(client->PeerCertificateCount(), 2);
}

TEST(TlsClientCertificateTest, FinishTakesTheLeafKey) {
    auto client = NewTlsClient("server.test");
    EXPECT_EQ(TlsErrorOf([&] { Access::FinishPeerCertificates(*client); }),
              (TlsErrorInfo{"Server sent no certificate", 42}));

    // This is valid DER, a SEQUENCE holding the INTEGER 0, but not a certificate. It passes
    // AddPeerCertificate and fails only when the leaf is parsed.
    Access::AddPeerCertificate(*client, TBytes{0x30, 0x03, 0x02, 0x01, 0x00});
    const TlsErrorInfo error = TlsErrorOf([&] { Access::FinishPeerCertificates(*client); });
    EXPECT_EQ(error.alert, 42);
    // Only the prefix is fixed. The parser's own reason follows it, so the test just asks that
    // there is one.
    EXPECT_EQ(error.message.rfind("Invalid server certificate: ", 0), 0u) << error;
    EXPECT_GT(error.message.size(), std::string("Invalid server certificate: ").size());
    EXPECT_EQ(Access::peerKey(*client), nullptr);

    Access::ClearPeerCertificates(*client);
    Access::AddPeerCertificate(*client, LeafCertificate());
    Access::AddPeerCertificate(*client, TBytes{0x30, 0x00});  // the rest of the chain is not parsed
    Access::FinishPeerCertificates(*client);
    ASSERT_NE(Access::peerKey(*client), nullptr);
    EXPECT_EQ(Access::peerKey(*client)->KeyType(), TWireloTlsPeerKeyType::pkEc);
    // The key goes with the list it came from, so a later chain cannot be used with the key of an
    // earlier one.
    Access::ClearPeerCertificates(*client);
    EXPECT_EQ(Access::peerKey(*client), nullptr);
}

TEST(TlsClientCertificateTest, CallersCheckSeesTheChainAndDecides) {
    const auto Verdict = [](bool accepted, uint8_t alertCode, const char* text) {
        TWireloTlsCertificateVerdict verdict;
        verdict.Accepted = accepted;
        verdict.AlertCode = alertCode;
        verdict.Text = text;
        return verdict;
    };
    struct Case {
        TWireloTlsCertificateVerdict verdict;
        TlsErrorInfo error;
    };
    // On acceptance the verdict's code is ignored, so 42 raises nothing. On refusal each gap is
    // filled separately: an empty text becomes the standard message, and code 0 becomes 42 while
    // the text "Refused" is kept.
    const std::vector<Case> cases = {
        {Verdict(true, 42, ""), {}},
        {Verdict(false, 48, "Unknown certificate authority"), {"Unknown certificate authority", 48}},
        {Verdict(false, 42, ""), {"TLS server certificate was refused", 42}},
        // close_notify is no failure code: a refusal always fails with a real alert.
        {Verdict(false, 0, "Refused"), {"Refused", 42}},
    };
    for (const Case& c : cases) {
        // The callback captures these by reference and runs inside FinishPeerCertificates, so they
        // hold what it saw once that call returns.
        std::vector<TBytes> seenChain;
        std::string seenName;
        int calls = 0;
        auto client = NewTlsClient("mail.example.com", [&](const std::vector<TBytes>& chain, const std::string& name, bool) {
            ++calls;
            seenChain = chain;
            seenName = name;
            return c.verdict;
        });
        Access::AddPeerCertificate(*client, LeafCertificate());
        Access::AddPeerCertificate(*client, TBytes{0x30, 0x00});
        EXPECT_EQ(TlsErrorOf([&] { Access::FinishPeerCertificates(*client); }), c.error);
        EXPECT_EQ(calls, 1);
        // The callback gets the chain in the order it was added, leaf first, including the second
        // entry that the client itself never parses.
        EXPECT_EQ(seenChain, (std::vector<TBytes>{LeafCertificate(), TBytes{0x30, 0x00}}));
        EXPECT_EQ(seenName, "mail.example.com");
    }

    // The check is not asked about a leaf whose key cannot be read.
    int calls = 0;
    auto client = NewTlsClient("x", [&](const std::vector<TBytes>&, const std::string&, bool) {
        ++calls;
        return TWireloTlsCertificateVerdict{};
    });
    // The bytes 5, 0 are a DER NULL, so reading the leaf's key fails before the callback's turn
    // comes.
    Access::AddPeerCertificate(*client, TBytes{0x05, 0x00});
    EXPECT_NE(TlsErrorOf([&] { Access::FinishPeerCertificates(*client); }), TlsErrorInfo{});
    EXPECT_EQ(calls, 0);
}

TEST(TlsClientCertificateTest, ExceptionsInsideInputAreWrappedByTheirFamily) {
    // A TLS 1.2 client at its Certificate step, fed the server's Certificate through the
    // record intake; the caller's check stands in for anything that raises there.
    struct Case {
        std::function<void()> raise;
        TlsErrorInfo failure;
    };
    // A TLS error keeps its own text and alert code. Other exceptions become internal_error (80)
    // with a prefix that tells crypto failures from the rest. The thrown int has no message to
    // pass on, so it gets a fixed text.
    const std::vector<Case> cases = {
        {[] { throw EWireloCryptoError("no entropy"); }, {"TLS crypto failure: no entropy", 80}},
        {[] { throw std::runtime_error("disk gone"); }, {"TLS internal failure: disk gone", 80}},
        {[] { throw EWireloTlsError("Certificate has expired", 45); }, {"Certificate has expired", 45}},
        {[] { throw 7; }, {"TLS internal failure: unknown exception", 80}},
    };
    for (const Case& c : cases) {
        auto client = NewTlsClient("server.test", [&](const std::vector<TBytes>&, const std::string&, bool) {
            // The call always throws. The return after it only gives the lambda its result type.
            c.raise();
            return TWireloTlsCertificateVerdict{};
        });
        client->StartHandshake();
        // The ClientHello is removed so that the alert is the only record left to check at the
        // end.
        DrainOutput(*client);
        // Version, suite and step are set by hand to what a TLS 1.2 ServerHello would leave, so
        // the Certificate message is the next one expected.
        Access::version(*client) = TWireloTlsVersion::tvTls12;
        Access::suiteParams(*client) = SuiteParams(0xC02B, TWireloTlsVersion::tvTls12);  // ECDHE-ECDSA
        Access::step(*client) = TWireloTlsStep::tsCertificate12;
        // Each certificate has a three-byte length in front, and so does the whole list. A
        // 300-byte leaf would give 0, 1, 44 for the entry and 0, 1, 47 for the list, which counts
        // the entry's own prefix. The fixed zero on top holds as long as both sizes stay below
        // 65536.
        const TBytes entry = Concat({TBytes{0, static_cast<uint8_t>(LeafCertificate().size() >> 8),
                                            static_cast<uint8_t>(LeafCertificate().size())},
                                     LeafCertificate()});
        const TBytes list = Concat({TBytes{0, static_cast<uint8_t>(entry.size() >> 8), static_cast<uint8_t>(entry.size())}, entry});
        const TBytes message = BuildHandshakeMessage(11, list);
        // Whatever the callback throws must stop inside the record intake and come back as
        // prFailed, not reach the caller as an exception.
        EXPECT_EQ(Feed(*client, RecordBytes(22, 0x0303, message)), TWireloTlsProcessResult::prFailed);
        EXPECT_EQ((TlsErrorInfo{client->ErrorText(), client->AlertCode()}), c.failure);
        const auto records = SplitRecords(DrainOutput(*client));
        ASSERT_EQ(records.size(), 1u);
        // The peer gets the same code that the caller reads from AlertCode, at fatal level and in
        // the clear, since no write keys exist yet.
        EXPECT_EQ(records[0].payload, (TBytes{2, static_cast<uint8_t>(c.failure.alert)}));
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
