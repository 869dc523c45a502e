// Unit tests of the lossy WebP decoder: header checks, limits, the past-end rules, the
// pixel kernels' edge cases and the colour conversion, on frames built here with a boolean
// encoder and on one small picture made by cwebp (its planes' hash comes from dwebp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.State.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.Tables.h"

namespace quenvail::html {
namespace {

using namespace vp8;

// A 40×24 picture of hard edges, cwebp -q 60 -segments 4 -f 40: its "VP8 " payload.
const uint8_t kSmallPicture[] = {
    0x90, 0x0b, 0x00, 0x9d, 0x01, 0x2a, 0x28, 0x00, 0x18, 0x00, 0x3e, 0xb5, 0x50, 0x9e, 0x4b, 0xa4,
    0xa3, 0x21, 0xa1, 0x2a, 0xaa, 0x00, 0x90, 0x16, 0x89, 0x6c, 0x00, 0x9d, 0x32, 0x84, 0x73, 0xec,
    0x81, 0x2b, 0xed, 0x31, 0x02, 0x59, 0xd5, 0x26, 0x39, 0x39, 0xf5, 0x7a, 0x00, 0x79, 0x80, 0xf2,
    0x25, 0xea, 0x00, 0xff, 0x6f, 0xd4, 0x41, 0xcf, 0x19, 0xfe, 0xd3, 0xfc, 0xef, 0xc2, 0x87, 0xeb,
    0x47, 0xec, 0x07, 0xb4, 0x45, 0xcc, 0x65, 0xb5, 0x66, 0xf9, 0x7c, 0xff, 0xd0, 0x98, 0xf5, 0xda,
    0xe8, 0xea, 0x01, 0x5c, 0x0e, 0x7a, 0xb7, 0xea, 0xed, 0x39, 0x9e, 0x0e, 0xed, 0x64, 0x50, 0xbe,
    0x21, 0x62, 0xe7, 0xef, 0xe0, 0x00, 0xfe, 0xf9, 0x17, 0xf8, 0xe0, 0x51, 0x57, 0x4a, 0x16, 0x17,
    0x38, 0xc6, 0x49, 0xba, 0x3d, 0xc6, 0x93, 0xc6, 0x45, 0xe1, 0x18, 0x71, 0xe7, 0xd1, 0x48, 0x1b,
    0x4f, 0xa5, 0x93, 0x84, 0x52, 0xb3, 0x97, 0x36, 0x79, 0x7f, 0x6d, 0x7c, 0xe1, 0x5a, 0x68, 0xcd,
    0x35, 0x2b, 0x5c, 0x87, 0x52, 0x47, 0x74, 0x32, 0xae, 0x8c, 0xa1, 0xa6, 0xc2, 0x57, 0x1c, 0x15,
    0x99, 0xb7, 0x3b, 0x17, 0xad, 0xf8, 0x62, 0x39, 0x44, 0xeb, 0xf0, 0x7e, 0xba, 0x33, 0xcd, 0xa6,
    0x4e, 0xca, 0x0b, 0x5f, 0x95, 0xf4, 0x37, 0x53, 0x66, 0x6b, 0xf5, 0x36, 0x26, 0xa2, 0x9b, 0x1f,
    0xea, 0xff, 0x21, 0x6d, 0x22, 0x35, 0x4a, 0xe8, 0xdb, 0xa0, 0xe4, 0xae, 0x71, 0xbe, 0x28, 0x0c,
    0xae, 0x63, 0xe1, 0xcd, 0xd8, 0x77, 0x05, 0xdc, 0xe4, 0x5f, 0x24, 0x20, 0x69, 0xe9, 0x08, 0x1a,
    0x52, 0x3d, 0x17, 0xd6, 0x40, 0x6c, 0xf4, 0xa8, 0x79, 0x00, 0xd8, 0xf8, 0x1b, 0xbc, 0x6a, 0x4b,
    0xfb, 0x37, 0xeb, 0xb8, 0xda, 0x92, 0xf3, 0x24, 0xe7, 0x37, 0x81, 0x7d, 0x3d, 0xbe, 0x3b, 0x82,
    0xb8, 0x19, 0xc7, 0x7e, 0x12, 0xcf, 0x4c, 0xda, 0xb2, 0x40, 0x8c, 0xd0, 0xb8, 0x3e, 0x11, 0x5b,
    0x55, 0x56, 0x36, 0x4f, 0xeb, 0xed, 0xfb, 0xbb, 0xde, 0x3f, 0x5e, 0x1b, 0x04, 0x49, 0x43, 0x46,
    0x23, 0x3b, 0x78, 0x48, 0xa7, 0x18, 0xea, 0xca, 0xa5, 0xf2, 0xee, 0x6e, 0xbf, 0x0e, 0x64, 0x43,
    0x06, 0x0e, 0x8c, 0x0d, 0x07, 0x09, 0x8b, 0xa2, 0xb2, 0x36, 0xb6, 0x4b, 0xf9, 0xe4, 0x2a, 0xc3,
    0x94, 0x87, 0x6f, 0x62, 0x96, 0xb8, 0xb1, 0xdd, 0xfd, 0xae, 0x9d, 0x4e, 0x1f, 0xf0, 0xe2, 0x53,
    0xa2, 0x45, 0xda, 0xd3, 0xdb, 0xfd, 0xc3, 0xb3, 0xe2, 0xf2, 0x9c, 0xde, 0x7c, 0xdf, 0xdd, 0xcd,
    0xa6, 0xd3, 0x3a, 0x8e, 0x02, 0xde, 0xf7, 0xff, 0x1c, 0x05, 0x96, 0xac, 0xb0, 0x09, 0x64, 0x39,
    0x88, 0x22, 0xf8, 0x4f, 0xec, 0xe1, 0x6d, 0x19, 0x53, 0xfb, 0x5f, 0x21, 0x06, 0xc2, 0x84, 0x64,
    0xeb, 0xfe, 0x72, 0xe9, 0xbe, 0x6d, 0xa8, 0xaf, 0x9d, 0x2f, 0xce, 0x79, 0xc7, 0xe9, 0xb1, 0x77,
    0xf5, 0x88, 0xd5, 0xcf, 0xec, 0x2e, 0xc0, 0xfc, 0xe9, 0x67, 0xf2, 0x1e, 0x2d, 0xd9, 0xd9, 0xae,
    0xdb, 0x88, 0x0c, 0x5c, 0xfb, 0x7f, 0x9b, 0xfd, 0x5c, 0x24, 0x85, 0x31, 0xba, 0x87, 0xec, 0xa7,
    0xfa, 0x05, 0x12, 0xbf, 0xd0, 0x46, 0xf2, 0xc7, 0xe3, 0x6b, 0xf9, 0xc4, 0x8e, 0xa9, 0xc2, 0xc2,
    0xff, 0xe2, 0xbf, 0x40, 0xdb, 0xff, 0xe5, 0x7e, 0x1f, 0xe2, 0xd1, 0x18, 0x1d, 0x38, 0x5f, 0xb6,
    0x16, 0xef, 0xc8, 0x82, 0xfd, 0x8e, 0x1f, 0xd1, 0xf2, 0xea, 0xa8, 0xf0, 0x2d, 0x59, 0xd9, 0x2c,
    0x74, 0x19, 0xa0, 0xe6, 0x04, 0x7f, 0x89, 0x96, 0xb0, 0xc7, 0x33, 0xf8, 0x51, 0x2f, 0xe4, 0xff,
    0x9c, 0xe0, 0x00, 0x00,
};
// FNV-1a of dwebp -yuv and of dwebp -ppm's pixels for that picture.
constexpr uint64_t kSmallPicturePlanesHash = 0xd5cedf2e0494d655ull;
constexpr uint64_t kSmallPictureRgbHash = 0xe6baaf0bf0b92818ull;

// Passing an earlier result as h continues the same hash, so hashing Y, then U, then V gives the
// hash of the three planes laid end to end.
uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The boolean encoder of the format, to build frames the decoder must read.
class TBoolEncoder {
public:
    // probability is the chance, out of 256, that the bit is 0. A 0 keeps the lower part of the
    // interval and a 1 the upper part: with range_ 255 and probability 128, split is 1 + (254 *
    // 128 >> 8) = 128, so a 0 leaves range_ at 128 and a 1 adds 128 to bottom_ and leaves 127. The
    // added 1 keeps split above zero even for probability 0.
    void Put(bool bit, int probability) {
        const uint32_t split = 1 + (((range_ - 1) * static_cast<uint32_t>(probability)) >> 8);
        if (bit) {
            bottom_ += split;
            range_ -= split;
        } else {
            range_ = split;
        }
        // Scale the interval back up until range_ is in 128..255 again, which the split above
        // relies on for its precision. Each doubling moves bottom_ up by one bit and uses up one
        // count of bitCount_.
        while (range_ < 128) {
            range_ <<= 1;
            // The shift below drops bit 31. When it is set it is a carry out of the pending byte,
            // so it has to reach the bytes already written before the shift loses it.
            if (bottom_ & (1u << 31)) AddOne();
            bottom_ <<= 1;
            if (!--bitCount_) {
                out_.push_back(static_cast<uint8_t>(bottom_ >> 24));
                // The top byte has just been written. Only the 24 bits below it stay, so that
                // later additions can carry into bit 24 without mixing with old data.
                bottom_ &= (1u << 24) - 1;
                bitCount_ = 8;
            }
        }
    }
    // Writes the highest bit first, each at even odds: v = 6 in 3 bits becomes 1, 1, 0. Bits of v
    // above the given count are dropped silently.
    void Literal(uint32_t v, int bits) {
        while (bits-- > 0) Put((v >> bits) & 1, 128);
    }
    void Signed(int v, int bits) {
        Literal(static_cast<uint32_t>(v < 0 ? -v : v), bits);
        Put(v < 0, 128);
    }
    // Flushes the pending bits and returns the bytes. It appends to out_ on each call, so call it
    // once per encoder, after the last Put. An encoder that got no bits still yields four zero
    // bytes.
    std::vector<uint8_t> Finish() {
        int c = bitCount_;
        uint32_t v = bottom_;
        // With c shifts left before the next byte, a carry waits at bit 32 - c. It would be
        // shifted out below, so it is passed on first.
        if (v & (1u << (32 - c))) AddOne();
        // The two steps together shift v left by bitCount_, first by the odd bits and then by
        // whole bytes: 24 gives 0 bits and 3 bytes, 13 gives 5 bits and 1 byte. That puts the
        // pending bits at the top of v, ready to be written highest byte first.
        v <<= c & 7;
        c >>= 3;
        while (--c >= 0) v <<= 8;
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<uint8_t>(v >> 24));
            v <<= 8;
        }
        return out_;
    }

private:
    // Adds a carry to the bytes already written, as in a long addition: trailing 255s turn to 0
    // and the byte before them goes up by one, so 5, 255, 255 becomes 6, 0, 0.
    void AddOne() {
        size_t i = out_.size();
        while (i > 0 && out_[i - 1] == 255) out_[--i] = 0;
        if (i > 0) ++out_[i - 1];
    }
    std::vector<uint8_t> out_;
    // Width of the current interval; 128 to 255 between calls of Put.
    uint32_t range_ = 255;
    // Lower end of the current interval, holding the bits not yet written to out_.
    uint32_t bottom_ = 0;
    // Doublings left until the next byte is written. The first byte waits for 24 of them, later
    // ones for 8 each.
    int bitCount_ = 24;
};

