// The lossless decoder on streams written by the tests' own writer: transforms, prefix code
// edge cases, backward references, the colour cache, the end of the data and the failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "html/media/codecs/tests/LosslessStreamWriter.h"

namespace quenvail::html {
namespace {

using testing::TBitWriter;
using testing::TTestCode;
using testing::TTestGroup;

constexpr int kGreenAlphabet = 280;

// A group coding exactly the channel values of the pixels, plus extra green and distance
// symbols (backward references) when given.
TTestGroup GroupFor(const std::vector<uint32_t>& pixels, std::vector<int> extraGreen = {},
                    std::vector<int> distances = {}, int cacheSize = 0) {
    std::set<int> channel[4];
    for (uint32_t p : pixels) {
        channel[0].insert(static_cast<int>((p >> 8) & 0xFF));
        channel[1].insert(static_cast<int>((p >> 16) & 0xFF));
        channel[2].insert(static_cast<int>(p & 0xFF));
        channel[3].insert(static_cast<int>(p >> 24));
    }
    for (int g : extraGreen) channel[0].insert(g);
    for (auto& c : channel)
        if (c.empty()) c.insert(0);
    if (distances.empty()) distances.push_back(0);
    const int sizes[5] = {kGreenAlphabet + cacheSize, 256, 256, 256, 40};
    TTestGroup group;
    for (int i = 0; i < 4; ++i)
        group.codes[i] = TTestCode(testing::EvenLengths(sizes[i], std::vector<int>(channel[i].begin(), channel[i].end())));
    const std::set<int> d(distances.begin(), distances.end());
    group.codes[4] = TTestCode(testing::EvenLengths(40, std::vector<int>(d.begin(), d.end())));
    return group;
}

// A sub-image (a transform's data or the entropy image): no cache, one group, literals.
void WriteSubImage(TBitWriter& w, const std::vector<uint32_t>& pixels) {
    w.Put(0, 1);
    const TTestGroup g = GroupFor(pixels);
    testing::WriteGroup(w, g);
    for (uint32_t p : pixels) testing::WriteLiteral(w, g, p);
}

// The main image after its transforms: no more transforms, no cache, no entropy image.
void WriteMainImage(TBitWriter& w, const std::vector<uint32_t>& pixels) {
    w.Put(0, 1);  // no further transform
    w.Put(0, 1);  // no cache
    w.Put(0, 1);  // no entropy image
    const TTestGroup g = GroupFor(pixels);
    testing::WriteGroup(w, g);
    for (uint32_t p : pixels) testing::WriteLiteral(w, g, p);
}

std::vector<uint32_t> DecodeArgb(const std::vector<uint8_t>& bytes, TLosslessResult* result = nullptr,
                                 TLosslessStats* stats = nullptr) {
    TLosslessPicture picture;
    const TLosslessResult res = DecodeLosslessImageChecked(bytes, picture, stats);
    if (result) *result = res;
    std::vector<uint32_t> out;
    if (!res) return out;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const uint8_t* p = &picture.rgba[static_cast<size_t>(i) * 4];
        out.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
    return out;
}

TLosslessKind FailureOf(const std::vector<uint8_t>& bytes) {
    TLosslessResult res;
    DecodeArgb(bytes, &res);
    return res.Kind();
}

TEST(LosslessDecoderTest, PlainLiteralsComeBackAsRgba) {
    const std::vector<uint32_t> pixels = {0x80112233, 0xFF445566, 0x00778899, 0x12ABCDEF, 0xFF000000, 0x01020304};
    TBitWriter w;
    testing::WriteHeader(w, 3, 2);
    WriteMainImage(w, pixels);
    TLosslessPicture picture;
    ASSERT_TRUE(DecodeLosslessImageChecked(w.Bytes(), picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.rgba[0], 0x11);
    EXPECT_EQ(picture.rgba[1], 0x22);
    EXPECT_EQ(picture.rgba[2], 0x33);
    EXPECT_EQ(picture.rgba[3], 0x80);
    EXPECT_EQ(DecodeArgb(w.Bytes()), pixels);
}

TEST(LosslessDecoderTest, HeaderFailures) {
    TBitWriter good;
    testing::WriteHeader(good, 1, 1);
    WriteMainImage(good, {0xFF000000});
    std::vector<uint8_t> bytes = good.Bytes();
    EXPECT_EQ(FailureOf(bytes), TLosslessKind::Ok);

    EXPECT_EQ(FailureOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), TLosslessKind::BadHeader);
    std::vector<uint8_t> badSignature = bytes;
    badSignature[0] = 0x2E;
    EXPECT_EQ(FailureOf(badSignature), TLosslessKind::BadHeader);

    TBitWriter versioned;
    testing::WriteHeader(versioned, 5, 7, 1);
    WriteMainImage(versioned, std::vector<uint32_t>(35, 0xFF000000));
    TLosslessPicture picture;
    const TLosslessResult res = DecodeLosslessImageChecked(versioned.Bytes(), picture);
    EXPECT_EQ(res.Kind(), TLosslessKind::BadVersion);
    EXPECT_FALSE(picture.rgba);

    // The plain entry: false, no pixels, and the size kept once the header was read.
    std::unique_ptr<uint8_t[]> pixels;
    int32_t width = -1, height = -1;
    bytes.resize(bytes.size() - 1);
    TBitWriter cut;
    testing::WriteHeader(cut, 9, 4);
    EXPECT_FALSE(DecodeLosslessImage(cut.Bytes().data(), cut.Bytes().size(), pixels, width, height));
    EXPECT_FALSE(pixels);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 4);
}

// A 1×1 picture under a predictor: only alpha gains 255 (opaque black is the prediction).
TEST(LosslessDecoderTest, PredictorOnOnePixelAddsOpaqueBlack) {
    for (const auto& [coded, expected] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x01203040, 0x00203040}, {0x00203040, 0xFF203040}, {0x80FFFFFF, 0x7FFFFFFF}}) {
        TBitWriter w;
        testing::WriteHeader(w, 1, 1);
        w.Put(1, 1);
        w.Put(0, 2);  // predictor
        w.Put(0, 3);  // blocks of 4
        WriteSubImage(w, {0xFF000B00});
        WriteMainImage(w, {coded});
        EXPECT_EQ(DecodeArgb(w.Bytes()), std::vector<uint32_t>{expected}) << std::hex << coded;
    }
}

