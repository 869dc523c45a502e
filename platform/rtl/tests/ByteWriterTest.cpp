// The byte writer: integer layouts, length fields filled in after their body, and the
// refusal of a body its field cannot hold.

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quenvail::rtl;

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, WritesEveryWidthInItsByteOrder) {
    TByteWriter w;
    w.U8(0xA1);
    w.U16BE(0x0102);
    w.U16LE(0x0102);
    w.U24BE(0x030405);
    w.U32BE(0x06070809);
    w.U32LE(0x06070809);
    w.U64BE(0x1112131415161718);
    w.U64LE(0x1112131415161718);
    w.Bytes(Bytes{0xEE, 0xEF});
    w.Bytes(std::string("ab"));
    const Bytes want = {0xA1, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                        0x18, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0xEE, 0xEF, 'a', 'b'};
    EXPECT_EQ(Bytes(w.Data().begin(), w.Data().end()), want);

    // What the writer writes, the reader reads back.
    TByteReader r(w.Data());
    EXPECT_EQ(r.U8(), 0xA1);
    EXPECT_EQ(r.U16BE(), 0x0102);
    EXPECT_EQ(r.U16LE(), 0x0102);
    EXPECT_EQ(r.U24BE(), 0x030405u);
    EXPECT_EQ(r.U32BE(), 0x06070809u);
    EXPECT_EQ(r.U32LE(), 0x06070809u);
    EXPECT_EQ(r.U64BE(), 0x1112131415161718u);
    EXPECT_EQ(r.U64LE(), 0x1112131415161718u);
    EXPECT_EQ(r.Remaining(), 4u);

    EXPECT_THROW(w.U24BE(0x1000000), ERangeError);
    EXPECT_EQ(w.Take(), want);
    EXPECT_EQ(w.Size(), 0u);
}

TEST(ByteWriter, LengthFieldsAreFilledAfterTheirBody) {
    // Nested: a 2-byte field around a 1-byte field around three bytes.
    TByteWriter w;
    w.U8(0x55);
    const auto outer = w.BeginLength(2);
    const auto inner = w.BeginLength(1);
    w.Bytes(std::string("xyz"));
    w.EndLength(inner);
    w.U8(0x66);
    w.EndLength(outer);
    EXPECT_EQ(w.Take(), (Bytes{0x55, 0, 5, 3, 'x', 'y', 'z', 0x66}));

    // Each width holds exactly its largest value and refuses one byte more.
    for (uint8_t width : {1, 2, 3}) {
        const size_t most = (size_t{1} << (8 * width)) - 1;
        TByteWriter fits;
        const auto field = fits.BeginLength(width);
        fits.Bytes(Bytes(most, 0xAB));
        fits.EndLength(field);
        TByteReader r(fits.Data());
        const uint64_t length = width == 1 ? r.U8() : width == 2 ? r.U16BE() : r.U24BE();
        EXPECT_EQ(length, most) << int{width};
        EXPECT_EQ(r.Remaining(), most) << int{width};

        TByteWriter over;
        const auto big = over.BeginLength(width);
        over.Bytes(Bytes(most + 1, 0xAB));
        try {
            over.EndLength(big);
            ADD_FAILURE() << "no exception for width " << int{width};
        } catch (const ERangeError& e) {
            EXPECT_EQ(e.Message(), "a body of " + std::to_string(most + 1) + " bytes does not fit in a " +
                                       std::to_string(width) + "-byte length field");
        }
    }

    // Widths other than 1 to 3, and a field that is not this writer's, are refused.
    TByteWriter w2;
    EXPECT_THROW((void)w2.BeginLength(0), ERangeError);
    EXPECT_THROW((void)w2.BeginLength(4), ERangeError);
    EXPECT_EQ(w2.Size(), 0u);
    EXPECT_THROW(w2.EndLength(TByteWriter::TLengthField{5, 2}), ERangeError);
}

TEST(ByteWriter, WipeEmptiesAndReleasesTheStorage) {
    TByteWriter w(100);
    EXPECT_GE(w.Capacity(), 100u);
    w.U32BE(0xDEADBEEF);
    w.Wipe();
    EXPECT_EQ(w.Size(), 0u);
    EXPECT_EQ(w.Capacity(), 0u);
    w.U8(7);  // usable again
    EXPECT_EQ(w.Take(), Bytes{7});
}