// What a built frame says; every macroblock is a 16×16 DC macroblock with DC chroma.
struct TFrameRecipe {
    uint32_t storedWidth = 16;  // with the scaling bits
    uint32_t storedHeight = 16;
    int version = 0;
    bool colourSpace = false;
    bool segmentation = false;
    bool segmentUpdateData = false;
    // Written as 6 bits, so 0 to 63. sharpness gets 3 bits, log2Partitions 2 and baseQuantizer 7;
    // a larger value loses its high bits in Literal.
    int level = 0;
    bool simple = false;
    int sharpness = 0;
    int log2Partitions = 0;
    int baseQuantizer = 0;
    bool skipAll = true;  // every macroblock skipped (no tokens at all)
    // Writes the tokens of one macroblock (when skipAll is false).
    std::function<void(TBoolEncoder&)> tokens;
    // At most 3 * (partitions - 1): BuildFrame subtracts it from the unsigned table size, which
    // would wrap around below zero.
    int tableBytesCut = 0;  // fewer table bytes than the count needs
    bool dropTokens = false;  // leave the token partitions out
};

// Builds a whole key frame: 10 header bytes, the first partition, the partition size table and the
// token partitions. The boolean-coded fields have no markers, so each Put must stay in the order
// and at the probability the decoder reads it with; one field too many or too few shifts the
// meaning of all that follow.
std::vector<uint8_t> BuildFrame(const TFrameRecipe& recipe) {
    TBoolEncoder first;
    first.Put(recipe.colourSpace, 128);
    first.Put(false, 128);  // clamping type
    first.Put(recipe.segmentation, 128);
    if (recipe.segmentation) {
        first.Put(false, 128);  // no map update
        first.Put(recipe.segmentUpdateData, 128);
        if (recipe.segmentUpdateData) {
            first.Put(true, 128);  // absolute values
            for (int i = 0; i < 8; ++i) first.Put(false, 128);
        }
    }
    first.Put(recipe.simple, 128);
    first.Literal(static_cast<uint32_t>(recipe.level), 6);
    first.Literal(static_cast<uint32_t>(recipe.sharpness), 3);
    first.Put(false, 128);  // no deltas
    first.Literal(static_cast<uint32_t>(recipe.log2Partitions), 2);
    first.Literal(static_cast<uint32_t>(recipe.baseQuantizer), 7);
    // The five optional quantiser deltas, each flagged absent, so all factors come from
    // baseQuantizer alone.
    for (int i = 0; i < 5; ++i) first.Put(false, 128);
    first.Put(false, 128);  // refresh entropy
    // One flag for each of the 4 * 8 * 3 * 11 = 1056 coefficient probabilities, coded with that
    // entry's own update probability. All are 0, so the defaults stay in force, which is why the
    // token writers in the tests can encode with kDefaultCoefficientProbabilities.
    for (int t = 0; t < 4; ++t)
        for (int b = 0; b < 8; ++b)
            for (int c = 0; c < 3; ++c)
                for (int n = 0; n < 11; ++n) first.Put(false, kCoefficientUpdateProbabilities[t][b][c][n]);
    first.Put(true, 128);  // skip probability present
    // The skip probability itself. The skip flag of each macroblock below must be written with
    // this same 128.
    first.Literal(128, 8);
    // The low 14 bits hold the size and the top two the scaling. Sizes round up to whole
    // macroblocks: 0xC064 is 100 pixels, giving 7 columns, and a width of 0 gives no columns at
    // all.
    const int cols = static_cast<int>(((recipe.storedWidth & 0x3FFF) + 15) / 16);
    const int rows = static_cast<int>(((recipe.storedHeight & 0x3FFF) + 15) / 16);
    const int partitions = 1 << recipe.log2Partitions;
    std::vector<TBoolEncoder> tokenEncoders(static_cast<size_t>(partitions));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // Without a map update no segment number precedes this flag. The probabilities in the
            // next lines are the format's fixed ones for key frames, not values from the header.
            first.Put(recipe.skipAll, 128);
            first.Put(true, 145);   // 16×16
            first.Put(false, 156);  // DC or V
            first.Put(false, 163);  // DC
            first.Put(false, 142);  // chroma DC
            // Token partitions take macroblock rows in turn: with 8 partitions, rows 0 and 8 share
            // partition 0. All macroblocks of a row append to the same encoder, left to right.
            if (!recipe.skipAll && recipe.tokens) recipe.tokens(tokenEncoders[static_cast<size_t>(y % partitions)]);
        }
    }
    const std::vector<uint8_t> firstBytes = first.Finish();
    std::vector<uint8_t> out(10);
    // Bit 0 stays 0, which marks a key frame; the version starts at bit 1 and the first
    // partition's length at bit 5. Version 7 and 40 bytes give 14 | 1280 = 0x50E, stored low byte
    // first as 0E 05 00.
    const uint32_t tag = static_cast<uint32_t>(recipe.version) << 1 | static_cast<uint32_t>(firstBytes.size()) << 5;
    out[0] = static_cast<uint8_t>(tag), out[1] = static_cast<uint8_t>(tag >> 8), out[2] = static_cast<uint8_t>(tag >> 16);
    out[3] = 0x9D, out[4] = 0x01, out[5] = 0x2A;
    out[6] = static_cast<uint8_t>(recipe.storedWidth), out[7] = static_cast<uint8_t>(recipe.storedWidth >> 8);
    out[8] = static_cast<uint8_t>(recipe.storedHeight), out[9] = static_cast<uint8_t>(recipe.storedHeight >> 8);
    out.insert(out.end(), firstBytes.begin(), firstBytes.end());
    std::vector<std::vector<uint8_t>> parts;
    // A frame that skips everything gets truly empty partitions. Finish would add four zero bytes
    // to each, and the tests of absent tokens would then not test that.
    for (auto& e : tokenEncoders) parts.push_back(recipe.skipAll ? std::vector<uint8_t>{} : e.Finish());
    std::vector<uint8_t> table;
    // The table lists the sizes of all partitions but the last, 3 bytes each, low byte first. The
    // last one runs to the end of the data, so a single partition has no table.
    for (int p = 0; p + 1 < partitions; ++p) {
        const uint32_t n = static_cast<uint32_t>(parts[static_cast<size_t>(p)].size());
        table.push_back(static_cast<uint8_t>(n));
        table.push_back(static_cast<uint8_t>(n >> 8));
        table.push_back(static_cast<uint8_t>(n >> 16));
    }
    table.resize(table.size() - static_cast<size_t>(recipe.tableBytesCut));
    out.insert(out.end(), table.begin(), table.end());
    // After a shortened table the partitions are left out too, as their first bytes would stand in
    // for the missing table bytes.
    if (recipe.tableBytesCut == 0 && !recipe.dropTokens)
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TVp8Result DecodePlanes(const std::vector<uint8_t>& frame, TVp8Planes& planes) {
    return DecodeVp8Planes(frame.data(), frame.size(), planes);
}

