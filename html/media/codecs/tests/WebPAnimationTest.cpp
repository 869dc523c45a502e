// The animated WebP decoder against python's imaging library on files the WebP tools make at
// test time (webp_animations.py: img2webp lossy, lossless and mixed, gif2webp, webpmux with
// offsets, dispose and blend), and the chunk walk's odd cases on files written here around
// the tools' still frames.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/Glimmet.WebP.Animation.h"
#include "html/media/codecs/tests/AnimationReference.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {
namespace {

using animtest::Bytes;
using animtest::FrameDifference;
using animtest::PixelAt;

struct TWebPAnimScript {
    static constexpr const char* kName = "webp_animations.py";
};

std::string LE(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// A chunk with its padding byte when the size is odd.
std::string Chunk(const std::string& type, const std::string& payload) {
    return type + LE(static_cast<uint32_t>(payload.size()), 4) + payload + (payload.size() % 2 ? std::string(1, '\0') : "");
}

std::string Riff(const std::string& chunks) { return "RIFF" + LE(static_cast<uint32_t>(chunks.size() + 4), 4) + "WEBP" + chunks; }

std::string Vp8x(uint8_t flags, uint32_t width, uint32_t height) {
    return Chunk("VP8X", std::string(1, static_cast<char>(flags)) + std::string(3, '\0') + LE(width - 1, 3) + LE(height - 1, 3));
}

std::string Anim(uint16_t loops) { return Chunk("ANIM", std::string(4, '\xff') + LE(loops, 2)); }

// An ANMF chunk: x and y as stored (half the pixels).
std::string Anmf(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t duration, uint8_t flags,
                 const std::string& data) {
    return Chunk("ANMF", LE(x, 3) + LE(y, 3) + LE(w - 1, 3) + LE(h - 1, 3) + LE(duration, 3) +
                             std::string(1, static_cast<char>(flags)) + data);
}

constexpr uint8_t kAnimated = 0x12;  // alpha and animation
constexpr uint8_t kDispose = 0x01;
constexpr uint8_t kNoBlend = 0x02;

class WebPAnimations : public animtest::TPictureSuite<TWebPAnimScript> {
protected:
    static void SetUpTestSuite() {
        animtest::TPictureSuite<TWebPAnimScript>::SetUpTestSuite();
        RegisterEngineDecoders();
    }
    // The chunks of a still WebP file after its RIFF header: a frame's data.
    static std::string FrameData(const std::string& name) { return File(name).substr(12); }
};

// The largest difference of any channel between our frame (blue, green, red, alpha) and
// the reference's (red, green, blue, alpha), colours under alpha 0 not counted.
int LargestDifference(const std::vector<uint8_t>& ours, const std::string& theirs) {
    if (ours.size() != theirs.size()) return 256;
    int worst = 0;
    for (size_t p = 0; p < ours.size(); p += 4) {
        const int rgba[4] = {ours[p + 2], ours[p + 1], ours[p], ours[p + 3]};
        for (size_t c = 0; c < 4; ++c) {
            if (c < 3 && rgba[3] == 0) continue;
            worst = std::max(worst, std::abs(rgba[c] - static_cast<uint8_t>(theirs[p + c])));
        }
    }
    return worst;
}

TEST_F(WebPAnimations, AnimatedWebPFramesEqualReference) {
    // The delays the tools were given: the library's frame durations run one frame late.
    // Only webpmux_ops.webp blends partly transparent frames over opaque pixels, which
    // become opaque with rounding of the library's own; its pixels are held to 2 levels.
    struct TExpect {
        const char* name;
        std::vector<int32_t> delays;
        bool blendsPartialAlpha;
    };
    const std::vector<TExpect> files = {{"img2webp_lossless.webp", {70, 70, 70, 70}, false},
                                        {"img2webp_lossy.webp", {10, 10, 10, 10}, false},
                                        {"img2webp_mixed.webp", {40, 40, 40, 40}, false},
                                        {"gif2webp.webp", {50, 60, 70}, false},
                                        {"gif2webp_lossy.webp", {50, 60, 70}, false},
                                        {"webpmux_ops.webp", {100, 50, 60, 70, 80}, true}};
    for (const TExpect& e : files) {
        SCOPED_TRACE(e.name);
        const auto found = Set().References().find(e.name);
        ASSERT_NE(found, Set().References().end()) << "no reference decoding";
        const animtest::TReference& ref = found->second;
        // Through the canvas's seam, which tries GIF and animated PNG first.
        rtl::TReadOnlyStream stream(Bytes(File(e.name)));
        TGlimmetRawAnimation raw;
        ASSERT_TRUE(DecodeAnimation(stream, raw));
        ASSERT_EQ(raw.width, ref.width);
        ASSERT_EQ(raw.height, ref.height);
        EXPECT_EQ(raw.loopCount, ref.loop);
        ASSERT_EQ(raw.frames.size(), ref.frames.size());
        ASSERT_EQ(raw.frames.size(), e.delays.size());
        for (size_t f = 0; f < raw.frames.size(); ++f) {
            EXPECT_EQ(raw.frames[f].delay, e.delays[f]) << "frame " << f;
            if (e.blendsPartialAlpha) {
                EXPECT_LE(LargestDifference(raw.frames[f].pixels, ref.frames[f]), 2) << "frame " << f;
            } else {
                // Opaque pixels exactly, partly transparent ones within 2.
                EXPECT_EQ(FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, false, 2), "")
                    << "frame " << f;
            }
        }
    }
}

TEST_F(WebPAnimations, AnimatedWebPStreamTestKeepsThePosition) {
    const std::string extended = Riff(Vp8x(0x10, 8, 6) + FrameData("frame_red.webp"));
    const std::vector<std::pair<std::string, bool>> cases = {
        {File("webpmux_ops.webp"), true},   {File("frame_red.webp"), false}, {extended, false},
        {File("webpmux_ops.webp").substr(0, 23), false}, {std::string(), false}, {File("gif2webp.webp"), true}};
    for (const auto& c : cases) {
        rtl::TReadOnlyStream stream(Bytes(c.first));
        EXPECT_EQ(IsAnimatedWebPStream(stream), c.second) << c.first.size();
        EXPECT_EQ(stream.Position(), 0);
    }
    // From the stream's position, which is put back; so is DecodeWebPAnimation's.
    const std::string shifted = "xyz" + File("webpmux_ops.webp");
    rtl::TReadOnlyStream stream(Bytes(shifted));
    stream.SetPosition(3);
    EXPECT_TRUE(IsAnimatedWebPStream(stream));
    EXPECT_EQ(stream.Position(), 3);
    TGlimmetRawAnimation raw;
    EXPECT_TRUE(DecodeWebPAnimation(stream, raw));
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(raw.frames.size(), 5u);
}

TEST_F(WebPAnimations, AnimatedWebPChunkWalkEdges) {
    const std::string red = FrameData("frame_red.webp");    // 8 x 6, opaque, (1, 1) green
    const std::string half = FrameData("frame_half.webp");  // 8 x 6, alpha 128
    const std::string square = FrameData("frame_square.webp");  // 4 x 4
    const std::string head = Vp8x(kAnimated, 29, 20);  // odd: a frame can end one pixel past it
    struct TCase {
        const char* name;
        std::string file;
        size_t frames;  // 0: decoding fails
        std::function<void(const TGlimmetRawAnimation&)> check;
    };
    const std::vector<TCase> cases = {
        {"no ANIM: endless", Riff(head + Anmf(0, 0, 8, 6, 40, 0, red)), 1,
         [](const TGlimmetRawAnimation& r) { EXPECT_EQ(r.loopCount, 0); }},
        {"ANIM loop 3", Riff(head + Anim(3) + Anmf(0, 0, 8, 6, 40, 0, red)), 1,
         [](const TGlimmetRawAnimation& r) { EXPECT_EQ(r.loopCount, 3); }},
        {"stored 5, 7 is pixel 10, 14", Riff(head + Anmf(5, 7, 8, 6, 40, 0, red)), 1,
         [](const TGlimmetRawAnimation& r) {
             EXPECT_EQ(PixelAt(r, 0, 10, 14)[3], 255);
             EXPECT_EQ(PixelAt(r, 0, 11, 15)[1], 255);  // the green pixel at (1, 1) of the frame
             EXPECT_EQ(PixelAt(r, 0, 9, 14)[3], 0);
             EXPECT_EQ(PixelAt(r, 0, 10, 13)[3], 0);
         }},
        {"odd chunk and its padding byte", Riff(head + Chunk("XTRA", "abc") + Anmf(0, 0, 8, 6, 40, 0, red)), 1,
         nullptr},
        {"duration 0 stays 0", Riff(head + Anmf(0, 0, 8, 6, 0, 0, red)), 1,
         [](const TGlimmetRawAnimation& r) { EXPECT_EQ(r.frames[0].delay, 0); }},
        {"one pixel past the canvas ends the walk",
         Riff(head + Anmf(10, 0, 8, 6, 40, 0, red) + Anmf(11, 0, 8, 6, 40, 0, red) + Anmf(0, 0, 8, 6, 40, 0, red)), 1,
         nullptr},
        {"a frame of the wrong size ends the walk",
         Riff(head + Anmf(0, 0, 8, 6, 40, 0, red) + Anmf(0, 0, 9, 6, 40, 0, red)), 1, nullptr},
        {"dispose clears the rectangle for the next frame",
         Riff(head + Anmf(0, 0, 8, 6, 40, kDispose, red) + Anmf(10, 5, 4, 4, 40, 0, square)), 2,
         [](const TGlimmetRawAnimation& r) {
             EXPECT_EQ(PixelAt(r, 0, 3, 3)[3], 255);
             EXPECT_EQ(PixelAt(r, 1, 3, 3)[3], 0);
             EXPECT_EQ(PixelAt(r, 1, 20, 10)[3], 255);
         }},
        {"no blend replaces alpha too",
         Riff(head + Anmf(0, 0, 8, 6, 40, 0, red) + Anmf(0, 0, 8, 6, 40, kNoBlend, half)), 2,
         [](const TGlimmetRawAnimation& r) {
             EXPECT_EQ(PixelAt(r, 1, 3, 3)[3], 128);
             EXPECT_EQ(PixelAt(r, 1, 3, 3)[0], 250);
         }},
        {"blend composes over the canvas",
         Riff(head + Anmf(0, 0, 8, 6, 40, 0, red) + Anmf(0, 0, 8, 6, 40, 0, half)), 2,
         [](const TGlimmetRawAnimation& r) {
             const auto p = PixelAt(r, 1, 3, 3);
             EXPECT_EQ(p[3], 255);
             EXPECT_NEAR(p[0], (250 + 20) / 2, 2);
             EXPECT_NEAR(p[2], (20 + 220) / 2, 2);
         }},
        {"a size near 2^31 ends the walk",
         Riff(head + Anmf(0, 0, 8, 6, 40, 0, red)) + "ANMF" + LE(0x7FFFFFF1, 4) + std::string(40, '\0'), 1, nullptr},
        {"no animation flag", Riff(Vp8x(0x10, 29, 20) + Anmf(0, 0, 8, 6, 40, 0, red)), 0, nullptr},
        {"ANMF before VP8X", Riff(Anmf(0, 0, 8, 6, 40, 0, red) + head), 0, nullptr},
        {"a frame that does not decode first", Riff(head + Anmf(0, 0, 8, 6, 40, 0, red.substr(0, 20))), 0, nullptr},
        {"short ANMF", Riff(head + Chunk("ANMF", std::string(16, '\0'))), 0, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGlimmetRawAnimation raw;
        const bool ok = DecodeWebPAnimationBytes(Bytes(c.file), raw);
        EXPECT_EQ(ok, c.frames > 0);
        ASSERT_EQ(raw.frames.size(), c.frames);
        if (!ok) {
            EXPECT_EQ(raw.width, 0);
            continue;
        }
        EXPECT_EQ(raw.width, 29);
        EXPECT_EQ(raw.height, 20);
        if (c.check) c.check(raw);
    }
}

TEST_F(WebPAnimations, AnimatedWebPCutFilesKeepTheFramesBefore) {
    const std::string& file = File("webpmux_ops.webp");
    size_t previous = 0;
    for (size_t length = 0; length <= file.size(); length += 5) {
        TGlimmetRawAnimation raw;
        const bool ok = DecodeWebPAnimationBytes(Bytes(file.substr(0, length)), raw);
        EXPECT_EQ(ok, !raw.frames.empty());
        // Longer prefixes never lose frames.
        EXPECT_GE(raw.frames.size(), previous) << length;
        previous = raw.frames.size();
    }
    TGlimmetRawAnimation whole;
    ASSERT_TRUE(DecodeWebPAnimationBytes(Bytes(file), whole));
    EXPECT_EQ(whole.frames.size(), 5u);
}

}  // namespace
}  // namespace quenvail::html