// Modes 0, 14 and 15 predict opaque black; the last column's top-right is the first pixel
// of its own row.
TEST(LosslessDecoderTest, PredictorModesOnTheLastColumn) {
    const uint32_t top0 = 0x10203040, top1 = 0x01010101, left = 0x05060708, residual = 0x01010101;
    struct TCase { int mode; uint32_t prediction; };
    for (const TCase c : {TCase{0, 0xFF000000}, TCase{14, 0xFF000000}, TCase{15, 0xFF000000}, TCase{1, 0},
                          TCase{2, 0}, TCase{3, 0}, TCase{4, 0}}) {
        // Row 0: 0xFF000000 + top0, then top0 + top1 coded as top1; row 1: left from top0.
        TBitWriter w;
        testing::WriteHeader(w, 2, 2);
        w.Put(1, 1);
        w.Put(0, 2);
        w.Put(0, 3);
        WriteSubImage(w, {static_cast<uint32_t>(c.mode) << 8});
        const uint32_t p00 = top0, p01 = top1, p10 = left;
        WriteMainImage(w, {p00 - 0xFF000000u, p01, p10, residual});
        const std::vector<uint32_t> out = DecodeArgb(w.Bytes());
        ASSERT_EQ(out.size(), 4u);
        auto add = [](uint32_t a, uint32_t b) {
            uint32_t r = 0;
            for (int s = 0; s < 32; s += 8) r |= ((((a >> s) & 0xFF) + ((b >> s) & 0xFF)) & 0xFF) << s;
            return r;
        };
        const uint32_t row0first = out[0], row0second = out[1], row1first = out[2];
        EXPECT_EQ(row0first, top0);
        EXPECT_EQ(row0second, add(top0, top1));
        EXPECT_EQ(row1first, add(top0, left));
        const uint32_t prediction = c.mode == 1   ? row1first
                                    : c.mode == 2 ? row0second
                                    : c.mode == 3 ? row1first  // the row's first pixel, not outside the picture
                                    : c.mode == 4 ? row0first
                                                  : c.prediction;
        EXPECT_EQ(out[3], add(prediction, residual)) << "mode " << c.mode;
    }
}