TEST(Vp8Decoder, SmallPictureMatchesTheReferencePlanesAndPixels) {
    TVp8Planes planes;
    ASSERT_TRUE(DecodeVp8Planes(kSmallPicture, sizeof(kSmallPicture), planes));
    ASSERT_EQ(planes.width, 40);
    ASSERT_EQ(planes.height, 24);
    // One running hash over Y, U and V in that order, to match a hash taken over the reference
    // planes written one after the other.
    uint64_t h = Fnv(planes.y.data(), planes.y.size());
    h = Fnv(planes.u.data(), planes.u.size(), h);
    h = Fnv(planes.v.data(), planes.v.size(), h);
    EXPECT_EQ(h, kSmallPicturePlanesHash);
    // Both values of the option must reach the same reference hash, so a difference of a single
    // byte in either run fails here.
    for (bool portable : {false, true}) {
        TVp8Picture picture;
        ASSERT_TRUE(DecodeVp8Checked(kSmallPicture, sizeof(kSmallPicture), 3, picture, {portable}));
        EXPECT_EQ(Fnv(picture.pixels.get(), 40 * 24 * 3), kSmallPictureRgbHash) << "portable " << portable;
    }
}

// Uses the three-byte layout 3 as the reference and checks that the other layouts only move its
// channels around, with no change in their values.
TEST(Vp8Decoder, LayoutsOrderTheSameColoursAndRejectUnknownCodes) {
    TVp8Picture rgb;
    ASSERT_TRUE(DecodeVp8Checked(kSmallPicture, sizeof(kSmallPicture), 3, rgb));
    const uint8_t* ref = rgb.pixels.get();
    struct Case {
        uint8_t layout;
        int bpp;
        int r, g, b, a;  // byte index of each channel, −1 for none
    };
    // The codes 0 to 4 in turn: RGBA, ARGB, BGRA, RGB and BGR. In ARGB, for example, alpha is byte
    // 0 and red byte 1.
    const Case cases[] = {{0, 4, 0, 1, 2, 3}, {1, 4, 1, 2, 3, 0}, {2, 4, 2, 1, 0, 3}, {3, 3, 0, 1, 2, -1}, {4, 3, 2, 1, 0, -1}};
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        auto px = DecodeVp8Image(kSmallPicture, sizeof(kSmallPicture), c.layout, w, h);
        ASSERT_TRUE(px) << int(c.layout);
        ASSERT_EQ(WebPBytesPerPixel(c.layout), c.bpp);
        for (int i = 0; i < w * h; ++i) {
            const uint8_t* p = px.get() + i * c.bpp;
            ASSERT_EQ(p[c.r], ref[3 * i]) << int(c.layout);
            ASSERT_EQ(p[c.g], ref[3 * i + 1]);
            ASSERT_EQ(p[c.b], ref[3 * i + 2]);
            // The picture has no alpha of its own, so the layouts with an alpha byte must fill it
            // with 255.
            if (c.a >= 0) {
                ASSERT_EQ(p[c.a], 255);
            }
        }
    }
    // 5 is the first code past the known ones; 200 below is far outside them and also checks the
    // kind of failure.
    int32_t w = -1, h = -1;
    EXPECT_FALSE(DecodeVp8Image(kSmallPicture, sizeof(kSmallPicture), 5, w, h));
    TVp8Picture bad;
    EXPECT_EQ(DecodeVp8Checked(kSmallPicture, sizeof(kSmallPicture), 200, bad), TVp8FailKind::BadLayout);
}

