// What a TLS 1.3 client does with handshake messages once it is established: tickets are
// read and dropped, KeyUpdates renew the keys of each direction, anything else ends the
// connection.

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsErrorSupport.h"
#include "crypto/tls/tests/TlsTestPeer.h"
#include "crypto/tls/tests/TlsTestServer13.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using ::quenvail::testsupport::WireBuilder;

// Sizes the buffer by what is available and then cuts it to what was read, so the result is
// everything the client holds. With nothing buffered it returns an empty vector.
TBytes ReadAll(TWireloTlsClient& client) {
    TBytes out(static_cast<size_t>(client.PlaintextAvailable()));
    out.resize(static_cast<size_t>(client.ReadPlaintext(out, 0, static_cast<int64_t>(out.size()))));
    return out;
}

// The ASSERT macros need a void function and leave just that function. A caller that must stop as
// well has to wrap the call in ASSERT_NO_FATAL_FAILURE.
void Write(TWireloTlsClient& client, const std::string& text) {
    const TBytes data = Text(text);
    ASSERT_EQ(client.WritePlaintext(data, 0, static_cast<int64_t>(data.size())), static_cast<int32_t>(data.size()));
}

// Application data from the server reaches the client's plaintext.
void ExpectServerData(TlsTestConnection13& c, const std::string& text) {
    ASSERT_EQ(Feed(*c.client, c.server.Protect(content::kApplicationData, Text(text))),
              TWireloTlsProcessResult::prProgressed)
        << c.client->ErrorText();
    // Comparing all buffered plaintext also catches bytes left over from an earlier step.
    EXPECT_EQ(ReadAll(*c.client), Text(text));
}

// Application data from the client opens under the server's current read keys.
void ExpectClientData(TlsTestConnection13& c, const std::string& text) {
    Write(*c.client, text);
    const std::vector<TestRecord> sent = c.server.Open(*c.client);
    // Exactly one record means that nothing else was queued. A test must therefore open any
    // KeyUpdate answer before it calls this helper.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].type, content::kApplicationData);
    EXPECT_EQ(sent[0].payload, Text(text));
}

// The server's KeyUpdate, after which the server writes under its next keys.
void ServerSendsKeyUpdate(TlsTestConnection13& c, uint8_t request) {
    ASSERT_EQ(c.Send(TlsTestServer13::KeyUpdate(request)), TWireloTlsProcessResult::prProgressed)
        << c.client->ErrorText();
    // This has to follow the Send: the KeyUpdate is the last message under the old keys, and the
    // client changes its read keys after reading it. Moved up, the update itself would be
    // protected under keys the client does not have yet.
    c.server.UpdateWriteKeys();
}

TEST(TlsClient13PostHandshake, SessionTicketsAreReadAndDropped) {
    TlsTestConnection13 c;
    ASSERT_TRUE(c.Establish());
    // Two tickets in one record, one of them with an extension.
    const TBytes withExtension = BuildHandshakeMessage(
        4, WireBuilder().U32(60).U32(1).Prefixed8(WireBuilder()).Prefixed16(WireBuilder().U8(7))
               .Prefixed16(WireBuilder().U16(42).Prefixed16(WireBuilder().U32(16384))).Data());
    // Tickets change no keys, so unlike Finished and KeyUpdate they may share a record with
    // further messages.
    ASSERT_EQ(c.Send(Concat({TlsTestServer13::NewSessionTicket(Text("ticket")), withExtension})),
              TWireloTlsProcessResult::prProgressed)
        << c.client->ErrorText();
    EXPECT_EQ(c.client->State(), TWireloTlsState::tlsEstablished);
    // A ticket gets no reply and must not show up as application data either.
    EXPECT_EQ(c.client->PendingOutput(), 0);
    EXPECT_EQ(c.client->PlaintextAvailable(), 0);
    // The connection goes on under the same keys.
    ExpectServerData(c, "250 OK");
    ExpectClientData(c, "DATA");
}

TEST(TlsClient13PostHandshake, RequestedKeyUpdateIsAnsweredUnderTheOldKeysThenBothDirectionsMove) {
    TlsTestConnection13 c;
    ASSERT_TRUE(c.Establish());
    ExpectClientData(c, "before");
    // A copy, so that it can be compared with the client's secret after the update.
    const TBytes secretBefore = TWireloTlsClientTestAccess::clientApplicationTrafficSecret(*c.client);

    // Afterwards the server writes under its new keys but still reads under the old ones, which
    // the answer below depends on.
    ASSERT_NO_FATAL_FAILURE(ServerSendsKeyUpdate(c, 1));
    // The answer says update_not_requested and still opens under the client's old keys.
    const std::vector<TestRecord> answer = c.server.Open(*c.client);
    ASSERT_EQ(answer.size(), 1U);
    EXPECT_EQ(answer[0].type, content::kHandshake);
    EXPECT_EQ(answer[0].payload, TlsTestServer13::KeyUpdate(0));
    // The server may move its read keys once the answer has been opened. Done earlier, the answer,
    // still under the old keys, would not open.
    c.server.UpdateReadKeys();
    EXPECT_NE(TWireloTlsClientTestAccess::clientApplicationTrafficSecret(*c.client), secretBefore);

    ExpectClientData(c, "after");
    ExpectServerData(c, "reply");
    // A second round moves on again.
    ASSERT_NO_FATAL_FAILURE(ServerSendsKeyUpdate(c, 1));
    // The answer is taken out here for the same reason, and so that ExpectClientData finds a
    // single record. The second round shows that each new secret is derived from the current one
    // and not from the first.
    ASSERT_EQ(c.server.Open(*c.client).size(), 1U);
    c.server.UpdateReadKeys();
    ExpectClientData(c, "again");
    ExpectServerData(c, "again");
}

