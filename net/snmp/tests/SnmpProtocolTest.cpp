// The SNMP codec on fixed messages: the known bytes of a request, the OID, length and
// INTEGER rules, every failure of the decoder with its kind and text, SNMPv3 headers with
// the authentication-parameters offset, and the value texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "net/snmp/Wirelo.Snmp.Protocol.h"
#include "net/snmp/Wirelo.Snmp.Writer.h"

using namespace quenvail::net;
using quenvail::crypto::testsupport::Hex;
using quenvail::crypto::testsupport::ToHex;

namespace {

// A BER element with a short or long definite length, for messages built by hand.
TSnmpBytes Tlv(uint8_t tag, const TSnmpBytes& content) {
    // The length is taken from the content, so a test that needs a wrong length writes those bytes
    // by hand instead.
    TSnmpBytes out{tag};
    const size_t n = content.size();
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        // Two length bytes are used even where one would do: 200 bytes give 82 00 c8. The decoder
        // has to accept such a form, although the encoder would write 81 c8. Content must stay
        // below 65536 bytes to fit.
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Joins elements without adding a tag or length, so the result is normally passed on to Tlv as the
// content of a container.
TSnmpBytes Cat(std::initializer_list<TSnmpBytes> parts) {
    TSnmpBytes out;
    for (const TSnmpBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TSnmpBytes Str(const std::string& s) { return TSnmpBytes(s.begin(), s.end()); }

// A message the decoder must refuse, with the kind and text it gives.
struct FailureCase {
    // The name only labels a failed check. Kind and text are compared exactly, so rewording a
    // decoder error means changing the tables here.
    const char* name;
    TSnmpBytes bytes;
    TSnmpDecodeKind kind;
    const char* text;
};

// sysName.0 = NULL.
const TSnmpBytes kSysNameBinding = Hex("300c06082b060102010105000500");

// A v2c message: version 1, community "public", then the PDU bytes as given.
TSnmpBytes V2c(const TSnmpBytes& pdu) { return Tlv(0x30, Cat({Hex("020101"), Tlv(4, Str("public")), pdu})); }

// A GetResponse PDU holding the given request-id element and binding list element.
TSnmpBytes Response(const TSnmpBytes& requestId, const TSnmpBytes& list) {
    // The fixed bytes are error-status 0 and error-index 0. The two arguments are whole elements,
    // which lets a case put a broken one in while the lengths around it stay right.
    return Tlv(0xA2, Cat({requestId, Hex("020100020100"), list}));
}

// Read from outside in: 30 26 is a message of 38 bytes, then come version 0, the community, and a0
// 19, a PDU of 25 bytes. That holds request-id 1, two zero error fields, a list of 14 bytes and in
// it one binding of 12.
const char* const kGetRequestHex = "302602010004067075626c6963a019020101020100020100300e300c06082b060102010105000500";

TEST(SnmpProtocolTest, GetRequestEncodesToKnownBytesAndDecodesBack) {
    TWireloSnmpMessage m;
    m.Version = TWireloSnmpVersion::svV1;
    m.Community = "public";
    m.PduType = kSnmpPduGetRequest;
    m.RequestId = 1;
    m.AddNullVarBind("1.3.6.1.2.1.1.5.0", kSnmpTagNull);
    const TSnmpBytes wire = m.Encode();
    EXPECT_EQ(ToHex(wire), kGetRequestHex);
    // Only an SNMPv3 message has authentication parameters; -1 says that there is no position to
    // give.
    EXPECT_EQ(m.AuthOffset, -1);

    TWireloSnmpMessage d;
    d.ErrorKind = TSnmpDecodeKind::Malformed;  // the decoder clears an old error
    ASSERT_EQ(d.Decode(wire), TSnmpDecodeKind::Ok);
    EXPECT_EQ(d.ErrorKind, TSnmpDecodeKind::Ok);
    EXPECT_TRUE(d.ErrorText.empty());
    EXPECT_EQ(d.Version, TWireloSnmpVersion::svV1);
    EXPECT_EQ(d.Community, "public");
    EXPECT_EQ(d.PduType, kSnmpPduGetRequest);
    EXPECT_EQ(d.RequestId, 1);
    ASSERT_EQ(d.VarBinds.size(), 1u);
    EXPECT_EQ(d.VarBinds[0].Oid, "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(d.VarBinds[0].ValueType, kSnmpTagNull);
    EXPECT_TRUE(d.VarBinds[0].Value.empty());
    EXPECT_EQ(d.AuthOffset, -1);

    // Bytes after the message are ignored; a NULL binding is written 05 00 whatever it holds.
    TSnmpBytes padded = wire;
    padded.push_back(0xFF);
    EXPECT_EQ(d.Decode(padded), TSnmpDecodeKind::Ok);
    // Puts content into a binding typed NULL, which must not reach the wire.
    m.VarBinds[0].Value = {1, 2, 3};
    EXPECT_EQ(ToHex(m.Encode()), kGetRequestHex);
}

// The first two arcs share one sub-identifier, 40 x first + second, and each sub-identifier is
// written in groups of seven bits with the top bit set on all but the last byte. For 2.999 that is
// 80 + 999 = 1079 = 8 x 128 + 55, so 88 37.
TEST(SnmpProtocolTest, OidRules) {
    // Text and bytes that convert both ways (a leading dot is dropped on the way back).
    const std::pair<const char*, const char*> valid[] = {
        {"1.3.6.1", "2b0601"},
        {".1.3.6.1", "2b0601"},
        {"0.0", "00"},
        {"0.39", "27"},
        {"1.0", "28"},
        {"1.39.128", "4f8100"},
        {"2.0", "50"},
        {"2.999", "8837"},  // 1079
        {"1.3.4294967295", "2b8fffffff7f"},
        {"2.4294967215", "8fffffff7f"},  // first sub-identifier 2^32 - 1
    };
    for (const auto& [text, hex] : valid) {
        // The byte already in the output shows that the conversion replaces what is there and does
        // not append to it.
        TSnmpBytes bytes{9};
        ASSERT_TRUE(OidTextToBytes(text, bytes)) << text;
        EXPECT_EQ(ToHex(bytes), hex) << text;
        std::string back = "stale";
        ASSERT_TRUE(OidBytesToText(Hex(hex), back)) << hex;
        // Skips the leading dot in the expected text, as the bytes do not record whether there was
        // one.
        EXPECT_EQ(back, text[0] == '.' ? text + 1 : text);
    }
    // The groups are: empty or missing arcs, a first arc above 2, a second arc of 40 or more under
    // 0 or 1, a single arc, characters other than digits and dots, and arcs that exceed 32 bits.
    const char* const refusedTexts[] = {
        "1.3.", "3.1", "1.40", "0.40", "1", "1..3", "", ".", "..1.3", "1.3.a", "1.3.-1", "1.3 ", "+1.3",
        "1.3.4294967296", "1.3.99999999999999999999",
        "2.4294967216",  // 40 x 2 + second passes 2^32 - 1
    };
    for (const char* text : refusedTexts) {
        TSnmpBytes bytes;
        EXPECT_FALSE(OidTextToBytes(text, bytes)) << text;
    }
    // The value 2^32 comes from a first byte of 0x90, whose seven bits 0x10 are shifted left by
    // 28. Five bytes can carry 35 bits, so the byte count alone does not bound the value.
    const char* const refusedBytes[] = {
        "",
        "2b8001",          // a sub-identifier starting with 0x80
        "2b86",            // ends inside a sub-identifier
        "2b9080808000",    // 2^32
        "2b818080808000",  // six bytes
    };
    for (const char* hex : refusedBytes) {
        std::string text = "stale";
        EXPECT_FALSE(OidBytesToText(Hex(hex), text)) << hex;
        // A refused conversion empties the output, so a caller does not see the text of an earlier
        // one.
        EXPECT_EQ(text, "") << hex;
    }

    // 128 arcs is the most; 129 is refused as text and as bytes.
    std::string text = "1.3";
    // The text starts with two arcs, so counting from 2 adds 126 and ends at 128.
    for (int i = 2; i < 128; ++i) text += ".7";
    TSnmpBytes bytes;
    ASSERT_TRUE(OidTextToBytes(text, bytes));
    EXPECT_FALSE(OidTextToBytes(text + ".7", bytes));
    // Converts again because the refused call above used the same output, and the next steps need
    // the bytes of the 128-arc OID.
    ASSERT_TRUE(OidTextToBytes(text, bytes));
    // The byte 07 is a complete sub-identifier, so it adds exactly one arc, the 129th. Removing it
    // gives an accepted OID again.
    bytes.push_back(7);
    std::string back;
    EXPECT_FALSE(OidBytesToText(bytes, back));
    bytes.pop_back();
    ASSERT_TRUE(OidBytesToText(bytes, back));
    EXPECT_EQ(back, text);

    // An invalid text in a message raises when it is encoded.
    TWireloSnmpMessage m;
    // Adding the binding does not check the text. The error appears in Encode, so code that calls
    // Encode with OIDs from outside has to expect the exception.
    m.AddNullVarBind("1..3", kSnmpTagNull);
    try {
        (void)m.Encode();
        FAIL() << "no exception";
    } catch (const EWireloException& e) {
        EXPECT_STREQ(e.what(), "SNMP OID \"1..3\" is not a valid object identifier");
    }
}

// The length of an element is known only when it is closed, and a long one needs more length
// bytes. The marked position must move along with the content when these bytes go in, for the
// inner and for the outer element. The sizes lie on both sides of each step in the length form.
TEST(SnmpProtocolTest, WriterUsesShortestLengthsAndFollowsTheAuthOffset) {
    struct Case {
        size_t size;
        const char* head;
    };
    const Case cases[] = {{0, "0400"},       {127, "047f"},         {128, "048180"},        {255, "0481ff"},
                          {256, "04820100"}, {65535, "0482ffff"}, {65536, "0483010000"}, {16777216, "048401000000"}};
    for (const Case& c : cases) {
        TSnmpWriter w;
        const size_t outer = w.Open(0x30);
        // A three-byte element ahead of the inner one, so that the inner does not start right at
        // the beginning of the outer content.
        w.Element(0x02, TSnmpBytes{1});
        const size_t inner = w.Open(0x04);
        // The mark is set where the content of the inner element begins, before either length is
        // settled.
        w.MarkAuth();
        w.Raw(TSnmpBytes(c.size, 0xAB));
        // Elements are closed in the reverse order of opening, as the outer length includes the
        // finished inner element.
        w.Close(inner);
        w.Close(outer);
        const int64_t auth = w.AuthOffset();
        const TSnmpBytes bytes = w.Take();
        // The inner element starts after the outer tag and length byte and the three-byte element,
        // so at 5, plus any further length bytes of the outer. For size 128 the outer begins 30 81
        // 86, the inner starts at 6, and its head 04 81 80 ends at the mark, 9.
        const std::string head = ToHex(TSnmpBytes(bytes.begin() + 5 + (bytes[1] & 0x80 ? bytes[1] & 0x7F : 0),
                                                  bytes.begin() + auth));
        EXPECT_EQ(head, c.head) << c.size;
        // The marked content is the last thing written, so offset and size must add up to the
        // whole length: 9 + 128 = 137 in the example above.
        EXPECT_EQ(static_cast<size_t>(auth) + c.size, bytes.size()) << c.size;
    }

    // Integers in the shortest two's complement form; unsigned with a leading 0 for the top bit.
    struct IntCase {
        int64_t value;
        const char* hex;
    };
    // The top bit of the first byte is the sign. So 128 needs a leading zero byte while -128 fits
    // in one byte, and -129 needs two.
    const IntCase ints[] = {{0, "020100"},         {127, "02017f"},      {128, "02020080"},
                            {-1, "0201ff"},        {-128, "020180"},     {-129, "0202ff7f"},
                            {256, "02020100"},     {2147483647, "02047fffffff"},
                            {INT64_MIN, "02088000000000000000"}, {INT64_MAX, "02087fffffffffffffff"}};
    for (const IntCase& c : ints) {
        TSnmpWriter w;
        w.Integer(c.value);
        EXPECT_EQ(ToHex(w.Take()), c.hex) << c.value;
    }
    // These types are unsigned but use the same encoding, so a set top bit costs an extra zero
    // byte. The largest 64-bit value therefore takes nine content bytes.
    const std::pair<uint64_t, const char*> unsigneds[] = {
        {0, "430100"}, {127, "43017f"}, {128, "43020080"}, {0xFFFFFFFF, "430500ffffffff"},
        {UINT64_MAX, "430900ffffffffffffffff"}};
    for (const auto& [value, hex] : unsigneds) {
        TSnmpWriter w;
        w.Unsigned(kSnmpTagTimeTicks, value);
        EXPECT_EQ(ToHex(w.Take()), hex) << value;
    }
}

TEST(SnmpProtocolTest, LengthFormsAndIntegerWidths) {
    struct Case {
        const char* name;
        TSnmpBytes requestId;  // the request-id element
        TSnmpDecodeKind kind;
        const char* text;
        // The request-id after decoding. It is 0 in the failing cases because a failed decode
        // clears the message.
        int32_t value;
    };
    // Up to eight bytes are read as a signed number, and a ninth is accepted only as a leading 00.
    // Fitting into 32 bits is a second check with its own text, which is why nine bytes holding 7
    // pass while nine bytes holding 2^63 + 255 fail with the request-id message.
    const Case cases[] = {
        {"short", Hex("020105"), TSnmpDecodeKind::Ok, "", 5},
        {"long 0x81", Hex("02810105"), TSnmpDecodeKind::Ok, "", 5},
        {"long 0x84", Hex("02840000000105"), TSnmpDecodeKind::Ok, "", 5},
        {"indefinite", Hex("028005"), TSnmpDecodeKind::Malformed, "unsupported BER length form", 0},
        {"0x85", Hex("0285000000000105"), TSnmpDecodeKind::Malformed, "unsupported BER length form", 0},
        {"nine with 00", Hex("0209000000000000000007"), TSnmpDecodeKind::Ok, "", 7},
        {"negative", Hex("0204ffffff9c"), TSnmpDecodeKind::Ok, "", -100},
        {"int32 min", Hex("020480000000"), TSnmpDecodeKind::Ok, "", INT32_MIN},
        {"eight bytes", Hex("0208ffffffffffffffff"), TSnmpDecodeKind::Ok, "", -1},
        {"nine with 01", Hex("0209010000000000000007"), TSnmpDecodeKind::Malformed, "INTEGER of unsupported width", 0},
        {"ten", Hex("020a00000000000000000007"), TSnmpDecodeKind::Malformed, "INTEGER of unsupported width", 0},
        {"empty", Hex("0200"), TSnmpDecodeKind::Malformed, "INTEGER of unsupported width", 0},
        {"2^31", Hex("02050080000000"), TSnmpDecodeKind::Malformed, "request-id does not fit in 32 bits", 0},
        {"-2^31-1", Hex("0205ff7fffffff"), TSnmpDecodeKind::Malformed, "request-id does not fit in 32 bits", 0},
        {"nine big", Hex("02090080000000000000ff"), TSnmpDecodeKind::Malformed, "request-id does not fit in 32 bits",
         0},
        // 2^64 - 1, which is -1 when its nine bytes are read into 64 bits
        {"nine all ones", Hex("020900ffffffffffffffff"), TSnmpDecodeKind::Malformed,
         "request-id does not fit in 32 bits", 0},
        {"wrong tag", Hex("040105"), TSnmpDecodeKind::Malformed, "expected tag INTEGER, found OCTET STRING", 0},
    };
    for (const Case& c : cases) {
        TWireloSnmpMessage m;
        // The empty binding list keeps the message short, so each container has a single length
        // byte and the request-id always starts at the same place.
        const TSnmpDecodeResult r = m.Decode(V2c(Response(c.requestId, Hex("3000"))));
        EXPECT_EQ(r.Kind(), c.kind) << c.name << ": " << r;
        EXPECT_EQ(r.Text(), c.text) << c.name;
        EXPECT_EQ(m.RequestId, c.value) << c.name;
        if (c.kind != TSnmpDecodeKind::Ok) {
            // That is 2 bytes for the outer header, 3 for the version, 8 for the community and 2
            // for the PDU header. The error points at the start of the element even when its
            // length or value is at fault.
            EXPECT_EQ(r.Offset(), 15u) << c.name;  // the tag of the request-id
        }
    }
}

TEST(SnmpProtocolTest, MalformedMessagesFailWithTheirKindAndText) {
    const TSnmpBytes list = Tlv(0x30, kSysNameBinding);
    // The well-formed message that several cases start from. The last lines of the test decode it,
    // which shows that a failure comes from the change made and not from the base.
    const TSnmpBytes good = V2c(Response(Hex("020101"), list));
    TSnmpBytes truncatedLength = good;
    // The next four bytes, 02 01 01 04, are now taken as the length. That is over 33 million, far
    // beyond the 40 bytes present.
    truncatedLength[1] = 0x84;  // four length bytes, but the message is shorter than they claim
    // Running out of input is Truncated, while an element that leaves its container with input
    // still there is Malformed. The overrun cases therefore have extra bytes after the container:
    // the PDU a2 05 has 3 of its 5 bytes inside the message, and the 3 appended bytes cover the
    // missing 2. Without them the case would test the other kind.
    const FailureCase cases[] = {
        {"empty", {}, TSnmpDecodeKind::Truncated, "buffer ended inside a value"},
        {"one byte", Hex("30"), TSnmpDecodeKind::Truncated, "buffer ended inside a value"},
        {"length bytes missing", Hex("3084000000"), TSnmpDecodeKind::Truncated, "buffer ended inside a value"},
        {"outer too long", TSnmpBytes(good.begin(), good.end() - 1), TSnmpDecodeKind::Truncated,
         "BER length runs past the end of the message"},
        {"length past end", truncatedLength, TSnmpDecodeKind::Truncated,
         "BER length runs past the end of the message"},
        {"not a sequence", Hex("3100"), TSnmpDecodeKind::Malformed, "expected tag SEQUENCE, found SET"},
        {"version 2", Tlv(0x30, Cat({Hex("020102"), Tlv(4, Str("public")), Response(Hex("020101"), list)})),
         TSnmpDecodeKind::Unsupported, "SNMP version 2 is not supported"},
        {"version -1", Tlv(0x30, Hex("0201ff")), TSnmpDecodeKind::Unsupported, "SNMP version -1 is not supported"},
        {"PDU tag A9", V2c(Tlv(0xA9, Cat({Hex("020101020100020100"), list}))), TSnmpDecodeKind::Malformed,
         "unknown PDU tag [A9]"},
        {"PDU tag 30", V2c(Tlv(0x30, Hex(""))), TSnmpDecodeKind::Malformed, "unknown PDU tag SEQUENCE"},
        {"PDU past container",
         Cat({Tlv(0x30, Cat({Hex("020101"), Tlv(4, Str("public")), Hex("a205020101")})), Hex("020100")}),
         TSnmpDecodeKind::Malformed, "PDU runs past its container"},
        {"list past PDU", V2c(Cat({Hex("a20b020101020100020100"), Hex("3002"), Hex("30003000")})),
         TSnmpDecodeKind::Malformed, "varbind list runs past its PDU"},
        {"binding past list", V2c(Response(Hex("020101"), Cat({Hex("3002"), Hex("300a"), Hex("06082b06010201010500")}))),
         TSnmpDecodeKind::Malformed, "varbind runs past its list"},
        {"trailing data", V2c(Response(Hex("020101"), Tlv(0x30, Hex("300e06082b0601020101050005000500")))),
         TSnmpDecodeKind::Malformed, "varbind holds unexpected trailing data"},
        {"value past binding", V2c(Response(Hex("020101"), Tlv(0x30, Hex("300c06082b0601020101050005020000")))),
         TSnmpDecodeKind::Malformed, "BER element runs past its container"},
        {"binding OID missing", V2c(Response(Hex("020101"), Tlv(0x30, Hex("30020500")))), TSnmpDecodeKind::Malformed,
         "expected tag OBJECT IDENTIFIER, found NULL"},
        {"value missing", V2c(Response(Hex("020101"), Tlv(0x30, Hex("300306012b")))), TSnmpDecodeKind::Truncated,
         "buffer ended inside a value"},
        {"malformed OID", V2c(Response(Hex("020101"), Tlv(0x30, Hex("300606022b800500")))),
         TSnmpDecodeKind::Malformed, "malformed object identifier"},
        {"empty OID", V2c(Response(Hex("020101"), Tlv(0x30, Hex("300406000500")))), TSnmpDecodeKind::Malformed,
         "malformed object identifier"},
        {"list not a sequence", V2c(Response(Hex("020101"), Hex("0400"))), TSnmpDecodeKind::Malformed,
         "expected tag SEQUENCE, found OCTET STRING"},
        {"community missing", Tlv(0x30, Hex("020101")), TSnmpDecodeKind::Truncated, "buffer ended inside a value"},
        {"trap enterprise malformed",
         V2c(Tlv(0xA4, Cat({Hex("0600"), Hex("40040a000001020100020100430100"), Hex("3000")}))),
         TSnmpDecodeKind::Malformed, "malformed object identifier"},
        {"trap generic too wide",
         V2c(Tlv(0xA4, Cat({Hex("06012b"), Hex("40040a000001"), Hex("02050100000000020100430100"), Hex("3000")}))),
         TSnmpDecodeKind::Malformed, "generic-trap does not fit in 32 bits"},
    };
    for (const FailureCase& c : cases) {
        TWireloSnmpMessage m;
        // Old content in the message, so that the checks below show it is cleared by a failed
        // decode.
        m.Community = "stale";
        const TSnmpDecodeResult r = m.Decode(c.bytes);
        EXPECT_EQ(r.Kind(), c.kind) << c.name << ": " << r;
        EXPECT_EQ(r.Text(), c.text) << c.name;
        // The offset may equal the size, which is the position just past the last byte.
        EXPECT_LE(r.Offset(), c.bytes.size()) << c.name;
        // The message is cleared and carries the same error.
        EXPECT_EQ(m.ErrorKind, c.kind) << c.name;
        EXPECT_EQ(m.ErrorText, c.text) << c.name;
        EXPECT_TRUE(m.Community.empty() && m.VarBinds.empty() && m.RequestId == 0) << c.name;
        // A cleared message has v2c as its version, whatever version the bytes named.
        EXPECT_EQ(m.Version, TWireloSnmpVersion::svV2c) << c.name;
    }
    TWireloSnmpMessage m;
    ASSERT_EQ(m.Decode(good), TSnmpDecodeKind::Ok);
}

// A v1 trap has a PDU layout of its own, so its fields are checked apart from the request-id path.
TEST(SnmpProtocolTest, TrapPduRoundTrips) {
    TWireloSnmpMessage m;
    m.Version = TWireloSnmpVersion::svV1;
    m.Community = "traps";
    m.PduType = kSnmpPduTrap;
    m.Enterprise = "1.3.6.1.4.1.99999";
    m.AgentAddress = {192, 168, 1, 20};
    m.GenericTrap = 6;
    // Negative, to show that the specific trap keeps its sign.
    m.SpecificTrap = -3;
    // Above 2^31, so it is written with a leading zero byte and must come back unsigned.
    m.TimeStamp = 0xF0000001;
    // The value is given as content bytes, here 01 02 for 258 ticks, and not as a number.
    m.AddVarBind("1.3.6.1.2.1.1.3.0", kSnmpTagTimeTicks, {0x01, 0x02});
    TWireloSnmpMessage d;
    ASSERT_EQ(d.Decode(m.Encode()), TSnmpDecodeKind::Ok);
    EXPECT_EQ(d.PduType, kSnmpPduTrap);
    EXPECT_EQ(d.Enterprise, m.Enterprise);
    EXPECT_EQ(d.AgentAddress, m.AgentAddress);
    EXPECT_EQ(d.GenericTrap, 6);
    EXPECT_EQ(d.SpecificTrap, -3);
    EXPECT_EQ(d.TimeStamp, 0xF0000001u);
    ASSERT_EQ(d.VarBinds.size(), 1u);
    EXPECT_EQ(d.VarBinds[0].Value, (TSnmpBytes{1, 2}));
}

// The limit holds on both sides: adding a binding to a full message raises an exception, while
// decoding too many returns an error.
TEST(SnmpProtocolTest, VarBindLimit) {
    TWireloSnmpMessage m;
    for (int i = 0; i < kSnmpMaxVarBinds; ++i) m.AddNullVarBind("1.3.6.1.2.1.1.5.0", kSnmpTagNull);
    try {
        // The refused binding must leave the message unchanged, since it is encoded below and has
        // to come back with 4096.
        m.AddNullVarBind("1.3", kSnmpTagNull);
        FAIL() << "no exception";
    } catch (const EWireloException& e) {
        EXPECT_STREQ(e.what(), "SNMP message already holds 4096 varbinds");
    }
    TWireloSnmpMessage d;
    ASSERT_EQ(d.Decode(m.Encode()), TSnmpDecodeKind::Ok);
    EXPECT_EQ(d.VarBinds.size(), 4096u);

    TSnmpBytes list;
    // Counting up to and including the limit gives one binding too many. The list is built by hand
    // because the message class would refuse the last one. Its 4097 x 14 = 57358 bytes still fit
    // the two length bytes of Tlv.
    for (int i = 0; i <= kSnmpMaxVarBinds; ++i) list.insert(list.end(), kSysNameBinding.begin(), kSysNameBinding.end());
    const TSnmpBytes tooMany = V2c(Response(Hex("020101"), Tlv(0x30, list)));
    const TSnmpDecodeResult r = d.Decode(tooMany);
    EXPECT_EQ(r.Kind(), TSnmpDecodeKind::Limit);
    EXPECT_EQ(r.Text(), "too many varbinds");
    // The same object held 4096 bindings from the decode before, so this also shows that they are
    // gone.
    EXPECT_TRUE(d.VarBinds.empty());
}

// Fills the header and the PDU fields alike, whatever the flags say. The privacy test relies on
// this, as it encodes the scoped PDU of a message that has the privacy flag set.
TWireloSnmpMessage V3Message(uint8_t flags) {
    TWireloSnmpMessage m;
    m.Version = TWireloSnmpVersion::svV3;
    m.MsgId = 0x1234567;
    m.MsgMaxSize = 65507;
    m.MsgFlags = flags;
    m.AuthoritativeEngineId = Hex("80001f8880e9630000d61ff449");
    m.EngineBoots = 7;
    m.EngineTime = 123456;
    m.UserName = "monitor";
    m.AuthParameters = TSnmpBytes(12, 0);
    m.PrivParameters = Hex("0000000100000002");
    m.ContextEngineId = m.AuthoritativeEngineId;
    m.ContextName = "ctx";
    m.PduType = kSnmpPduGetRequest;
    // A nonzero request-id lets a test tell a decoded PDU from cleared fields, which read 0.
    m.RequestId = -5;
    m.AddNullVarBind("1.3.6.1.2.1.1.5.0", kSnmpTagNull);
    return m;
}

TEST(SnmpProtocolTest, V3MessagesKeepTheAuthOffset) {
    // A long user name pushes the lengths around the parameters into their long forms.
    for (const size_t nameSize : {7u, 200u, 70000u}) {
        // Bits 3 to 7 are set as well, to see what the codec does with flags it does not define.
        TWireloSnmpMessage m = V3Message(kSnmpFlagAuth | kSnmpFlagReportable | 0xF8);
        m.UserName = std::string(nameSize, 'u');
        m.AuthParameters = Hex("a1a2a3a4a5a6a7a8a9aaabac");
        const TSnmpBytes wire = m.Encode();
        ASSERT_GE(m.AuthOffset, 0);
        EXPECT_EQ(ToHex(TSnmpBytes(wire.begin() + m.AuthOffset, wire.begin() + m.AuthOffset + 12)),
                  "a1a2a3a4a5a6a7a8a9aaabac")
            << nameSize;
        // The byte before the offset is the length of the parameters, 12. This shows that the
        // offset marks the content and not the tag.
        EXPECT_EQ(wire[static_cast<size_t>(m.AuthOffset) - 1], 12) << nameSize;

        TWireloSnmpMessage d;
        ASSERT_EQ(d.Decode(wire), TSnmpDecodeKind::Ok) << nameSize;
        // Encoder and decoder find the position in different ways, one while writing and one while
        // reading, and must agree on it.
        EXPECT_EQ(d.AuthOffset, m.AuthOffset);
        EXPECT_EQ(d.MsgFlags, kSnmpFlagAuth | kSnmpFlagReportable);  // only bits 0-2 travel
        EXPECT_EQ(d.MsgId, 0x1234567);
        EXPECT_EQ(d.AuthoritativeEngineId, m.AuthoritativeEngineId);
        EXPECT_EQ(d.EngineBoots, 7);
        EXPECT_EQ(d.EngineTime, 123456);
        EXPECT_EQ(d.UserName, m.UserName);
        EXPECT_EQ(d.PrivParameters, m.PrivParameters);
        EXPECT_EQ(d.ContextEngineId, m.ContextEngineId);
        EXPECT_EQ(d.ContextName, "ctx");
        EXPECT_EQ(d.RequestId, -5);
        ASSERT_EQ(d.VarBinds.size(), 1u);
    }
}

TEST(SnmpProtocolTest, PrivacyFlagKeepsTheEncryptedPdu) {
    TWireloSnmpMessage plain = V3Message(kSnmpFlagAuth | kSnmpFlagPriv);
    // The scoped PDU is encoded in plain form here although the privacy flag is set. These are the
    // bytes a caller would encrypt and place in EncryptedPdu.
    const TSnmpBytes scoped = plain.EncodeScopedPdu();
    EXPECT_EQ(scoped[0], 0x30);

    TWireloSnmpMessage m = V3Message(kSnmpFlagAuth | kSnmpFlagPriv);
    // Arbitrary bytes that are no BER element. Decoding must keep them as they are and not try to
    // read them.
    m.EncryptedPdu = Hex("deadbeef00112233");
    TWireloSnmpMessage d;
    ASSERT_EQ(d.Decode(m.Encode()), TSnmpDecodeKind::Ok);
    EXPECT_EQ(d.EncryptedPdu, m.EncryptedPdu);
    // With the privacy flag set, the context and PDU fields stay empty until DecodeScopedPdu is
    // called with the decrypted bytes.
    EXPECT_TRUE(d.VarBinds.empty());
    EXPECT_TRUE(d.ContextName.empty());
    EXPECT_EQ(d.RequestId, 0);

    // The decrypted bytes, with cipher padding after them, fill the PDU fields.
    TSnmpBytes padded = scoped;
    // Block ciphers can leave bytes after the scoped PDU. The length of its SEQUENCE tells where
    // it ends, so the three zeros are ignored.
    padded.insert(padded.end(), {0, 0, 0});
    ASSERT_EQ(d.DecodeScopedPdu(padded), TSnmpDecodeKind::Ok);
    EXPECT_EQ(d.ContextEngineId, plain.ContextEngineId);
    EXPECT_EQ(d.ContextName, "ctx");
    EXPECT_EQ(d.RequestId, -5);
    ASSERT_EQ(d.VarBinds.size(), 1u);
    EXPECT_EQ(d.VarBinds[0].Oid, "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(d.UserName, "monitor");  // the header stays

    // A failure empties the scoped fields again and leaves the header.
    const TSnmpDecodeResult r = d.DecodeScopedPdu(TSnmpBytes(scoped.begin(), scoped.end() - 1));
    EXPECT_EQ(r.Kind(), TSnmpDecodeKind::Truncated);
    EXPECT_EQ(d.ErrorText, "BER length runs past the end of the message");
    EXPECT_TRUE(d.ContextEngineId.empty() && d.ContextName.empty() && d.VarBinds.empty() && d.RequestId == 0);
    EXPECT_EQ(d.UserName, "monitor");
}

TEST(SnmpProtocolTest, V3HeaderFailures) {
    // The fields are msgID 1, msgMaxSize 65507, one flag byte of 04 and security model 3. The
    // failing cases repeat these bytes with one field changed.
    const TSnmpBytes global = Tlv(0x30, Hex("020101020300ffe3040104020103"));
    const TSnmpBytes usm = Tlv(0x30, Cat({Tlv(4, Hex("8000")), Hex("020100020100"), Tlv(4, Str("u")), Hex("04000400")}));
    const TSnmpBytes scopedPdu = Tlv(0x30, Cat({Hex("04000400"), Hex("a00b020101020100020100"), Hex("3000")}));
    // The security parameters are themselves BER inside an octet string, so they are wrapped once
    // more. Each part is an argument, so a case can replace one and keep the others valid.
    auto message = [&](const TSnmpBytes& g, const TSnmpBytes& params, const TSnmpBytes& rest) {
        return Tlv(0x30, Cat({Hex("020103"), g, Tlv(4, params), rest}));
    };
    TWireloSnmpMessage ok;
    // The three valid parts decode together, so each failure below is due to the part that was
    // replaced.
    ASSERT_EQ(ok.Decode(message(global, usm, scopedPdu)), TSnmpDecodeKind::Ok);
    EXPECT_EQ(ok.MsgFlags, kSnmpFlagReportable);

    const TSnmpBytes usmEngine33 =
        Tlv(0x30, Cat({Tlv(4, TSnmpBytes(33, 1)), Hex("020100020100"), Tlv(4, Str("u")), Hex("04000400")}));
    const TSnmpBytes usmBootsWide =
        Tlv(0x30, Cat({Tlv(4, Hex("8000")), Hex("02050100000000020100"), Tlv(4, Str("u")), Hex("04000400")}));
    // The last of the two final strings is left out. Reading on would meet the SEQUENCE tag of the
    // scoped PDU, so the expected Truncated shows that the parameters are read as a buffer of
    // their own that ends with their string.
    const TSnmpBytes usmShort = Tlv(0x30, Cat({Tlv(4, Hex("8000")), Hex("020100020100"), Tlv(4, Str("u")), Hex("0400")}));
    // The decoder accepts only security model 3 (USM). As in the v2c cases, the scoped PDU that
    // overruns has 16 bytes appended outside the message, so that it counts as Malformed and not
    // as Truncated.
    const FailureCase cases[] = {
        {"model 2", message(Tlv(0x30, Hex("020101020300ffe3040104020102")), usm, scopedPdu),
         TSnmpDecodeKind::Unsupported, "security model 2 is not USM"},
        {"msgID too wide", message(Tlv(0x30, Hex("02050100000000020300ffe3040104020103")), usm, scopedPdu),
         TSnmpDecodeKind::Malformed, "msgID does not fit in 32 bits"},
        {"msgMaxSize too wide", message(Tlv(0x30, Hex("02010102050100000000040104020103")), usm, scopedPdu),
         TSnmpDecodeKind::Malformed, "msgMaxSize does not fit in 32 bits"},
        {"model too wide", message(Tlv(0x30, Hex("020101020300ffe304010402050100000000")), usm, scopedPdu),
         TSnmpDecodeKind::Malformed, "msgSecurityModel does not fit in 32 bits"},
        {"empty parameters", message(global, {}, scopedPdu), TSnmpDecodeKind::Malformed,
         "empty msgSecurityParameters"},
        {"engine ID 33", message(global, usmEngine33, scopedPdu), TSnmpDecodeKind::Malformed,
         "msgAuthoritativeEngineID longer than 32 octets"},
        {"boots too wide", message(global, usmBootsWide, scopedPdu), TSnmpDecodeKind::Malformed,
         "msgAuthoritativeEngineBoots does not fit in 32 bits"},
        {"parameters cut short", message(global, usmShort, scopedPdu), TSnmpDecodeKind::Truncated,
         "buffer ended inside a value"},
        {"parameters past their string", message(global, Cat({Hex("3040"), usm}), scopedPdu),
         TSnmpDecodeKind::Truncated, "BER length runs past the end of the message"},
        {"scopedPDU past message",
         Cat({Tlv(0x30, Cat({Hex("020103"), global, Tlv(4, usm), Hex("3010")})), TSnmpBytes(16, 0)}),
         TSnmpDecodeKind::Malformed, "scopedPDU runs past the message"},
        {"flags not a string", message(Tlv(0x30, Hex("020101020300ffe3020104020103")), usm, scopedPdu),
         TSnmpDecodeKind::Malformed, "expected tag OCTET STRING, found INTEGER"},
    };
    for (const FailureCase& c : cases) {
        TWireloSnmpMessage m;
        const TSnmpDecodeResult r = m.Decode(c.bytes);
        EXPECT_EQ(r.Kind(), c.kind) << c.name << ": " << r;
        EXPECT_EQ(r.Text(), c.text) << c.name;
        // The offset is reset too, even when the failure comes after the parameters were read, as
        // with the scoped PDU that runs past the message.
        EXPECT_EQ(m.AuthOffset, -1) << c.name;
        EXPECT_TRUE(m.AuthoritativeEngineId.empty() && m.UserName.empty()) << c.name;
    }

    // msgGlobalData may carry more than it should: the rest is skipped.
    TWireloSnmpMessage extra;
    // The added NULL and one-byte string lie inside the length of the SEQUENCE, so the decoder can
    // step over them to the security parameters.
    ASSERT_EQ(extra.Decode(message(Tlv(0x30, Hex("020101020300ffe3040104020103050004012a")), usm, scopedPdu)),
              TSnmpDecodeKind::Ok);
    // Empty msgFlags: no flags.
    ASSERT_EQ(extra.Decode(message(Tlv(0x30, Hex("020101020300ffe30400020103")), usm, scopedPdu)),
              TSnmpDecodeKind::Ok);
    // The decode before this one read the flag byte 04 into the same object, so 0 also shows that
    // the old flags do not remain.
    EXPECT_EQ(extra.MsgFlags, 0);
}

TEST(SnmpProtocolTest, ValueTexts) {
    struct Case {
        uint8_t type;
        const char* hex;
        const char* text;
    };
    // Octet strings are shown as text when their bytes are printable, with tab, CR and LF allowed,
    // and as hex otherwise: one 7f turns the whole value into hex. Content that does not fit its
    // type gives an empty text, or 0 for a number. The byte ff is -1 as INTEGER but 255 as a
    // Gauge, because the type decides about the sign.
    const Case cases[] = {
        {4, "726f757465722d31", "router-1"},
        {4, "001a2b", "001a2b"},
        {4, "", ""},
        {4, "6c696e65310d0a096c696e6532", "line1\r\n\tline2"},
        {4, "7e7f", "7e7f"},
        {68, "4142", "AB"},
        {0x99, "ff", "ff"},
        {65, "00ffffffff", "4294967295"},
        {66, "ff", "255"},
        {67, "3039", "12345"},
        {70, "00ffffffffffffffff", "18446744073709551615"},
        {70, "01ffffffffffffffff", "0"},
        {2, "ff", "-1"},
        {2, "7f", "127"},
        {2, "8000000000000000", "-9223372036854775808"},
        {2, "", "0"},
        {10, "03", "3"},
        {1, "00", "false"},
        {1, "ff", "true"},
        {1, "", "false"},
        {5, "0102", ""},
        {6, "2b0601", "1.3.6.1"},
        {6, "2b80", ""},
        {64, "c0a80001", "192.168.0.1"},
        {64, "c0a8000101", ""},
        {128, "", "noSuchObject"},
        {129, "", "noSuchInstance"},
        {130, "", "endOfMibView"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnmpValueToText(TWireloSnmpVarBind{"1.3", c.type, Hex(c.hex)}), c.text) << int(c.type) << " " << c.hex;

    // The numeric forms: only the numeric types, 1 to 8 bytes or 9 with a leading 0.
    struct NumCase {
        uint8_t type;
        const char* hex;
        int64_t asSigned;
        uint64_t asUnsigned;
    };
    // The same bytes are read in both ways whatever the type: 80 is -128 signed and 128 unsigned,
    // even for a Counter. Empty content, nine bytes not starting with 00, and types that are not
    // numeric return the default.
    const NumCase nums[] = {
        {2, "ff", -1, 0xFF},
        {65, "80", -128, 0x80},
        {70, "00ffffffffffffffff", -1, UINT64_MAX},
        {67, "ffffffffffffffff", -1, UINT64_MAX},
        {2, "", 42, 43},
        {2, "01ffffffffffffffff", 42, 43},
        {4, "01", 42, 43},
        {64, "01", 42, 43},
    };
    for (const NumCase& c : nums) {
        const TWireloSnmpVarBind b{"1.3", c.type, Hex(c.hex)};
        // The two calls get different defaults, 42 and 43, which no valid row here produces, so a
        // fallback cannot be mistaken for a decoded value.
        EXPECT_EQ(SnmpValueAsInt64(b, 42), c.asSigned) << int(c.type) << " " << c.hex;
        EXPECT_EQ(SnmpValueAsUInt64(b, 43), c.asUnsigned) << int(c.type) << " " << c.hex;
    }

    EXPECT_EQ(SnmpTypeName(0x30), "SEQUENCE");
    // An unknown tag is shown as two hex digits in brackets, the same form the decoder uses in its
    // text for PDU tag A9.
    EXPECT_EQ(SnmpTypeName(0x99), "[99]");
    EXPECT_EQ(SnmpTypeName(0x0A), "ENUMERATED");
    EXPECT_EQ(SnmpTypeName(0), "[00]");
    EXPECT_EQ(SnmpTypeName(70), "Counter64");
    EXPECT_EQ(SnmpErrorStatusName(0), "noError");
    EXPECT_EQ(SnmpErrorStatusName(18), "inconsistentName");
    // The known codes end at 18. Numbers outside the table, negative ones included, are printed in
    // decimal rather than refused, since a peer can send any value.
    EXPECT_EQ(SnmpErrorStatusName(19), "error(19)");
    EXPECT_EQ(SnmpErrorStatusName(-1), "error(-1)");
}

}  // namespace
