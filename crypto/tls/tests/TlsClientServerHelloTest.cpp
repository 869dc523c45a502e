// The client's reading of the server's first answer: version and suite negotiation, the
// extension rules, downgrade markers and the HelloRetryRequest exchange, checked with
// ServerHellos written byte by byte against a client that sent a real ClientHello.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestPeer.h"
#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Concat;
using crypto::testsupport::Hex;
using quenvail::testsupport::WireBuilder;
using tls::testsupport::DrainOutput;
using tls::testsupport::Feed;
using tls::testsupport::ParseClientHello;
using tls::testsupport::SplitRecords;
using tls::testsupport::TakeClientHello;
using tls::testsupport::TestClientHello;
using Access = TWireloTlsClientTestAccess;

// TLS 1.3 sends a HelloRetryRequest as an ordinary ServerHello, message type 2, and only this
// value in the random field tells the two apart. RetryRequest() puts it there; a shape with a
// different random is read as a real ServerHello.
const TBytes kRetryRandom = Hex(
    "CF21AD74E59A6111BE1D8C021E65B891C2A211167ABB8C5E079E09E2C8A8339C");

// One ServerHello, each field settable; the defaults make a valid TLS 1.2 answer without
// extensions.
struct ServerHelloShape {
    uint16_t legacyVersion = 0x0303;
    // BuildServerHello writes the random without a length prefix, so a replacement must also be
    // exactly 32 bytes or the fields behind it shift. The filler neither equals kRetryRandom nor
    // ends in a downgrade marker.
    TBytes random = TBytes(32, 0x42);
    // An engaged but empty value is not the same as none: it writes a zero-length session ID
    // instead of the echo.
    std::optional<TBytes> sessionId;  // none: echo the client's
    uint16_t suite = 0xC02F;
    uint8_t compression = 0;
    std::vector<std::pair<uint16_t, TBytes>> extensions;
    // Separates a message that stops after the compression method from one with an extension block
    // of length zero. With() clears it, and removing extensions afterwards does not set it again.
    bool noExtensionBlock = true;
    TBytes trailing;  // after the extension block (or the compression method)

    // Appends without looking for an earlier entry of the same type, which is how the
    // DuplicateExtension case gets two. Wire order is call order, and the reference returned lets
    // calls be chained.
    ServerHelloShape& With(uint16_t type, TBytes data) {
        extensions.emplace_back(type, std::move(data));
        noExtensionBlock = false;
        return *this;
    }
};

// Network byte order, high byte first: 0x0304 becomes 03 04.
TBytes U16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// The server's form of the extension is the one chosen version, without the list length that the
// client's form has.
TBytes SupportedVersion(uint16_t v) { return U16(v); }

// The ServerHello form is group, 16-bit length and key: an x25519 share is 00 1D 00 20 and then 32
// key bytes, 36 in all. A retry names the group alone, so RetryRequest() uses U16 instead.
TBytes KeyShare(uint16_t group, const TBytes& value) {
    return WireBuilder().U16(group).Prefixed16(WireBuilder().Raw(value));
}

// Returns the handshake message without a record header. Tests can therefore compare it with the
// transcript, which holds bare messages, or put several messages into one record. The hello is
// needed for its session ID, the default echo.
TBytes BuildServerHello(const ServerHelloShape& shape, const TestClientHello& hello) {
    WireBuilder body;
    body.U16(shape.legacyVersion).Raw(shape.random);
    body.Prefixed8(WireBuilder().Raw(shape.sessionId.value_or(hello.sessionId)));
    body.U16(shape.suite).U8(shape.compression);
    if (!shape.noExtensionBlock) {
        WireBuilder block;
        for (const auto& [type, data] : shape.extensions) block.U16(type).Prefixed16(WireBuilder().Raw(data));
        body.Prefixed16(block);
    }
    // Goes inside the message body, so the handshake length covers it. In the TrailingBytes case
    // there is no extension block, so the first two of the three zeros stand where an empty
    // block's length would be and one byte is left over.
    body.Raw(shape.trailing);
    return WireBuilder().TlsHandshake(2, body);
}

