// The TLS 1.3 handshake of the client engine against the test server: the encrypted
// flight, the client's answer, the certificate and signature checks, and what is left of
// the handshake once it is done.

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsErrorSupport.h"
#include "crypto/tls/tests/TlsTestPeer.h"
#include "crypto/tls/tests/TlsTestServer13.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using ::quenvail::testsupport::WireBuilder;

using Connection = TlsTestConnection13;

// The connection comes out of its constructor with ServerHello already handled, so the first
// expected message is EncryptedExtensions. One Feed call must then walk the client through every
// remaining step, from EncryptedExtensions to Finished, without a second push.
TEST(TlsClient13Handshake, WholeServerFlightInOneRecordEstablishesAndCarriesDataBothWays) {
    Connection c;
    EXPECT_EQ(c.client->Step(), TWireloTlsStep::tsEncryptedExtensions);
    const TBytes record = c.server.Protect(content::kHandshake, c.server.Flight());
    // Pins the premise of the test: if the flight were split over records, the client would not
    // have to take several messages out of one payload.
    ASSERT_EQ(SplitRecords(record).size(), 1U);

    ASSERT_EQ(Feed(*c.client, record), TWireloTlsProcessResult::prProgressed) << c.client->ErrorText();
    EXPECT_EQ(c.client->State(), TWireloTlsState::tlsEstablished);
    EXPECT_EQ(c.client->Step(), TWireloTlsStep::tsDone);
    EXPECT_TRUE(c.client->HandshakeComplete());
    EXPECT_FALSE(c.client->CertificateRequested());
    ASSERT_EQ(c.client->PeerCertificateCount(), 1);
    EXPECT_EQ(c.client->GetPeerCertificate(0), EcdsaP256Identity().certificate);
    // The client's Finished is queued under the handshake keys and matches the transcript.
    ASSERT_TRUE(c.server.ReadClientFinished(*c.client));

    ASSERT_EQ(Feed(*c.client, c.server.Protect(content::kApplicationData, Text("EHLO reply"))),
              TWireloTlsProcessResult::prProgressed);
    TBytes read(64);
    // ReadPlaintext returns the number of bytes it filled in, 10 for "EHLO reply", and the 64-byte
    // buffer is cut to that before the comparison.
    read.resize(static_cast<size_t>(c.client->ReadPlaintext(read, 0, 64)));
    EXPECT_EQ(read, Text("EHLO reply"));

    const TBytes request = Text("QUIT\r\n");
    c.client->WritePlaintext(request, 0, static_cast<int64_t>(request.size()));
    const std::vector<TestRecord> sent = c.server.Open(*c.client);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].type, content::kApplicationData);
    EXPECT_EQ(sent[0].payload, request);
}

// Client and server are driven by hand here because the retry has to fall between StartHandshake
// and the server's Start, a point that Connection has already passed once it is constructed.
TEST(TlsClient13Handshake, CookieOnlyRetryIsAnsweredWithTheSameShareAndCompletes) {
    // A server that keeps no state between the two ClientHellos asks only for its cookie
    // back; the key share it already has is fine.
    auto client = NewTlsClient("mail.example.test");
    client->StartHandshake();
    TlsTestServer13 server(0x1302);  // SHA-384 for the message_hash of the first ClientHello
    const TBytes cookie = Text("state of a stateless server");
    server.RetryWithCookie(*client, cookie);
    EXPECT_TRUE(client->RetryReceived());
    server.Start(*client);

    // The server keeps both hellos, so the one sent before the retry can be compared with the one
    // that answers it. Apart from the cookie, the fields checked here must not change: a new
    // random or a new share would make it a different offer.
    const TestClientHello first = ParseClientHello(server.FirstClientHello());
    const TestClientHello second = ParseClientHello(server.ClientHello());
    EXPECT_EQ(second.keyShareGroup, first.keyShareGroup);
    EXPECT_EQ(second.keySharePublic, first.keySharePublic);
    EXPECT_EQ(second.random, first.random);
    EXPECT_EQ(first.extensions.count(44), 0U);
    // This has to be an ASSERT, because at(44) on the next line throws when the extension is
    // absent.
    ASSERT_EQ(second.extensions.count(44), 1U);
    // Extension 44 is the cookie, and its body carries its own two-byte length. The 27 bytes of
    // this cookie therefore come back as 00 1B followed by the text, 29 bytes in all.
    EXPECT_EQ(second.extensions.at(44), WireBuilder().Prefixed16(WireBuilder().Raw(cookie)).Data());

    // Both Finished messages check out only when both transcripts start with the same
    // message_hash, retry and second ClientHello.
    ASSERT_EQ(Feed(*client, server.Protect(content::kHandshake, server.Flight())), TWireloTlsProcessResult::prProgressed)
        << client->ErrorText();
    EXPECT_EQ(client->State(), TWireloTlsState::tlsEstablished);
    EXPECT_TRUE(server.ReadClientFinished(*client));
}

