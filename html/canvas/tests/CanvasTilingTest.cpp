// The default image tiling over the recording canvas: plain tiles from the origin, the
// pre-tiled bitmap for tiny tiles, and the fallbacks when no bitmap can be made.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "html/canvas/tests/RecordingCanvas.h"

namespace quenvail::html {
namespace {

using canvastest::TRecordedCall;
using canvastest::TRecordingCanvas;

// Each test has a recording canvas carry out DrawImageTiled and then reads back the calls it
// noted, so the choice between drawing tiles directly and going through an offscreen bitmap shows
// in their names, order and arguments. Switches on the canvas are set before the draw: they make
// the bitmap fail, make an image raise or change the transform scale. Where tens of thousands of
// tiles or more may be drawn one by one, recordDrawImage is off and the tests read drawImageCount
// and firstDrawImage instead of the call list.
constexpr TGlimmetImageHandle kImage = 5;

TEST(CanvasTiling, TilesFromTheAreaCornerCoverItExactly) {
    TRecordingCanvas canvas;
    canvas.DrawImageTiled(kImage, 0, 0, 100, 100, 0, 0, 1000, 1000);
    const auto draws = canvas.Named("DrawImage");
    ASSERT_EQ(draws.size(), 100u);
    EXPECT_EQ(canvas.Count("BeginOffscreen"), 0u);
    EXPECT_EQ(draws.front().args, (std::vector<float>{0, 0, 100, 100}));
    EXPECT_EQ(draws[1].args, (std::vector<float>{100, 0, 100, 100}));  // row by row
    // The last tile ends exactly at 1000, so an area that is a whole number of tiles wide gets no
    // extra row or column.
    EXPECT_EQ(draws.back().args, (std::vector<float>{900, 900, 100, 100}));
}

TEST(CanvasTiling, TheGridFollowsTheOrigin) {
    struct Case {
        float originX, originY, areaX, areaY;
        float firstX, firstY;
        size_t columns, rows;
    };
    // The first tile is the one that covers the area's corner. With the origin at 30 it starts at
    // 30 - 100 = -70, and 11 columns are needed to reach 1000. An origin of 250 steps back three
    // tiles to -50. An area from 50 to 1050 begins in the tile at 0 and ends in the one at 1000,
    // which makes 11 again.
    const Case cases[] = {
        {30, 0, 0, 0, -70, 0, 11, 10},      // origin right of the area's edge
        {-30, 0, 0, 0, -30, 0, 11, 10},     // origin left of it
        {0, 250, 0, 0, 0, -50, 10, 11},
        {0, 0, 50, 50, 0, 0, 11, 11},       // area off the grid
        {1000, 1000, 0, 0, 0, 0, 10, 10},   // origin a whole number of tiles away
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas;
        canvas.DrawImageTiled(kImage, c.originX, c.originY, 100, 100, c.areaX, c.areaY, 1000, 1000);
        const auto draws = canvas.Named("DrawImage");
        ASSERT_EQ(draws.size(), c.columns * c.rows) << c.originX << "," << c.originY;
        EXPECT_FLOAT_EQ(draws.front().args[0], c.firstX);
        EXPECT_FLOAT_EQ(draws.front().args[1], c.firstY);
        // The last tile reaches the area's far edge.
        EXPECT_GE(draws.back().args[0] + 100, c.areaX + 1000);
        // A tile that started at the far edge or beyond would show nothing in the area.
        EXPECT_LT(draws.back().args[0], c.areaX + 1000);
    }
}

// Drawn singly, these tiles would take 250 x 250 = 62500 draws. The bitmap brings that down to
// 4096 small draws and 16 large ones.
TEST(CanvasTiling, TinyTilesGoThroughOnePreTiledBitmap) {
    TRecordingCanvas canvas;
    canvas.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000);
    const auto begins = canvas.Named("BeginOffscreen");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].args, (std::vector<float>{256, 256}));
    const auto matrices = canvas.Named("SetMatrix");
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices[0].args, (std::vector<float>{1, 0, 0, 1, 0, 0}));

    // Into the bitmap: 64 x 64 draws of the small tile, then the big one over the area.
    std::vector<TRecordedCall> small, big;
    TGlimmetImageHandle bigImage = 0;
    // Both kinds of draw land in one list, so the handle tells them apart: kImage is the small
    // tile, another handle is the bitmap. EndOffscreen is the call that reports the bitmap's
    // handle.
    for (const TRecordedCall& c : canvas.calls) {
        if (c.name == "EndOffscreen") bigImage = c.handle;
        if (c.name == "DrawImage") (c.handle == kImage ? small : big).push_back(c);
    }
    ASSERT_EQ(small.size(), 64u * 64u);
    // With 64 tiles to a row, index 65 is the second tile of the second row.
    EXPECT_EQ(small[65].args, (std::vector<float>{4, 4, 4, 4}));
    EXPECT_EQ(small.back().args, (std::vector<float>{252, 252, 4, 4}));
    ASSERT_NE(bigImage, 0u);
    ASSERT_EQ(big.size(), 16u);  // ceil(1000 / 256) squared
    EXPECT_EQ(big[0].handle, bigImage);
    EXPECT_EQ(big[0].args, (std::vector<float>{0, 0, 256, 256}));
    EXPECT_EQ(canvas.freedImages, (std::vector<TGlimmetImageHandle>{bigImage}));
    // The bitmap can be freed only after the last draw that reads it.
    EXPECT_EQ(canvas.Names().back(), "FreeImage");
}