// Puts everything into a single record however many messages it holds; tests that need a record
// boundary concatenate two results. The record version is independent of the ServerHello's, so a
// TLS 1.1 answer also travels as 0x0303 here.
TBytes HandshakeRecord(const TBytes& messages, uint16_t version = 0x0303) {
    return WireBuilder().TlsRecord(22, version, WireBuilder().Raw(messages));
}

// A TLS 1.3 ServerHello answering the client's x25519 share with a real key.
ServerHelloShape Tls13Hello(uint16_t suite = 0x1301) {
    ServerHelloShape shape;
    shape.suite = suite;
    // A fixed private key gives the same valid public share on each run. It is not kept, so a test
    // cannot derive the server's side of the secret from the shape.
    const TBytes serverPrivate(32, 0x77);
    // The order matters to the fault cases: they overwrite extensions[0] as the version and
    // extensions[1] as the key share, and pop_back() drops the key share. The legacy version stays
    // 0x0303 because TLS 1.3 is selected only through extension 43.
    shape.With(43, SupportedVersion(0x0304)).With(51, KeyShare(29, X25519PublicKey(serverPrivate)));
    return shape;
}

// Here too the version comes first and the group second: RetryWithoutVersion erases the first
// entry and RetryChangingNothing pops the last.
ServerHelloShape RetryRequest(uint16_t group, uint16_t suite = 0x1301) {
    ServerHelloShape shape;
    shape.random = kRetryRandom;
    shape.suite = suite;
    shape.With(43, SupportedVersion(0x0304)).With(51, U16(group));
    return shape;
}

// The hello stays beside its client because answers have to echo its session ID and the transcript
// checks need its exact bytes.
struct Started {
    std::unique_ptr<TWireloTlsClient> client;
    TestClientHello hello;
};

// Leaves the client waiting for a ServerHello with its ClientHello already taken from the output.
// The retry test relies on this when it expects exactly one record afterwards.
Started Start(const std::string& name = "server.example") {
    Started s;
    s.client = NewTlsClient(name);
    s.client->StartHandshake();
    s.hello = TakeClientHello(*s.client);
    return s;
}

// The one fatal alert the failed client queued: record version and description.
std::pair<uint16_t, int> FatalAlertOf(TWireloTlsClient& client) {
    const auto records = SplitRecords(DrainOutput(client));
    // An alert is record type 21 with two bytes, level and description, and level 2 is fatal.
    // Other records are passed over, since after a retry the second ClientHello can sit in front
    // of the alert.
    for (const auto& r : records)
        if (r.type == 21 && r.payload.size() == 2 && r.payload[0] == 2) return {r.version, r.payload[1]};
    // A description is one byte, so -1 equals no real code and a missing alert fails the
    // comparison.
    return {0, -1};
}

// The answer is a function rather than fixed bytes because it has to be built from the hello of
// the client under test, which exists only once the test runs.
struct FaultCase {
    const char* name;
    std::function<TBytes(const TestClientHello&)> answer;  // the bytes of the server's record(s)
    std::string error;
    int alert;
    std::string clientName = "server.example";
};

// googletest finds this by argument-dependent lookup, so it has to stay in FaultCase's namespace.
// Without it a failing case would be printed as raw object bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// For the usual case of one ServerHello alone in its record. Joining two results gives two
// records, which the client takes as separate steps of one input.
TBytes Answer(const ServerHelloShape& shape, const TestClientHello& hello) {
    return HandshakeRecord(BuildServerHello(shape, hello));
}

class ServerHelloFault : public ::testing::TestWithParam<FaultCase> {};

