// The ClientHello byte for byte, the server-name rule, the ephemeral key shares, and the
// first flight that StartHandshake queues.
#include "crypto/tls/tests/TlsClientEngineSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

// Builds ClientHello messages through the test access and compares them with bytes worked out by
// hand or with fields read back by ParseClientHello. Most checks skip StartHandshake: a client
// gets known random, session id and key share, then BuildClientHello turns those fields into one
// handshake message with its 4-byte header. The last test runs the real StartHandshake and follows
// the same message into the output queue and the transcript. Name checks rest on IsIPLiteral and
// EncodeServerName, which decide whether a server_name extension goes out and with which bytes.
TBytes Counting(uint8_t first, size_t n) {
    TBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// A client with fixed random, session id and x25519 public value.
std::unique_ptr<TWireloTlsClient> FixedClient(const std::string& serverName) {
    // The three values run on from each other, 00 to 1f, 20 to 3f and 40 to 5f, so a swapped or
    // shifted field shows at once in the hex. No private key is set to match the public value, so
    // this client is good for building the message but not for finishing a handshake.
    auto client = NewTlsClient(serverName);
    Access::clientRandom(*client) = Counting(0x00, 32);
    Access::sessionId(*client) = Counting(0x20, 32);
    Access::keyShareGroup(*client) = 29;
    Access::keySharePublic(*client) = Counting(0x40, 32);
    return client;
}

// Written by hand from the wire format, field by field (spaces only for reading).
std::string Packed(const std::string& spaced) {
    std::string hex;
    for (char c : spaced)
        if (c != ' ') hex.push_back(c);
    return hex;
}

// Everything in the body before the extensions' total length, which each case puts in front of its
// own list. 0044 is 68 bytes, so 34 suites of two bytes. The digits are lower case because they
// are compared as text with what ToHex returns.
const std::string kHead = Packed(
    "0303 "                                                                     // legacy version
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f "          // random
    "20 202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f "       // session id
    "0044 1301 1303 1302 c02f c02b cca8 cca9 c030 c02c 009e 009f 009c 009d c027 c028 c013 c014 "
    "c012 c023 c024 c009 c00a c008 0067 006b 0033 0039 0016 003c 003d 002f 0035 000a 00ff "
    "01 00");                                                                   // null compression
// Lengths nest from the inside out: the name has 16 bytes (0010), its entry adds 3 for type and
// length (0013), and the list length adds 2 more (0015).
const std::string kSniMailExampleCom = Packed("0000 0015 0013 00 0010 6d61696c2e6578616d706c652e636f6d");
// The extensions that stay the same whatever the name or cookie. Their order is part of the
// comparison, and a cookie goes between the last of them and the key share.
const std::string kFixedExtensions = Packed(
    "000a 0008 0006 001d 0017 0018 "
    "000b 0002 01 00 "
    "000d 0018 0016 0804 0403 0805 0503 0806 0603 0401 0501 0601 0203 0201 "
    "0017 0000 "
    "ff01 0001 00 "
    "002b 0009 08 0304 0303 0302 0301 ");
// A 32-byte key with its group and length takes 36 bytes (0024); the 2-byte list length makes 38
// (0026).
const std::string kKeyShare =
    Packed("0033 0026 0024 001d 0020 404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f");

TEST(TlsClientHelloTest, BodyMatchesTheWireFormatByteForByte) {
    struct Case {
        std::string serverName;
        TBytes cookie;
        std::string extensions;
    };
    // The leading two bytes are the extensions' total. Without name or cookie it is 006e, 110
    // bytes. The 16-byte name adds 25 and gives 0087; the 3-byte cookie adds 4 + 2 + 3 = 9 and
    // gives 0077, since the address in that case sends no server_name.
    const std::vector<Case> cases = {
        {"", {}, "006e" + kFixedExtensions + kKeyShare},
        {"mail.example.com", {}, "0087" + kSniMailExampleCom + kFixedExtensions + kKeyShare},
        {"10.0.0.1", {0xC0, 0x0C, 0x1E}, "0077" + kFixedExtensions + Packed("002c 0005 0003 c00c1e") + kKeyShare},
    };
    for (const Case& c : cases) {
        auto client = FixedClient(c.serverName);
        Access::cookie(*client) = c.cookie;
        const TBytes message = Access::BuildClientHello(*client);
        ASSERT_GE(message.size(), 4u);
        const TBytes body(message.begin() + 4, message.end());
        EXPECT_EQ(ToHex(body), kHead + c.extensions) << c.serverName;
        EXPECT_EQ(message[0], 1);
        // The handshake header holds a 24-bit big-endian length that counts the body without these
        // four bytes.
        EXPECT_EQ((size_t{message[1]} << 16) | (size_t{message[2]} << 8) | message[3], body.size());
    }
}

TEST(TlsClientHelloTest, SizesWithoutAndWithName) {
    EXPECT_EQ(Access::BuildClientHello(*FixedClient("")).size(), 255u);  // a 251-byte body
    // A name of n bytes costs 9 more: 4 for the extension header, 2 for the list length, 1 for the
    // name type and 2 for the name length. 253 is the longest name EncodeServerName takes.
    for (size_t n : {1u, 16u, 253u})
        EXPECT_EQ(Access::BuildClientHello(*FixedClient(std::string(n, 'h'))).size(), 255u + 9 + n);
}

TEST(TlsClientHelloTest, ServerNameRule) {
    struct Case {
        const char* name;
        bool literal;
    };
    // A dotted quad needs exactly four parts of one to three digits, each at most 255, so 010
    // passes while 0001 and 256 do not. What is not a literal is sent as a name, even when it
    // looks like a broken address.
    const std::vector<Case> cases = {
        {"", false},         // sent as nothing: empty
        {"192.168.1.10", true},
        {"fe80::1", true},
        {"host:25", true},   // any colon
        {"010.1.1.1", true},  // leading zeros are allowed
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.1", false},
        {"1.2.3.4.5", false},
        {"256.1.1.1", false},
        {"1.2.3.", false},
        {".1.2.3", false},
        {"1..2.3", false},
        {"0001.1.1.1", false},
        {"1.2.3.4a", false},
        {"1.2.3.-4", false},
        {"mail.example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIPLiteral(c.name), c.literal) << c.name;
        // An empty name is no literal either, yet sends no extension, so the expectations below
        // would not hold for it; it is checked after the loop.
        if (std::string(c.name).empty()) continue;
        auto client = FixedClient(c.name);
        const TestClientHello hello = ParseClientHello(Access::BuildClientHello(*client));
        EXPECT_EQ(client->SniSent(), !c.literal) << c.name;
        EXPECT_EQ(hello.extensions.count(0), c.literal ? 0u : 1u) << c.name;
    }
    auto unnamed = FixedClient("");
    Access::BuildClientHello(*unnamed);
    EXPECT_FALSE(unnamed->SniSent());
}

TEST(TlsClientHelloTest, ServerNameEncoding) {
    // Sent as given: no case folding, the trailing dot kept.
    const std::string name = "Mail.Example.COM.";
    EXPECT_EQ(EncodeServerName(name), TBytes(name.begin(), name.end()));
    const std::string longest(253, 'a');
    EXPECT_EQ(EncodeServerName(longest).size(), 253u);
    const TlsErrorInfo badLength{"TLS server name has an invalid length", 80};
    const TlsErrorInfo notAscii{"TLS server name must be an ASCII DNS name", 80};
    EXPECT_EQ(TlsErrorOf([] { EncodeServerName(std::string(254, 'a')); }), badLength);
    EXPECT_EQ(TlsErrorOf([] { EncodeServerName(""); }), badLength);
    // The literal is split after \xBC because a hex escape would otherwise take the following c as
    // another digit.
    EXPECT_EQ(TlsErrorOf([] { EncodeServerName("b\xC3\xBC" "cher.example"); }), notAscii);
    // The explicit length keeps the zero byte inside the string. Zero is refused although it is
    // below 0x80, while 0x7F in the next check passes.
    EXPECT_EQ(TlsErrorOf([] { EncodeServerName(std::string("a\0b", 3)); }), notAscii);
    EXPECT_EQ(TlsErrorOf([] { EncodeServerName("\x7F"); }), TlsErrorInfo{});
}

TEST(TlsClientHelloTest, InternationalNameGoesOutAsALabels) {
    // server_name: list length, name type 0, name length, name.
    const auto sentName = [](const std::string& serverName) {
        const TestClientHello hello = ParseClientHello(Access::BuildClientHello(*FixedClient(serverName)));
        const auto sni = hello.extensions.find(0);
        // A missing or short extension yields a text that no expected name equals, so the
        // comparison fails instead of reading past the end.
        if (sni == hello.extensions.end() || sni->second.size() < 5) return std::string("(none)");
        return std::string(sni->second.begin() + 5, sni->second.end());
    };
    EXPECT_EQ(sentName("b\xC3\xBC" "cher.example"), "xn--bcher-kva.example");
    // Conversion to A-labels also lowers the case of the other labels and drops the trailing dot.
    // A pure ASCII name skips that conversion, which is why the next check keeps both.
    EXPECT_EQ(sentName("Mail.B\xC3\xBC" "cher.Example."), "mail.xn--bcher-kva.example");
    // ASCII names keep their spelling.
    EXPECT_EQ(sentName("Mail.Example.COM."), "Mail.Example.COM.");
    EXPECT_EQ(sentName("xn--bcher-kva.example"), "xn--bcher-kva.example");
    // A name that is no host name goes through the ASCII rule as before.
    const TlsErrorInfo notAscii{"TLS server name must be an ASCII DNS name", 80};
    // C3 starts a two-byte UTF-8 sequence, but a dot follows, so the name cannot be converted and
    // meets the ASCII check of EncodeServerName.
    EXPECT_EQ(TlsErrorOf([] { Access::BuildClientHello(*FixedClient("b\xC3.example")); }), notAscii);
}

TEST(TlsClientHelloTest, KeySharesOfEachGroup) {
    struct Case {
        uint16_t group;
        size_t privateSize;
        size_t publicSize;
    };
    auto client = NewTlsClient("server.test");
    // The NIST curves send an uncompressed point, 04 and two coordinates: 1 + 2 * 32 = 65 and 1 +
    // 2 * 48 = 97. Group 29 comes again at the end to show that a share can be replaced by one of
    // a smaller size.
    for (const Case& c : {Case{29, 32, 32}, Case{23, 32, 65}, Case{24, 48, 97}, Case{29, 32, 32}}) {
        // Taken as a copy, since CreateKeyShare overwrites the field.
        const TBytes before = Access::keySharePrivate(*client);
        Access::CreateKeyShare(*client, c.group);
        const TBytes& privateKey = Access::keySharePrivate(*client);
        const TBytes& publicKey = Access::keySharePublic(*client);
        EXPECT_EQ(client->KeyShareGroup(), c.group);
        ASSERT_EQ(privateKey.size(), c.privateSize);
        ASSERT_EQ(publicKey.size(), c.publicSize);
        EXPECT_NE(privateKey, before);
        if (c.group == 29) {
            EXPECT_EQ(publicKey, X25519PublicKey(privateKey));
        } else {
            EXPECT_EQ(publicKey[0], 0x04);
            const auto curve = c.group == 23 ? TWireloCryptoCurve::ecP256 : TWireloCryptoCurve::ecP384;
            EXPECT_EQ(publicKey, EcPublicKey(curve, privateKey));
        }
        // StartHandshake never ran on this client, so the two fields are filled here before the
        // message is built.
        Access::clientRandom(*client) = TBytes(32, 0);
        Access::sessionId(*client) = TBytes(32, 0);
        const TestClientHello hello = ParseClientHello(Access::BuildClientHello(*client));
        EXPECT_EQ(hello.keyShareGroup, c.group);
        EXPECT_EQ(hello.keySharePublic, publicKey);
    }
    const TBytes kept = Access::keySharePublic(*client);
    // A refused group must leave the earlier share whole, here the x25519 one from the last round.
    for (uint16_t group : {0, 25, 30, 0x0100})
        EXPECT_EQ(TlsErrorOf([&] { Access::CreateKeyShare(*client, group); }),
                  (TlsErrorInfo{"Unsupported TLS key-share group", 47}));
    EXPECT_EQ(Access::keySharePublic(*client), kept);
}

TEST(TlsClientHelloTest, StartHandshakeQueuesTheFirstClientHello) {
    auto client = NewTlsClient("mail.example.com");
    client->StartHandshake();
    EXPECT_EQ(client->State(), TWireloTlsState::tlsHandshaking);
    EXPECT_EQ(client->Step(), TWireloTlsStep::tsServerHello);
    const auto records = SplitRecords(DrainOutput(*client));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, content::kHandshake);
    // The record header says 0x0301 although the body's legacy version is 0x0303; the first hello
    // uses the older number for the sake of old servers.
    EXPECT_EQ(records[0].version, 0x0301);
    // The transcript takes the handshake message with its 4-byte header but without the 5-byte
    // record header, because the handshake hashes cover messages and not records.
    EXPECT_EQ(Access::transcript(*client).Bytes(), records[0].payload);
    const TestClientHello hello = ParseClientHello(records[0].payload);
    EXPECT_EQ(hello.random, Access::clientRandom(*client));
    EXPECT_EQ(hello.sessionId, Access::sessionId(*client));
    EXPECT_EQ(hello.keyShareGroup, 29);
    EXPECT_EQ(hello.keySharePublic, Access::keySharePublic(*client));
    EXPECT_EQ(Access::keySharePrivate(*client).size(), 32u);
    // 44, the cookie, is absent here: it goes out only when the client holds one.
    EXPECT_EQ(hello.extensionOrder, (std::vector<uint16_t>{0, 10, 11, 13, 23, 65281, 43, 51}));
    EXPECT_TRUE(client->SniSent());

    // Fresh values for every connection.
    auto other = StartedClient("mail.example.com");
    EXPECT_NE(Access::clientRandom(*other), Access::clientRandom(*client));
    EXPECT_NE(Access::sessionId(*other), Access::sessionId(*client));
}

}  // namespace
}  // namespace quenvail::crypto::tls
