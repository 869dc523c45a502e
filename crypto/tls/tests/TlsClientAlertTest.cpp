// Alerts in both directions, the orderly close, the end of a connection on an error with
// everything it wipes, the records that follow the server's close_notify, and what may
// still come in (and must not go out) after our own.
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/TlsClientEngineSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using R = TWireloTlsProcessResult;


// Every case starts a new client, so the single alert record arrives in the clear before any keys
// exist. A well-formed alert ends the connection with the peer's own code and gets no reply. A
// malformed one is an error the client finds itself, so it answers with a fatal alert.
TEST(TlsClientAlertTest, PeerAlertsOtherThanCloseNotifyEndTheConnection) {
    struct Case {
        TBytes payload;
        TlsErrorInfo error;
        // True where the client detects the error. An alert that came from the peer is not
        // answered with another.
        bool alertSent;
    };
    // The payload is level, then description. {2, 40} is reported as alert 40 in silence. {2, 40,
    // 0} has three bytes instead of two, so it gives decode_error (50) and the reply {2, 50}. {3,
    // 40} has the right length but a level other than 1 or 2, which has its own error text.
    const std::vector<Case> cases = {
        {{1, 90}, {"Peer sent TLS alert 90", 90}, false},  // a warning ends it too
        {{2, 40}, {"Peer sent TLS alert 40", 40}, false},
        {{2, 40, 0}, {"Malformed TLS alert", 50}, true},
        {{1, 0, 1, 0}, {"Malformed TLS alert", 50}, true},  // two alerts in one record
        {{2}, {"Malformed TLS alert", 50}, true},
        {{3, 40}, {"Malformed TLS alert level", 50}, true},
        {{0, 10}, {"Malformed TLS alert level", 50}, true},
    };
    for (const Case& c : cases) {
        auto client = StartedClient();
        EXPECT_EQ(Feed(*client, RecordBytes(21, 0x0303, c.payload)), R::prFailed);
        EXPECT_EQ((TlsErrorInfo{client->ErrorText(), client->AlertCode()}), c.error);
        EXPECT_EQ(client->State(), TWireloTlsState::tlsFailed);
        const TBytes sent = DrainOutput(*client);
        // The reply is built from the expected error code, so the code kept in AlertCode and the
        // one on the wire have to agree.
        EXPECT_EQ(sent, c.alertSent ? RecordBytes(21, 0x0303, {2, static_cast<uint8_t>(c.error.alert)}) : TBytes{})
            << c.error;
    }
}

// Level 3 with description 40 is refused as malformed, yet level 3 with description 0 closes
// normally here. The description therefore has to be tested for close_notify before the level is
// judged.
TEST(TlsClientAlertTest, CloseNotifyDuringHandshakeClosesAndAnswers) {
    // Any level, 3 included, counts for close_notify.
    for (uint8_t level : {1, 2, 3}) {
        auto client = StartedClient();
        EXPECT_EQ(Feed(*client, RecordBytes(21, 0x0303, {level, 0})), R::prProgressed);
        EXPECT_EQ(client->State(), TWireloTlsState::tlsClosed);
        EXPECT_TRUE(client->PeerClosed());
        EXPECT_TRUE(client->WriteClosed());
        EXPECT_EQ(client->ErrorText(), "");
        // Our write side was still open, so the client owes its own close_notify. It goes out at
        // warning level whatever level the peer used.
        EXPECT_EQ(DrainOutput(*client), RecordBytes(21, 0x0303, {1, 0}));
    }
}

// On an established connection Close shuts only the sending direction. The state waits at
// tlsClosing until the peer's close_notify arrives, and input is still processed meanwhile.
TEST(TlsClientAlertTest, CloseThenPeerCloseNotify) {
    auto pair = EstablishedClient(kTls13Aes, TWireloTlsVersion::tvTls13);
    TWireloTlsClient& client = *pair.client;
    client.Close();
    client.Close();  // the second does nothing
    EXPECT_EQ(client.State(), TWireloTlsState::tlsClosing);
    EXPECT_TRUE(client.WriteClosed());
    EXPECT_FALSE(client.PeerClosed());
    // Opening the output with the server's read protection shows that the alert was sealed under
    // the client's write keys. A single record shows that the second Close queued nothing.
    const auto opened = OpenClientRecords(client, *pair.serverRead);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].type, content::kAlert);
    EXPECT_EQ(opened[0].payload, (TBytes{1, 0}));

    EXPECT_EQ(Feed(client, ServerRecord(*pair.serverWrite, 21, {1, 0})), R::prProgressed);
    EXPECT_EQ(client.State(), TWireloTlsState::tlsClosed);
    EXPECT_TRUE(client.PeerClosed());
    EXPECT_EQ(client.PendingOutput(), 0);  // our close_notify went out already
}