// The handshake secrets, the master secret and the private key share have no use after the switch
// to application keys, so the client must drop them on its own when it reaches the established
// state, without a call to Close.
TEST(TlsClient13Handshake, HandshakeStageSecretsAndTranscriptAreGoneOnceEstablished) {
    Connection c;
    ASSERT_EQ(c.Send(c.server.Flight()), TWireloTlsProcessResult::prProgressed) << c.client->ErrorText();
    TWireloTlsClient& client = *c.client;
    EXPECT_TRUE(Access::clientHandshakeTrafficSecret(client).empty());
    EXPECT_TRUE(Access::serverHandshakeTrafficSecret(client).empty());
    EXPECT_TRUE(Access::masterSecret(client).empty());
    EXPECT_TRUE(Access::keySharePrivate(client).empty());
    EXPECT_EQ(Access::transcript(client).Length(), 0);
    // Only the application secrets stay, at the suite's hash length, one per direction.
    EXPECT_EQ(Access::clientApplicationTrafficSecret(client).size(), 32U);
    EXPECT_EQ(Access::serverApplicationTrafficSecret(client).size(), 32U);
    EXPECT_NE(Access::clientApplicationTrafficSecret(client), Access::serverApplicationTrafficSecret(client));
}

// Flight(true) adds a CertificateRequest to the server's messages. The client has no certificate
// to offer, and it must say so with an empty list instead of leaving the message out, since the
// server expects an answer to its request.
TEST(TlsClient13Handshake, CertificateRequestIsAnsweredWithAnEmptyCertificateBeforeFinished) {
    Connection c;
    // Every message cut across small records, all handed over in one call.
    ASSERT_EQ(c.Send(c.server.Flight(true), 100), TWireloTlsProcessResult::prProgressed) << c.client->ErrorText();
    EXPECT_TRUE(c.client->CertificateRequested());
    EXPECT_EQ(c.client->State(), TWireloTlsState::tlsEstablished);
    // Certificate 0B 000004 00 000000, then a Finished over a transcript that includes it.
    ASSERT_TRUE(c.server.ReadClientFinished(*c.client, true));
}

