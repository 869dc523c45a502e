// Byte vectors of the field writer and reader, and how the reader fails on input that ends
// too soon or announces more than it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/proto/General.Protobuf.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {
namespace {

using TBytes = std::vector<uint8_t>;

// The buffer is taken after the callback has returned, so the result holds what the callback wrote
// through the writer and nothing else.
TBytes Written(const std::function<void(TProtoWriter&)>& write) {
    rtl::TByteWriter bytes;
    TProtoWriter out(bytes);
    write(out);
    return bytes.Take();
}

// Puts count copies of byte in front of tail. Calls nest to build longer vectors: Repeat(0x08, 1,
// Repeat(0xFF, 9, {0x01})) is a key followed by a ten-byte varint.
TBytes Repeat(uint8_t byte, size_t count, TBytes tail = {}) {
    TBytes bytes(count, byte);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// One value with its shortest encoding, checked in both directions.
struct VarintCase {
    uint64_t value;
    TBytes bytes;
};

// The pairs sit on the edges where a varint grows: 127 and 128, 16383 and 16384. Each byte carries
// seven bits, lowest group first, and its top bit says that more follow. For 300 the low seven
// bits are 0x2C, sent as 0xAC, and 300 >> 7 leaves 0x02. Nine bytes cover bits 0 to 62, so 2^63
// needs a tenth byte of 0x01.
const std::vector<VarintCase> kVarints = {
    {0, {0x00}},
    {1, {0x01}},
    {127, {0x7F}},
    {128, {0x80, 0x01}},
    {200, {0xC8, 0x01}},
    {300, {0xAC, 0x02}},
    {16383, {0xFF, 0x7F}},
    {16384, {0x80, 0x80, 0x01}},
    {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    {uint64_t{1} << 63, Repeat(0x80, 9, {0x01})},
    {~uint64_t{0}, Repeat(0xFF, 9, {0x01})},
};

TEST(ProtoVarint, WritesAndReadsTheSameBytes) {
    for (const VarintCase& c : kVarints) {
        EXPECT_EQ(Written([&](TProtoWriter& w) { w.WriteVarint(c.value); }), c.bytes) << c.value;
        TProtoReader in(c.bytes);
        EXPECT_EQ(in.ReadVarint(), c.value);
        // The value alone would not show a reader that stops early or runs on; the offset shows
        // that the encoding was consumed exactly.
        EXPECT_EQ(in.Offset(), c.bytes.size()) << c.value;
    }
}

TEST(ProtoVarint, BitsPastTheSixtyFourthAreDroppedHoweverLongTheVarint) {
    struct Case {
        const char* what;
        TBytes bytes;
        uint64_t value;
    };
    // In the tenth byte bit 0 becomes bit 63 of the value. 0x7F has it set and gives 2^63, while
    // 0x7E has it clear and gives 0. From the eleventh byte on nothing reaches the value, but the
    // bytes must still be consumed up to the first one without a continuation bit.
    const Case cases[] = {
        // Of a tenth byte only its lowest bit lands inside 64 bits.
        {"tenth byte 7F", Repeat(0x80, 9, {0x7F}), uint64_t{1} << 63},
        {"tenth byte 7E", Repeat(0x80, 9, {0x7E}), 0},
        {"eleven bytes", Repeat(0xFF, 10, {0x01}), ~uint64_t{0}},
        {"eleventh byte carries bits", Repeat(0x80, 10, {0x7F}), 0},
        {"twenty redundant bytes", Repeat(0x81, 1, Repeat(0x80, 19, {0x00})), 1},
        // Long enough that a shift count that kept growing by 7 would wrap around 2^32.
        {"a megabyte of continuation", Repeat(0x80, 1 << 20, {0x00}), 0},
    };
    for (const Case& c : cases) {
        TBytes input = c.bytes;
        input.push_back(0x2A);  // what follows is read from the right place
        TProtoReader in(input);
        EXPECT_EQ(in.ReadVarint(), c.value) << c.what;
        // 0x2A is a complete one-byte varint, so 42 comes out only if the first read stopped
        // exactly at the end of its own encoding.
        EXPECT_EQ(in.ReadVarint(), 42u) << c.what;
    }
}

TEST(ProtoWriter, FieldsHaveTheirKeysAndValues) {
    struct Case {
        const char* what;
        std::function<void(TProtoWriter&)> write;
        TBytes bytes;
    };
    // A key is field << 3 | wire type, itself written as a varint. Field 4 as a varint gives 0x20.
    // Field 42 with wire type 2 gives 338, whose low seven bits go out as 0xD2 and the rest as
    // 0x02. The two double cases expect the same bytes, which ties WriteDoubleField to the bit
    // pattern written by WriteFixed64Field.
    const Case cases[] = {
        {"varint field", [](TProtoWriter& w) { w.WriteVarintField(4, 1); }, {0x20, 0x01}},
        {"empty bytes", [](TProtoWriter& w) { w.WriteBytesField(1, TBytes{}); }, {0x0A, 0x00}},
        {"empty text", [](TProtoWriter& w) { w.WriteBytesField(1, std::string_view()); }, {0x0A, 0x00}},
        {"text", [](TProtoWriter& w) { w.WriteBytesField(2, std::string_view("AB")); }, {0x12, 0x02, 0x41, 0x42}},
        {"double 1.0 by its bits",
         [](TProtoWriter& w) { w.WriteFixed64Field(2, std::bit_cast<uint64_t>(1.0)); },
         {0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"double 1.0", [](TProtoWriter& w) { w.WriteDoubleField(2, 1.0); },
         {0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
        {"fixed64 little-endian", [](TProtoWriter& w) { w.WriteFixed64Field(1, 0x0102030405060708); },
         {0x09, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"field 42 length-delimited", [](TProtoWriter& w) { w.WriteBytesField(42, TBytes{0x07}); },
         {0xD2, 0x02, 0x01, 0x07}},
        // A signed 32-bit value is sign-extended: negative ones take ten bytes.
        {"int32 -1", [](TProtoWriter& w) { w.WriteVarintField(1, int32_t{-1}); }, Repeat(0x08, 1, Repeat(0xFF, 9, {0x01}))},
        {"int32 minimum", [](TProtoWriter& w) { w.WriteVarintField(1, std::numeric_limits<int32_t>::min()); },
         {0x08, 0x80, 0x80, 0x80, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"int32 maximum", [](TProtoWriter& w) { w.WriteVarintField(1, std::numeric_limits<int32_t>::max()); },
         {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
        // The key is formed in 32 bits: the highest field number fills them, higher ones
        // lose their top bits, and a negative field number is just its bit pattern.
        {"highest field number", [](TProtoWriter& w) { w.WriteVarintField((1 << 29) - 1, 0); },
         {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
        {"field 2^29 wraps to 0", [](TProtoWriter& w) { w.WriteVarintField(1 << 29, 5); }, {0x00, 0x05}},
        {"field -1", [](TProtoWriter& w) { w.WriteBytesField(-1, TBytes{}); }, {0xFA, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.what;
}

TEST(ProtoWriter, NestsAMessageWrittenOnItsOwn) {
    // A nested message needs a buffer of its own because its length goes in front of it in the
    // outer message, and that length is known only once the inner fields are written.
    rtl::TByteWriter innerBytes;
    TProtoWriter inner(innerBytes);
    inner.WriteVarintField(1, 150);
    inner.WriteBytesField(2, std::string_view("hi"));
    const TBytes outer = Written([&](TProtoWriter& w) {
        w.WriteVarintField(1, 7);
        w.WriteBytesField(3, innerBytes.Data());
    });
    // 0x1A is field 3 with wire type 2, and the 0x07 after it counts the seven inner bytes from
    // 0x08 to 'i'. The inner 150 takes two bytes, 0x96 0x01.
    EXPECT_EQ(outer, (TBytes{0x08, 0x07, 0x1A, 0x07, 0x08, 0x96, 0x01, 0x12, 0x02, 'h', 'i'}));

    // And read back the same way: the nested field's bytes with a reader of their own.
    TProtoReader in(outer);
    int32_t field = 0;
    uint32_t wireType = 0;
    ASSERT_TRUE(in.ReadTag(field, wireType));
    EXPECT_EQ(in.ReadVarint(), 7u);
    ASSERT_TRUE(in.ReadTag(field, wireType));
    EXPECT_EQ(field, 3);
    EXPECT_EQ(wireType, kWireLengthDelimited);
    TProtoReader nested(in.ReadBytesView());
    // Taking the view already moved the outer reader past the whole nested field, so it is at its
    // end although the nested reader has not read anything yet. The two positions are independent.
    EXPECT_FALSE(in.ReadTag(field, wireType));
    ASSERT_TRUE(nested.ReadTag(field, wireType));
    EXPECT_EQ(nested.ReadVarint(), 150u);
    ASSERT_TRUE(nested.ReadTag(field, wireType));
    EXPECT_EQ(nested.ReadBytes(), (TBytes{'h', 'i'}));
    EXPECT_FALSE(nested.ReadTag(field, wireType));
}

TEST(ProtoReader, TagsSplitIntoFieldAndWireType) {
    struct Case {
        TBytes key;
        int32_t field;
        uint32_t wireType;
    };
    // The low three bits of the key are the wire type: 0x0D is 13, so field 1 and type 5. In the
    // six-byte key, 0xA9 carries 41, that is field 5 and type 1. Its last byte sets bit 35, which
    // becomes bit 32 after the shift and is cut off. In the key ending in 0x40, bit 34 becomes bit
    // 31, the sign bit of the field.
    const Case cases[] = {
        {{0x08}, 1, 0},
        {{0x11}, 2, 1},
        {{0xD2, 0x02}, 42, 2},
        {{0x0D}, 1, 5},
        // Wire types are not checked: 3, 4, 6 and 7 come out as they are.
        {{0x0F}, 1, 7},
        {{0x00}, 0, 0},
        {{0xF8, 0xFF, 0xFF, 0xFF, 0x0F}, (1 << 29) - 1, 0},
        // The field is the low 32 bits of key >> 3, whatever the key's width.
        {{0x80, 0x80, 0x80, 0x80, 0x40}, std::numeric_limits<int32_t>::min(), 0},
        {{0xA9, 0x80, 0x80, 0x80, 0x80, 0x01}, 5, 1},
        {Repeat(0xFF, 9, {0x01}), -1, 7},
    };
    for (const Case& c : cases) {
        TProtoReader in(c.key);
        // Starting values that no case expects, so a ReadTag that returned true without setting
        // both outputs would be noticed.
        int32_t field = 12345;
        uint32_t wireType = 12345;
        ASSERT_TRUE(in.ReadTag(field, wireType));
        EXPECT_EQ(field, c.field) << testing::PrintToString(c.key);
        EXPECT_EQ(wireType, c.wireType) << testing::PrintToString(c.key);
        // The input holds a key and no value, so a reader that consumed the whole key is now at a
        // clean end.
        EXPECT_FALSE(in.ReadTag(field, wireType));
    }
}

TEST(ProtoReader, ReadsEachKindOfValue) {
    const TBytes message = {
        0x08, 0xC8, 0x01,                                      // 1: varint 200
        0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 2: fixed64, 1.0
        0x19, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // 3: fixed64
        0x25, 0x78, 0x56, 0x34, 0x12,                          // 4: fixed32
        0x2A, 0x03, 0x41, 0x00, 0xFF,                          // 5: three bytes
        0x32, 0x00,                                            // 6: no bytes
    };
    TProtoReader in(message);
    int32_t field = 0;
    uint32_t wireType = 0;
    // ASSERT_TRUE returns from the lambda, not from the test, so after a failed tag the reads
    // below still run. Each call must come right before the read of that field's value, since the
    // reader moves strictly forward.
    const auto tag = [&](int32_t f, uint32_t w) {
        ASSERT_TRUE(in.ReadTag(field, wireType));
        EXPECT_EQ(field, f);
        EXPECT_EQ(wireType, w);
    };
    tag(1, kWireVarint);
    EXPECT_EQ(in.ReadVarint(), 200u);
    tag(2, kWireFixed64);
    EXPECT_EQ(in.ReadDouble(), 1.0);
    tag(3, kWireFixed64);
    // Fixed-width values are little-endian: the first byte on the wire, 0x08, is the lowest byte
    // of the result.
    EXPECT_EQ(in.ReadFixed64(), 0x0102030405060708u);
    tag(4, kWireFixed32);
    EXPECT_EQ(in.ReadFixed32(), 0x12345678u);
    tag(5, kWireLengthDelimited);
    // The zero byte in the middle shows that the length decides where the value ends, not a
    // terminator.
    EXPECT_EQ(in.ReadBytes(), (TBytes{0x41, 0x00, 0xFF}));
    tag(6, kWireLengthDelimited);
    EXPECT_TRUE(in.ReadBytes().empty());
    EXPECT_EQ(in.Offset(), message.size());
    EXPECT_FALSE(in.ReadTag(field, wireType));
    EXPECT_FALSE(in.ReadTag(field, wireType));  // and again: the end is not an error
    EXPECT_FALSE(in.Failed());
}

TEST(ProtoReader, EmptyInputHasNoTag) {
    TProtoReader in(std::span<const uint8_t>{});
    int32_t field = 77;
    uint32_t wireType = 77;
    EXPECT_FALSE(in.ReadTag(field, wireType));
    EXPECT_EQ(field, 77);  // nothing read, nothing set
    EXPECT_EQ(wireType, 77u);
}

// Reads the input as one field of the named kind and answers whether that raised the read
// error; the failure must be sticky and leave the out values alone.
TEST(ProtoReader, InputThatEndsInsideAValueIsAReadError) {
    // Selects which reader method a case calls, since the same bytes can fail differently: a lone
    // 0x80 is a cut key for Tag and a cut length for Bytes.
    enum class Read { Tag, Varint, Fixed64, Fixed32, Bytes };
    struct Case {
        const char* what;
        TBytes bytes;
        Read read;
        // Where the reader reports the failure. For a cut varint or key it is the point where the
        // input ran out, for a fixed-width value the start of that value, and for bytes with a
        // complete length the position just after the length. {0x05, 0x41, 0x42} therefore fails
        // at 1, not at 3.
        uint64_t failOffset;
    };
    const Case cases[] = {
        {"key cut off", {0x80}, Read::Tag, 1},
        {"long key cut off", {0xD2, 0x82, 0x80}, Read::Tag, 3},
        {"empty varint", {}, Read::Varint, 0},
        {"varint cut off", {0x80, 0x80}, Read::Varint, 2},
        {"eleven bytes, no end", Repeat(0xFF, 11), Read::Varint, 11},
        {"fixed64 of 7 bytes", {1, 2, 3, 4, 5, 6, 7}, Read::Fixed64, 0},
        {"fixed32 of 3 bytes", {1, 2, 3}, Read::Fixed32, 0},
        {"five announced, two present", {0x05, 0x41, 0x42}, Read::Bytes, 1},
        {"length cut off", {0x80}, Read::Bytes, 1},
        {"one more than present", {0x01}, Read::Bytes, 1},
    };
    for (const Case& c : cases) {
        TProtoReader in(c.bytes);
        int32_t field = 9;
        uint32_t wireType = 9;
        // Captures by reference, so that field can still be inspected after the exception has left
        // the read.
        const auto read = [&] {
            switch (c.read) {
                case Read::Tag: in.ReadTag(field, wireType); break;
                case Read::Varint: in.ReadVarint(); break;
                case Read::Fixed64: in.ReadFixed64(); break;
                case Read::Fixed32: in.ReadFixed32(); break;
                case Read::Bytes: in.ReadBytes(); break;
            }
        };
        try {
            read();
            // Reached when the read returned normally. It records a failure without leaving the
            // test, so the checks below still run for this case.
            ADD_FAILURE() << c.what << ": no read error";
        } catch (const rtl::EReadError& e) {
            EXPECT_STREQ(e.what(), "Stream read error") << c.what;
        }
        EXPECT_TRUE(in.Failed()) << c.what;
        EXPECT_EQ(in.FailOffset(), c.failOffset) << c.what;
        // The Tag cases are the ones that pass field to the reader. For them the 9 shows that a
        // key cut short did not store a partial result.
        EXPECT_EQ(field, 9) << c.what;
        // Sticky: the next tag raises too rather than looking like a clean end.
        EXPECT_THROW(in.ReadTag(field, wireType), rtl::EReadError) << c.what;
        // In the fixed32 case the first byte, 1, would be a complete varint by itself, so the
        // error here comes from the remembered failure and not from a lack of input.
        EXPECT_THROW(in.ReadVarint(), rtl::EReadError) << c.what;
    }
}

TEST(ProtoReader, AnnouncedLengthIsCheckedBeforeAnythingIsAllocated) {
    // Under the sanitizer an allocation of this size would abort the test; a vector would
    // raise length_error. Only the read error shows the length was refused first.
    const uint64_t lengths[] = {~uint64_t{0}, uint64_t{1} << 63, uint64_t{1} << 40, (uint64_t{1} << 32) + 1};
    // The lengths aim at different arithmetic slips. Adding an offset to 2^64 - 1 would wrap
    // around, 2^63 is negative as a signed number, and 2^32 + 1 cut to 32 bits would be 1, which
    // the input could satisfy.
    for (const uint64_t length : lengths) {
        rtl::TByteWriter bytes;
        TProtoWriter(bytes).WriteBytesField(1, std::string_view("some bytes that are here"));
        const TBytes valid = bytes.Take();
        // 0x0A is the key of field 1 with wire type 2. The announced length follows, and then 26
        // real bytes, so the refusal cannot be put down to an empty remainder.
        TBytes hostile = {0x0A};
        const TBytes lengthBytes = Written([&](TProtoWriter& w) { w.WriteVarint(length); });
        hostile.insert(hostile.end(), lengthBytes.begin(), lengthBytes.end());
        hostile.insert(hostile.end(), valid.begin(), valid.end());

        TProtoReader in(hostile);
        int32_t field = 0;
        uint32_t wireType = 0;
        ASSERT_TRUE(in.ReadTag(field, wireType));
        EXPECT_THROW(in.ReadBytes(), rtl::EReadError) << length;
        // The failure lies after the key and the length: at 11 for the two ten-byte lengths, at 7
        // for 2^40 and at 6 for 2^32 + 1.
        EXPECT_EQ(in.FailOffset(), 1 + lengthBytes.size()) << length;
    }
}

TEST(ProtoReader, EveryCutOfAMessageEndsCleanlyAtAFieldOrRaises) {
    // The fields take 3, 11, 9, 5, 2 and 5 bytes. The -2 needs a key and ten bytes of
    // sign-extended varint, and field 2^20 has a four-byte key. The ends listed below are the
    // running sums, so changing a field here means recomputing them.
    const TBytes message = Written([](TProtoWriter& w) {
        w.WriteVarintField(1, 300);
        w.WriteVarintField(2, int32_t{-2});
        w.WriteDoubleField(3, -0.5);
        w.WriteBytesField(4, std::string_view("abc"));
        w.WriteBytesField(5, TBytes{});
        w.WriteVarintField(1 << 20, 1);
    });
    // Where each field ends: a cut there is a shorter, valid message.
    const std::vector<size_t> fieldEnds = {0, 3, 14, 23, 28, 30, 35};
    // Catches a list of ends that no longer matches the message before the loop reports confusing
    // results for single cuts.
    ASSERT_EQ(message.size(), fieldEnds.back());
    // The bound is inclusive: cut 0 is the empty message and the last cut is the whole one, and
    // both must end cleanly.
    for (size_t cut = 0; cut <= message.size(); ++cut) {
        TProtoReader in{std::span(message).first(cut)};
        int32_t field = 0;
        uint32_t wireType = 0;
        size_t fields = 0;
        bool raised = false;
        try {
            while (in.ReadTag(field, wireType)) {
                switch (wireType) {
                    case kWireVarint: in.ReadVarint(); break;
                    case kWireFixed64: in.ReadFixed64(); break;
                    case kWireLengthDelimited: in.ReadBytes(); break;
                    default: FAIL() << "wire type " << wireType;
                }
                // Counted after the value was read, so a field whose key is complete but whose
                // value is cut off does not count.
                ++fields;
            }
        } catch (const rtl::EReadError&) {
            raised = true;
        }
        const auto end = std::find(fieldEnds.begin(), fieldEnds.end(), cut);
        // Checks both directions: a cut inside a field must raise, and a cut at a field end must
        // not. At cut 1 the key of field 1 is whole, but its varint has no bytes and raises.
        EXPECT_EQ(raised, end == fieldEnds.end()) << "cut at " << cut;
        if (!raised) {
            // The position in fieldEnds equals the number of complete fields before the cut: 14
            // stands at index 2, after two fields.
            EXPECT_EQ(fields, static_cast<size_t>(end - fieldEnds.begin())) << "cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace quenvail::core