// With no live connection there is nobody to say goodbye to. A new client only marks its write
// side closed and stays tlsNew, and a failed one stays tlsFailed, so a late Close does not hide
// the failure.
TEST(TlsClientAlertTest, CloseOutsideAConnectionSendsNothing) {
    auto fresh = NewTlsClient("server.test");
    fresh->Close();
    EXPECT_EQ(fresh->State(), TWireloTlsState::tlsNew);
    EXPECT_TRUE(fresh->WriteClosed());
    EXPECT_EQ(fresh->PendingOutput(), 0);

    auto failed = StartedClient();
    // The last argument, false, keeps Fail from queuing an alert, so the empty output checked
    // below speaks for Close alone.
    failed->Fail("stop", alert::kInternalError, false);
    failed->Close();
    EXPECT_EQ(failed->State(), TWireloTlsState::tlsFailed);
    EXPECT_EQ(failed->PendingOutput(), 0);
}

// TLS 1.3 keeps 0x0303 in its record header, and so does a client that has not negotiated yet. The
// older versions write their own number: tvTls11 gives the header bytes 3, 2.
TEST(TlsClientAlertTest, FatalAlertRecordVersionFollowsTheNegotiatedVersion) {
    struct Case {
        TWireloTlsVersion version;
        uint16_t recordVersion;
    };
    for (const Case& c : {Case{TWireloTlsVersion::tvNone, 0x0303}, Case{TWireloTlsVersion::tvTls13, 0x0303},
                          Case{TWireloTlsVersion::tvTls12, 0x0303}, Case{TWireloTlsVersion::tvTls11, 0x0302},
                          Case{TWireloTlsVersion::tvTls10, 0x0301}}) {
        // Before our Finished no write keys are installed: the alert goes in the clear.
        auto client = StartedClient();
        // The version is set directly, without a ServerHello, so it can change while the client
        // still has no write protection.
        Access::version(*client) = c.version;
        client->Fail("bad", alert::kIllegalParameter, true);
        EXPECT_EQ(DrainOutput(*client), RecordBytes(21, c.recordVersion, {2, alert::kIllegalParameter}))
            << static_cast<int>(c.version);
    }
}

TEST(TlsClientAlertTest, FatalAlertIsProtectedOnceWriteKeysAreInstalled) {
    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    auto serverRead = std::move(pair.serverRead);
    // Fail also drops the write protection, so the alert has to be sealed before the wipe. In the
    // other order it could not be encrypted for the peer.
    pair.client->Fail("bad", alert::kDecodeError, true);
    const auto opened = OpenClientRecords(*pair.client, *serverRead);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].type, content::kAlert);
    EXPECT_EQ(opened[0].payload, (TBytes{2, alert::kDecodeError}));
}

