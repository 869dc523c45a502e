// The canvas's own state and the defaults built on other slots: surfaces, the saved-state
// depth, line styles, gradient path fills and the export of the bitmap target.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "html/canvas/tests/RecordingCanvas.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordingCanvas;

TEST(CanvasSurface, SizeLimits) {
    struct Case {
        int32_t width, height;
        bool made;
    };
    const Case cases[] = {
        {1, 1, true},        {8192, 8192, true},   {8193, 8192, false}, {8192, 8193, false},
        {0, 10, false},      {10, 0, false},       {-1, 10, false},     {65536, 65536, false},
        {65536, 1024, true},  // 2^26 exactly, in another shape
        {65536, 1025, false},
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas;
        canvas.surfacesGetPixels = false;  // no memory is touched for the large ones
        auto probe = canvas.NewSurface(c.width, c.height);
        EXPECT_EQ(canvas.Count("CreateSurface"), c.made ? 1u : 0u) << c.width << " x " << c.height;
    }
    TRecordingCanvas canvas;
    auto surface = canvas.NewSurface(8192, 8192);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Stride(), 8192 * 4);
    EXPECT_NE(surface->Pixels(), nullptr);
}

TEST(CanvasSurface, ASurfaceWithoutPixelsIsFreedAndNil) {
    TRecordingCanvas canvas;
    canvas.surfacesGetPixels = false;
    EXPECT_EQ(canvas.NewSurface(4, 4), nullptr);
    EXPECT_EQ(canvas.Count("CreateSurface"), 1u);
    EXPECT_EQ(canvas.liveSurfaces, 0);
}

TEST(CanvasSurface, ASizeWhoseStrideCannotBeHeldIsRefused) {
    // Width x 4 past the 32-bit stride: a mistake of the implementation, refused as such.
    for (const int32_t width : {536870912, std::numeric_limits<int32_t>::max(), -1}) {
        EXPECT_THROW(canvastest::TRecordingSurface(width, 1, false, nullptr), rtl::EArgumentException) << width;
    }
    EXPECT_THROW(canvastest::TRecordingSurface(1, -1, false, nullptr), rtl::EArgumentException);
    const canvastest::TRecordingSurface widest(536870911, 1, false, nullptr);
    EXPECT_EQ(widest.Stride(), 2147483644);
}

TEST(CanvasState, SeventyNestedSavesRestoreTheRightStates) {
    TRecordingCanvas canvas;
    for (int i = 1; i <= 70; ++i) {
        canvas.SetMatrix(float(i), 0, 0, 1, 0, 0);
        canvas.SaveState();
    }
    EXPECT_EQ(canvas.doSaveCount, 64);
    for (int i = 70; i >= 1; --i) {
        canvas.RestoreState();
        // Saves past the 64th kept nothing: their restores leave the state as it is and never
        // pop the state of an outer save.
        const float expected = i > 64 ? 70.0f : float(i);
        ASSERT_EQ(canvas.matrixA, expected) << "restore matching save " << i;
    }
    EXPECT_EQ(canvas.doRestoreCount, 64);
    canvas.RestoreState();  // nothing is saved any more
    EXPECT_EQ(canvas.doRestoreCount, 64);
    canvas.SaveState();
    canvas.RestoreState();
    EXPECT_EQ(canvas.doSaveCount, 65);
    EXPECT_EQ(canvas.doRestoreCount, 65);
}

TEST(CanvasState, LineStyleDashesScaleAndNumbers) {
    TRecordingCanvas canvas;
    TRecordingCanvas second;
    EXPECT_NE(canvas.CanvasNumber(), second.CanvasNumber());
    EXPECT_GE(CanvasesCreated(), second.CanvasNumber());
    EXPECT_EQ(canvas.Scale(), 1);
    canvas.SetScale(2.5f);
    EXPECT_EQ(canvas.Scale(), 2.5f);
    canvas.SetLineStyle(1, 2);
    EXPECT_EQ(canvas.LineCap(), 1);
    EXPECT_EQ(canvas.LineJoin(), 2);
    std::vector<float> dashes{4, 2, 1};
    canvas.SetLineDash(dashes, 3);
    dashes[0] = 99;  // the canvas keeps its own copy
    EXPECT_EQ(canvas.LineDash(), (std::vector<float>{4, 2, 1}));
    EXPECT_EQ(canvas.LineDashOffset(), 3);
    canvas.ClearLineDash();
    EXPECT_TRUE(canvas.LineDash().empty());
    EXPECT_EQ(canvas.LineDashOffset(), 0);
    EXPECT_TRUE(canvas.SupportsTransforms());
    EXPECT_EQ(canvas.GetDeviceScale(nullptr), 1);
    EXPECT_FALSE(canvas.PushBlendMode(TGlimmetBlendMode::bmMultiply));
    EXPECT_FALSE(canvas.BeginShapePaint(&dashes));
    float ratio = 7;
    EXPECT_FALSE(canvas.GetImageAspectRatio(1, ratio));
    EXPECT_EQ(ratio, 0);
}

