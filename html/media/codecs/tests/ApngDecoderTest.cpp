// The animated PNG decoder against apngdis and python's imaging library on files made at
// test time (apng_pictures.py: its chunk writer's files of every colour type and bit depth,
// apngasm's and the library's own), the behaviours checked one by one, and truncated copies
// of every file.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/Glimmet.PngImageData.h"
#include "html/media/codecs/tests/AnimationReference.h"

namespace quenvail::html {
namespace {

using animtest::Bytes;
using animtest::FrameDifference;
using animtest::PixelAt;

// What fails the whole file: Adam7, a region one pixel beyond the canvas, acTL without
// frames, a damaged zlib stream; and files that are not animated. apngdis shows frames of
// most of them: those of a damaged stream as far as it read them, a frame beyond the canvas
// cut, a still picture as one frame.
constexpr std::array<const char*, 6> kRefused = {"cw_adam7.png", "cw_beyond.png",   "cw_noframes.png",
                                                 "cw_badzlib.png", "cw_plain.png", "cw_late_actl.png"};

// The files and the reference decodings, made once for the whole suite; apngdis's only for
// the suite that compares with them.
struct TApngScript {
    static constexpr const char* kName = "apng_pictures.py";
};

template <bool withTools>
class TApngSuite : public animtest::TPictureSuite<TApngScript, withTools> {
protected:
    static TGlimmetRawAnimation Decode(const std::string& name, bool expectOk = true) {
        TGlimmetRawAnimation raw;
        const bool ok = DecodeApngBytes(Bytes(animtest::TPictureSuite<TApngScript, withTools>::File(name)), raw);
        EXPECT_EQ(ok, expectOk) << name;
        EXPECT_EQ(ok, !raw.frames.empty());
        for (const auto& frame : raw.frames)
            EXPECT_EQ(frame.pixels.size(), size_t(raw.width) * size_t(raw.height) * 4);
        return raw;
    }
};
using ApngFiles = TApngSuite<false>;
using ApngPeerFiles = TApngSuite<true>;

TEST_F(ApngFiles, ApngFramesEqualReference) {
    // 16-bit grey is left out: the library reads it as 32-bit integers and clips them on
    // conversion; its 8-bit twin is compared instead (next test). Keys other than those of
    // 8-bit samples, which the library does not apply, are checked in a test of their own.
    std::vector<std::string> names = {"pil_rgba_ops.png", "pil_rgba_over.png", "pil_rgba_source.png", "pil_rgb.png", "pil_palette.png",
                                      "pil_default_outside.png", "cw_outside.png", "cw_ops.png",
                                      "asm_rgba.png", "asm_rgba_first_skipped.png", "asm_rgba_partial.png",
                                      "asm_rgb.png", "asm_palette.png", "asm_gray.png", "asm_gray_alpha.png",
                                      "asm_chosen_type.png"};
    for (const char* kind : {"type0_depth1", "type0_depth2", "type0_depth4", "type0_depth8", "type2_depth8",
                             "type2_depth16", "type3_depth1", "type3_depth2", "type3_depth4", "type3_depth8",
                             "type4_depth8", "type4_depth16", "type6_depth8", "type6_depth16"})
        names.push_back(std::string("cw_") + kind + ".png");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto found = Set().References().find(name);
        ASSERT_NE(found, Set().References().end()) << "no reference decoding";
        const animtest::TReference& ref = found->second;
        const TGlimmetRawAnimation raw = Decode(name);
        ASSERT_EQ(raw.width, ref.width);
        ASSERT_EQ(raw.height, ref.height);
        ASSERT_EQ(raw.frames.size(), ref.frames.size());
        EXPECT_EQ(raw.loopCount, ref.loop);
        for (size_t f = 0; f < raw.frames.size(); ++f) {
            EXPECT_EQ(raw.frames[f].delay, ref.delays[f]) << "frame " << f;
            // Exact: partial alpha is only ever copied in these files (the library blends it
            // over the canvas by its paste formula, not source-over; the blending itself has
            // its own tests).
            EXPECT_EQ(FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, false, 0), "") << "frame " << f;
        }
    }
}