TEST(Vp8Decoder, EveryTruncationEndsInNilOrAPicture) {
    // Tries each prefix, from no bytes to the whole payload. A cut one may still give a picture,
    // but then its size must be the full 40×24, and the complete payload has to decode.
    for (size_t n = 0; n <= sizeof(kSmallPicture); ++n) {
        std::vector<uint8_t> copy(kSmallPicture, kSmallPicture + n);  // exact size, so ASan sees overreads
        int32_t w = -1, h = -1;
        auto px = DecodeVp8Image(copy.data(), copy.size(), 0, w, h);
        if (px) {
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 24);
        }
        if (n == sizeof(kSmallPicture)) {
            EXPECT_TRUE(px);
        }
        // The sizes end at byte 10, so a shorter input cannot have one. w starts at -1, so reading
        // 0 shows that the call itself reset it.
        if (n < 10) {
            EXPECT_EQ(w, 0);
        }
    }
}

TEST(Vp8Decoder, HeaderFailuresAreTyped) {
    const std::vector<uint8_t> good = BuildFrame({});
    TVp8Planes planes;
    // The undamaged frame has to decode first; only then can the failures below be put down to the
    // damage.
    ASSERT_TRUE(DecodePlanes(good, planes));

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        TVp8FailKind kind;
    };
    const Case cases[] = {
        {"nine bytes", [](std::vector<uint8_t>& f) { f.resize(9); }, TVp8FailKind::TooShort},
        {"inter frame", [](std::vector<uint8_t>& f) { f[0] |= 1; }, TVp8FailKind::NotKeyFrame},
        {"start code", [](std::vector<uint8_t>& f) { f[4] = 0x02; }, TVp8FailKind::BadStartCode},
        {"first partition too long", [](std::vector<uint8_t>& f) { f.resize(f.size() - (f.size() - 10) / 2); },
         TVp8FailKind::FirstPartition},
    };
    // Each case damages a fresh copy. In the last one, the default recipe has neither table nor
    // tokens, so all bytes after the tenth are the first partition; dropping half of them leaves
    // less data than the length in the tag promises.
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        TVp8Planes p;
        EXPECT_EQ(DecodePlanes(f, p), c.kind) << c.name;
        // A failed decode must leave the planes at 0×0, so a caller cannot take them for a
        // picture.
        EXPECT_EQ(p.width, 0) << c.name;
        EXPECT_EQ(p.height, 0) << c.name;
    }
    TFrameRecipe colour;
    colour.colourSpace = true;
    EXPECT_EQ(DecodePlanes(BuildFrame(colour), planes), TVp8FailKind::ColourSpace);
    TFrameRecipe empty;
    // A zero size is well formed in the header, so it needs a failure kind of its own. BuildFrame
    // then writes no macroblocks.
    empty.storedWidth = 0;
    EXPECT_EQ(DecodePlanes(BuildFrame(empty), planes), TVp8FailKind::EmptyPicture);
}