TEST(CanvasShapes, UniformRoundRectHasEightEqualRadii) {
    TRecordingCanvas canvas;
    canvas.FillRoundRectUniform(BlackColor, 1, 2, 30, 40, 5);
    const auto fills = canvas.Named("FillRoundRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args, (std::vector<float>{1, 2, 30, 40, 5, 5, 5, 5, 5, 5, 5, 5}));
}

TEST(CanvasShapes, GradientPathFillsClipInsideASavedState) {
    TRecordingCanvas canvas;
    TGlimmetLinearGradientLayer plain;
    canvas.FillPathLinearGradient(plain, true);
    EXPECT_EQ(canvas.Names(), (std::vector<std::string>{"SaveState", "ClipToPath", "FillLinearGradient",
                                                          "RestoreState"}));
    EXPECT_EQ(canvas.calls[1].args[0], 1.0f);
    EXPECT_EQ(canvas.calls[2].args, (std::vector<float>{-1000000, -1000000, 2000000, 2000000}));

    // A gradient in bounding-box units fills its own unit box, with a margin, under its matrix.
    canvas.calls.clear();
    TGlimmetRadialGradientLayer boxed;
    boxed.hasTransform = true;
    boxed.transform = TGlimmetMatrix{20, 0, 0, 10, 5, 6};
    canvas.FillPathRadialGradient(boxed, false);
    EXPECT_EQ(canvas.Names(), (std::vector<std::string>{"SaveState", "ClipToPath", "SetMatrix",
                                                          "FillRadialGradient", "RestoreState"}));
    EXPECT_EQ(canvas.calls[2].args, (std::vector<float>{20, 0, 0, 10, 5, 6}));
    EXPECT_EQ(canvas.calls[3].args, (std::vector<float>{-1, -1, 3, 3}));
    EXPECT_EQ(canvas.matrixA, 1);  // the matrix went with the state

    // A fill that raises still restores the state it saved.
    canvas.calls.clear();
    canvas.gradientFillsThrow = true;
    EXPECT_THROW(canvas.FillPathLinearGradient(plain, false), std::runtime_error);
    EXPECT_THROW(canvas.FillPathRadialGradient(boxed, false), std::runtime_error);
    EXPECT_EQ(canvas.Count("RestoreState"), 2u);
    EXPECT_EQ(canvas.doSaveCount, canvas.doRestoreCount);
    EXPECT_EQ(canvas.matrixA, 1);

    // Gradient strokes are not drawn by default: the path is dropped.
    canvas.calls.clear();
    canvas.StrokePathLinearGradient(plain, 2);
    canvas.StrokePathRadialGradient(boxed, 2);
    canvas.EndPath();
    EXPECT_EQ(canvas.Names(), (std::vector<std::string>{"BeginPath", "BeginPath", "BeginPath"}));
}

std::vector<uint8_t> Bytes(const rtl::TMemoryStream& stream) { return stream.Bytes(); }

TEST(CanvasExport, WithoutABitmapTargetNothingIsWritten) {
    TRecordingCanvas canvas;
    rtl::TMemoryStream png, bmp;
    canvas.SaveAsPng(png);
    canvas.SaveAsBmp(bmp);
    EXPECT_EQ(png.Size(), 0);
    EXPECT_EQ(bmp.Size(), 0);
    EXPECT_EQ(canvas.freePixelsCount, 0);
}

TEST(CanvasExport, TheBitmapTargetIsWrittenAndItsPixelsFreed) {
    TRecordingCanvas canvas;
    canvas.bitmap = {1, 2, 3, 255, 4, 5, 6, 255};
    canvas.bitmapWidth = 2;
    canvas.bitmapHeight = 1;
    canvas.bitmapStride = 8;
    rtl::TMemoryStream png, bmp;
    canvas.SaveAsPng(png);
    canvas.SaveAsBmp(bmp);
    EXPECT_EQ(canvas.freePixelsCount, 2);
    const auto pngBytes = Bytes(png);
    ASSERT_GT(pngBytes.size(), 8u);
    EXPECT_EQ(pngBytes[1], 'P');
    const auto bmpBytes = Bytes(bmp);
    ASSERT_EQ(bmpBytes.size(), 62u);
    EXPECT_EQ(std::vector<uint8_t>(bmpBytes.begin() + 54, bmpBytes.end()), canvas.bitmap);

    // The file forms create or truncate.
    testsupport::TempFolder folder("qv-canvas");
    const std::string name = folder / "out.bmp";
    {
        std::ofstream old(name, std::ios::binary);
        old << std::string(500, 'x');
    }
    canvas.SaveAsBmpFile(name);
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, bmpBytes);
    canvas.SaveAsPngFile(folder / "out.png");
    std::ifstream pngIn(folder / "out.png", std::ios::binary);
    EXPECT_EQ((std::vector<uint8_t>{std::istreambuf_iterator<char>(pngIn), {}}), pngBytes);
    EXPECT_THROW(canvas.SaveAsPngFile(folder / "missing/out.png"), rtl::EOSError);

    // A stream that refuses the bytes: the pixels go back all the same.
    const int freedBefore = canvas.freePixelsCount;
    rtl::TReadOnlyStream readOnly(nullptr, 0);
    EXPECT_THROW(canvas.SaveAsPng(readOnly), rtl::EStreamError);
    EXPECT_THROW(canvas.SaveAsBmp(readOnly), rtl::EStreamError);
    EXPECT_EQ(canvas.freePixelsCount, freedBefore + 2);
}

}  // namespace
}  // namespace quenvail::html