// Each case gets a fresh client and one Feed() call, even when the answer holds two records, so
// the result checked is that of the whole input.
TEST_P(ServerHelloFault, FailsWithItsTextAndAlert) {
    const FaultCase& c = GetParam();
    Started s = Start(c.clientName);
    EXPECT_EQ(Feed(*s.client, c.answer(s.hello)), TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(s.client->State(), TWireloTlsState::tlsFailed);
    EXPECT_EQ(s.client->ErrorText(), c.error);
    EXPECT_EQ(s.client->AlertCode(), c.alert);
    // The code above is what the client remembers; this one is read from its queued output and
    // shows that the alert was really sent.
    EXPECT_EQ(FatalAlertOf(*s.client).second, c.alert);
}

ServerHelloShape Legacy12Hello() { return ServerHelloShape(); }

// The marker's seven letters fill bytes 24 to 30 and the argument byte 31. TLS 1.3 servers end
// their random this way when they settle for less: 1 for TLS 1.2, 0 for TLS 1.1 or older.
TBytes Downgrade(uint8_t last) {
    TBytes random(32, 0x42);
    const std::string marker = "DOWNGRD";
    std::copy(marker.begin(), marker.end(), random.end() - 8);
    random.back() = last;
    return random;
}

// Each case starts from a valid shape and breaks one rule, keeping the rest valid so that no other
// check answers first. DowngradeTo11, for example, also switches to suite 0xC013, because the
// default 0xC02F needs TLS 1.2 and would fail as an unoffered cipher. The alerts are the standard
// TLS codes: 10 unexpected message, 40 handshake failure, 47 illegal parameter, 50 decode error,
// 70 protocol version, 109 missing extension, 110 unsupported extension. UnsolicitedServerName
// connects to an IP address, for which no server name is sent, so even an empty response is
// unrequested.
const FaultCase kFaults[] = {
    {"LegacyVersion0300", [](auto& h) { auto s = Legacy12Hello(); s.legacyVersion = 0x0300; return Answer(s, h); },
     "Invalid TLS ServerHello version", 70},
    {"SelectedTls12", [](auto& h) { auto s = Tls13Hello(); s.extensions[0].second = U16(0x0303); return Answer(s, h); },
     "Unsupported selected TLS version", 70},
    {"Tls13WithLegacy0301", [](auto& h) { auto s = Tls13Hello(); s.legacyVersion = 0x0301; return Answer(s, h); },
     "Unsupported selected TLS version", 70},
    {"Compression", [](auto& h) { auto s = Legacy12Hello(); s.compression = 1; return Answer(s, h); },
     "TLS compression is unsupported", 47},
    {"RenegotiationScsvAsSuite", [](auto& h) { auto s = Legacy12Hello(); s.suite = 0x00FF; return Answer(s, h); },
     "Server selected an unoffered cipher", 47},
    {"Tls13SuiteUnderTls12", [](auto& h) { auto s = Legacy12Hello(); s.suite = 0x1301; return Answer(s, h); },
     "Server selected an unoffered cipher", 47},
    {"GcmUnderTls11", [](auto& h) { auto s = Legacy12Hello(); s.legacyVersion = 0x0302; s.suite = 0x009C; return Answer(s, h); },
     "Server selected an unoffered cipher", 47},
    {"DowngradeTo12", [](auto& h) { auto s = Legacy12Hello(); s.random = Downgrade(1); return Answer(s, h); },
     "TLS downgrade marker received", 47},
    {"DowngradeTo11", [](auto& h) { auto s = Legacy12Hello(); s.legacyVersion = 0x0302; s.suite = 0xC013; s.random = Downgrade(0); return Answer(s, h); },
     "TLS downgrade marker received", 47},
    {"DuplicateExtension", [](auto& h) { auto s = Legacy12Hello(); s.With(23, {}).With(23, {}); return Answer(s, h); },
     "Duplicate TLS extension", 47},
    {"UnsolicitedAlpn", [](auto& h) { auto s = Legacy12Hello(); s.With(16, {0, 3, 2, 'h', '2'}); return Answer(s, h); },
     "Unsolicited TLS ServerHello extension", 110},
    {"ServerNameNotEmpty", [](auto& h) { auto s = Legacy12Hello(); s.With(0, {0}); return Answer(s, h); },
     "Malformed server-name response", 50},
    {"PointFormatsWithoutUncompressed", [](auto& h) { auto s = Legacy12Hello(); s.With(11, {1, 1}); return Answer(s, h); },
     "Unsupported EC point format", 47},
    // A value that does not fill its extension breaks the extension's rule.
    {"PointFormatsTrailing", [](auto& h) { auto s = Legacy12Hello(); s.With(11, {1, 0, 0}); return Answer(s, h); },
     "Unsupported EC point format", 47},
    {"RenegotiationInfoCut", [](auto& h) { auto s = Legacy12Hello(); s.With(65281, {2, 0}); return Answer(s, h); },
     "TLS renegotiation is unsupported", 40},
    {"CookieTrailing", [](auto& h) { auto s = Tls13Hello(); s.With(44, {0, 1, 7, 7}); return Answer(s, h); },
     "Empty TLS retry cookie", 47},
    {"TwoSelectedVersions", [](auto& h) { auto s = Tls13Hello(); s.extensions[0].second = {3, 4, 3, 3}; return Answer(s, h); },
     "Unsupported selected TLS version", 70},
    {"ExtendedMasterSecretNotEmpty", [](auto& h) { auto s = Legacy12Hello(); s.With(23, {0}); return Answer(s, h); },
     "Malformed extended-master-secret extension", 50},
    {"RenegotiationInfoNotEmpty", [](auto& h) { auto s = Legacy12Hello(); s.With(65281, {1, 0}); return Answer(s, h); },
     "TLS renegotiation is unsupported", 40},
    {"LegacyKeyShare", [](auto& h) { auto s = Legacy12Hello(); s.With(51, KeyShare(29, TBytes(32, 9))); return Answer(s, h); },
     "Invalid legacy ServerHello extension", 110},
    {"LegacySessionIdTooLong", [](auto& h) { auto s = Legacy12Hello(); s.sessionId = TBytes(33, 1); return Answer(s, h); },
     "TLS session ID is too long", 47},
    {"UnsolicitedServerName", [](auto& h) { auto s = Legacy12Hello(); s.With(0, {}); return Answer(s, h); },
     "Unsolicited server-name response", 110, "192.168.1.10"},
    {"TrailingBytes", [](auto& h) { auto s = Legacy12Hello(); s.trailing = {0, 0, 0}; return Answer(s, h); },
     "Trailing data in TLS message", 50},
    {"SessionIdNotEchoed", [](auto& h) { auto s = Tls13Hello(); s.sessionId = TBytes(32, 0); return Answer(s, h); },
     "TLS 1.3 session ID was not echoed", 47},
    {"Tls13WithoutKeyShare", [](auto& h) { auto s = Tls13Hello(); s.extensions.pop_back(); return Answer(s, h); },
     "TLS ServerHello has no key share", 109},
    {"Tls13WithExtendedMasterSecret", [](auto& h) { auto s = Tls13Hello(); s.With(23, {}); return Answer(s, h); },
     "Invalid TLS 1.3 ServerHello extension", 110},
    {"Tls13CookieInFinalHello", [](auto& h) { auto s = Tls13Hello(); s.With(44, {0, 1, 7}); return Answer(s, h); },
     "Cookie in final TLS ServerHello", 110},
    {"Tls13EmptyCookie", [](auto& h) { auto s = Tls13Hello(); s.With(44, {0, 0}); return Answer(s, h); },
     "Empty TLS retry cookie", 47},
    {"Tls13WrongGroup", [](auto& h) { auto s = Tls13Hello(); s.extensions[1].second = KeyShare(23, TBytes(65, 4)); return Answer(s, h); },
     "Server selected the wrong key share", 47},
    {"X25519ShareOf31Bytes", [](auto& h) { auto s = Tls13Hello(); s.extensions[1].second = KeyShare(29, TBytes(31, 9)); return Answer(s, h); },
     "Invalid X25519 server key share", 47},
    {"X25519ShareAllZero", [](auto& h) { auto s = Tls13Hello(); s.extensions[1].second = KeyShare(29, TBytes(32, 0)); return Answer(s, h); },
     "Invalid TLS server key share", 47},
    {"Tls13HelloThenMoreInItsRecord", [](auto& h) {
         // The keys change right after a TLS 1.3 ServerHello, so a message behind it in the same
         // record would arrive unprotected. The second message is well formed, an empty extension
         // list, which leaves its position as the only fault.
         return HandshakeRecord(Concat({BuildServerHello(Tls13Hello(), h), WireBuilder().TlsHandshake(8, WireBuilder().U16(0))}));
     }, "Handshake data follows TLS ServerHello", 10},
    {"RetryWithoutVersion", [](auto& h) { auto s = RetryRequest(23); s.extensions.erase(s.extensions.begin()); return Answer(s, h); },
     "HelloRetryRequest has no TLS version", 109},
    {"RetryChangingNothing", [](auto& h) { auto s = RetryRequest(23); s.extensions.pop_back(); return Answer(s, h); },
     "TLS HelloRetryRequest asks for no change", 47},
    {"RetryForX25519", [](auto& h) { return Answer(RetryRequest(29), h); },
     "Invalid TLS retry key-share group", 47},
    {"RetryForUnofferedGroup", [](auto& h) { return Answer(RetryRequest(25), h); },
     "Invalid TLS retry key-share group", 47},
    {"RetryThenMoreInItsRecord", [](auto& h) {
         // Sharing a record makes this fail on the record boundary, before the second retry is
         // looked at. SecondRetry sends the same two messages in separate records and gets the
         // other error.
         return HandshakeRecord(Concat({BuildServerHello(RetryRequest(23), h), BuildServerHello(RetryRequest(24), h)}));
     }, "Handshake data follows TLS HelloRetryRequest", 10},
    {"SecondRetry", [](auto& h) { return Concat({Answer(RetryRequest(23), h), Answer(RetryRequest(24), h)}); },
     "Second TLS HelloRetryRequest", 10},
    {"RetryThenTls12Hello", [](auto& h) { return Concat({Answer(RetryRequest(23), h), Answer(Legacy12Hello(), h)}); },
     "TLS retry changed the version", 47},
    {"RetryChangedSuite", [](auto& h) {
         // The retry chose the default 0x1301, so 0x1302 is the change under test.
         auto final = Tls13Hello(0x1302);
         // The share has to match the group 23 the retry asked for, or the wrong group could be
         // reported instead of the suite.
         final.extensions[1].second = KeyShare(23, EcPublicKey(TWireloCryptoCurve::ecP256, TBytes(32, 0x11)));
         return Concat({Answer(RetryRequest(23), h), Answer(final, h)});
     }, "TLS retry changed cipher suite", 47},
};

// The case name becomes the last part of the test name, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, ServerHelloFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TlsClientServerHello, AlertOfAFailedTls11HelloTravelsAsTls11) {
    // The version is settled before the suite is checked, so the alert uses it.
    Started s = Start();
    ServerHelloShape shape;
    shape.legacyVersion = 0x0302;
    shape.suite = 0x009C;
    ASSERT_EQ(Feed(*s.client, Answer(shape, s.hello)), TWireloTlsProcessResult::prFailed);
    // The server's record went out as 0x0303, so 0x0302 can only come from the version inside the
    // ServerHello.
    EXPECT_EQ(FatalAlertOf(*s.client), (std::pair<uint16_t, int>{0x0302, 47}));
}