// Eight partitions need seven sizes of 3 bytes, hence 21. The height of 128 gives 8 macroblock
// rows, one for each partition.
TEST(Vp8Decoder, EightPartitionsNeedTwentyOneTableBytes) {
    TFrameRecipe recipe;
    recipe.storedHeight = 16 * 8;
    recipe.log2Partitions = 3;
    TVp8Planes planes;
    EXPECT_TRUE(DecodePlanes(BuildFrame(recipe), planes));
    // The partitions are empty, so the frame ends with the table, and one byte less leaves only
    // 20.
    recipe.tableBytesCut = 1;
    EXPECT_EQ(DecodePlanes(BuildFrame(recipe), planes), TVp8FailKind::PartitionTable);
}

TEST(Vp8Decoder, ScalingBitsAndVersionAreIgnored) {
    for (int version = 0; version < 8; ++version) {
        TFrameRecipe recipe;
        // The top two bits are 3 for the width and 1 for the height; the low 14 bits are 0x64 =
        // 100 and 0x11 = 17. Only those may set the picture's size.
        recipe.storedWidth = 0xC064;
        recipe.storedHeight = 0x4011;
        recipe.version = version;
        const std::vector<uint8_t> f = BuildFrame(recipe);
        int32_t w = 0, h = 0;
        auto px = DecodeVp8Image(f.data(), f.size(), 2, w, h);
        ASSERT_TRUE(px) << version;
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 17);
    }
}

// The limit is on the product of the sizes: 8192 * 8192 = 67108864 pixels pass, and one more
// column, 67117056 pixels, is refused.
TEST(Vp8Decoder, PixelLimitIsExactlyTheLargestSquare) {
    TFrameRecipe recipe;
    recipe.storedWidth = 8193;
    recipe.storedHeight = 8192;
    std::vector<uint8_t> f = BuildFrame(recipe);
    int32_t w = 0, h = 0;
    EXPECT_FALSE(DecodeVp8Image(f.data(), f.size(), 3, w, h));
    // The size is still reported when the picture is refused for being too large.
    EXPECT_EQ(w, 8193);
    EXPECT_EQ(h, 8192);
    TVp8Picture picture;
    EXPECT_EQ(DecodeVp8Checked(f.data(), f.size(), 3, picture), TVp8FailKind::TooLarge);

    recipe.storedWidth = 8192;
    f = BuildFrame(recipe);
    TVp8Planes planes;
    ASSERT_TRUE(DecodePlanes(f, planes));
    EXPECT_EQ(planes.y.size(), 8192u * 8192u);
    // Skipped DC macroblocks: 128 at the top-left, and everything follows from it.
    EXPECT_EQ(planes.y.front(), 128);
    EXPECT_EQ(planes.y.back(), 128);
}

TEST(Vp8Decoder, SkippedMacroblocksNeedNoTokenBytesButCodedOnesDo) {
    // An empty token partition: its decoder wants one byte when it starts (tolerated).
    TFrameRecipe recipe;
    recipe.storedWidth = 48;
    recipe.storedHeight = 48;
    TVp8Planes planes;
    ASSERT_TRUE(DecodePlanes(BuildFrame(recipe), planes));
    // With no neighbours DC prediction gives 128, and the average of neighbours that are all 128
    // is 128 again, so the nine macroblocks come out flat.
    for (uint8_t v : planes.y) ASSERT_EQ(v, 128);

    // Coded macroblocks read their tokens; without the partition they run out in the first row.
    recipe.skipAll = false;
    recipe.tokens = [](TBoolEncoder& e) {
        // One end-of-block bit for each of the 25 blocks: Y2, 16 luma and 8 chroma. Put(false)
        // never adds to bottom_, so the partition is all zero bytes, which read as 0 at any
        // probability; the 128 here need not match the decoder's.
        for (int block = 0; block < 25; ++block) e.Put(false, 128);
    };
    std::vector<uint8_t> f = BuildFrame(recipe);
    ASSERT_TRUE(DecodePlanes(f, planes));
    TFrameRecipe cut = recipe;
    cut.dropTokens = true;
    std::vector<uint8_t> noTokens = BuildFrame(cut);
    EXPECT_EQ(DecodePlanes(noTokens, planes), TVp8FailKind::TokensPastEnd);
}

