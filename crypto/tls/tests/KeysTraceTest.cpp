// The TLS 1.3 key schedule against the published example handshakes, byte for byte: the
// simple 1-RTT handshake with X25519 and the handshake after a HelloRetryRequest with
// P-256, where the first ClientHello is replaced by its message_hash form. The transcript
// is built from the trace's messages; its hashes, the secrets, the traffic keys and IVs and
// both Finished values are compared with the trace.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/KeysTestSupport.h"
#include "crypto/tls/tests/TlsTraceSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Concat;
using crypto::testsupport::ToHex;
using testsupport::LoadTraceSection;
using testsupport::TraceSection;
using HA = TWireloCryptoHashAlgorithm;

constexpr uint8_t kFinishedType = 20;

struct TraceCase {
    int section;
    bool helloRetry;  // the server first answered with a HelloRetryRequest
    const char* group;  // how the key pairs are titled: "x25519" or "P-256"
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << "section " << c.section; }

class KeysTraceTest : public ::testing::TestWithParam<TraceCase> {
protected:
    void SetUp() override {
        trace_ = LoadTraceSection(GetParam().section);
        ASSERT_TRUE(GetCipherSuiteParams(0x1301, TWireloTlsVersion::tvTls13, params_));
    }

    const TBytes& Message(const std::string& side, const std::string& type, int n = 0) const {
        return trace_.Step(side + "  construct a " + type + " handshake message", n).Field(type);
    }
    const TBytes& Expanded(const std::string& title) const { return trace_.Field(title, "expanded"); }

    // The traffic key and IV of a secret equal the trace's step of that title.
    void ExpectTrafficKeys(const TBytes& secret, const std::string& title) const {
        const TWireloTlsTrafficKeys keys = Tls13TrafficKeys(params_, secret);
        EXPECT_EQ(ToHex(keys.Key), ToHex(trace_.Field(title, "key expanded"))) << title;
        EXPECT_EQ(ToHex(keys.Iv), ToHex(trace_.Field(title, "iv expanded"))) << title;
    }

    TBytes SharedSecret() const {
        const std::string group = GetParam().group;
        const TBytes& clientPrivate = trace_.Field("{client}  create an ephemeral " + group, "private key");
        const TBytes& serverPublic = trace_.Field("{server}  create an ephemeral " + group, "public key");
        return group == "x25519" ? X25519SharedSecret(clientPrivate, serverPublic)
                                 : EcdhSharedSecret(TWireloCryptoCurve::ecP256, clientPrivate, serverPublic);
    }

    TraceSection trace_;
    TWireloTlsCipherSuiteParams params_;
};