TEST(LosslessDecoderTest, TransformCountAndRepeats) {
    // Two subtract-green transforms are both undone.
    TBitWriter twice;
    testing::WriteHeader(twice, 1, 1);
    for (int i = 0; i < 2; ++i) {
        twice.Put(1, 1);
        twice.Put(2, 2);
    }
    WriteMainImage(twice, {0x7F050AFA});
    EXPECT_EQ(DecodeArgb(twice.Bytes()), std::vector<uint32_t>{0x7F190A0E});

    // Four are allowed, a fifth fails.
    for (const int count : {4, 5}) {
        TBitWriter w;
        testing::WriteHeader(w, 1, 1);
        for (int i = 0; i < count; ++i) {
            w.Put(1, 1);
            w.Put(2, 2);
        }
        WriteMainImage(w, {0xFF000000});
        EXPECT_EQ(FailureOf(w.Bytes()), count == 4 ? TLosslessKind::Ok : TLosslessKind::TooManyTransforms);
    }
}

// A colour table as the colour-indexing transform codes it: each entry minus the one before,
// channel by channel.
std::vector<uint32_t> DeltaCodedTable(const std::vector<uint32_t>& colours) {
    std::vector<uint32_t> coded;
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t before = i == 0 ? 0 : colours[i - 1];
        uint32_t r = 0;
        for (int s = 0; s < 32; s += 8) r |= ((((colours[i] >> s) & 0xFF) - ((before >> s) & 0xFF)) & 0xFF) << s;
        coded.push_back(r);
    }
    return coded;
}

// Three colours: 2-bit indices, four to a coded pixel, lowest bits first; index 3 is
// transparent black. The width comes back to 5.
TEST(LosslessDecoderTest, ColourIndexingWithBundling) {
    const uint32_t colours[3] = {0xFF102030, 0x80010203, 0x40FFFFFF};
    TBitWriter w;
    testing::WriteHeader(w, 5, 2);
    w.Put(1, 1);
    w.Put(3, 2);
    w.Put(2, 8);  // three colours
    WriteSubImage(w, DeltaCodedTable({colours[0], colours[1], colours[2]}));
    const int indices[2][5] = {{0, 1, 2, 3, 2}, {3, 3, 1, 0, 1}};
    std::vector<uint32_t> packed;
    for (const auto& row : indices) {
        const uint32_t first = static_cast<uint32_t>(row[0] | row[1] << 2 | row[2] << 4 | row[3] << 6);
        packed.push_back(first << 8);
        packed.push_back(static_cast<uint32_t>(row[4]) << 8);
    }
    WriteMainImage(w, packed);
    std::vector<uint32_t> expected;
    for (const auto& row : indices)
        for (int i : row) expected.push_back(i < 3 ? colours[i] : 0);
    EXPECT_EQ(DecodeArgb(w.Bytes()), expected);
}

// A normal red code with the given lengths, in a 1×1 picture whose blue takes 8 bits.
std::vector<uint8_t> RedCodeStream(const std::vector<int>& redLengths, uint32_t blueCode) {
    TBitWriter w;
    testing::WriteHeader(w, 1, 1);
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(0, 1);
    std::vector<int> lengths(256);
    for (size_t i = 0; i < redLengths.size(); ++i) lengths[i] = redLengths[i];
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = i;
    testing::WriteNormalCode(w, testing::EvenLengths(kGreenAlphabet, {0}));
    testing::WriteNormalCode(w, lengths);
    testing::WriteNormalCode(w, testing::EvenLengths(256, all));
    testing::WriteNormalCode(w, testing::EvenLengths(256, {0}));
    testing::WriteNormalCode(w, testing::EvenLengths(40, {0}));
    w.PutCode(blueCode, 8);
    return w.Bytes();
}