TEST(Vp8Decoder, Y2BlockEndingAfterItsFirstPositionGivesRoundedDcs) {
    // Y2 token −10 at quantiser index 0 (factor 8): −80, so every luma DC is
    // (−80 + 3) >> 3 = −10 and each residue (−10 + 4) >> 3 = −1: 127 over the macroblock.
    TFrameRecipe recipe;
    recipe.skipAll = false;
    // Category 2 (values 7 to 10): p[3] 1, p[6] 0, p[7] 1, then 2·b(165) + b(145) = 3.
    recipe.tokens = [](TBoolEncoder& e) {
        // Type 1 is the Y2 block, and context 0 fits because the only macroblock has no neighbours
        // with coefficients.
        const uint8_t* p = kDefaultCoefficientProbabilities[1][0][0];
        // The first three bits say that the block goes on, that the value is not 0 and that it is
        // not 1. The next ones walk down to category 2.
        e.Put(true, p[0]);
        e.Put(true, p[1]);
        e.Put(true, p[2]);
        e.Put(true, p[3]);
        e.Put(false, p[6]);
        e.Put(true, p[7]);
        e.Put(true, 165);
        e.Put(true, 145);
        e.Put(true, 128);  // negative
        // Position 1 lies in band 1, and the context is 2 because the value just written is larger
        // than 1 in size.
        const uint8_t* next = kDefaultCoefficientProbabilities[1][1][2];
        e.Put(false, next[0]);  // end of block after position 0
        // 16 luma blocks (type 0 from position 1, contexts 0) and 8 chroma blocks: all empty.
        for (int b = 0; b < 16; ++b) e.Put(false, kDefaultCoefficientProbabilities[0][1][0][0]);
        // Empty blocks leave their neighbours' contexts at 0, so the same probability serves all
        // eight.
        for (int b = 0; b < 8; ++b) e.Put(false, kDefaultCoefficientProbabilities[2][0][0][0]);
    };
    TVp8Planes planes;
    ASSERT_TRUE(DecodePlanes(BuildFrame(recipe), planes));
    // The prediction without neighbours is 128 and the residue -1. Chroma has no coefficients and
    // keeps the bare prediction.
    for (uint8_t v : planes.y) ASSERT_EQ(v, 127);
    for (uint8_t v : planes.u) ASSERT_EQ(v, 128);

    const int16_t y2[16] = {-4};
    int16_t dc[16];
    InverseWht(y2, dc);
    // An arithmetic shift rounds down and keeps -1, where a division by 8 would give 0.
    for (int16_t v : dc) EXPECT_EQ(v, -1);  // (−4 + 3) >> 3, arithmetically
}

TEST(Vp8Decoder, SegmentationWithoutDataUsesAbsoluteZeros) {
    TFrameRecipe recipe;
    recipe.segmentation = true;
    recipe.baseQuantizer = 100;
    recipe.level = 30;
    const std::vector<uint8_t> f = BuildFrame(recipe);
    auto dec = std::make_unique<TVP8Decoder>();
    // Set by hand because the frame turns segmentation on without sending segment data: the parser
    // must leave this mode as it was. The segments' own zeros then replace the base quantiser 100
    // and level 30.
    dec->segment.absoluteValues = 1;
    ASSERT_TRUE(ParseVp8FrameHeader(*dec, f.data(), f.size()));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(dec->dequant[s].y1Dc, kDcQuantizer[0]);
        EXPECT_EQ(dec->dequant[s].y1Ac, kAcQuantizer[0]);
        EXPECT_EQ(dec->dequant[s].y2Ac, 8);  // 4 × 155 / 100 raised to 8
    }
    TVP8FilterInfo info;
    ComputeFilterInfo(*dec, 0, false, false, info);
    EXPECT_EQ(info.edgeLimit, 0);  // the level starts from the segment's 0, not 30

    TFrameRecipe plain = recipe;
    // With segmentation off the absolute mode must have no effect, and all four entries follow the
    // base quantiser, as the last and the first show.
    plain.segmentation = false;
    const std::vector<uint8_t> g = BuildFrame(plain);
    auto other = std::make_unique<TVP8Decoder>();
    other->segment.absoluteValues = 1;
    ASSERT_TRUE(ParseVp8FrameHeader(*other, g.data(), g.size()));
    EXPECT_EQ(other->dequant[3].y1Dc, kDcQuantizer[100]);
    EXPECT_EQ(other->dequant[0].uvDc, kDcQuantizer[100]);
}

TEST(Vp8Decoder, QuantiserFactorsFollowTheirClampsAndScales) {
    // 0 hits the lower bound of y2Ac, where 4 * 155 / 100 = 6 is raised to 8. 117 and 118 lie on
    // either side of the uvDc clamp, and both must read table entry 117.
    for (int q : {0, 60, 117, 118, 127}) {
        TFrameRecipe recipe;
        recipe.baseQuantizer = q;
        const std::vector<uint8_t> f = BuildFrame(recipe);
        auto dec = std::make_unique<TVP8Decoder>();
        ASSERT_TRUE(ParseVp8FrameHeader(*dec, f.data(), f.size()));
        EXPECT_EQ(dec->dequant[0].y2Dc, 2 * kDcQuantizer[q]);
        EXPECT_EQ(dec->dequant[0].y2Ac, std::max(kAcQuantizer[q] * 155 / 100, 8));
        EXPECT_EQ(dec->dequant[0].uvDc, kDcQuantizer[std::min(q, 117)]);
        EXPECT_LE(dec->dequant[0].uvDc, 132);
    }
}