TEST(CanvasTiling, TheBitmapFollowsTheTransformScale) {
    TRecordingCanvas canvas;
    canvas.transformScaleX = 2;
    canvas.transformScaleY = 0.5f;  // below 1 counts as 1
    canvas.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000);
    const auto begins = canvas.Named("BeginOffscreen");
    ASSERT_EQ(begins.size(), 1u);
    // The bitmap is sized in device pixels: 256 units take 512 pixels at scale 2. The matrix
    // checked below carries the same scales, so the small tiles can be placed in canvas units and
    // still fill it.
    EXPECT_EQ(begins[0].args, (std::vector<float>{512, 256}));
    EXPECT_EQ(canvas.Named("SetMatrix")[0].args, (std::vector<float>{2, 0, 0, 1, 0, 0}));

    // A matrix that answers no finite scale draws as at scale 1.
    TRecordingCanvas degenerate;
    degenerate.transformScaleX = std::numeric_limits<float>::quiet_NaN();
    degenerate.transformScaleY = std::numeric_limits<float>::infinity();
    degenerate.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000);
    ASSERT_EQ(degenerate.Count("BeginOffscreen"), 1u);
    EXPECT_EQ(degenerate.Named("BeginOffscreen")[0].args, (std::vector<float>{256, 256}));
}

TEST(CanvasTiling, WithoutABitmapTheSmallTilesAreDrawnOneByOne) {
    TRecordingCanvas canvas;
    canvas.offscreenWorks = false;
    canvas.recordDrawImage = false;
    canvas.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000);
    // The bitmap is tried once, and its failure is noticed before a matrix is set or a tile is
    // drawn into it.
    EXPECT_EQ(canvas.Count("BeginOffscreen"), 1u);
    EXPECT_EQ(canvas.Count("SetMatrix"), 0u);
    EXPECT_EQ(canvas.drawImageCount, 250u * 250u);
    EXPECT_EQ(canvas.firstDrawImage.args, (std::vector<float>{0, 0, 4, 4}));
}

// Here the bitmap starts well and fails at its end. No image comes back, so there is nothing to
// draw or free, and the tiles are not drawn singly afterwards.
TEST(CanvasTiling, AFailedBitmapDrawsNothingMore) {
    TRecordingCanvas canvas;
    canvas.endOffscreenFails = true;
    canvas.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000);
    EXPECT_EQ(canvas.Count("DrawImage"), 64u * 64u);  // only those into the bitmap
    EXPECT_EQ(canvas.Count("FreeImage"), 0u);
}

TEST(CanvasTiling, BeyondAMillionTilesThePictureIsStretchedOverFewer) {
    TRecordingCanvas canvas;
    canvas.offscreenWorks = false;
    canvas.recordDrawImage = false;
    // Half-unit tiles would need 2000 x 2000 draws. The tile grows to 1000 / 998, about 1.002,
    // which gives some 998 in each direction; the upper bound leaves room for one more from
    // rounding.
    canvas.DrawImageTiled(kImage, 0, 0, 0.5f, 0.5f, 0, 0, 1000, 1000);
    EXPECT_EQ(canvas.Count("BeginOffscreen"), 1u);
    EXPECT_EQ(canvas.firstDrawImage.args, (std::vector<float>{0, 0, 1000.0f / 998, 1000.0f / 998}));
    EXPECT_GE(canvas.drawImageCount, 998u * 998u);
    EXPECT_LE(canvas.drawImageCount, 999u * 999u);

    // Only the direction with more than 1000 tiles is stretched.
    TRecordingCanvas narrow;
    narrow.offscreenWorks = false;
    // A million columns by two rows is over the limit because of the width alone, so the height of
    // 500 must come through unchanged.
    narrow.DrawImageTiled(kImage, 0, 0, 0.001f, 500, 0, 0, 1000, 1000);
    const auto few = narrow.Named("DrawImage");
    ASSERT_FALSE(few.empty());
    EXPECT_FLOAT_EQ(few[0].args[2], 1000.0f / 998);
    EXPECT_FLOAT_EQ(few[0].args[3], 500);
}

