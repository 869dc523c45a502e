// The WebP container on files assembled by the test: the chunk walk and its sizes, the
// choice of the image chunk, the alpha flag and plane of lossy pictures, the alpha filters
// and the pixel layouts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Container.h"
#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/tests/LosslessStreamWriter.h"
#include "html/media/codecs/tests/WebPTools.h"

namespace quenvail::html {
namespace {

std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A chunk with its true size and pad byte, or with a declared size of its own (no pad).
std::string ContainerChunk(const std::string& id, const std::string& payload) {
    return id + Le32(static_cast<uint32_t>(payload.size())) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}
std::string ChunkDeclaring(const std::string& id, uint32_t declared, const std::string& payload) {
    return id + Le32(declared) + payload;
}

std::string File(const std::string& chunks, int64_t riffSize = -1) {
    return "RIFF" + Le32(riffSize < 0 ? static_cast<uint32_t>(chunks.size() + 4) : static_cast<uint32_t>(riffSize)) +
           "WEBP" + chunks;
}

std::string Vp8x(bool alpha, int width, int height, size_t size = 10) {
    std::string p(size, '\0');
    p[0] = alpha ? 0x10 : 0;
    if (size >= 10) {
        p[4] = static_cast<char>(width - 1), p[5] = static_cast<char>((width - 1) >> 8);
        p[7] = static_cast<char>(height - 1), p[8] = static_cast<char>((height - 1) >> 8);
    }
    return ContainerChunk("VP8X", p);
}

// A small lossy frame from the committed samples, and its size.
struct TLossy {
    std::string payload;
    int width = 0, height = 0;
};
const TLossy& Lossy() {
    static const TLossy lossy = [] {
        TLossy l;
        l.payload = webptest::ReadWholeFile(std::string(QUENVAIL_SOURCE_DIR) +
                                            "/html/media/codecs/fuzz/Vp8DecodeFuzz.seeds/gradient_segments4.vp8");
        const auto pixels = DecodeVp8Image(reinterpret_cast<const uint8_t*>(l.payload.data()), l.payload.size(), 0,
                                           l.width, l.height);
        if (!pixels) throw std::runtime_error("the lossy sample does not decode");
        return l;
    }();
    return lossy;
}

// A 3 × 2 lossless picture of known pixels (A, R, G, B words).
const std::vector<uint32_t> kLosslessPixels = {0x80112233, 0xFF445566, 0x00778899, 0x12ABCDEF, 0xFF000000, 0x01020304};
std::string LosslessPayload() {
    testing::TBitWriter w;
    testing::WriteHeader(w, 3, 2);
    w.Put(0, 3);
    std::vector<int> channel[4];
    for (uint32_t p : kLosslessPixels)
        for (int c = 0; c < 4; ++c) channel[c].push_back(static_cast<int>((p >> (c == 0 ? 8 : c == 1 ? 16 : c == 2 ? 0 : 24)) & 0xFF));
    testing::TTestGroup g;
    const int sizes[4] = {280, 256, 256, 256};
    for (int c = 0; c < 4; ++c) g.codes[c] = testing::TTestCode(testing::EvenLengths(sizes[c], channel[c]));
    g.codes[4] = testing::TTestCode(testing::EvenLengths(40, {0}));
    testing::WriteGroup(w, g);
    for (uint32_t p : kLosslessPixels) testing::WriteLiteral(w, g, p);
    return std::string(w.Bytes().begin(), w.Bytes().end());
}

struct TDecoded {
    bool ok = false;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool alphaMerged = false;
    TWebPFailKind kind = TWebPFailKind::Ok;
};
TDecoded Decode(const std::string& file, uint8_t layout = 0) {
    TDecoded d;
    TWebPPicture picture;
    const TWebPResult res =
        DecodeWebPChecked(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()), layout, picture);
    d.kind = res.Kind();
    d.ok = static_cast<bool>(res);
    d.width = picture.width;
    d.height = picture.height;
    d.alphaMerged = picture.alphaMerged;
    if (d.ok)
        d.pixels.assign(picture.pixels.get(),
                        picture.pixels.get() + static_cast<size_t>(picture.width) * picture.height * WebPBytesPerPixel(layout));
    // The plain entry agrees.
    int32_t w = -1, h = -1;
    const auto plain = DecodeWebPWithLayout(reinterpret_cast<const uint8_t*>(file.data()), file.size(), layout, w, h);
    EXPECT_EQ(static_cast<bool>(plain), d.ok);
    return d;
}

bool AllAlpha(const TDecoded& d, uint8_t value, int at = 3) {
    for (size_t i = static_cast<size_t>(at); i < d.pixels.size(); i += 4)
        if (d.pixels[i] != value) return false;
    return !d.pixels.empty();
}

// A raw alpha plane (compression 0) with the given filter over the lossy frame.
std::string RawAlph(int filter, uint8_t value, size_t shortBy = 0) {
    const size_t count = static_cast<size_t>(Lossy().width) * static_cast<size_t>(Lossy().height);
    return ContainerChunk("ALPH", std::string(1, static_cast<char>(filter << 2)) + std::string(count - shortBy, static_cast<char>(value)));
}

TEST(WebPContainerTest, AlphaOnlyUnderTheFlagOfAFullVp8x) {
    const TLossy& l = Lossy();
    const std::string vp8 = ContainerChunk("VP8 ", l.payload);
    const TDecoded simple = Decode(File(vp8));
    ASSERT_TRUE(simple.ok);
    EXPECT_EQ(simple.width, l.width);
    EXPECT_TRUE(AllAlpha(simple, 255));

    EXPECT_TRUE(AllAlpha(Decode(File(Vp8x(false, l.width, l.height) + RawAlph(0, 77) + vp8)), 255));
    const TDecoded withAlpha = Decode(File(Vp8x(true, l.width, l.height) + RawAlph(0, 77) + vp8));
    EXPECT_TRUE(withAlpha.alphaMerged);
    EXPECT_TRUE(AllAlpha(withAlpha, 77));
    // Colours never change with the alpha.
    for (size_t i = 0; i < simple.pixels.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_EQ(withAlpha.pixels[i], simple.pixels[i]);
        }
    // A "VP8X" chunk shorter than 10 bytes never turns alpha on.
    EXPECT_TRUE(AllAlpha(Decode(File(Vp8x(true, l.width, l.height, 9) + RawAlph(0, 77) + vp8)), 255));
    // Layout 1 puts alpha first; layouts 3 and 4 have none.
    EXPECT_TRUE(AllAlpha(Decode(File(Vp8x(true, l.width, l.height) + RawAlph(0, 77) + vp8), 1), 77, 0));
    const TDecoded rgb = Decode(File(Vp8x(true, l.width, l.height) + RawAlph(0, 77) + vp8), 3);
    EXPECT_FALSE(rgb.alphaMerged);
    EXPECT_EQ(rgb.pixels.size(), static_cast<size_t>(l.width * l.height * 3));
}

TEST(WebPContainerTest, DamagedAlphaLeavesThePictureOpaque) {
    const TLossy& l = Lossy();
    const std::string head = Vp8x(true, l.width, l.height), vp8 = ContainerChunk("VP8 ", l.payload);
    const size_t count = static_cast<size_t>(l.width * l.height);
    for (const std::string& alph : {ContainerChunk("ALPH", std::string(1, '\x02') + std::string(count, 'x')),
                                    ContainerChunk("ALPH", std::string(1, '\x03') + std::string(count, 'x')),
                                    ContainerChunk("ALPH", std::string("\x01\x00\x00\x00\x00", 5)),  // a lossless stream that fails
                                    RawAlph(0, 77, 1), ContainerChunk("ALPH", "")}) {
        const TDecoded d = Decode(File(head + alph + vp8));
        ASSERT_TRUE(d.ok);
        EXPECT_FALSE(d.alphaMerged);
        EXPECT_TRUE(AllAlpha(d, 255));
    }
}

TEST(WebPContainerTest, ChunkWalk) {
    const std::string vp8l = ContainerChunk("VP8L", LosslessPayload());
    const TLossy& l = Lossy();
    // Both image chunks: the lossless one wins, whatever the order.
    for (const std::string& both : {ContainerChunk("VP8 ", l.payload) + vp8l, vp8l + ContainerChunk("VP8 ", l.payload)}) {
        const TDecoded d = Decode(File(both));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.pixels[3], 0x80);
    }
    // The RIFF size field does not matter.
    EXPECT_TRUE(Decode(File(vp8l, 4)).ok);
    EXPECT_TRUE(Decode(File(vp8l, 0xFFFFFFFF)).ok);
    // An odd chunk before the image is skipped with its pad byte.
    EXPECT_TRUE(Decode(File(ContainerChunk("ICCP", "abc") + vp8l)).ok);
    EXPECT_FALSE(Decode(File(ChunkDeclaring("ICCP", 3, "abc") + vp8l)).ok);  // pad byte missing
    // Sizes that run past the end, or would wrap in 32 bits, are not found.
    EXPECT_EQ(Decode(File(ChunkDeclaring("JUNK", 0xFFFFFFFF, "") + vp8l)).kind, TWebPFailKind::NoImageChunk);
    EXPECT_EQ(Decode(File(ChunkDeclaring("JUNK", 0xFFFFFFFE, "") + vp8l)).kind, TWebPFailKind::NoImageChunk);
    const std::string payload = LosslessPayload();
    EXPECT_EQ(Decode(File(ChunkDeclaring("VP8L", static_cast<uint32_t>(payload.size() + 1), payload))).kind,
              TWebPFailKind::NoImageChunk);
    // Not WebP, or an animation (no image chunk at the top level).
    EXPECT_EQ(Decode("RIFF\0\0\0\0WEBX" + vp8l).kind, TWebPFailKind::NotWebP);
    EXPECT_EQ(Decode(std::string("RIFF\0\0\0\0WEB", 11)).kind, TWebPFailKind::NotWebP);
    const std::string anim = Vp8x(true, 3, 2) + ContainerChunk("ANIM", std::string(6, '\0')) +
                             ContainerChunk("ANMF", std::string(16, '\0') + vp8l);
    EXPECT_EQ(Decode(File(anim)).kind, TWebPFailKind::NoImageChunk);

