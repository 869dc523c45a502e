// The test-side wire builder against bytes written out by hand: byte order and width of
// every integer field, DNS names and pointers, BER lengths at the edges of each form,
// nested elements, TLS headers, and the values no field can hold.

#include "tests/support/WireBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using quenvail::testsupport::WireBuilder;
using Bytes = std::vector<uint8_t>;

TEST(WireBuilder, IntegersAreBigEndianInTheirWidth) {
    // The chain ends in an lvalue reference, so the conversion copies the bytes out before the
    // temporary builder dies at the end of the statement.
    const Bytes b = WireBuilder()
                        .U8(0x01)
                        .U16(0x0203)
                        .U24(0x040506)
                        .U32(0x0708090A)
                        .U64(0x0B0C0D0E0F101112)
                        .Raw({0xAA, 0xBB})
                        .Text("hi")
                        .Fill(2, 0xEE);
    // The integer bytes count up from 0x01 to 0x12 without a gap, so a swapped, missing or extra
    // byte in any field shows.
    EXPECT_EQ(b, (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                        0x11, 0x12, 0xAA, 0xBB, 'h', 'i', 0xEE, 0xEE}));
    EXPECT_EQ(WireBuilder().U24(0xFFFFFF).Data(), (Bytes{0xFF, 0xFF, 0xFF}));
    // One past the largest value, the first that needs a fourth byte.
    EXPECT_THROW(WireBuilder().U24(0x1000000), std::invalid_argument);

    WireBuilder patched;
    // Three zero bytes are laid down first because patching needs bytes that exist.
    patched.U16(0).U8(0).Patch16(0, 0xBEEF).Patch8(2, 7);
    EXPECT_EQ(patched.Data(), (Bytes{0xBE, 0xEF, 7}));
    // The builder holds three bytes; a 16-bit patch at offset 2 would also need index 3.
    EXPECT_THROW(patched.Patch16(2, 1), std::out_of_range);

    WireBuilder twice;
    // The source is the vector that grows, so this fails if Raw reads it after reallocation.
    twice.Raw({1, 2}).Raw(twice);
    EXPECT_EQ(twice.Data(), (Bytes{1, 2, 1, 2}));
}

TEST(WireBuilder, DnsNamesAndPointers) {
    EXPECT_EQ(WireBuilder().DnsName({"ab", "c"}).Data(), (Bytes{2, 'a', 'b', 1, 'c', 0}));
    // With no labels only the root's zero byte remains.
    EXPECT_EQ(WireBuilder().DnsName({}).Data(), (Bytes{0}));
    EXPECT_EQ(WireBuilder().DnsLabels({"x"}).DnsPointer(12).Data(), (Bytes{1, 'x', 0xC0, 12}));
    EXPECT_EQ(WireBuilder().DnsPointer(0x3FFF).Data(), (Bytes{0xFF, 0xFF}));
    // The longest label: one length byte, 63 letters and the root make 65.
    EXPECT_EQ(WireBuilder().DnsName({std::string(63, 'a')}).Size(), 65u);
    EXPECT_THROW(WireBuilder().DnsPointer(0x4000), std::invalid_argument);
    EXPECT_THROW(WireBuilder().DnsName({std::string(64, 'a')}), std::invalid_argument);
    EXPECT_THROW(WireBuilder().DnsName({"a", "", "b"}), std::invalid_argument);

    // An answer record whose RDATA length is counted from the body.
    const Bytes record = WireBuilder().DnsPointer(12).U16(12).U16(1).U32(60).Prefixed16(
        WireBuilder().DnsLabels({"host"}).DnsPointer(14));
    // The RDATA length 7 is one length byte, four letters and two pointer bytes.
    EXPECT_EQ(record, (Bytes{0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 7, 4, 'h', 'o', 's', 't', 0xC0, 14}));
}

TEST(WireBuilder, BerLengthsInShortAndLongForm) {
    // Width 0 asks for the shortest form. The pairs 127/128, 255/256 and 65535/65536 sit on both
    // sides of each point where the encoding grows by a byte.
    const struct {
        size_t length;
        size_t width;
        Bytes bytes;
    } cases[] = {
        {0, 0, {0x00}},
        {127, 0, {0x7F}},
        {128, 0, {0x81, 0x80}},
        {255, 0, {0x81, 0xFF}},
        {256, 0, {0x82, 0x01, 0x00}},
        {65535, 0, {0x82, 0xFF, 0xFF}},
        {65536, 0, {0x83, 0x01, 0x00, 0x00}},
        {5, 1, {0x81, 0x05}},            // long form where the short one would do
        {5, 2, {0x82, 0x00, 0x05}},      // and with a leading zero
        {0, 1, {0x81, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(WireBuilder().BerLength(c.length, c.width).Data(), c.bytes) << c.length;
    // 256 needs two bytes, so a width of one is refused rather than cut to 00.
    EXPECT_THROW(WireBuilder().BerLength(256, 1), std::invalid_argument);
    // A width of 127 would make the first byte 0xFF, which BER reserves.
    EXPECT_THROW(WireBuilder().BerLength(1, 127), std::invalid_argument);
}

TEST(WireBuilder, NestedTlvElements) {
    // SEQUENCE { INTEGER 5, OCTET STRING of 200 bytes, NULL }
    const Bytes octets(200, 0x5A);
    const Bytes b = WireBuilder().Tlv(0x30, WireBuilder().Tlv(0x02, {0x05}).Tlv(0x04, octets).Tlv(0x05, {}));
    // The content is 3 bytes of INTEGER, 3 of OCTET STRING header, 200 octets and 2 of NULL: 208
    // in all. That is above 127, so the outer length takes the long form too.
    Bytes expected = {0x30, 0x81, 3 + 3 + 200 + 2, 0x02, 0x01, 0x05, 0x04, 0x81, 200};
    expected.insert(expected.end(), octets.begin(), octets.end());
    expected.insert(expected.end(), {0x05, 0x00});
    EXPECT_EQ(b, expected);
}

TEST(WireBuilder, TlsRecordAndHandshakeHeaders) {
    const Bytes b = WireBuilder().TlsRecord(22, 0x0303, WireBuilder().TlsHandshake(1, WireBuilder().U16(0x0303).Fill(3, 0)));
    // The handshake body has 2 + 3 = 5 bytes; its 4-byte header raises the record's length to 9.
    EXPECT_EQ(b, (Bytes{22, 0x03, 0x03, 0x00, 9, 1, 0x00, 0x00, 5, 0x03, 0x03, 0, 0, 0}));

    // 70000 is 0x011170, so all three bytes of the handshake length are in use, while a record's
    // 16-bit length cannot hold it.
    const Bytes big(70000, 1);
    const Bytes handshake = WireBuilder().TlsHandshake(11, WireBuilder().Raw(big));
    EXPECT_EQ(Bytes(handshake.begin(), handshake.begin() + 4), (Bytes{11, 0x01, 0x11, 0x70}));
    EXPECT_THROW(WireBuilder().TlsRecord(23, 0x0303, WireBuilder().Raw(big)), std::invalid_argument);
    EXPECT_EQ(WireBuilder().Prefixed8(WireBuilder().Text("abc")).Data(), (Bytes{3, 'a', 'b', 'c'}));
    EXPECT_THROW(WireBuilder().Prefixed8(WireBuilder().Fill(256, 0)), std::invalid_argument);
}