TEST(Vp8Decoder, FilterParametersFollowLevelAndSharpness) {
    TVP8Decoder dec;
    struct Case {
        int level, sharpness;
        int interior, edge, hev;
    };
    // The interior limit is the level, halved for sharpness 1 to 4 and quartered above that, then
    // capped at 9 - sharpness and raised to at least 1; the edge limit is 2 * level + interior.
    // For 20 and 4: 10, capped at 5, gives 45. For 1 and 7: 0, raised to 1, gives 3. hev steps up
    // at levels 15 and 40.
    const Case cases[] = {
        {63, 0, 63, 189, 2}, {40, 0, 40, 120, 2}, {39, 0, 39, 117, 1}, {15, 0, 15, 45, 1}, {14, 0, 14, 42, 0},
        {63, 7, 2, 128, 2},  {20, 4, 5, 45, 1},   {20, 5, 4, 44, 1},   {1, 7, 1, 3, 0},
    };
    for (const Case& c : cases) {
        dec.filter.level = c.level;
        dec.filter.sharpness = c.sharpness;
        TVP8FilterInfo info;
        ComputeFilterInfo(dec, 0, false, true, info);
        EXPECT_EQ(info.interiorLimit, c.interior) << c.level << "/" << c.sharpness;
        EXPECT_EQ(info.edgeLimit, c.edge) << c.level << "/" << c.sharpness;
        EXPECT_EQ(info.hevThreshold, c.hev) << c.level << "/" << c.sharpness;
        EXPECT_FALSE(info.innerEdges);
    }
    // Sharpness 7 caps the interior limit at 9 - 7 = 2 for all levels. Only the third argument
    // differs from the calls above, and it alone turns the inner edges on here.
    for (int level = 1; level < 64; ++level) {
        dec.filter.level = level;
        dec.filter.sharpness = 7;
        TVP8FilterInfo info;
        ComputeFilterInfo(dec, 0, true, true, info);
        EXPECT_LE(info.interiorLimit, 2);
        EXPECT_TRUE(info.innerEdges);
    }
    // One clamp after all additions: 70 − 10 is 60, not 63 − 10.
    dec.filter = TVP8FilterHeader{};
    dec.filter.deltasEnabled = 1;
    dec.filter.referenceDeltas[0] = -10;
    dec.segment.enabled = 1;
    dec.segment.absoluteValues = 1;
    dec.segment.filterLevel[2] = 70;
    TVP8FilterInfo info;
    ComputeFilterInfo(dec, 2, false, false, info);
    // The header was reset, so sharpness is 0 again and the interior limit equals the final level.
    // Had the sharpness of 7 stayed, the cap of 2 would hide it.
    EXPECT_EQ(info.interiorLimit, 60);
}

TEST(Vp8Decoder, TopLeftSubblockTrueMotionGives129) {
    uint8_t area[5 * 16];
    std::memset(area, 127, sizeof(area));
    // Leaves one row above the block and four columns to its left, since the prediction reads the
    // pixels around dst. The loop below sets only the left column, so the corner stays 127.
    uint8_t* dst = area + 16 + 4;
    for (int r = 0; r < 4; ++r) dst[r * 16 - 1] = 129;
    PredictSubblock(1, dst, 16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[r * 16 + c], 129);
}

TEST(Vp8Decoder, ConversionOfBlackWhiteAndNarrowRows) {
    const uint8_t y16[2] = {16, 16}, y235[2] = {235, 235}, gray[2] = {128, 128};
    uint8_t out[12];
    // A null second luma row together with a null second output converts a single row. Chroma of
    // 128 is neutral, so luma 16 must become full black and 235 full white in all channels.
    ConvertRowPair(y16, nullptr, gray, gray, gray, gray, out, nullptr, 2, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0);
    ConvertRowPair(y235, nullptr, gray, gray, gray, gray, out, nullptr, 2, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 255);

    // Width 1 writes exactly one pixel per row.
    uint8_t upper[8], lower[8];
    std::memset(upper, 0xEE, sizeof(upper));
    std::memset(lower, 0xEE, sizeof(lower));
    const uint8_t yy[1] = {235}, tu[1] = {100}, bu[1] = {200};
    ConvertRowPair(yy, yy, tu, tu, bu, bu, upper, lower, 1, 0);
    // Byte 3 is the alpha of the only pixel; byte 4 would belong to a second one and must keep its
    // filler.
    EXPECT_EQ(upper[3], 255);
    EXPECT_EQ(upper[4], 0xEE);
    EXPECT_EQ(lower[4], 0xEE);
    // Width 2: pixel 1 is the even width's last pixel and sees the same chroma as pixel 0.
    const uint8_t y2[2] = {100, 100};
    uint8_t o2[8];
    ConvertRowPair(y2, nullptr, tu, bu, bu, tu, o2, nullptr, 2, 0);
    EXPECT_EQ(std::memcmp(o2, o2 + 4, 4), 0);
    // Upper and lower rows weigh the nearer chroma row three times.
    uint8_t a[4], b[4];
    ConvertRowPair(yy, yy, tu, tu, bu, bu, a, b, 1, 0);
    uint8_t ea[4], eb[4];
    // The nearer row counts three times: (300 + 200 + 2) >> 2 = 125 for the upper row and (600 +
    // 100 + 2) >> 2 = 175 for the lower.
    const uint8_t ua[1] = {static_cast<uint8_t>((3 * 100 + 200 + 2) >> 2)};
    const uint8_t ub[1] = {static_cast<uint8_t>((3 * 200 + 100 + 2) >> 2)};
    // With the same value in both chroma rows the weighting changes nothing, as (3 * 125 + 125 +
    // 2) >> 2 is 125 again. These calls therefore give the pixel for a known chroma value.
    ConvertRowPair(yy, nullptr, ua, ua, ua, ua, ea, nullptr, 1, 0);
    ConvertRowPair(yy, nullptr, ub, ub, ub, ub, eb, nullptr, 1, 0);
    EXPECT_EQ(std::memcmp(a, ea, 4), 0);
    EXPECT_EQ(std::memcmp(b, eb, 4), 0);
}

