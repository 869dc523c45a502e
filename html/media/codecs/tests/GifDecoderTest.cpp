// The GIF decoder against ImageMagick's coalesced frames, gifsicle's timing and python's
// imaging library on files made at test time (gif_pictures.py: its writer's files,
// gifsicle's and the library's own), the behaviours those do not share checked one by one,
// and truncated copies of every file.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/Glimmet.GifDecode.h"
#include "html/media/codecs/tests/AnimationReference.h"

namespace quenvail::html {
namespace {

using animtest::Bytes;
using animtest::FrameDifference;
using animtest::PixelAt;

// The files and the reference decodings, made once for the whole suite; the peer tools'
// decodings only for the suite that compares with them.
struct TGifScript {
    static constexpr const char* kName = "gif_pictures.py";
};

template <bool withTools>
class TGifSuite : public animtest::TPictureSuite<TGifScript, withTools> {
protected:
    static TGlimmetRawAnimation Decode(const std::string& bytes, bool expectOk = true) {
        TGlimmetRawAnimation raw;
        uint64_t used = 0;
        const bool ok = DecodeGifBytes(Bytes(bytes), raw, used);
        EXPECT_EQ(ok, expectOk);
        EXPECT_EQ(ok, !raw.frames.empty());
        for (const auto& frame : raw.frames)
            EXPECT_EQ(frame.pixels.size(), size_t(raw.width) * size_t(raw.height) * 4);
        return raw;
    }
};
using GifFiles = TGifSuite<false>;
using GifPeerFiles = TGifSuite<true>;

std::array<uint8_t, 4> Bgra(std::array<uint8_t, 3> rgb) { return {rgb[2], rgb[1], rgb[0], 255}; }

TEST_F(GifFiles, GifCoalesceEqualsReferenceWhereFramesDraw) {
    // The files whose decoding the library shares; the others are checked below, where its
    // decoding and ours part ways on purpose.
    for (const std::string name :
         {"pil_disposal0.gif", "pil_disposal1.gif", "pil_disposal2.gif", "pil_disposal3.gif", "pil_mixed.gif",
          "pil_loop1.gif", "pil_loop5.gif", "pil_noloop.gif", "pil_still.gif", "pil_interlace.gif",
          "pil_transparent1.gif", "pil_transparent2.gif", "gw_noglobal.gif", "gw_interlace10.gif", "gw_disposal.gif",
          "gw_minsize2.gif", "gw_minsize3.gif", "gw_minsize4.gif", "gw_minsize5.gif", "gw_minsize6.gif",
          "gw_minsize7.gif", "gw_minsize8.gif", "gw_clearfull.gif", "gw_deferred.gif", "gw_extensions.gif"}) {
        const auto found = Set().References().find(name);
        ASSERT_NE(found, Set().References().end()) << name << " has no reference decoding";
        const animtest::TReference& ref = found->second;
        SCOPED_TRACE(name);
        const TGlimmetRawAnimation raw = Decode(File(name));
        ASSERT_EQ(raw.width, ref.width);
        ASSERT_EQ(raw.height, ref.height);
        ASSERT_EQ(raw.frames.size(), ref.frames.size());
        EXPECT_EQ(raw.loopCount, ref.loop < 0 ? 1 : ref.loop);
        // The library's writer gives every frame a control block; only then do delays agree.
        if (name.rfind("pil_", 0) == 0) {
            for (size_t i = 0; i < ref.delays.size(); ++i) EXPECT_EQ(raw.frames[i].delay, ref.delays[i]) << i;
        }
        // Where our canvas is transparent the library shows its background colour instead;
        // every pixel we draw must be the library's.
        for (size_t f = 0; f < raw.frames.size(); ++f)
            EXPECT_EQ(FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, true, 0), "") << "frame " << f;
    }
}

TEST_F(GifPeerFiles, GifCoalesceEqualsConvertWhereFramesDraw) {
    // ImageMagick draws an image without any colour table with a palette of its own; for us
    // such an image ends the decoding (checked with the writer's odd cases below).
    const std::string apart = "gw_notable.gif";
    size_t compared = 0;
    for (const auto& [name, ref] : Set().ToolReferences()) {
        if (name == apart) continue;
        SCOPED_TRACE(name);
        const TGlimmetRawAnimation raw = Decode(File(name));
        ASSERT_EQ(raw.width, ref.width);
        ASSERT_EQ(raw.height, ref.height);
        ASSERT_EQ(raw.frames.size(), ref.frames.size());
        for (size_t f = 0; f < raw.frames.size(); ++f) {
            // Where our canvas is clear, ImageMagick may show a background; every pixel we
            // draw must be its pixel. A frame we leave wholly clear (an image off the screen
            // after the others were cleared) must be clear there too.
            std::string difference = FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, true, 0);
            if (difference == "no pixel drawn")
                difference = FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, false, 0);
            EXPECT_EQ(difference, "") << "frame " << f;
        }
        ++compared;
    }
    EXPECT_GE(compared, 50u);
}