// Runs the same minimal answer through each legacy version. The session ID is deliberately not the
// client's, which TLS 1.3 would refuse, as the SessionIdNotEchoed case shows.
TEST(TlsClientServerHello, LegacyHelloWithoutExtensionsMovesToTheCertificate) {
    for (const auto& [wire, version] : {std::pair{0x0303, TWireloTlsVersion::tvTls12},
                                        std::pair{0x0302, TWireloTlsVersion::tvTls11},
                                        std::pair{0x0301, TWireloTlsVersion::tvTls10}}) {
        Started s = Start();
        ServerHelloShape shape;
        shape.legacyVersion = static_cast<uint16_t>(wire);
        shape.suite = 0xC013;  // ECDHE-RSA AES-128-CBC-SHA: valid under all three
        shape.sessionId = TBytes(7, 3);  // not compared: there is no resumption
        const TBytes message = BuildServerHello(shape, s.hello);
        EXPECT_EQ(Feed(*s.client, HandshakeRecord(message)), TWireloTlsProcessResult::prProgressed);
        EXPECT_EQ(s.client->Version(), version);
        EXPECT_EQ(s.client->Step(), TWireloTlsStep::tsCertificate12);
        EXPECT_EQ(s.client->CipherSuite(), 0xC013);
        EXPECT_FALSE(s.client->ExtendedMasterSecret());
        EXPECT_EQ(Access::serverRandom(*s.client), shape.random);
        // The transcript holds the two handshake messages back to back without record headers;
        // later handshake hashes depend on these exact bytes.
        EXPECT_EQ(Access::transcript(*s.client).Bytes(), Concat({s.hello.message, message}));
    }
}

