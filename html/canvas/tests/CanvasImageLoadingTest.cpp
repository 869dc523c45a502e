// The loading defaults: still pictures through the registered pixel loader and animations
// through the registered decoders, tried GIF, then APNG, then WebP.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;

// Every test starts and ends with nothing registered.
class CanvasImageLoading : public ::testing::Test {
protected:
    // The registration functions take no canvas or fixture, so what one test registers would still
    // be in force for the next if it were not cleared.
    void SetUp() override { UnregisterAll(); }
    // Clearing here also matters for lifetime: the lambdas made by Decoder capture this fixture by
    // pointer and must not stay registered once it is destroyed.
    void TearDown() override { UnregisterAll(); }

    // Registering an empty value is how a slot is cleared. The formats are listed by hand, so a
    // new animation format has to be added here or its decoder would leak from one test into the
    // next.
    static void UnregisterAll() {
        RegisterImagePixelLoader({});
        for (auto format : {TGlimmetAnimationFormat::afGif, TGlimmetAnimationFormat::afApng,
                            TGlimmetAnimationFormat::afWebP})
            RegisterAnimationDecoder(format, {});
    }

    // A stream over a literal whose first byte names the format a test decoder recognises.
    static rtl::TReadOnlyStream StreamOf(const char* literal) {
        return rtl::TReadOnlyStream(literal, std::strlen(literal));
    }

    // Recognises streams that start with the tag; decodes two frames of 2 x 1 pixels.
    TGlimmetAnimationDecoder Decoder(char tag, bool decodes = true) {
        // Both callbacks write to the fixture's strings, which lets a test check the order of the
        // calls as well as the result. With decodes set to false the stream is still recognised,
        // but decoding then reports failure.
        TGlimmetAnimationDecoder d;
        d.recognise = [this, tag](rtl::TStream& stream) {
            // Noted before the byte is checked, so decoders that refuse the stream show up in the
            // record too.
            tried += tag;
            char first = 0;
            return stream.Read(&first, 1) == 1 && first == tag;
        };
        d.decode = [this, tag, decodes](rtl::TStream& stream, TGlimmetRawAnimation& out) {
            decodedBy += tag;
            // Recognising consumed one byte, so finding position 0 here shows that the loader
            // rewinds the stream between the two callbacks.
            EXPECT_EQ(stream.Position(), 0);
            if (!decodes) return false;
            out.width = 2;
            out.height = 1;
            out.loopCount = 3;
            // Straight alpha: (200, 100, 50) at half alpha, then opaque; then all transparent.
            out.frames.push_back({{50, 100, 200, 128, 1, 2, 3, 255}, 0});
            // Each frame holds 2 x 1 x 4 = 8 bytes, in the order blue, green, red, alpha. The
            // number after the pixels is the delay in milliseconds.
            out.frames.push_back({{9, 9, 9, 0, 40, 40, 40, 255}, 70});
            return true;
        };
        return d;
    }

    // One letter for each call to recognise, in call order. It accumulates until a test clears it.
    std::string tried;
    // One letter for each call to decode, including calls that go on to report failure.
    std::string decodedBy;
};

TEST_F(CanvasImageLoading, NothingIsLoadedWhileNoDecoderIsRegistered) {
    TRecordingCanvas canvas;
    auto stream = StreamOf("GIF89a");
    EXPECT_EQ(canvas.LoadImageFromStream(stream), 0u);
    EXPECT_EQ(canvas.LoadAnimatedImage(&stream), nullptr);
    EXPECT_EQ(canvas.LoadAnimatedImage(nullptr), nullptr);
    EXPECT_EQ(canvas.LoadImageFromFile("/nonexistent/picture.png"), 0u);
    EXPECT_EQ(canvas.LoadSvgImage({}), 0u);
    EXPECT_EQ(canvas.GetImageObject(1), nullptr);
    // Refusal happens before the canvas is asked for anything, so not even a failed image creation
    // is recorded.
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(CanvasImageLoading, StillPicturesBecomeImagesOfTheirPixels) {
    RegisterImagePixelLoader([](rtl::TStream& stream, TGlimmetDecodedPixels& out) {
        char first = 0;
        if (stream.Read(&first, 1) != 1 || first != 'P') return false;
        out.width = 1;
        out.height = 2;
        out.stride = 8;  // padded rows
        // Two rows of 8 bytes: 4 bytes for the single pixel, then 4 bytes of padding.
        out.pixels = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
        return true;
    });
    TRecordingCanvas canvas;
    auto good = StreamOf("PIC");
    // Read from position 2, the first byte would be 'C' and the loader would refuse it, so success
    // depends on the rewind.
    good.SetPosition(2);  // the loader reads from the start
    const TGlimmetImageHandle image = canvas.LoadImageFromStream(good);
    EXPECT_NE(image, 0u);
    const auto made = canvas.Named("CreateImageFromPixels");
    ASSERT_EQ(made.size(), 1u);
    // The arguments are width, height and stride. The stride is passed on as 8 rather than
    // tightened to 4, and the padding bytes below go with it.
    EXPECT_EQ(made[0].args, (std::vector<float>{1, 2, 8}));
    EXPECT_EQ(canvas.imagePixels[0], (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}));

    auto bad = StreamOf("JUNK");
    EXPECT_EQ(canvas.LoadImageFromStream(bad), 0u);
    EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 1u);

    // From a file, opened for reading.
    testsupport::TempFolder folder("qv-canvas");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(folder / "p.img") << "PIC";
    EXPECT_NE(canvas.LoadImageFromFile(folder / "p.img"), 0u);
    EXPECT_EQ(canvas.LoadImageFromFile(folder / "missing.img"), 0u);
    // A folder opens for reading, but reading it fails: no picture either, and no raise.
    EXPECT_EQ(canvas.LoadImageFromFile(folder.Path()), 0u);
    // One image from the good stream and one from the file; the missing file and the folder add
    // none.
    EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 2u);
}