TEST_F(ApngPeerFiles, ApngFramesEqualApngdis) {
    size_t compared = 0;
    for (const auto& [name, ref] : Set().ToolReferences()) {
        if (std::find(kRefused.begin(), kRefused.end(), name) != kRefused.end()) continue;
        SCOPED_TRACE(name);
        const TGlimmetRawAnimation raw = Decode(name);
        ASSERT_EQ(raw.width, ref.width);
        ASSERT_EQ(raw.height, ref.height);
        // The acTL of cw_outside announces two of its three frames; apngdis shows all three.
        ASSERT_EQ(raw.frames.size(), ref.frames.size() - (name == "cw_outside.png" ? 1 : 0));
        for (size_t f = 0; f < raw.frames.size(); ++f) {
            EXPECT_EQ(raw.frames[f].delay, ref.delays[f]) << "frame " << f;
            // Exact, but where a frame is blended over the canvas with partial alpha: there
            // apngdis rounds apart by up to 2, also where the result is opaque.
            const int blended = name == "cw_blend_partial.png" || name == "pil_rgba_over_partial.png" ? 2 : 0;
            EXPECT_EQ(FrameDifference(raw.frames[f].pixels, ref.frames[f], raw.width, false, blended, blended), "")
                << "frame " << f;
        }
        ++compared;
    }
    EXPECT_GE(compared, 40u);
}

TEST_F(ApngFiles, ApngSixteenBitSamplesGiveTheirHighBytes) {
    for (const char* type : {"0", "2", "4", "6"}) {
        SCOPED_TRACE(type);
        const TGlimmetRawAnimation narrow = Decode(std::string("cw_twin") + type + "_8.png");
        const TGlimmetRawAnimation wide = Decode(std::string("cw_twin") + type + "_16.png");
        ASSERT_EQ(narrow.frames.size(), 1u);
        ASSERT_EQ(wide.frames.size(), 1u);
        EXPECT_EQ(narrow.frames[0].pixels, wide.frames[0].pixels);
    }
}

TEST_F(ApngFiles, ApngOperationsKeysAndFrameCounts) {
    // A 1-bit grey key of 1: white samples clear, black ones opaque.
    TGlimmetRawAnimation raw = Decode("cw_graykey.png");
    ASSERT_EQ(raw.frames.size(), 1u);
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(PixelAt(raw, 0, 1, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // 16-bit keys: the whole sample, not its high byte, must match.
    raw = Decode("cw_graykey16.png");
    ASSERT_EQ(raw.frames.size(), 1u);
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), (std::array<uint8_t, 4>{0x12, 0x12, 0x12, 0}));
    EXPECT_EQ(PixelAt(raw, 0, 1, 0), (std::array<uint8_t, 4>{0x12, 0x12, 0x12, 255}));
    raw = Decode("cw_rgbkey16.png");
    ASSERT_EQ(raw.frames.size(), 1u);
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), (std::array<uint8_t, 4>{0x9A, 0x56, 0x12, 0}));
    EXPECT_EQ(PixelAt(raw, 0, 1, 0), (std::array<uint8_t, 4>{0x9A, 0x56, 0x12, 255}));

    // The default image outside the animation is no frame; acTL's count of 2 cuts the third;
    // 1/0 s is 10 ms and 1/3 s 333 ms.
    raw = Decode("cw_outside.png");
    ASSERT_EQ(raw.frames.size(), 2u);
    EXPECT_EQ(raw.frames[0].delay, 10);
    EXPECT_EQ(raw.frames[1].delay, 333);
    EXPECT_EQ(raw.loopCount, 0);

    // Dispose 2 on the first frame clears its region; blend 0 punches the frame's clear
    // pixels into the canvas, blend 1 draws over them.
    raw = Decode("cw_ops.png");
    ASSERT_EQ(raw.frames.size(), 4u);
    const std::array<uint8_t, 4> solid{50, 100, 200, 255}, drawn{70, 60, 50, 255}, clear{9, 9, 9, 0};
    EXPECT_EQ(PixelAt(raw, 0, 0, 0), solid);
    EXPECT_EQ(raw.frames[1].pixels, raw.frames[0].pixels);
    EXPECT_EQ(PixelAt(raw, 2, 1, 1), clear);
    EXPECT_EQ(PixelAt(raw, 2, 2, 1), drawn);
    EXPECT_EQ(PixelAt(raw, 3, 1, 1), clear);
    EXPECT_EQ(PixelAt(raw, 3, 3, 2), solid);
    EXPECT_EQ(PixelAt(raw, 3, 4, 2), drawn);

    for (const char* name : kRefused) Decode(name, false);
}