TEST(LosslessDecoderTest, CodeLengthEdgeCases) {
    EXPECT_EQ(FailureOf(RedCodeStream({1, 1, 1}, 0)), TLosslessKind::BadPrefixCode);
    EXPECT_EQ(FailureOf(RedCodeStream({1, 1, 2}, 0)), TLosslessKind::BadPrefixCode);
    EXPECT_EQ(FailureOf(RedCodeStream({0, 0, 0}, 0)), TLosslessKind::BadPrefixCode);
    // Lengths 1 and 2: codes 0 and 10; the unused code 11 decodes as symbol 0 and takes no
    // bits, so blue's 8 bits start with those two ones.
    const std::vector<uint32_t> out = DecodeArgb(RedCodeStream({1, 2}, 0xC5));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0x000000C5u);

    // A simple code naming symbol 45 in the 40-symbol distance alphabet fails; 39 is fine.
    for (const int symbol : {45, 39}) {
        TBitWriter w;
        testing::WriteHeader(w, 1, 1);
        w.Put(0, 3);
        for (int i = 0; i < 4; ++i) testing::WriteSimpleCode(w, {i == 0 ? 7 : 1});
        testing::WriteSimpleCode(w, {symbol});
        EXPECT_EQ(FailureOf(w.Bytes()), symbol == 45 ? TLosslessKind::BadPrefixCode : TLosslessKind::Ok);
    }
}

// Five literals on a 4-wide picture, one copy of `length` with distanceCode, then literals.
std::vector<uint8_t> CopyStream(uint32_t distanceCode, uint32_t length, const std::vector<uint32_t>& literals,
                                size_t copyAt = 5) {
    TBitWriter w;
    testing::WriteHeader(w, 4, 2);
    w.Put(0, 3);
    const testing::TPrefixedValue l = testing::PrefixedValue(length), d = testing::PrefixedValue(distanceCode);
    const TTestGroup g = GroupFor(literals, {256 + l.symbol}, {d.symbol});
    testing::WriteGroup(w, g);
    for (size_t i = 0; i < literals.size(); ++i) {
        if (i == copyAt) testing::WriteCopy(w, g, length, distanceCode);
        testing::WriteLiteral(w, g, literals[i]);
    }
    if (literals.size() == copyAt) testing::WriteCopy(w, g, length, distanceCode);
    return w.Bytes();
}

TEST(LosslessDecoderTest, DistanceCodesOnAFourWidePicture) {
    const std::vector<uint32_t> literals = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                            0xFF000005, 0xFF000006, 0xFF000007};
    struct TCase { uint32_t code; int back; };
    for (const TCase c : {TCase{1, 4}, TCase{2, 1}, TCase{3, 5}, TCase{4, 3}, TCase{121, 1}, TCase{125, 5}}) {
        const std::vector<uint32_t> out = DecodeArgb(CopyStream(c.code, 1, literals));
        ASSERT_EQ(out.size(), 8u) << "code " << c.code;
        EXPECT_EQ(out[5], literals[static_cast<size_t>(5 - c.back)]) << "code " << c.code;
        EXPECT_EQ(out[6], literals[5]);
    }
    // Reaching before the first pixel or past the last one fails.
    EXPECT_EQ(FailureOf(CopyStream(126, 1, literals)), TLosslessKind::BadBackReference);
    EXPECT_EQ(FailureOf(CopyStream(2, 4, literals)), TLosslessKind::BadBackReference);
    // A copy that overlaps itself repeats: one pixel copied three times fills the row.
    const std::vector<uint32_t> out = DecodeArgb(CopyStream(2, 3, {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD, 0xFF0000EE}));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[7], 0xFF0000EEu);
    EXPECT_EQ(out[5], 0xFF0000EEu);
}