TEST(TlsClientServerHello, LegacyHelloAcceptsTheExtensionsItMayEcho) {
    Started s = Start();
    ServerHelloShape shape;
    // The accepted counterparts of the fault cases: renegotiation info with a zero length byte,
    // three point formats that include uncompressed (0), and empty extended-master-secret and
    // server-name replies. The last is allowed because this client connected by name.
    shape.With(65281, {0}).With(11, {3, 0, 1, 2}).With(23, {}).With(0, {});
    ASSERT_EQ(Feed(*s.client, Answer(shape, s.hello)), TWireloTlsProcessResult::prProgressed);
    EXPECT_TRUE(s.client->ExtendedMasterSecret());
    EXPECT_EQ(s.client->Step(), TWireloTlsStep::tsCertificate12);
}

TEST(TlsClientServerHello, LegacyHelloMayShareItsRecordWithWhatFollows) {
    // Only the TLS 1.3 messages that change keys must end their record; the TLS 1.2
    // Certificate behind the ServerHello is handled in the same input.
    Started s = Start();
    const TBytes hello = BuildServerHello(Legacy12Hello(), s.hello);
    // A zero 24-bit length makes an empty certificate list. The error it causes belongs to the
    // Certificate handler, which proves that the second message was reached and not refused for
    // sharing the record.
    const TBytes certificate = WireBuilder().TlsHandshake(11, WireBuilder().U24(0));
    EXPECT_EQ(Feed(*s.client, HandshakeRecord(Concat({hello, certificate}))), TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(s.client->ErrorText(), "Server sent no certificate");
}

TEST(TlsClientServerHello, Tls13HelloStartsTheKeySchedule) {
    Started s = Start();
    const TBytes message = BuildServerHello(Tls13Hello(0x1302), s.hello);
    ASSERT_EQ(Feed(*s.client, HandshakeRecord(message)), TWireloTlsProcessResult::prProgressed) << s.client->ErrorText();
    EXPECT_EQ(s.client->Version(), TWireloTlsVersion::tvTls13);
    EXPECT_EQ(s.client->CipherSuite(), 0x1302);
    EXPECT_EQ(s.client->Step(), TWireloTlsStep::tsEncryptedExtensions);
    // The private key is gone once the shared secret has been computed.
    EXPECT_TRUE(Access::keySharePrivate(*s.client).empty());
    // One ServerHello installs protection for both directions, so what follows is already
    // encrypted.
    EXPECT_NE(Access::readProtection(*s.client), nullptr);
    EXPECT_NE(Access::writeProtection(*s.client), nullptr);
}

TEST(TlsClientServerHello, RetryRequestGetsASecondClientHello) {
    // Lengths are those of uncompressed points, one format byte and two coordinates: 1 + 2 * 32 =
    // 65 for P-256 and 1 + 2 * 48 = 97 for P-384.
    for (const auto& [group, shareLength] : {std::pair{uint16_t{23}, size_t{65}}, std::pair{uint16_t{24}, size_t{97}}}) {
        for (const bool withCookie : {false, true}) {
            SCOPED_TRACE(testing::Message() << "group " << group << (withCookie ? " with cookie" : ""));
            Started s = Start();
            ServerHelloShape retry = RetryRequest(group, 0x1302);  // SHA-384 for the message hash
            const TBytes cookie = {0xC0, 0x0C, 0x1E};
            // The extension carries its own 16-bit length before the cookie: 00 03 C0 0C 1E. The
            // client must return it in the same form, and must send no cookie when it got none.
            if (withCookie) retry.With(44, Concat({U16(3), cookie}));
            const TBytes retryMessage = BuildServerHello(retry, s.hello);
            ASSERT_EQ(Feed(*s.client, HandshakeRecord(retryMessage)), TWireloTlsProcessResult::prProgressed)
                << s.client->ErrorText();
            EXPECT_TRUE(s.client->RetryReceived());
            // A retry is not the final answer: the client waits for another ServerHello and
            // reports no suite yet, although the retry named one.
            EXPECT_EQ(s.client->Step(), TWireloTlsStep::tsServerHello);
            EXPECT_EQ(s.client->CipherSuite(), 0);

            const auto records = SplitRecords(DrainOutput(*s.client));
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].version, 0x0303);  // the first ClientHello went as 0x0301
            const TestClientHello second = ParseClientHello(records[0].payload);
            // The second ClientHello must repeat the random and session ID of the first; only the
            // key share and the cookie are expected to differ.
            EXPECT_EQ(second.random, s.hello.random);
            EXPECT_EQ(second.sessionId, s.hello.sessionId);
            EXPECT_EQ(second.keyShareGroup, group);
            ASSERT_EQ(second.keySharePublic.size(), shareLength);
            EXPECT_EQ(second.keySharePublic[0], 0x04);
            EXPECT_EQ(second.extensions.count(44), withCookie ? 1u : 0u);
            if (withCookie) {
                EXPECT_EQ(second.extensions.at(44), Concat({U16(3), cookie}));
            }

            // message_hash of the first ClientHello, the retry, the second ClientHello.
            const TBytes expected = Concat({Hex("FE000030"), ComputeHash(TWireloCryptoHashAlgorithm::haSHA384, s.hello.message),
                                            retryMessage, second.message});
            // After a retry the first ClientHello counts only as its hash, wrapped in a synthetic
            // message: type FE and length 000030, which is 48, the size of a SHA-384 digest. A
            // SHA-256 suite would need a length of 32.
            EXPECT_EQ(Access::transcript(*s.client).Bytes(), expected);
        }
    }
}