TEST_F(GifPeerFiles, GifDelaysAndLoopCountsEqualGifsicleInfo) {
    size_t compared = 0;
    for (const auto& [name, timing] : Set().Timings()) {
        SCOPED_TRACE(name);
        TGlimmetRawAnimation raw;
        uint64_t used = 0;
        if (!DecodeGifBytes(Bytes(File(name)), raw, used)) continue;
        // Without a looping block the animation plays once.
        EXPECT_EQ(raw.loopCount, timing.loop < 0 ? 1 : timing.loop);
        // The empty image that gifsicle lists first makes no frame.
        const size_t skipped = name == "gw_zerowidth.gif" ? 1 : 0;
        // A decoding that stops at a damaged image has the images before it.
        ASSERT_LE(raw.frames.size() + skipped, timing.delays.size());
        for (size_t f = 0; f < raw.frames.size(); ++f)
            EXPECT_EQ(raw.frames[f].delay, timing.delays[f + skipped]) << f;
        ++compared;
    }
    EXPECT_GE(compared, 50u);
}

TEST_F(GifFiles, GifCoalesceOfWhatTheReferenceDoesNotShare) {
    const std::array<uint8_t, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    constexpr std::array<uint8_t, 4> clear{0, 0, 0, 0};

    // A control block applies to its image only: the next has delay 0 and no transparency.
    TGlimmetRawAnimation raw = Decode(File("gw_nextonly.gif"));
    ASSERT_EQ(raw.frames.size(), 2u);
    EXPECT_EQ(raw.frames[0].delay, 70);
    EXPECT_EQ(raw.frames[1].delay, 0);
    EXPECT_EQ(raw.loopCount, 1);
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), Bgra(red));
    EXPECT_EQ(PixelAt(raw, 0, 0, 3), clear);  // index 1 was transparent
    EXPECT_EQ(PixelAt(raw, 1, 0, 0), Bgra(green));
    EXPECT_EQ(PixelAt(raw, 1, 0, 3), Bgra(blue));

    // An empty image uses up the pending control block.
    raw = Decode(File("gw_zerowidth.gif"));
    ASSERT_EQ(raw.frames.size(), 1u);
    EXPECT_EQ(raw.loopCount, 5);
    EXPECT_EQ(raw.frames[0].delay, 0);
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), Bgra(red));  // index 0 drawn: no transparency

    // Images beyond the screen are clipped; one wholly outside still makes a frame.
    raw = Decode(File("gw_position.gif"));
    ASSERT_EQ(raw.frames.size(), 3u);
    EXPECT_EQ(raw.frames[1].pixels, raw.frames[0].pixels);
    EXPECT_EQ(PixelAt(raw, 0, 5, 4), clear);
    EXPECT_EQ(PixelAt(raw, 0, 6, 5)[3], 255);

    // Disposal 2 clears the image's rectangle only.
    raw = Decode(File("gw_disposal.gif"));
    ASSERT_EQ(raw.frames.size(), 4u);
    EXPECT_EQ(PixelAt(raw, 2, 2, 2), clear);
    EXPECT_EQ(PixelAt(raw, 2, 1, 1), PixelAt(raw, 0, 1, 1));
    EXPECT_EQ(PixelAt(raw, 1, 2, 2), Bgra(green));

    // Code sizes 1 and 9, data that stops short: the frames before.
    for (const char* name : {"gw_codesize1.gif", "gw_codesize9.gif", "gw_shortdata.gif"})
        EXPECT_EQ(Decode(File(name)).frames.size(), 1u) << name;
    // Data without an end code that fills every pixel decodes whole.
    raw = Decode(File("gw_noend.gif"));
    EXPECT_EQ(raw.frames.size(), 2u);
    EXPECT_EQ(raw.frames[0].pixels, Decode(File("gw_shortdata.gif")).frames[0].pixels);
    // No colour table at all: nothing.
    Decode(File("gw_notable.gif"), false);

    // Rows of an interlaced image of 10 rows land in pass order.
    EXPECT_EQ(GifInterlaceRowMap(10), (std::vector<int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    EXPECT_TRUE(GifInterlaceRowMap(0).empty());
}

TEST_F(GifFiles, GifCoalesceOfTruncatedCopiesKeepsTheFramesBeforeTheCut) {
    for (const auto& [name, bytes] : Set().Files()) {
        SCOPED_TRACE(name);
        TGlimmetRawAnimation full;
        uint64_t used = 0;
        if (!DecodeGifBytes(Bytes(bytes), full, used))
            continue;
        for (size_t cut : {size_t{0}, size_t{5}, size_t{12}, bytes.size() / 3, bytes.size() / 2,
                           bytes.size() * 4 / 5, bytes.size() - 2, bytes.size() - 1}) {
            if (cut >= bytes.size()) continue;
            TGlimmetRawAnimation part;
            const bool ok = DecodeGifBytes(Bytes(bytes).first(cut), part, used);
            EXPECT_EQ(ok, !part.frames.empty()) << cut;
            EXPECT_LE(used, cut);
            ASSERT_LE(part.frames.size(), full.frames.size()) << cut;
            for (size_t f = 0; f < part.frames.size(); ++f) {
                EXPECT_EQ(part.frames[f].pixels, full.frames[f].pixels) << cut << " frame " << f;
                EXPECT_EQ(part.frames[f].delay, full.frames[f].delay);
            }
        }
        // Without the trailer nothing is lost.
        TGlimmetRawAnimation untrailed;
        ASSERT_TRUE(DecodeGifBytes(Bytes(bytes).first(bytes.size() - 1), untrailed, used));
        EXPECT_EQ(untrailed.frames.size(), full.frames.size());
    }
}

TEST_F(GifFiles, GifStreamsAndTheCanvasLoader) {
    // The signature test puts the position back; only the two versions count.
    struct Case {
        std::string bytes;
        bool gif;
    };
    for (const Case& c : {Case{"xxGIF87a", true}, Case{"xxGIF89a!", true}, Case{"xxGIF88a", false},
                          Case{"xxgif89a", false}, Case{"xxGIF89", false}, Case{"xx", false}}) {
        rtl::TReadOnlyStream stream(c.bytes.data(), c.bytes.size());
        stream.SetPosition(2);
        EXPECT_EQ(IsGifStream(stream), c.gif) << c.bytes;
        EXPECT_EQ(stream.Position(), 2);
        TGlimmetRawAnimation raw;
        EXPECT_FALSE(DecodeGifAnimation(stream, raw));
        EXPECT_EQ(raw.width, 0);
        if (!c.gif) {
            EXPECT_EQ(stream.Position(), 2) << "a foreign stream keeps its position";
        }
    }

    // Through the seam and the canvas: the frames of the file, premultiplied.
    RegisterEngineDecoders();
    const std::string& bytes = File("pil_transparent1.gif");
    rtl::TReadOnlyStream stream(bytes.data(), bytes.size());
    canvastest::TRecordingCanvas canvas;
    const auto animation = canvas.LoadAnimatedImage(&stream);
    ASSERT_NE(animation, nullptr);
    const TGlimmetRawAnimation raw = Decode(bytes);
    EXPECT_EQ(animation->FrameCount(), static_cast<int32_t>(raw.frames.size()));
    EXPECT_EQ(animation->width, 24);
    EXPECT_EQ(animation->loopCount, 0);
    ASSERT_EQ(canvas.imagePixels.size(), raw.frames.size());
    EXPECT_EQ(canvas.imagePixels.back(), raw.frames.back().pixels) << "opaque or clear pixels stay as they are";
    for (auto format : {TGlimmetAnimationFormat::afGif, TGlimmetAnimationFormat::afApng})
        RegisterAnimationDecoder(format, {});
}

TEST(GifLzw, CodesOutsideTheDictionaryFail) {
    std::vector<uint8_t> out(4);
    struct Case {
        std::vector<uint8_t> data;
        int minCodeSize;
        bool ok;
    };
    // Code size 2: clear 4, end 5, first free 6; codes are 3 bits.
    for (const Case& c : {
             Case{{0x2C}, 2, false},        // clear, end: no index written
             Case{{0x3C}, 2, false},        // clear, then 7: above the next free code
             Case{{0x34}, 2, false},        // clear, then 6 with no previous code
             Case{{0x04, 0x00}, 1, false},  // code sizes outside 2 to 8
             Case{{0x04, 0x00}, 9, false},
             Case{{}, 2, false},
             // clear, 1, 6 (= 1 1, the previous code and its first byte), 1: four indices, no end code
             Case{{0x8C, 0x03, 0x00}, 2, true},
         }) {
        std::fill(out.begin(), out.end(), 9);
        EXPECT_EQ(DecodeGifLzw(c.data, c.minCodeSize, out), c.ok) << c.minCodeSize;
    }
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 1, 1}));

    // clear, 1, 2, 6 (= 1 2) into three indices: the string that does not fit gives its first
    // byte, not its last.
    std::vector<uint8_t> three(3);
    EXPECT_TRUE(DecodeGifLzw(std::vector<uint8_t>{0x8C, 0x0C}, 2, three));
    EXPECT_EQ(three, (std::vector<uint8_t>{1, 2, 1}));
}

}  // namespace
}  // namespace quenvail::html