TEST(Vp8Decoder, FastKernelsGiveThePortableBytes) {
    uint32_t seed = 12345;
    // A fixed seed makes a failing round repeat exactly. The byte comes from bits 16 to 23,
    // because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    const TVP8Kernels& portable = PortableKernels();
    const TVP8Kernels& best = BestKernels();
    // Conversion: every layout, widths across the vector and chunk sizes, extreme values.
    for (int width : {1, 2, 3, 7, 8, 9, 16, 17, 127, 128, 129, 300}) {
        std::vector<uint8_t> y1(static_cast<size_t>(width)), y2(y1.size()), u1(static_cast<size_t>(width + 1) / 2),
            v1(u1.size()), u2(u1.size()), v2(u1.size());
        // About one value in eight is forced to 0 or 255, so that the clamps of the conversion are
        // reached often.
        for (auto* row : {&y1, &y2, &u1, &v1, &u2, &v2})
            for (auto& b : *row) b = (next() & 7) == 0 ? ((next() & 1) ? 0 : 255) : next();
        for (int layout = 0; layout < 5; ++layout) {
            // The outputs hold exactly width pixels, so a vector loop that writes past the row's
            // end leaves the buffer.
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(WebPBytesPerPixel(static_cast<uint8_t>(layout)));
            std::vector<uint8_t> a1(bytes), a2(bytes), b1(bytes), b2(bytes);
            portable.convertRowPair(y1.data(), y2.data(), u1.data(), v1.data(), u2.data(), v2.data(), a1.data(), a2.data(),
                                    width, layout);
            best.convertRowPair(y1.data(), y2.data(), u1.data(), v1.data(), u2.data(), v2.data(), b1.data(), b2.data(),
                                width, layout);
            EXPECT_EQ(a1, b1) << "width " << width << " layout " << layout;
            EXPECT_EQ(a2, b2) << "width " << width << " layout " << layout;
        }
    }
    // Inverse DCT: small coefficients (the fast path), large ones and the 16-bit extremes.
    for (int round = 0; round < 600; ++round) {
        int16_t coefficients[16];
        const int range = round < 200 ? 64 : (round < 400 ? 2048 : 32768);
        for (int16_t& c : coefficients) {
            // Two random bytes form a 16-bit number, mapped to -range..range - 1. At range 32768
            // that covers all of int16_t, so the cast below loses nothing.
            const int r = static_cast<int>((static_cast<uint32_t>(next()) << 8 | next()) % (2 * range)) - range;
            c = static_cast<int16_t>((next() & 3) == 0 ? 0 : r);
        }
        // Four rows of 8 bytes for a block 4 wide: the right half is compared too, so a kernel
        // that changes pixels beside the block is caught.
        uint8_t a[4 * 8], b[4 * 8];
        for (int i = 0; i < 32; ++i) a[i] = b[i] = next();
        portable.inverseDctAdd(coefficients, a, 8);
        best.inverseDctAdd(coefficients, b, 8);
        ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "round " << round;
    }
    // The DC-only form: every 16-bit DC, over random predictions and both clamping ends.
    for (int dc = -32768; dc <= 32767; dc += 7) {
        uint8_t a[4 * 8], b[4 * 8];
        // The step of 7 is odd, so dc alternates between odd and even: odd values run over random
        // pixels, even ones over columns of 255 and 0, which clamp as soon as the residue points
        // outward.
        for (int i = 0; i < 32; ++i) a[i] = b[i] = (dc & 1) ? next() : static_cast<uint8_t>((i & 1) ? 0 : 255);
        portable.inverseDcAdd(static_cast<int16_t>(dc), a, 8);
        best.inverseDcAdd(static_cast<int16_t>(dc), b, 8);
        ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "dc " << dc;
    }
    // Loop filter edges of every kind on random and on smooth pixels, every parameter range.
    for (int round = 0; round < 400; ++round) {
        const int stride = 32;
        std::vector<uint8_t> area(static_cast<size_t>(stride * 24));
        const int base = next();
        // Even rounds stay within 8 of one base value, so that the limits let the filter act;
        // fully random pixels mostly exceed them and test that the filter holds back.
        for (auto& b : area) b = (round & 1) ? next() : static_cast<uint8_t>(std::clamp(base + (next() & 15) - 8, 0, 255));
        std::vector<uint8_t> other = area;
        const int level = 1 + round % 63;
        const int interior = 1 + next() % 63;
        const int hev = next() % 3;
        // The extra 4 is what macroblock edges get in the format, 2 * (level + 2) + interior:
        // level 10 and interior 10 give 30 or 34. Both limits are tried with both kinds of filter.
        const int edge = 2 * level + interior + ((round & 2) ? 4 : 0);
        // The low four bits of round pick the pixels, the edge limit, the direction and the kind
        // of filter on their own, so 400 rounds run each of the 16 combinations 25 times.
        const bool vertical = (round & 4) != 0;
        const int h = vertical ? 1 : stride, v = vertical ? stride : 1;
        // Row 4, column 8 leaves at least four pixels before the edge and room for 16 along it in
        // both directions: rows 4 to 19 of 24, or columns 8 to 23 of 32.
        uint8_t* p1 = area.data() + 4 * stride + 8;
        uint8_t* p2 = other.data() + 4 * stride + 8;
        if (round & 8) {
            portable.filterMacroblockEdge(p1, h, v, 16, edge, interior, hev);
            best.filterMacroblockEdge(p2, h, v, 16, edge, interior, hev);
        } else {
            portable.filterSubblockEdge(p1, h, v, 16, edge, interior, hev);
            best.filterSubblockEdge(p2, h, v, 16, edge, interior, hev);
        }
        // Compares the whole area and not just the edge, so a stray write elsewhere fails as well.
        ASSERT_EQ(area, other) << "round " << round;

        // The chroma form: U in the left half of the area, V in the right half.
        std::vector<uint8_t> chroma = area, chroma2 = area;
        // Chroma edges are 8 pixels long, so U takes columns 4 to 11 and V, 16 further on, 20 to
        // 27 when the edge runs along a row. Both copies start from the area already filtered
        // above, which the check has just shown to be equal.
        uint8_t* u1 = chroma.data() + 4 * stride + 4;
        uint8_t* u2 = chroma2.data() + 4 * stride + 4;
        if (round & 8) {
            portable.filterChromaMacroblockEdge(u1, u1 + 16, h, v, edge, interior, hev);
            best.filterChromaMacroblockEdge(u2, u2 + 16, h, v, edge, interior, hev);
        } else {
            portable.filterChromaSubblockEdge(u1, u1 + 16, h, v, edge, interior, hev);
            best.filterChromaSubblockEdge(u2, u2 + 16, h, v, edge, interior, hev);
        }
        ASSERT_EQ(chroma, chroma2) << "chroma round " << round;
    }
}

}  // namespace
}  // namespace quenvail::html