// Reads the raw output instead of calling Start(), which would already have taken the record whose
// version is checked.
TEST(TlsClientServerHello, FirstClientHelloTravelsAsTls10Record) {
    auto client = NewTlsClient("server.example");
    client->StartHandshake();
    const auto records = SplitRecords(DrainOutput(*client));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, 0x0301);
}

TEST(TlsClientServerHello, FinalHelloAfterRetryUsesTheNewShare) {
    Started s = Start();
    ASSERT_EQ(Feed(*s.client, Answer(RetryRequest(23), s.hello)), TWireloTlsProcessResult::prProgressed);
    const TestClientHello second = ParseClientHello(SplitRecords(DrainOutput(*s.client))[0].payload);
    ServerHelloShape final = Tls13Hello();
    // A real P-256 point, since the client has to compute a shared secret with it to go on. The
    // suite stays at the default 0x1301 that the retry also named.
    final.extensions[1].second = KeyShare(23, EcPublicKey(TWireloCryptoCurve::ecP256, TBytes(32, 0x11)));
    // Built from the second ClientHello, whose session ID is the one to echo. Moving on to the
    // encrypted extensions shows that the new private key was used with the new group.
    ASSERT_EQ(Feed(*s.client, Answer(final, second)), TWireloTlsProcessResult::prProgressed) << s.client->ErrorText();
    EXPECT_EQ(s.client->Step(), TWireloTlsStep::tsEncryptedExtensions);
    EXPECT_EQ(s.client->KeyShareGroup(), 23);
}

}  // namespace
}  // namespace quenvail::crypto::tls