// The fields are filled before the failure, because a TLS 1.2 connection may leave some of them
// empty, and an empty field would pass the check below without having been wiped.
TEST(TlsClientAlertTest, FailureWipesEverythingButOutgoing) {
    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    TWireloTlsClient& client = *pair.client;
    const TBytes secret(48, 0x5A);
    for (TBytes* field : {&Access::masterSecret(client), &Access::clientApplicationTrafficSecret(client),
                          &Access::serverApplicationTrafficSecret(client), &Access::pendingServerKey(client),
                          &Access::pendingServerIv(client), &Access::pendingServerMacKey(client),
                          &Access::cookie(client), &Access::serverRandom(client),
                          &Access::clientHandshakeTrafficSecret(client), &Access::serverHandshakeTrafficSecret(client)})
        *field = secret;
    Access::peerCertificates(client).push_back(TBytes{0x30, 0x00});
    Access::plaintext(client).Append(TBytes(10, 1));
    Access::handshakeBuffer(client).Append(TBytes(3, 1));
    // This is a record header that announces 9 bytes, with no body behind it. The client keeps the
    // five bytes and waits, so PendingInput has something to lose when Fail runs.
    ASSERT_EQ(Feed(client, TBytes{23, 3, 3, 0, 9}), R::prNeedInput);
    // This record is sealed and queued before the failure. It must survive, because the caller may
    // not have sent it yet.
    client.WritePlaintext(TBytes(5, 2), 0, 5);
    const int32_t queued = client.PendingOutput();
    ASSERT_GT(queued, 0);
    ASSERT_GT(Access::transcript(client).Length(), 0);

    client.Fail("first failure", alert::kIllegalParameter, true);
    // The first failure wins: the second call must not change the text or the code, nor queue
    // another alert.
    client.Fail("second failure", alert::kDecodeError, true);

    EXPECT_EQ(client.State(), TWireloTlsState::tlsFailed);
    EXPECT_EQ(client.Step(), TWireloTlsStep::tsNone);
    EXPECT_EQ(client.ErrorText(), "first failure");
    EXPECT_EQ(client.AlertCode(), alert::kIllegalParameter);
    EXPECT_TRUE(client.PeerClosed());
    EXPECT_TRUE(client.WriteClosed());
    // HandshakeComplete stays true after a failure. It tells that the handshake once finished, not
    // that the connection is usable, so callers must look at State for that.
    EXPECT_TRUE(client.HandshakeComplete());
    EXPECT_EQ(client.PendingInput(), 0);
    EXPECT_EQ(client.PlaintextAvailable(), 0);
    EXPECT_EQ(Access::handshakeBuffer(client).Count(), 0);
    EXPECT_EQ(Access::transcript(client).Length(), 0);
    EXPECT_EQ(Access::readProtection(client), nullptr);
    EXPECT_EQ(Access::writeProtection(client), nullptr);
    for (TBytes* field :
         {&Access::masterSecret(client), &Access::clientApplicationTrafficSecret(client),
          &Access::serverApplicationTrafficSecret(client), &Access::pendingServerKey(client),
          &Access::pendingServerIv(client), &Access::pendingServerMacKey(client), &Access::cookie(client),
          &Access::serverRandom(client), &Access::clientRandom(client), &Access::sessionId(client),
          &Access::keySharePrivate(client), &Access::clientHandshakeTrafficSecret(client),
          &Access::serverHandshakeTrafficSecret(client)})
        EXPECT_TRUE(field->empty());
    // The certificates stay readable; Outgoing keeps the earlier record and gains one alert.
    EXPECT_EQ(client.PeerCertificateCount(), 1);
    // The records are split by their headers and not decrypted. That is enough here because TLS
    // 1.2 leaves the real content type visible, where TLS 1.3 would show 23 for both.
    const auto records = SplitRecords(DrainOutput(client));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, content::kApplicationData);
    EXPECT_EQ(records[1].type, content::kAlert);
}

// The error reaches the caller as an exception and is also stored in the client. No ClientHello
// went out, so no alert is queued either, and the random and key share must not linger.
TEST(TlsClientAlertTest, FailedStartHandshakeLeavesNothingBehind) {
    auto client = NewTlsClient(std::string(254, 'a'));
    EXPECT_EQ(TlsErrorOf([&] { client->StartHandshake(); }), (TlsErrorInfo{"TLS server name has an invalid length", 80}));
    EXPECT_EQ(client->State(), TWireloTlsState::tlsFailed);
    EXPECT_EQ(client->Step(), TWireloTlsStep::tsNone);
    EXPECT_EQ(client->ErrorText(), "TLS server name has an invalid length");
    EXPECT_EQ(client->PendingOutput(), 0);
    EXPECT_EQ(Access::transcript(*client).Length(), 0);
    EXPECT_TRUE(Access::clientRandom(*client).empty());
    EXPECT_TRUE(Access::sessionId(*client).empty());
    EXPECT_TRUE(Access::keySharePrivate(*client).empty());
    EXPECT_TRUE(Access::keySharePublic(*client).empty());
    // The failed state is final: further input is refused, whatever it holds.
    EXPECT_EQ(Feed(*client, TBytes{1}), R::prFailed);
}