// The read keys change right after Finished, so bytes behind it in the same record would be
// protected under the handshake keys while belonging to the next stage. A ticket glued to an
// otherwise valid flight must fail with alert 10, unexpected_message.
TEST(TlsClient13Handshake, FinishedMustEndItsRecord) {
    Connection c;
    const TBytes flight = c.server.Flight();
    EXPECT_EQ(c.Send(Concat({flight, TlsTestServer13::NewSessionTicket({1, 2, 3})})),
              TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(c.Failure(), (TlsErrorInfo{"Handshake data follows TLS Finished", 10}));
    // The Finished itself was correct, yet the connection must not count as complete.
    EXPECT_FALSE(c.client->HandshakeComplete());
}

// Each case sends one EncryptedExtensions message built from raw type, length and body fields.
// Type 0 is server_name, 10 is supported_groups and 16 is ALPN. An extension the client did not
// ask for gives alert 110, a malformed body 50 and a repeated type 47.
TEST(TlsClient13Handshake, EncryptedExtensionsRules) {
    struct Case {
        const char* name;
        std::string serverName;
        WireBuilder extensions;
        TlsErrorInfo error;  // empty: accepted
    };
    // The accepted group list is 00 0A 00 06 00 04 00 1D 00 17. The faulty ones keep the outer
    // lengths consistent and break the inner list: three bytes cannot hold whole two-byte groups,
    // a zero length names no group, and a byte after the list belongs to nothing.
    const std::vector<Case> cases = {
        {"nothing", "mail.example.test", WireBuilder(), {}},
        {"server_name echo and groups", "mail.example.test",
         WireBuilder().U16(0).U16(0).U16(10).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(29).U16(23))), {}},
        {"server_name without SNI", "192.0.2.7", WireBuilder().U16(0).U16(0),
         {"Invalid server-name response", 110}},
        {"server_name with data", "mail.example.test", WireBuilder().U16(0).Prefixed16(WireBuilder().U8(0)),
         {"Invalid server-name response", 110}},
        {"ALPN", "mail.example.test", WireBuilder().U16(16).Prefixed16(WireBuilder().U16(3).U8(2).Raw({'h', '2'})),
         {"Unsolicited encrypted extension", 110}},
        {"groups odd length", "mail.example.test",
         WireBuilder().U16(10).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(29).U8(0))),
         {"Malformed supported-groups response", 50}},
        {"groups empty", "mail.example.test", WireBuilder().U16(10).Prefixed16(WireBuilder().U16(0)),
         {"Malformed supported-groups response", 50}},
        {"groups trailing byte", "mail.example.test",
         WireBuilder().U16(10).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(29)).U8(0)),
         {"Malformed supported-groups response", 50}},
        {"groups twice", "mail.example.test",
         WireBuilder()
             .U16(10).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(29)))
             .U16(10).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(29))),
         {"Duplicate TLS extension", 47}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh connection for each case, since a failed client cannot go on to the next
        // message.
        Connection c(k.serverName);
        (void)c.Send(c.server.EncryptedExtensions(k.extensions.Data()));
        EXPECT_EQ(c.Failure(), k.error);
        if (k.error.message.empty()) {
            // An empty error alone would also be seen if the client were still waiting for more
            // bytes. The step proves that the message was consumed.
            EXPECT_EQ(c.client->Step(), TWireloTlsStep::tsCertificateOrRequest);
        }
    }
}

TEST(TlsClient13Handshake, CertificateRequestRules) {
    // A valid signature_algorithms extension with one scheme: 00 0D 00 04 00 02 04 03. The cases
    // put it beside one fault at a time, so that the error cannot come from a lack of algorithms.
    const WireBuilder algorithms = WireBuilder().U16(13).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U16(0x0403)));
    struct Case {
        const char* name;
        TBytes body;
        TlsErrorInfo error;
    };
    // Type 47, certificate_authorities, is allowed here but does not replace type 13, hence alert
    // 109, missing_extension. In the "walked" case it stands on both sides of a valid type 13: a
    // client that stopped reading once it had the algorithms would miss the repeat.
    const std::vector<Case> cases = {
        {"context", WireBuilder().Prefixed8(WireBuilder().U8(1)).Prefixed16(algorithms).Data(),
         {"Invalid handshake certificate context", 47}},
        {"no algorithms", WireBuilder().U8(0).Prefixed16(WireBuilder().U16(47).U16(0)).Data(),
         {"CertificateRequest has no signature algorithms", 109}},
        {"odd algorithms", WireBuilder().U8(0).Prefixed16(
                               WireBuilder().U16(13).Prefixed16(WireBuilder().Prefixed16(WireBuilder().U8(4)))).Data(),
         {"Malformed certificate-request signature algorithms", 50}},
        {"other extensions are walked", WireBuilder().U8(0).Prefixed16(
                                            WireBuilder().U16(47).U16(0).Raw(algorithms).U16(47).U16(0)).Data(),
         {"Duplicate TLS extension", 47}},
        {"trailing", WireBuilder().U8(0).Prefixed16(algorithms).U8(0).Data(), {"Trailing data in TLS message", 50}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        (void)c.Send(Concat({c.server.Add(c.server.EncryptedExtensions()), BuildHandshakeMessage(13, k.body)}));
        EXPECT_EQ(c.Failure(), k.error);
    }
    // After a request only a Certificate may come.
    Connection c;
    (void)c.Send(Concat({c.server.Add(c.server.EncryptedExtensions()), c.server.Add(c.server.CertificateRequest()),
                       c.server.CertificateVerify()}));
    // The CertificateVerify is refused by its type, before its signature is looked at, hence alert
    // 10 and not 51.
    EXPECT_EQ(c.Failure(), (TlsErrorInfo{"Expected TLS Certificate", 10}));
}