TEST_P(KeysTraceTest, ScheduleEqualsTheTrace) {
    const HA h = params_.PrfHash;
    TWireloTlsTranscript transcript;

    // ClientHello ... ServerHello
    transcript.AddMessage(Message("{client}", "ClientHello"));
    if (GetParam().helloRetry) {
        transcript.ReplaceWithMessageHash(h);  // the hash of the retry's suite
        EXPECT_EQ(transcript.Bytes(), Concat({{254, 0, 0, 32}, ComputeHash(h, Message("{client}", "ClientHello"))}));
        transcript.AddMessage(Message("{server}", "ServerHello", 0));  // the HelloRetryRequest
        transcript.AddMessage(Message("{client}", "ClientHello", 1));
        transcript.AddMessage(Message("{server}", "ServerHello", 1));
    } else {
        transcript.AddMessage(Message("{server}", "ServerHello"));
    }
    const TBytes helloHash = transcript.Hash(h);
    EXPECT_EQ(ToHex(helloHash), ToHex(trace_.Field("{server}  derive secret \"tls13 c hs traffic\":", "hash")));

    // Early secret, handshake secret, handshake traffic secrets, master secret.
    const TBytes& earlySecret = trace_.Field("{server}  extract secret \"early\"", "secret");
    EXPECT_EQ(ToHex(DeriveSecret(h, earlySecret, "derived", ComputeHash(h, {}))),
              ToHex(Expanded("{server}  derive secret for handshake \"tls13 derived\":")));
    const TBytes shared = SharedSecret();
    EXPECT_EQ(ToHex(shared), ToHex(trace_.Field("{server}  extract secret \"handshake\":", "IKM")));
    const TBytes handshakeSecret = Tls13HandshakeSecret(h, shared);
    EXPECT_EQ(ToHex(handshakeSecret), ToHex(trace_.Field("{server}  extract secret \"handshake\":", "secret")));
    const TWireloTlsTrafficSecrets handshake = Tls13HandshakeTrafficSecrets(h, handshakeSecret, helloHash);
    EXPECT_EQ(ToHex(handshake.Client), ToHex(Expanded("{server}  derive secret \"tls13 c hs traffic\":")));
    EXPECT_EQ(ToHex(handshake.Server), ToHex(Expanded("{server}  derive secret \"tls13 s hs traffic\":")));
    const TBytes masterSecret = Tls13MasterSecret(h, handshakeSecret);
    EXPECT_EQ(ToHex(masterSecret), ToHex(trace_.Field("{server}  extract secret \"master\":", "secret")));
    ExpectTrafficKeys(handshake.Server, "{server}  derive write traffic keys for handshake data:");
    ExpectTrafficKeys(handshake.Client, "{server}  derive read traffic keys for handshake data:");

    // The server Finished covers the transcript through CertificateVerify.
    transcript.AddMessage(Message("{server}", "EncryptedExtensions"));
    transcript.AddMessage(Message("{server}", "Certificate"));
    transcript.AddMessage(Message("{server}", "CertificateVerify"));
    const std::string serverFinishedStep = "{server}  calculate finished \"tls13 finished\":";
    EXPECT_EQ(ToHex(HkdfExpandLabel(h, handshake.Server, "finished", {}, HashLength(h))),
              ToHex(Expanded(serverFinishedStep)));
    const TBytes serverFinished = ComputeFinishedVerifyData(h, handshake.Server, transcript.Hash(h));
    EXPECT_EQ(ToHex(serverFinished), ToHex(trace_.Field(serverFinishedStep, "finished")));
    EXPECT_EQ(ToHex(BuildHandshakeMessage(kFinishedType, serverFinished)), ToHex(Message("{server}", "Finished")));

    // Application traffic secrets over the transcript through the server Finished.
    transcript.AddMessage(Message("{server}", "Finished"));
    const TBytes serverFinishedHash = transcript.Hash(h);
    EXPECT_EQ(ToHex(serverFinishedHash), ToHex(trace_.Field("{server}  derive secret \"tls13 c ap traffic\":", "hash")));
    const TWireloTlsTrafficSecrets application = Tls13ApplicationTrafficSecrets(h, masterSecret, serverFinishedHash);
    EXPECT_EQ(ToHex(application.Client), ToHex(Expanded("{server}  derive secret \"tls13 c ap traffic\":")));
    EXPECT_EQ(ToHex(application.Server), ToHex(Expanded("{server}  derive secret \"tls13 s ap traffic\":")));
    ExpectTrafficKeys(application.Server, "{server}  derive write traffic keys for application data:");
    ExpectTrafficKeys(application.Client, "{client}  derive write traffic keys for application data:");

    // The client Finished covers the transcript through the server Finished.
    const TBytes clientFinished = ComputeFinishedVerifyData(h, handshake.Client, serverFinishedHash);
    EXPECT_EQ(ToHex(clientFinished), ToHex(trace_.Field("{client}  calculate finished \"tls13 finished\":", "finished")));
    EXPECT_EQ(ToHex(BuildHandshakeMessage(kFinishedType, clientFinished)), ToHex(Message("{client}", "Finished")));
    transcript.AddMessage(Message("{client}", "Finished"));
    EXPECT_EQ(ToHex(transcript.Hash(h)), ToHex(trace_.Field("{client}  derive secret \"tls13 res master\":", "hash")));
}

INSTANTIATE_TEST_SUITE_P(Traces, KeysTraceTest,
                         ::testing::Values(TraceCase{3, false, "x25519"}, TraceCase{5, true, "P-256"}),
                         [](const ::testing::TestParamInfo<TraceCase>& info) {
                             return info.param.helloRetry ? std::string("HelloRetryRequest") : std::string("OneRtt");
                         });

}  // namespace
}  // namespace quenvail::crypto::tls