TEST(TlsClientAlertTest, RecordsAfterPeerCloseNotifyAreIgnored) {
    auto pair = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    TWireloTlsClient& client = *pair.client;
    // In the same input as the close_notify: records that would fail or add data, all dropped.
    const TBytes input = Concat({ServerRecord(*pair.serverWrite, 23, TBytes(5, 1)),
                                 ServerRecord(*pair.serverWrite, 21, {1, 0}), RecordBytes(99, 0x0303, {1}),
                                 ServerRecord(*pair.serverWrite, 23, TBytes(7, 1)), TBytes{23, 3}});
    EXPECT_EQ(Feed(client, input), R::prProgressed);
    EXPECT_EQ(client.State(), TWireloTlsState::tlsClosed);
    EXPECT_EQ(client.ErrorText(), "");
    // Only the five bytes received before the close_notify are readable. The seven that follow it
    // are not added.
    EXPECT_EQ(client.PlaintextAvailable(), 5);
    // The last two bytes, 23 and 3, are too short for a record header and stay buffered.
    EXPECT_EQ(client.PendingInput(), 2);
    // And in later input.
    EXPECT_EQ(Feed(client, Concat({TBytes{0, 0, 1, 0xFF}, RecordBytes(21, 0x0303, {2, 40})})), R::prProgressed);
    EXPECT_EQ(client.State(), TWireloTlsState::tlsClosed);
    EXPECT_EQ(client.PlaintextAvailable(), 5);
}

TEST(TlsClientAlertTest, NothingGoesOutAfterOurCloseNotify) {
    // A failure after our close_notify sends no alert (RFC 8446 section 6.1), and a TLS 1.2
    // HelloRequest is then ignored rather than declined.
    auto tls12 = EstablishedClient(kGcm128, TWireloTlsVersion::tvTls12);
    tls12.client->Close();
    // Our close_notify is taken out first, so any output seen later would be something new.
    DrainOutput(*tls12.client);
    // Type 0 with a three-byte length of zero is a HelloRequest.
    EXPECT_EQ(Feed(*tls12.client, ServerRecord(*tls12.serverWrite, 22, {0, 0, 0, 0})), R::prProgressed);
    EXPECT_EQ(tls12.client->State(), TWireloTlsState::tlsClosing);
    EXPECT_EQ(tls12.client->PendingOutput(), 0);
    // The peer may go on sending until its own close_notify, so its data is still delivered after
    // our Close.
    EXPECT_EQ(Feed(*tls12.client, ServerRecord(*tls12.serverWrite, 23, TBytes(3, 7))), R::prProgressed);
    EXPECT_EQ(tls12.client->PlaintextAvailable(), 3);
    // These 40 unsealed bytes have room for the 8-byte explicit nonce and the 16-byte tag of TLS
    // 1.2 GCM, so it is the tag that fails. The failure is recorded for the caller but not sent.
    EXPECT_EQ(Feed(*tls12.client, RecordBytes(23, 0x0303, TBytes(40, 1))), R::prFailed);
    EXPECT_EQ(tls12.client->AlertCode(), alert::kBadRecordMac);
    EXPECT_EQ(tls12.client->PendingOutput(), 0);
}

TEST(TlsClientAlertTest, CloseDuringTheHandshakeEndsIt) {
    // The handshake cannot go on once we said goodbye: its records are dropped unread, so
    // the engine never reaches the established state with its write side closed.
    auto client = StartedClient();
    client->Close();
    const auto closing = SplitRecords(DrainOutput(*client));
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].payload, (TBytes{1, 0}));
    // Type 2 is a ServerHello, and 38 bytes is the size of its fixed fields with an empty session
    // id. A ChangeCipherSpec record follows it. The step staying at tsServerHello shows that
    // neither moved the handshake on.
    const TBytes anyHello = RecordBytes(22, 0x0303, BuildHandshakeMessage(2, TBytes(38, 0)));
    EXPECT_EQ(Feed(*client, Concat({anyHello, RecordBytes(20, 0x0303, {1})})), R::prProgressed);
    EXPECT_EQ(client->State(), TWireloTlsState::tlsClosing);
    EXPECT_EQ(client->Step(), TWireloTlsStep::tsServerHello);
    EXPECT_EQ(client->PendingOutput(), 0);
    // Alerts are still read while handshake records are dropped. Otherwise the client could not
    // leave tlsClosing when the peer answers.
    EXPECT_EQ(Feed(*client, RecordBytes(21, 0x0303, {1, 0})), R::prProgressed);
    EXPECT_EQ(client->State(), TWireloTlsState::tlsClosed);
    EXPECT_FALSE(client->HandshakeComplete());
    EXPECT_EQ(client->PendingOutput(), 0);
}

}  // namespace
}  // namespace quenvail::crypto::tls