TEST_F(CanvasImageLoading, AnimationsAreTriedGifThenApngThenWebP) {
    // Registered out of order: the order of trying is fixed.
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afWebP, Decoder('W'));
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif, Decoder('G'));
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afApng, Decoder('A'));
    TRecordingCanvas canvas;

    auto webp = StreamOf("WEBP");
    auto animation = canvas.LoadAnimatedImage(&webp);
    ASSERT_NE(animation, nullptr);
    // The first two decoders each consume a byte before refusing, so 'W' can match only if the
    // stream is rewound before each try.
    EXPECT_EQ(tried, "GAW");
    EXPECT_EQ(decodedBy, "W");

    // The records still hold the letters of the first load, which would hide what the second one
    // does.
    tried.clear();
    decodedBy.clear();
    auto gif = StreamOf("GIF");
    EXPECT_NE(canvas.LoadAnimatedImage(&gif), nullptr);
    EXPECT_EQ(tried, "G");
    EXPECT_EQ(decodedBy, "G");

    auto unknown = StreamOf("????");
    EXPECT_EQ(canvas.LoadAnimatedImage(&unknown), nullptr);
}

TEST_F(CanvasImageLoading, AnimationFramesBecomePremultipliedImagesWithTheirDelays) {
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afApng, Decoder('A'));
    TRecordingCanvas canvas;
    auto stream = StreamOf("APNG");
    const auto animation = canvas.LoadAnimatedImage(&stream);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->width, 2);
    EXPECT_EQ(animation->height, 1);
    EXPECT_EQ(animation->loopCount, 3);
    ASSERT_EQ(animation->FrameCount(), 2);
    EXPECT_EQ(animation->GetFrame(0).delay, 20);  // 0 ms is shown at 20 ms
    EXPECT_EQ(animation->GetFrame(1).delay, 70);
    // Two frames make 0 and 1 the valid indexes, so 2 is the first one out of range.
    EXPECT_THROW(animation->GetFrame(2), rtl::ERangeError);

    const auto made = canvas.Named("CreateImageFromPixels");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].args, (std::vector<float>{2, 1, 8}));
    EXPECT_EQ(animation->GetFrame(0).image, made[0].handle);
    EXPECT_EQ(animation->GetFrame(1).image, made[1].handle);
    // Colour x alpha / 255, truncated; opaque and transparent pixels as they must be.
    EXPECT_EQ(canvas.imagePixels[0], (std::vector<uint8_t>{25, 50, 100, 128, 1, 2, 3, 255}));
    // At alpha 0 the colour 9, 9, 9 becomes 0, 0, 0.
    EXPECT_EQ(canvas.imagePixels[1], (std::vector<uint8_t>{0, 0, 0, 0, 40, 40, 40, 255}));
}

TEST_F(CanvasImageLoading, AFrameThatCannotBeMadeReleasesTheFramesBefore) {
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif, Decoder('G'));
    TRecordingCanvas canvas;
    // The first image is made and the second creation returns handle 0.
    canvas.imagesBeforeFailure = 1;
    auto stream = StreamOf("GIF");
    EXPECT_EQ(canvas.LoadAnimatedImage(&stream), nullptr);
    const auto made = canvas.Named("CreateImageFromPixels");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].handle, 0u);
    // Just the first handle is released; the 0 of the failed creation is not passed on for
    // freeing.
    EXPECT_EQ(canvas.freedImages, (std::vector<TGlimmetImageHandle>{made[0].handle}));

    // A decoder that fails ends the loading; the others are not tried.
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif, Decoder('G', false));
    // This decoder recognises the same stream, so going on after the failed decode would leave
    // "GG" in the record instead of "G".
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afWebP, Decoder('G'));
    tried.clear();
    auto again = StreamOf("GIF");
    EXPECT_EQ(canvas.LoadAnimatedImage(&again), nullptr);
    EXPECT_EQ(tried, "G");
}