TEST_F(ApngFiles, ApngTruncatedCopiesKeepTheFramesBeforeTheCut) {
    for (const auto& [name, bytes] : Set().Files()) {
        SCOPED_TRACE(name);
        TGlimmetRawAnimation full;
        if (!DecodeApngBytes(Bytes(bytes), full)) continue;
        for (size_t cut = 8; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 23)) {
            TGlimmetRawAnimation part;
            const bool ok = DecodeApngBytes(Bytes(bytes).first(cut), part);
            EXPECT_EQ(ok, !part.frames.empty()) << cut;
            ASSERT_LE(part.frames.size(), full.frames.size()) << cut;
            for (size_t f = 0; f < part.frames.size(); ++f)
                EXPECT_EQ(part.frames[f].pixels, full.frames[f].pixels) << cut << " frame " << f;
        }
    }
}

TEST_F(ApngFiles, ApngStreamsAndTheCanvasLoader) {
    struct Case {
        std::string name;
        bool animated;
    };
    for (const Case& c : {Case{"cw_ops.png", true}, Case{"pil_rgb.png", true}, Case{"cw_plain.png", false},
                          Case{"cw_late_actl.png", false}}) {
        const std::string bytes = "ab" + File(c.name);
        rtl::TReadOnlyStream stream(bytes.data(), bytes.size());
        stream.SetPosition(2);
        EXPECT_EQ(IsAnimatedPngStream(stream), c.animated) << c.name;
        EXPECT_EQ(stream.Position(), 2);
        TGlimmetRawAnimation raw;
        EXPECT_EQ(DecodeApngAnimation(stream, raw), c.animated) << c.name;
    }
    for (const std::string& bytes : {std::string("GIF89a"), std::string("\x89PNG\r\n\x1a", 7), std::string()}) {
        rtl::TReadOnlyStream stream(bytes.data(), bytes.size());
        EXPECT_FALSE(IsAnimatedPngStream(stream));
        EXPECT_EQ(stream.Position(), 0);
    }

    RegisterEngineDecoders();
    const std::string& bytes = File("cw_ops.png");
    rtl::TReadOnlyStream stream(bytes.data(), bytes.size());
    canvastest::TRecordingCanvas canvas;
    const auto animation = canvas.LoadAnimatedImage(&stream);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->FrameCount(), 4);
    EXPECT_EQ(animation->width, 6);
    EXPECT_EQ(canvas.imagePixels.front(), Decode("cw_ops.png").frames.front().pixels);
    for (auto format : {TGlimmetAnimationFormat::afGif, TGlimmetAnimationFormat::afApng})
        RegisterAnimationDecoder(format, {});
}

TEST(PngImageData, InflateToTheExactSizeAndUnfilter) {
    const std::string text(1000, 'q');
    std::vector<uint8_t> packed(compressBound(text.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> out;
    EXPECT_TRUE(InflateBytes(packed, out, 1000));
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_TRUE(InflateBytes(packed, out, 10)) << "what follows the expected size is ignored";
    EXPECT_EQ(out, std::vector<uint8_t>(10, 'q'));
    EXPECT_FALSE(InflateBytes(packed, out, 1001));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(InflateBytes(std::span(packed).first(packed.size() / 2), out, 1000));
    EXPECT_FALSE(InflateBytes({}, out, 1));
    EXPECT_FALSE(InflateBytes(packed, out, uint64_t{1} << 40)) << "more than the input can hold";
    std::vector<uint8_t> damaged = packed;
    damaged[2] = 0xFF;
    EXPECT_FALSE(InflateBytes(damaged, out, 1000));

    // Two rows of 2 pixels of 2 bytes: Sub, then Paeth.
    std::vector<uint8_t> rows = {1, 10, 20, 5, 5, 4, 1, 2, 3, 4};
    ASSERT_TRUE(UnfilterPngRows(rows, 4, 2, 2));
    EXPECT_EQ(rows, (std::vector<uint8_t>{1, 10, 20, 15, 25, 4, 11, 22, 18, 29}));
    // A picture at the pixel bound whose 16-bit samples make rows of 2^29 bytes: refused
    // from its sizes, before anything of that size is allocated; one pixel more is refused
    // by the bound itself.
    TGlimmetPngFormat wide;
    wide.colorType = 6;
    wide.bitDepth = 16;
    TGlimmetPixelBuffer pixels;
    EXPECT_FALSE(DecodePngImageData(packed, 1 << 26, 1, wide, pixels));
    EXPECT_FALSE(DecodePngImageData(packed, (1 << 26) + 1, 1, wide, pixels));
    EXPECT_TRUE(pixels.empty());

    std::vector<uint8_t> unknown = {5, 0, 0, 0, 0};
    EXPECT_FALSE(UnfilterPngRows(unknown, 4, 1, 2));
    EXPECT_FALSE(UnfilterPngRows(rows, 4, 3, 2)) << "the length must be that of the rows";
}

}  // namespace
}  // namespace quenvail::html