// With request 0 the client owes no answer. UpdateReadKeys is deliberately not called, so the last
// check passes only if the client still writes under its first application keys.
TEST(TlsClient13PostHandshake, UnrequestedKeyUpdateMovesOnlyTheReadKeys) {
    TlsTestConnection13 c;
    ASSERT_TRUE(c.Establish());
    ASSERT_NO_FATAL_FAILURE(ServerSendsKeyUpdate(c, 0));
    EXPECT_EQ(c.client->PendingOutput(), 0);
    ExpectServerData(c, "new keys");
    ExpectClientData(c, "old keys");
}

TEST(TlsClient13PostHandshake, KeyUpdateRequestAfterOurCloseNotifyRenewsOnlyTheReadKeys) {
    TlsTestConnection13 c;
    ASSERT_TRUE(c.Establish());
    c.client->Close();
    const std::vector<TestRecord> closing = c.server.Open(*c.client);
    ASSERT_EQ(closing.size(), 1U);
    // Level 1 with code 0 is close_notify. It ends the client's sending direction while the server
    // may go on sending.
    EXPECT_EQ(closing[0].payload, (TBytes{1, 0}));

    ASSERT_NO_FATAL_FAILURE(ServerSendsKeyUpdate(c, 1));
    // The request would normally call for an answer, but nothing may follow close_notify, so the
    // client stays silent and still renews its read keys.
    EXPECT_EQ(c.client->PendingOutput(), 0);
    ExpectServerData(c, "still reading");
}

TEST(TlsClient13PostHandshake, FaultsEndTheConnection) {
    struct Case {
        const char* name;
        TBytes messages;
        TlsErrorInfo error;
    };
    // Used whole as a harmless follower and, without its four-byte header, as the body of a longer
    // ticket message.
    const TBytes validTicket = TlsTestServer13::NewSessionTicket(Text("t"));
    // BuildHandshakeMessage writes the length for the body it is given, so an extra byte counts as
    // trailing data within the message and not as the start of another. The ticket behind the
    // KeyUpdate is valid by itself; its place in the record is the fault. The second Finished is
    // refused by type, so its zero bytes are not compared with anything.
    const std::vector<Case> cases = {
        {"empty ticket", TlsTestServer13::NewSessionTicket({}), {"Empty TLS session ticket", 50}},
        {"ticket with trailing byte", BuildHandshakeMessage(4, Concat({TBytes(validTicket.begin() + 4, validTicket.end()), TBytes{0}})),
         {"Trailing data in TLS message", 50}},
        {"ticket extensions repeated",
         BuildHandshakeMessage(4, WireBuilder().U32(1).U32(1).U8(0).Prefixed16(WireBuilder().U8(1))
                                      .Prefixed16(WireBuilder().U16(42).U16(0).U16(42).U16(0)).Data()),
         {"Duplicate TLS extension", 47}},
        {"KeyUpdate request 2", TlsTestServer13::KeyUpdate(2), {"Invalid TLS KeyUpdate request", 47}},
        {"KeyUpdate too long", BuildHandshakeMessage(24, TBytes{0, 0}), {"Trailing data in TLS message", 50}},
        {"KeyUpdate then more in its record", Concat({TlsTestServer13::KeyUpdate(0), validTicket}),
         {"Handshake data follows TLS KeyUpdate", 10}},
        {"CertificateRequest", TlsTestServer13().CertificateRequest(), {"Unsupported post-handshake message", 10}},
        {"Finished again", BuildHandshakeMessage(20, TBytes(32, 0)), {"Unsupported post-handshake message", 10}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TlsTestConnection13 c;
        // The handshake has to be complete first, since some of these messages would be refused
        // for other reasons during it.
        ASSERT_TRUE(c.Establish());
        EXPECT_EQ(c.Send(k.messages), TWireloTlsProcessResult::prFailed);
        EXPECT_EQ(c.Failure(), k.error);
        // The fatal alert goes out under the application keys.
        const std::vector<TestRecord> sent = c.server.Open(*c.client);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].type, content::kAlert);
        // Level 2, fatal, and then the code reported locally, so 2, 47 for the repeated extension:
        // the server is told the same reason as the caller.
        EXPECT_EQ(sent[0].payload, (TBytes{2, static_cast<uint8_t>(k.error.alert)}));
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