TEST_F(CanvasImageLoading, AFrameThatRaisesReleasesTheFramesBefore) {
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif, Decoder('G'));
    TRecordingCanvas canvas;
    canvas.imagesBeforeThrow = 1;
    auto stream = StreamOf("GIF");
    // An exception from the canvas reaches the caller, unlike one from a decoder's short read, but
    // the frames already made are released on the way out.
    EXPECT_THROW((void)canvas.LoadAnimatedImage(&stream), std::runtime_error);
    const auto made = canvas.Named("CreateImageFromPixels");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(canvas.freedImages, (std::vector<TGlimmetImageHandle>{made[0].handle}));
}

TEST_F(CanvasImageLoading, PixelsShorterThanTheirSizeSaysAreRefused) {
    struct Case {
        int32_t width, height, stride;
        size_t bytes;
    };
    // For 2 x 2 pixels a row needs 2 x 4 = 8 bytes and the picture 8 x 2 = 16. In the last case a
    // row needs 2147483647 x 4 bytes, which wraps to -4 in 32 bits; that would seem to fit the
    // stride of 8, and 16 bytes would seem enough.
    const Case cases[] = {
        {100, 100, 400, 4},      // far too few bytes
        {2, 2, 8, 15},           // one byte short
        {2, 2, 4, 16},           // rows narrower than the width
        {2, 2, -8, 16},          // a negative stride
        {2147483647, 2, 8, 16},  // a size whose byte count overflows 32 bits
    };
    TRecordingCanvas canvas;
    for (const Case& c : cases) {
        // Each pass replaces the loader of the pass before. The loader reports success, so the
        // refusal has to come from checking its output.
        RegisterImagePixelLoader([c](rtl::TStream&, TGlimmetDecodedPixels& out) {
            out.width = c.width;
            out.height = c.height;
            out.stride = c.stride;
            out.pixels.assign(c.bytes, 7);
            return true;
        });
        auto stream = StreamOf("P");
        EXPECT_EQ(canvas.LoadImageFromStream(stream), 0u) << c.width << "x" << c.height << " stride " << c.stride;
    }
    EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 0u);
}

TEST_F(CanvasImageLoading, StreamsThatEndEarlyAreRefusedNotRaised) {
    // Decoders that read with ReadBuffer raise when the data stops short.
    RegisterImagePixelLoader([](rtl::TStream& stream, TGlimmetDecodedPixels&) {
        // 16 bytes are asked for, but the stream below holds 4.
        uint8_t header[16];
        stream.ReadBuffer(header, sizeof header);
        return true;
    });
    TGlimmetAnimationDecoder d;
    // Accepts anything, so that the short read happens in decode.
    d.recognise = [](rtl::TStream&) { return true; };
    d.decode = [](rtl::TStream& stream, TGlimmetRawAnimation&) {
        uint8_t header[16];
        stream.ReadBuffer(header, sizeof header);
        return true;
    };
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afGif, d);
    TRecordingCanvas canvas;
    auto stream = StreamOf("GIF8");
    EXPECT_EQ(canvas.LoadImageFromStream(stream), 0u);
    EXPECT_EQ(canvas.LoadAnimatedImage(&stream), nullptr);
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(CanvasImageLoading, FramesOfTheWrongSizeAreRefused) {
    TGlimmetAnimationDecoder d;
    d.recognise = [](rtl::TStream&) { return true; };
    d.decode = [](rtl::TStream&, TGlimmetRawAnimation& out) {
        out.width = 2;
        out.height = 2;
        // A frame of 2 x 2 pixels takes 16 bytes, so this one is valid and the next, with 8, is
        // not.
        out.frames.push_back({std::vector<uint8_t>(16, 255), 100});
        out.frames.push_back({std::vector<uint8_t>(8, 255), 100});  // half a frame
        return true;
    };
    RegisterAnimationDecoder(TGlimmetAnimationFormat::afWebP, d);
    TRecordingCanvas canvas;
    auto stream = StreamOf("x");
    EXPECT_EQ(canvas.LoadAnimatedImage(&stream), nullptr);
    // Sizes are checked frame by frame: the first frame is already an image when the second is
    // refused, and so it has to be freed again.
    EXPECT_EQ(canvas.Count("CreateImageFromPixels"), 1u);
    EXPECT_EQ(canvas.freedImages.size(), 1u);
}

}  // namespace
}  // namespace quenvail::html