TEST(LosslessDecoderTest, ColourCache) {
    const uint32_t colour = 0x80A0B0C0;
    const int bits = 4;
    const int index = static_cast<int>((colour * 0x1E35A7BDu) >> (32 - bits));
    TBitWriter w;
    testing::WriteHeader(w, 2, 1);
    w.Put(0, 1);
    w.Put(1, 1);
    w.Put(bits, 4);
    w.Put(0, 1);
    const TTestGroup g = GroupFor({colour}, {280 + index}, {}, 1 << bits);
    testing::WriteGroup(w, g);
    testing::WriteLiteral(w, g, colour);
    g.codes[0].Write(w, 280 + index);
    EXPECT_EQ(DecodeArgb(w.Bytes()), (std::vector<uint32_t>{colour, colour}));

    for (const uint32_t badBits : {0u, 12u}) {
        TBitWriter b;
        testing::WriteHeader(b, 2, 1);
        b.Put(0, 1);
        b.Put(1, 1);
        b.Put(badBits, 4);
        b.Put(0, 32);
        EXPECT_EQ(FailureOf(b.Bytes()), TLosslessKind::BadCacheBits);
    }
}

// A 1×1 picture whose green code gives its symbol greenBits bits, so that the data can end
// on a byte boundary.
TBitWriter EndStream(int greenBits) {
    TBitWriter w;
    testing::WriteHeader(w, 1, 1);
    w.Put(0, 3);
    std::vector<int> green(kGreenAlphabet);
    green[7] = green[9] = greenBits;
    testing::WriteNormalCode(w, green);
    testing::WriteNormalCode(w, testing::EvenLengths(256, {1}));
    testing::WriteNormalCode(w, testing::EvenLengths(256, {2}));
    testing::WriteNormalCode(w, testing::EvenLengths(256, {3}));
    testing::WriteNormalCode(w, testing::EvenLengths(40, {0}));
    TTestCode(green).Write(w, 9);
    return w;
}

TEST(LosslessDecoderTest, DataMayEndExactlyAfterTheLastPixel) {
    int greenBits = 1;
    while ((EndStream(greenBits).Bits()) % 8 != 0) ++greenBits;
    ASSERT_LE(greenBits, 8);
    const TBitWriter exact = EndStream(greenBits);
    const std::vector<uint32_t> out = DecodeArgb(exact.Bytes());
    EXPECT_EQ(out, std::vector<uint32_t>{0x03010902});

    // One bit more than the data holds fails.
    std::vector<uint8_t> shortBy1 = EndStream(greenBits + 1).Bytes();
    shortBy1.resize(exact.Bytes().size());
    EXPECT_EQ(FailureOf(shortBy1), TLosslessKind::Truncated);
    // Running out inside the pixels fails too.
    std::vector<uint8_t> cut = CopyStream(1, 1, std::vector<uint32_t>(7, 0xFF123456));
    cut.resize(cut.size() - 2);
    EXPECT_EQ(FailureOf(cut), TLosslessKind::Truncated);
}

// Entropy image: blocks pick groups; a group no block names is still checked, not kept.
TEST(LosslessDecoderTest, EntropyImageGroups) {
    for (const bool brokenUnusedGroup : {false, true}) {
        TBitWriter w;
        testing::WriteHeader(w, 8, 4);
        w.Put(0, 1);
        w.Put(0, 1);
        w.Put(1, 1);
        w.Put(0, 3);                    // blocks of 4 × 4: a 2 × 1 entropy image
        WriteSubImage(w, {2 << 8, 0});  // groups 2 and 0; group 1 unused
        const TTestGroup g0 = GroupFor({0xFF0000AA}), g2 = GroupFor({0xFF0000BB});
        testing::WriteGroup(w, g0);
        if (brokenUnusedGroup) {
            for (int i = 0; i < 5; ++i) testing::WriteNormalCode(w, std::vector<int>(i == 4 ? 40 : 256, 0));
        } else {
            testing::WriteGroup(w, GroupFor({0xFF0000CC}));
        }
        testing::WriteGroup(w, g2);
        TLosslessStats stats;
        TLosslessResult res;
        const std::vector<uint32_t> out = DecodeArgb(w.Bytes(), &res, &stats);
        if (brokenUnusedGroup) {
            EXPECT_EQ(res.Kind(), TLosslessKind::BadPrefixCode);
            continue;
        }
        ASSERT_TRUE(res) << res;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(out[static_cast<size_t>(y * 8 + x)], x < 4 ? 0xFF0000BBu : 0xFF0000AAu);
        EXPECT_EQ(stats.groupsRead, 4u);  // the entropy image's own group and three
        EXPECT_EQ(stats.groupsKept, 3u);
    }
}