TEST(TlsClient13Handshake, CertificateListLimitsAndForm) {
    // The real leaf comes first, followed by five-byte fillers, each a DER SEQUENCE holding the
    // INTEGER 5. The leaf is there even for a count of 0, which is why the "no certificate" case
    // passes an empty vector of its own.
    const auto chain = [](size_t count) {
        std::vector<TBytes> certificates{EcdsaP256Identity().certificate};
        while (certificates.size() < count) certificates.push_back({0x30, 0x03, 0x02, 0x01, 0x05});
        return certificates;
    };
    {
        Connection c;
        ASSERT_EQ(c.Send(Concat({c.server.Add(c.server.EncryptedExtensions()), c.server.Certificate(chain(64))})),
                  TWireloTlsProcessResult::prProgressed)
            << c.client->ErrorText();
        // The list of 64 is accepted although 63 entries are not certificates at all: at this step
        // the client reads the key of the leaf and does not parse the others.
        EXPECT_EQ(c.client->Step(), TWireloTlsStep::tsCertificateVerify);
        EXPECT_EQ(c.client->PeerCertificateCount(), 64);
    }
    struct Case {
        const char* name;
        TBytes message;
        TlsErrorInfo error;
    };
    // This server is never started. It serves to build Certificate messages, which do not depend
    // on a connection's keys or transcript.
    TlsTestServer13 builder;
    // The limit lies between 64, accepted above, and 65. The "context" message also has an empty
    // list, so its error shows that the context is checked before the certificates are counted.
    // The repeated extension sits in the entry's own extension block, not in the message's.
    const std::vector<Case> cases = {
        {"65 certificates", builder.Certificate(chain(65)), {"Too many server certificates", 42}},
        {"no certificate", builder.Certificate(std::vector<TBytes>{}), {"Server sent no certificate", 42}},
        {"empty certificate", builder.Certificate({TBytes{}}), {"Empty server certificate", 42}},
        {"context", BuildHandshakeMessage(11, WireBuilder().Prefixed8(WireBuilder().U8(9)).U24(0).Data()),
         {"Invalid server certificate context", 47}},
        {"entry extensions repeated",
         BuildHandshakeMessage(11, WireBuilder().U8(0).Prefixed24(
                                       WireBuilder()
                                           .Prefixed24(WireBuilder().Raw(EcdsaP256Identity().certificate))
                                           .Prefixed16(WireBuilder().U16(5).U16(0).U16(5).U16(0)))
                                       .Data()),
         {"Duplicate TLS extension", 47}},
        {"leaf without a key", builder.Certificate({TBytes{0x30, 0x00}}), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        (void)c.Send(Concat({c.server.Add(c.server.EncryptedExtensions()), k.message}));
        const TlsErrorInfo failure = c.Failure();
        // Unlike in the EncryptedExtensions table, an empty message here does not mean acceptance.
        // It marks the case whose error is checked by prefix, so that the parser's own wording
        // after it may vary.
        if (k.error.message.empty()) {
            // The leaf's key cannot be read: the message names the certificate problem.
            EXPECT_EQ(failure.message.rfind("Invalid server certificate: ", 0), 0U) << failure;
            EXPECT_EQ(failure.alert, 42);
        } else {
            EXPECT_EQ(failure, k.error);
        }
    }
}

TEST(TlsClient13Handshake, CertificateVerifyMustCoverTheTranscriptThroughCertificate) {
    Connection c;
    const TBytes extensions = c.server.Add(c.server.EncryptedExtensions());
    // CertificateVerify signs the server's transcript as it stands at the call, so the order of
    // these three lines is the test. The signature is genuine but covers the messages up to
    // EncryptedExtensions.
    const TBytes signedTooEarly = c.server.CertificateVerify();  // before the Certificate entered
    const TBytes certificate = c.server.Add(c.server.Certificate());
    // The messages go out in their proper order, which leaves the signed content as the one thing
    // wrong and leads to alert 51, decrypt_error.
    EXPECT_EQ(c.Send(Concat({extensions, certificate, signedTooEarly})), TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(c.Failure(), (TlsErrorInfo{"TLS CertificateVerify failed", 51}));

    Connection empty;
    (void)empty.Send(Concat({empty.server.Add(empty.server.EncryptedExtensions()), empty.server.Add(empty.server.Certificate()),
                           BuildHandshakeMessage(15, TBytes{0x04, 0x03, 0x00, 0x00})}));
    // The body is the scheme 04 03 and a signature length of 00 00. It is refused as malformed
    // with alert 50, before any verification, which would end in 51.
    EXPECT_EQ(empty.Failure(), (TlsErrorInfo{"Empty TLS CertificateVerify signature", 50}));
}

TEST(TlsClient13Handshake, FinishedSizeAndValue) {
    for (const bool wrongValue : {false, true}) {
        SCOPED_TRACE(wrongValue ? "wrong value" : "wrong size");
        Connection c;
        // A braced list is evaluated from left to right, so the Add calls enter the messages into
        // the server's transcript in wire order. Finished must be built after them, or its value
        // would be wrong for another reason than the one tested.
        TBytes flight = Concat({c.server.Add(c.server.EncryptedExtensions()), c.server.Add(c.server.Certificate()),
                              c.server.Add(c.server.CertificateVerify())});
        TBytes finished = c.server.Finished();
        if (wrongValue) {
            // One flipped bit keeps the size right, so the client gets as far as comparing the
            // value.
            finished.back() ^= 0x01;
        } else {
            finished.pop_back();
            // The length in the header has to follow the cut: 36 bytes become 35, and 35 - 4 = 31
            // goes into the low byte of the three-byte length. With the old 32 the client would
            // wait for one more byte instead of refusing the size.
            finished[3] = static_cast<uint8_t>(finished.size() - 4);
        }
        EXPECT_EQ(c.Send(Concat({flight, finished})), TWireloTlsProcessResult::prFailed);
        EXPECT_EQ(c.Failure(), wrongValue ? (TlsErrorInfo{"TLS Finished verification failed", 51})
                                          : (TlsErrorInfo{"Invalid TLS Finished size", 50}));
        // Nothing but the fatal alert went out, under the handshake keys.
        const std::vector<TestRecord> sent = c.server.Open(*c.client);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].type, content::kAlert);
    }
}