    // FindRiffChunk itself.
    const std::string chunks = ContainerChunk("ABCD", "x") + ContainerChunk("EFGH", "yz");
    TWebPChunk chunk;
    ASSERT_TRUE(FindRiffChunk(reinterpret_cast<const uint8_t*>(chunks.data()), chunks.size(), WebPFourCC("EFGH"), chunk));
    EXPECT_EQ(chunk.size, 2u);
    EXPECT_EQ(chunk.payload, reinterpret_cast<const uint8_t*>(chunks.data()) + 18);
    EXPECT_FALSE(FindRiffChunk(reinterpret_cast<const uint8_t*>(chunks.data()), chunks.size() - 1, WebPFourCC("EFGH"), chunk));
}

TEST(WebPContainerTest, LosslessLayouts) {
    const std::string file = File(ContainerChunk("VP8L", LosslessPayload()));
    const int order[5][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};
    for (uint8_t layout = 0; layout < 5; ++layout) {
        const TDecoded d = Decode(file, layout);
        ASSERT_TRUE(d.ok);
        const int bytes = WebPBytesPerPixel(layout);
        for (size_t i = 0; i < kLosslessPixels.size(); ++i) {
            const uint32_t p = kLosslessPixels[i];
            const uint8_t rgba[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                     static_cast<uint8_t>(p >> 24)};
            for (int b = 0; b < bytes; ++b)
                EXPECT_EQ(d.pixels[i * static_cast<size_t>(bytes) + static_cast<size_t>(b)], rgba[order[layout][b]])
                    << "layout " << int(layout);
        }
    }
    // An "ALPH" chunk never touches a lossless picture, even under the VP8X alpha flag.
    const std::string withAlph = File(Vp8x(true, 3, 2) + ContainerChunk("ALPH", std::string(1, '\0') + std::string(6, '\x4d')) +
                                      ContainerChunk("VP8L", LosslessPayload()));
    const TDecoded alphIgnored = Decode(withAlph);
    ASSERT_TRUE(alphIgnored.ok);
    EXPECT_FALSE(alphIgnored.alphaMerged);
    EXPECT_EQ(alphIgnored.pixels, Decode(file).pixels);
    EXPECT_EQ(Decode(file, 5).kind, TWebPFailKind::BadLayout);
    int32_t w = -1, h = -1;
    EXPECT_TRUE(DecodeWebP(reinterpret_cast<const uint8_t*>(file.data()), file.size(), w, h));
    EXPECT_EQ(w, 3);
    // A lossless failure leaves the size at 0.
    const std::string broken = File(ContainerChunk("VP8L", LosslessPayload().substr(0, 8)));
    EXPECT_FALSE(DecodeWebPWithLayout(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), 0, w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(WebPContainerTest, AlphaFilters) {
    // The gradient example: 10, 5 / 3, 250 gives 10, 15 / 13, 12.
    const uint8_t filtered[4] = {10, 5, 3, 250};
    uint8_t out[4];
    UnfilterAlphaPlane(3, filtered, out, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{10, 15, 13, 12}));
    // In place gives the same.
    uint8_t inPlace[4] = {10, 5, 3, 250};
    UnfilterAlphaPlane(3, inPlace, inPlace, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(inPlace, inPlace + 4), (std::vector<uint8_t>{10, 15, 13, 12}));

    // First row and first column of each method over a 3 × 2 plane.
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    struct TCase { int method; std::vector<uint8_t> expected; };
    for (const TCase& c : {TCase{0, {1, 2, 3, 4, 5, 6}}, TCase{1, {1, 3, 6, 5, 10, 16}}, TCase{2, {1, 3, 6, 5, 8, 12}},
                           TCase{3, {1, 3, 6, 5, 12, 21}}}) {
        uint8_t o[6];
        UnfilterAlphaPlane(c.method, in, o, 3, 2);
        EXPECT_EQ(std::vector<uint8_t>(o, o + 6), c.expected) << "method " << c.method;
    }
    // Gradient prediction clamps to 0..255.
    const uint8_t clampIn[4] = {250, 0, 0, 0};
    uint8_t clampOut[4];
    UnfilterAlphaPlane(3, clampIn, clampOut, 2, 2);  // row 1: 250 then clamp(250 + 250 - 250)
    EXPECT_EQ(clampOut[3], 250);
    const uint8_t low[4] = {0, 200, 0, 0};
    UnfilterAlphaPlane(3, low, clampOut, 2, 2);  // clamp(0 + 200 - 0) = 200
    EXPECT_EQ(clampOut[3], 200);

    // Raw planes through DecodeAlphaPlane; bytes past the plane are ignored.
    const std::string raw = std::string(1, static_cast<char>(3 << 2)) + std::string("\x0a\x05\x03\xfa\x63", 5);
    const auto plane = DecodeAlphaPlane(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), 2, 2);
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane[3], 12);
    EXPECT_FALSE(DecodeAlphaPlane(reinterpret_cast<const uint8_t*>(raw.data()), 4, 2, 2));
    EXPECT_FALSE(DecodeAlphaPlane(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), 0, 2));
}

}  // namespace
}  // namespace quenvail::html