// An alpha stream: the green values become the alpha bytes, whatever the other channels.
TEST(LosslessDecoderTest, AlphaPlaneTakesGreen) {
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 256; ++i) pixels.push_back((i * 77u) << 24 | (i * 13u & 0xFF) << 16 | i << 8 | (255 - i));
    TBitWriter w;
    w.Put(0x01, 8);  // the alpha header byte, skipped
    WriteMainImage(w, pixels);
    const std::vector<uint8_t>& bytes = w.Bytes();
    const std::unique_ptr<uint8_t[]> plane = DecodeLosslessAlpha(bytes.data(), bytes.size(), 16, 16);
    ASSERT_TRUE(plane);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(plane[static_cast<size_t>(i)], i);

    EXPECT_FALSE(DecodeLosslessAlpha(bytes.data(), 1, 16, 16));
    EXPECT_FALSE(DecodeLosslessAlpha(bytes.data(), bytes.size(), 0, 16));
    EXPECT_FALSE(DecodeLosslessAlpha(nullptr, bytes.size(), 16, 16));
    EXPECT_FALSE(DecodeLosslessAlpha(bytes.data(), bytes.size(), 16, 17));  // data for 256 pixels only
}

// An alpha stream whose only transform is colour indexing (as encoders write alpha) expands
// its indices straight to the colours' green bytes: every bundling, a width that leaves a
// partly filled coded pixel at each row's end, and indices past the table (transparent black).
TEST(LosslessDecoderTest, IndexedAlphaPlaneTakesTheColoursGreen) {
    const int width = 11, height = 3;
    for (int colours : {2, 3, 5, 17}) {
        const int bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
        const int perPixel = 1 << bits, indexBits = 8 >> bits;
        const int indexCount = std::min(colours + 1, 1 << indexBits);
        std::vector<uint32_t> table;
        for (int c = 0; c < colours; ++c) table.push_back(0x80000000u | static_cast<uint32_t>((c * 37 + 5) & 0xFF) << 8 | 0x11);
        TBitWriter w;
        w.Put(0x01, 8);  // the alpha header byte, skipped
        w.Put(1, 1);
        w.Put(3, 2);
        w.Put(static_cast<uint32_t>(colours - 1), 8);
        WriteSubImage(w, DeltaCodedTable(table));
        std::vector<uint32_t> packed;
        std::vector<uint8_t> expected;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int index = (x * 7 + y * 3) % indexCount;
                if (x % perPixel == 0) packed.push_back(0);
                packed.back() |= static_cast<uint32_t>(index) << (8 + (x % perPixel) * indexBits);
                expected.push_back(index < colours ? static_cast<uint8_t>(table[static_cast<size_t>(index)] >> 8) : 0);
            }
        }
        WriteMainImage(w, packed);
        const std::vector<uint8_t>& bytes = w.Bytes();
        const std::unique_ptr<uint8_t[]> plane = DecodeLosslessAlpha(bytes.data(), bytes.size(), width, height);
        ASSERT_TRUE(plane) << colours << " colours";
        EXPECT_EQ(std::vector<uint8_t>(plane.get(), plane.get() + expected.size()), expected) << colours << " colours";
    }
}

}  // namespace
}  // namespace quenvail::html