TEST(CanvasTiling, ThePreTiledBitmapIsFreedWhenDrawingItRaises) {
    TRecordingCanvas canvas;
    canvas.drawImageThrowsFor = 1000;  // the first image the recording canvas makes
    // The small tiles carry kImage, so the exception comes at the first draw of the finished
    // bitmap. It must reach the caller, with the image already freed on the way out.
    EXPECT_THROW(canvas.DrawImageTiled(kImage, 0, 0, 4, 4, 0, 0, 1000, 1000), std::runtime_error);
    EXPECT_EQ(canvas.freedImages, (std::vector<TGlimmetImageHandle>{1000}));
}

TEST(CanvasTiling, TinyTilesOverHugeAreasTakeFewBitmapsAndBoundedDraws) {
    // Each pre-tiled bitmap stays alive while the next is drawn from it, so their number is
    // what bounds the memory, and at a large scale each can be 4096 x 4096 pixels.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The largest float divided by the smallest overflows to infinity, so a tile count worked out
    // in float is of no use for the first case.
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        float tileW, tileH, areaW, areaH;
    };
    const Case cases[] = {
        {tiny, tiny, huge, huge},
        {1e-30f, 1e-30f, huge, huge},
        {tiny, 1, tiny * 4, huge},  // a narrow column of many rows: its width grows slowest
        {1, tiny, huge, huge},
        {0.001f, 0.001f, 1e6f, 1e6f},
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas;
        canvas.recordDrawImage = false;
        // This scale is finite, so it does not fall back to 1 as NaN does, and it asks for the
        // largest bitmaps.
        canvas.transformScaleX = canvas.transformScaleY = 1e30f;
        canvas.DrawImageTiled(kImage, 0, 0, c.tileW, c.tileH, 0, 0, c.areaW, c.areaH);
        EXPECT_LE(canvas.Count("BeginOffscreen"), 3u) << c.tileW << " x " << c.tileH;
        EXPECT_LE(canvas.drawImageCount, 3u * 256 * 256 + 1000u * 1000u) << c.tileW << " x " << c.tileH;
        // As many images are freed as bitmaps were finished, also when one bitmap is built from
        // another.
        EXPECT_EQ(canvas.freedImages.size(), canvas.Count("EndOffscreen"));
    }
}

TEST(CanvasTiling, NothingForBadArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TGlimmetImageHandle image;
        float args[8];
    };
    // Each row spoils a single argument, so one check cannot hide the lack of another. The eight
    // numbers are the origin, the tile size, the area's corner and the area's size, in the order
    // of the call.
    const Case cases[] = {
        {0, {0, 0, 10, 10, 0, 0, 100, 100}},
        {kImage, {0, 0, 0, 10, 0, 0, 100, 100}},
        {kImage, {0, 0, 10, -1, 0, 0, 100, 100}},
        {kImage, {0, 0, 10, 10, 0, 0, 0, 100}},
        {kImage, {0, 0, 10, 10, 0, 0, 100, -5}},
        {kImage, {nan, 0, 10, 10, 0, 0, 100, 100}},
        {kImage, {0, inf, 10, 10, 0, 0, 100, 100}},
        {kImage, {0, 0, nan, 10, 0, 0, 100, 100}},
        {kImage, {0, 0, 10, inf, 0, 0, 100, 100}},
        {kImage, {0, 0, 10, 10, -inf, 0, 100, 100}},
        {kImage, {0, 0, 10, 10, 0, nan, 100, 100}},
        {kImage, {0, 0, 10, 10, 0, 0, inf, 100}},
        {kImage, {0, 0, 10, 10, 0, 0, 100, nan}},
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas;
        const float* a = c.args;
        canvas.DrawImageTiled(c.image, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        // An empty list means that the arguments are turned down before even an offscreen bitmap
        // is begun.
        EXPECT_TRUE(canvas.calls.empty()) << a[0] << " " << a[1] << " " << a[2] << " " << a[3] << " " << a[4]
                                          << " " << a[5] << " " << a[6] << " " << a[7];
    }
}

}  // namespace
}  // namespace quenvail::html