// The flight is valid throughout, so the refusal comes from the callback alone. Its alert code and
// text must reach the caller unchanged, and the alert must go to the server.
TEST(TlsClient13Handshake, RefusingCertificateCheckSendsItsAlertUnderTheHandshakeKeys) {
    // Both are captured by reference and declared before the connection, so they outlive the
    // callback it holds.
    std::vector<TBytes> seen;
    std::string seenName;
    Connection c("mail.example.test", [&](const std::vector<TBytes>& chain, const std::string& name, bool) {
        seen = chain;
        seenName = name;
        TWireloTlsCertificateVerdict verdict;
        verdict.Accepted = false;
        verdict.AlertCode = 48;
        verdict.Text = "Server certificate is not trusted";
        return verdict;
    });
    EXPECT_EQ(c.Send(c.server.Flight()), TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(c.Failure(), (TlsErrorInfo{"Server certificate is not trusted", 48}));
    // The callback gets the chain as the server sent it, here just the leaf, and the name the
    // connection was opened for.
    EXPECT_EQ(seen, std::vector<TBytes>{EcdsaP256Identity().certificate});
    EXPECT_EQ(seenName, "mail.example.test");

    const std::vector<TestRecord> sent = c.server.Open(*c.client);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].type, content::kAlert);
    // Level 2 is fatal, and 48 is the code from the verdict.
    EXPECT_EQ(sent[0].payload, (TBytes{2, 48}));
}

// Both halves send well-formed messages at the wrong step. The client must judge the type against
// its step first, so the error names the message it was waiting for.
TEST(TlsClient13Handshake, MessagesOutOfOrderAreRefused) {
    Connection c;
    (void)c.Send(c.server.Certificate());
    EXPECT_EQ(c.Failure(), (TlsErrorInfo{"Expected TLS EncryptedExtensions", 10}));

    Connection skipVerify;
    (void)skipVerify.Send(Concat({skipVerify.server.Add(skipVerify.server.EncryptedExtensions()),
                                skipVerify.server.Add(skipVerify.server.Certificate()), skipVerify.server.Finished()}));
    // Letting Finished through here would complete a handshake in which the server had not proved
    // that it holds the certificate's key.
    EXPECT_EQ(skipVerify.Failure(), (TlsErrorInfo{"Expected TLS CertificateVerify", 10}));
}

}  // namespace
}  // namespace quenvail::crypto::tls
