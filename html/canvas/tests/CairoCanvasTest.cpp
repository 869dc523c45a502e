// The cairo canvas's own state read back through pixels, its transform and the caller's
// context: snapping, saved states and the layer stack, the paint cycle, matrices, the
// floating-point environment.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/base/tests/NonFiniteFloats.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;
using nonfinite::kNaN;
using nonfinite::kInf;
using scenetest::kRedPixel;
using scenetest::kClearPixel;

using scenetest::NewSurface;
using scenetest::PaintOn;
using scenetest::PixelAt;
using scenetest::TPixel;
using scenetest::TSurface;


// The alpha of each pixel of row y, as a string of '#' (opaque), '.' (empty) and '~'
// (anything between), to read coverage at a glance.
std::string RowCoverage(cairo_surface_t* surface, int y) {
    // One character stands for one pixel of the image, whatever the device scale: a surface made
    // 20 wide gives 20 characters even at device scale 2. A '~' in a row shows an antialiased
    // edge, which snapped fills must not have.
    std::string row;
    for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
        const int alpha = PixelAt(surface, x, y).alpha;
        row += alpha == 255 ? '#' : alpha == 0 ? '.' : '~';
    }
    return row;
}

TEST(CairoCanvasSnap, RectangleFillsCoverWholeDevicePixels) {
    struct Case {
        float scale;
        double deviceScale;
        float x, width;
        const char* row;  // the device pixels of one row
    };
    const Case cases[] = {
        {1.5f, 1, 0.2f, 10, "###############....."},  // round(0.3) = 0, round(15.3) = 15
        {1.25f, 1, 0.2f, 10, "#############......."},  // right edge 12.75 rounds to 13
        {1, 2, 0.2f, 9, "##################.."},      // the surface's device scale counts too
        {1, 1, 0.5f, 1, "##.................."},      // halves round to even: 0 and 2
        {1, 1, 1.5f, 1, "...................."},      // 2 and 2: nothing
        {2, 1, 2.25f, 3, "....######.........."},     // 4.5 rounds to 4, 10.5 to 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " device " << c.deviceScale << " x " << c.x);
        const TSurface surface = NewSurface(20, 4, c.deviceScale);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, surface.get(), c.scale, [&](TGlimmetCairoCanvas& cv) {
            // The canvas's scale and the surface's multiply, so scale 1 on a device scale of 2
            // gives 2. Snapping needs this product: 0.2 * 2 = 0.4 rounds to 0 and 9.2 * 2 = 18.4
            // to 18, hence 18 filled pixels.
            EXPECT_DOUBLE_EQ(cv.DeviceScale(), c.scale * c.deviceScale);
            // The height runs far past the surface's 4 rows, so the bottom edge plays no part in
            // the row that is read.
            cv.FillRect(kRed, c.x, 0, c.width, 100);
        });
        EXPECT_EQ(RowCoverage(surface.get(), 0), c.row);
    }
}

TEST(CairoCanvasSnap, DeviceScaleOfTheTarget) {
    TGlimmetCairoCanvas canvas;
    const TSurface hiDpi = NewSurface(4, 4, 2);
    cairo_t* cr = cairo_create(hiDpi.get());
    // Asked outside a paint and with no canvas scale set, so the answer comes from the context's
    // target alone. Without a context it falls back to 1, which leaves products unchanged.
    EXPECT_EQ(canvas.GetDeviceScale(cr), 2.0f);
    EXPECT_EQ(canvas.GetDeviceScale(nullptr), 1.0f);
    cairo_destroy(cr);
}

// The first two numbers of the radii are the top-left corner's x and y radius. With just one of
// them above zero the corner stays square and its pixel is filled.
TEST(CairoCanvasShapes, RoundedCornersNeedBothRadii) {
    struct Case {
        TGlimmetBorderRadii radii;
        bool cornerPixelFilled;  // the top-left pixel
    };
    const Case cases[] = {
        {{8, 8, 0, 0, 0, 0, 0, 0}, false},
        {{8, 0, 0, 0, 0, 0, 0, 0}, true},
        {{0, 8, 0, 0, 0, 0, 0, 0}, true},
        {{0, 0, 8, 8, 0, 0, 0, 0}, true},  // another corner is round, this one is not
        {{kNaN, 8, 0, 0, 0, 0, 0, 0}, false},  // nothing is drawn for a radius that is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top-left " << c.radii.topLeftX << ", " << c.radii.topLeftY);
        const TSurface surface = NewSurface(16, 16);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) { cv.FillRoundRect(c.radii, kRed, 0, 0, 16, 16); });
        // With both radii 8 the arc's centre is (8, 8). The nearest point of pixel (0, 0) is (1,
        // 1), about 9.9 away, so the pixel lies wholly outside the arc and must be exactly clear,
        // with no antialiased trace.
        EXPECT_EQ(PixelAt(surface.get(), 0, 0), c.cornerPixelFilled ? kRedPixel : kClearPixel);
    }
    // Negative radii count as none, and one positive radius in any place is enough here, even
    // though a corner needs two of them to be drawn round.
    EXPECT_FALSE(BorderRadiiNonZero({}));
    EXPECT_FALSE(BorderRadiiNonZero({-1, -1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(BorderRadiiNonZero({0, 0, 0, 0, 0, 0, 0, 0.5f}));
}

// Coordinates far past what cairo's fixed-point numbers hold must not wrap around onto the
// surface: the visible part is drawn where it belongs, nothing else.
TEST(CairoCanvasShapes, HugeGeometryDrawsOnlyItsVisiblePart) {
    // Cairo's 24.8 fixed-point coordinates end near 2^23, about 8.4 million. Both values are past
    // that; kFar would still fit a 32-bit integer, kHuge would not, so the two can fail in
    // different ways.
    constexpr float kHuge = 1e30f, kFar = 1e9f;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing. They can still read
        // kHuge and kFar because those are constexpr.
        void (*draw)(TGlimmetCairoCanvas&);
        std::vector<std::pair<int, int>> red, empty;
    };
    // The points to test lie away from partly covered edges, so exact colours can be expected. The
    // outline of width 2 is centred on x = 4 and covers 3 to 5, leaving (8, 8) empty inside it.
    // The ellipse is expected to draw nothing at all, although it reaches over the surface.
    const std::vector<Case> cases = {
        {"fill", [](TGlimmetCairoCanvas& cv) { cv.FillRect(kRed, 2, 2, kHuge, kHuge); }, {{4, 4}, {15, 15}},
         {{0, 0}, {1, 8}}},
        {"fill from far away", [](TGlimmetCairoCanvas& cv) { cv.FillRect(kRed, -kFar, 2, 2 * kFar, 4); },
         {{0, 3}, {15, 5}}, {{0, 0}, {8, 8}}},
        {"fill out of sight", [](TGlimmetCairoCanvas& cv) { cv.FillRect(kRed, 1e20f, 1e20f, kHuge, kHuge); }, {},
         {{0, 0}, {8, 8}, {15, 15}}},
        {"outline", [](TGlimmetCairoCanvas& cv) { cv.DrawRectangle(kRed, 4, 4, kHuge, kHuge, 2); },
         {{3, 8}, {8, 4}}, {{8, 8}, {15, 15}, {0, 0}}},
        {"clip", [](TGlimmetCairoCanvas& cv) {
             cv.PushClip({2, 2, kHuge, kHuge}, {});
             cv.FillRect(kRed, 0, 0, 16, 16);
         }, {{4, 4}, {15, 15}}, {{0, 0}, {1, 8}}},
        {"rounded", [](TGlimmetCairoCanvas& cv) {
             // The near corner must keep its radius of 4 beside sides this long: its centre is (6,
             // 6), and pixel (2, 2) reaches no closer than (3, 3), about 4.2 away, so it stays
             // empty.
             cv.FillRoundRect({4, 4, 4, 4, 4, 4, 4, 4}, kRed, 2, 2, kHuge, kFar);
         }, {{5, 5}, {15, 15}}, {{2, 2}, {0, 8}}},
        {"rounded clip", [](TGlimmetCairoCanvas& cv) {
             // The rounded corners lie near x = -1e9 and 1e9, so the visible edges are straight:
             // rows 2 to 13 are red across the whole width.
             cv.PushClip({-kFar, 2, 2 * kFar, 12}, {4, 4, 4, 4, 4, 4, 4, 4});
             cv.FillRect(kRed, 0, 0, 16, 16);
         }, {{0, 2}, {15, 13}}, {{0, 1}, {8, 14}}},
        {"line", [](TGlimmetCairoCanvas& cv) { cv.DrawLine(kRed, 0, -kFar, 8, kFar, 8, 2); }, {{0, 8}, {15, 7}},
         {{8, 5}, {8, 10}}},
        {"polyline", [](TGlimmetCairoCanvas& cv) {
             // Flat x, y pairs: in from the far left at y = 4, down at x = 8, out to the far right
             // at y = 12. Cutting the far ends must not move the two corners at x = 8.
             const float points[] = {-kFar, 4, 8, 4, 8, 12, kFar, 12};
             cv.DrawPolyline(points, kRed, 2);
         }, {{0, 4}, {8, 8}, {15, 12}}, {{12, 4}, {4, 12}}},
        {"ellipse", [](TGlimmetCairoCanvas& cv) { cv.FillEllipse(kRed, -kFar, -kFar, 2 * kFar, 2 * kFar); }, {},
         {{0, 0}, {8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSurface surface = NewSurface(16, 16);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            c.draw(cv);
            // An error stays with a cairo context and silences later drawing, so without this
            // check the points expected to be empty could pass for the wrong reason.
            EXPECT_EQ(cairo_status(cv.Context()), CAIRO_STATUS_SUCCESS);
        });
        for (const auto& [x, y] : c.red) EXPECT_EQ(PixelAt(surface.get(), x, y), kRedPixel) << x << ", " << y;
        for (const auto& [x, y] : c.empty) EXPECT_EQ(PixelAt(surface.get(), x, y), kClearPixel) << x << ", " << y;
    }
}

// Cutting a far line down to the visible part must keep the phase of its dots. The second line
// starts at the surface's edge and serves as the reference.
TEST(CairoCanvasShapes, ACutDottedLineKeepsItsDots) {
    const TSurface surface = NewSurface(32, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        // 1e9 is exact as a float and a multiple of 4, so dots counted from -1e9 fall on 0, 4, 8
        // and so on, just as those of the line that starts at 0.
        cv.DrawLine(kRed, 2, -1e9f, 2, 1e9f, 2, 2);  // dots every 4 pixels from -1e9
        cv.DrawLine(kRed, 2, 0, 6, 64, 6, 2);
    });
    EXPECT_EQ(RowCoverage(surface.get(), 2), RowCoverage(surface.get(), 6));
    // Two solid or two empty rows would also be equal; a gap between the dots rules out the solid
    // ones.
    EXPECT_NE(RowCoverage(surface.get(), 2).find('.'), std::string::npos);
}

// ---- Transform.

bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    // Exact comparison, with no tolerance: the expected values are small whole numbers that
    // doubles hold exactly. A NaN in either matrix makes the result false.
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

TEST(CairoCanvasTransform, SetMatrixComposesBeforeTheCurrentOne) {
    const TSurface surface = NewSurface(8, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 2, [](TGlimmetCairoCanvas& cv) {
        cairo_matrix_t expected;
        cairo_matrix_init_scale(&expected, 2, 2);
        // A paint at scale 2 starts from a plain scale by 2, the base that the steps below build
        // on.
        EXPECT_TRUE(SameMatrix(cv.Transform(), expected));
        // The new matrix acts on points first and the current one after it, so the shift of (10,
        // 5) is scaled by 2 and lands in the offsets as (20, 10).
        EXPECT_TRUE(cv.ApplyMatrix(1, 0, 0, 1, 10, 5));  // a translation in logical pixels
        cairo_matrix_init(&expected, 2, 0, 0, 2, 20, 10);
        EXPECT_TRUE(SameMatrix(cv.Transform(), expected));
        // The arguments are in the order of cairo_matrix_init: xx, yx, xy, yy, x0, y0. The turn
        // acts inside the earlier shift, so the offset stays at (20, 10) while the scale of 2
        // moves to yx and xy.
        EXPECT_TRUE(cv.ApplyMatrix(0, 1, -1, 0, 0, 0));  // then a quarter turn inside it
        cairo_matrix_init(&expected, 0, 2, -2, 0, 20, 10);
        EXPECT_TRUE(SameMatrix(cv.Transform(), expected));
        float sx = 0, sy = 0;
        // After the quarter turn xx and yy are both 0, so the scales have to come from the lengths
        // of the transformed axes: (0, 2) and (-2, 0) are each 2 long.
        cv.GetTransformScale(sx, sy);
        EXPECT_FLOAT_EQ(sx, 2);
        EXPECT_FLOAT_EQ(sy, 2);

        // One bad number in each of the six places in turn, so a check that left out any one of
        // them would show.
        const float refused[][6] = {
            {kNaN, 0, 0, 1, 0, 0}, {1, kInf, 0, 1, 0, 0}, {1, 0, -kInf, 1, 0, 0},
            {1, 0, 0, kNaN, 0, 0}, {1, 0, 0, 1, kInf, 0},  {1, 0, 0, 1, 0, kNaN},
        };
        for (const auto& m : refused) {
            EXPECT_FALSE(cv.ApplyMatrix(m[0], m[1], m[2], m[3], m[4], m[5]));
            // SetMatrix gives the test no answer to check, so its refusal is read from the
            // unchanged matrix.
            cv.SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
            EXPECT_TRUE(SameMatrix(cv.Transform(), expected));
        }
        // Results that overflow are refused too, leaving the last good matrix.
        cairo_matrix_t lastGood = cv.Transform();
        int accepted = 0;
        // Each accepted step multiplies the scale by about 3e38, and doubles end near 1.8e308, so
        // a ninth step cannot fit. The limit of 100 ends the loop if nothing is ever refused.
        while (cv.ApplyMatrix(3e38f, 0, 0, 3e38f, 0, 0) && accepted < 100) {
            ++accepted;
            lastGood = cv.Transform();
        }
        EXPECT_LT(accepted, 100);
        EXPECT_TRUE(SameMatrix(cv.Transform(), lastGood));
    });
}

TEST(CairoCanvasTransform, OutsideAPaint) {
    TGlimmetCairoCanvas canvas;
    // There is no context to transform outside a paint, so the call reports failure.
    EXPECT_FALSE(canvas.ApplyMatrix(1, 0, 0, 1, 0, 0));
    float sx = 0, sy = 0;
    // The zeros passed in are overwritten with 1, so a caller that multiplies or divides by the
    // scales still gets usable numbers.
    canvas.GetTransformScale(sx, sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
}

TEST(CairoCanvasTransform, PointsToPixelsTruncate) {
    // A point is 96/72 = 4/3 of a pixel. The fraction is cut towards zero: 10 gives 13.33 and so
    // 13, and -10 gives -13, not -14. For 0.75 the product must reach 1 exactly, since anything
    // just below would be cut to 0.
    const std::pair<float, float> cases[] = {{10, 13}, {-1, -1}, {0, 0}, {72, 96}, {0.75f, 1}, {-10, -13}};
    TGlimmetCairoCanvas canvas;
    for (const auto& [points, pixels] : cases) EXPECT_EQ(canvas.PtToPx(points), pixels) << points;
}

// ---- Saved states and the layer stack.

TEST(CairoCanvasStates, SavesPast64AreCountedAndTheirRestoresDoNothing) {
    const TSurface surface = NewSurface(8, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        // Each save is followed by a shift of 1, so save number i, from 0, holds the x offset i
        // and the loop ends at 70. The offset seen after a restore tells which save it returned
        // to.
        for (int i = 0; i < 70; ++i) {
            cv.SaveState();
            cv.SetMatrix(1, 0, 0, 1, 1, 0);
        }
        std::vector<double> offsets;  // the x offset after each restore
        for (int i = 0; i < 70; ++i) {
            cv.RestoreState();
            offsets.push_back(cv.Transform().x0);
        }
        // Saves 64 to 69 hold no matrix, and their restores come first, leaving the offset at 70.
        // The 64 real ones then return 63 down to 0, which makes 70 restores in all.
        std::vector<double> expected(6, 70.0);  // the restores of the six ignored saves
        for (int j = 63; j >= 0; --j) expected.push_back(j);
        EXPECT_EQ(offsets, expected);
        cv.RestoreState();  // one more than saved: nothing
        EXPECT_EQ(cv.Transform().x0, 0);
    });
}

TEST(CairoCanvasStates, RestorePopsExactlyTheEntriesPushedSinceItsSave) {
    const TSurface surface = NewSurface(16, 16);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        // This state is left open on purpose, so that the clip pushed after it is still in force
        // at the fill below.
        cv.SaveState();
        cv.PushClip({0, 0, 8, 16}, {});
        cv.SaveState();
        cv.PushClip({0, 0, 16, 4}, {});
        cv.PushOpacity(0.5f);
        // Handle 0 names no image, so there is nothing to mask with, but the entry still takes its
        // place on the stack and the restore has to remove it too.
        cv.PushImageMask(0, 0, 0, 4, 4);
        // Path clips count like the others.
        cairo_rectangle(cv.Context(), 0, 0, 2, 2);
        // The clip is taken from the path just built on the context itself, so nothing may start a
        // new path between the two calls.
        cv.PushPathClip(CAIRO_FILL_RULE_WINDING);
        cv.RestoreState();
        cv.FillRect(kRed, 0, 0, 16, 16);
    });
    // Only the first clip is left, and no opacity group.
    EXPECT_EQ(PixelAt(surface.get(), 7, 15), kRedPixel);
    // Opaque red at (7, 15) shows that the 4-row clip, the 2 by 2 path clip and the half opacity
    // are gone; this clear pixel shows that the restore did not also take the outer clip.
    EXPECT_EQ(PixelAt(surface.get(), 8, 0), kClearPixel);
}

// Per channel, with red 255, 0, 0 over 128: multiply gives 255 * 128 / 255 = 128 and 0; screen
// gives 255 and 128; darken takes the smaller, 128 and 0; difference gives 127 and 128.
TEST(CairoCanvasStates, BlendLayersCompositeWithTheirMode) {
    struct Case {
        TGlimmetBlendMode mode;
        TPixel expected;  // red drawn over grey 128
    };
    const std::vector<Case> cases = {
        {TGlimmetBlendMode::bmMultiply, {128, 0, 0, 255}},
        {TGlimmetBlendMode::bmScreen, {255, 128, 128, 255}},
        {TGlimmetBlendMode::bmDarken, {128, 0, 0, 255}},
        {TGlimmetBlendMode::bmDifference, {127, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        const TSurface surface = NewSurface(4, 4);
        TGlimmetCairoCanvas canvas;
        PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) {
            cv.FillRect({128, 128, 128, 255}, 0, 0, 4, 4);
            EXPECT_TRUE(cv.PushBlendMode(c.mode));
            // Only columns 0 and 1 are painted in the layer. Column 2 stays empty there and must
            // keep its grey when the layer is blended back.
            cv.FillRect(kRed, 0, 0, 2, 4);
            cv.PopBlendMode();
            cv.FillRect(kRed, 3, 0, 1, 4);  // after the pop: plain drawing again
        });
        EXPECT_EQ(PixelAt(surface.get(), 0, 0), c.expected) << int(c.mode);
        EXPECT_EQ(PixelAt(surface.get(), 2, 0), (TPixel{128, 128, 128, 255})) << int(c.mode);
        EXPECT_EQ(PixelAt(surface.get(), 3, 0), kRedPixel) << int(c.mode);
    }
    // Normal is no blend layer, and neither is a code outside the list.
    const TSurface surface = NewSurface(4, 4);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        EXPECT_FALSE(cv.PushBlendMode(TGlimmetBlendMode::bmNormal));
        EXPECT_FALSE(cv.PushBlendMode(static_cast<TGlimmetBlendMode>(16)));
        // A blend layer left open is closed by the restore of its state.
        cv.SaveState();
        EXPECT_TRUE(cv.PushBlendMode(TGlimmetBlendMode::bmMultiply));
        cv.RestoreState();
        // Cairo returns the innermost open group's surface here, or the context's own target when
        // no group is open, so equality means that the layer has been closed.
        EXPECT_EQ(cairo_get_group_target(cv.Context()), cairo_get_target(cv.Context()));
    });
}

TEST(CairoCanvasStates, RestoreReachesPastTheRecordedDepth) {
    const TSurface surface = NewSurface(8, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        cv.SaveState();
        // A single restore has to unwind all 300 entries. Opacity 1 keeps the groups from changing
        // any colour when they are painted back.
        for (int i = 0; i < 300; ++i) cv.PushOpacity(1);
        cv.RestoreState();
        // Every group was painted back: drawing reaches the target again.
        EXPECT_EQ(cairo_get_group_target(cv.Context()), cairo_get_target(cv.Context()));
        cv.FillRect(kRed, 0, 0, 8, 8);
    });
    EXPECT_EQ(PixelAt(surface.get(), 4, 4), kRedPixel);
}

TEST(CairoCanvasStates, ExtraPopsDoNothing) {
    const TSurface surface = NewSurface(8, 8);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [](TGlimmetCairoCanvas& cv) {
        cv.PushClip({0, 0, 4, 4}, {});
        cv.PopLayerEntry();
        // The one clip is already gone, so this pop and the three calls after it find an empty
        // stack. Passed on to cairo, a restore too many would put the context into error and the
        // fill below would be lost.
        cv.PopLayerEntry();
        cv.PopOpacity();
        cv.PopMask();
        cv.RestoreState();
        cv.FillRect(kRed, 0, 0, 8, 8);
    });
    EXPECT_EQ(PixelAt(surface.get(), 7, 7), kRedPixel);
}

// ---- The paint cycle and the caller's context.

struct TContextState {
    // What a caller can notice about its context after a paint. The group target is a borrowed
    // pointer, compared by identity and never released here.
    cairo_matrix_t matrix;
    double lineWidth;
    double clipX1, clipY1, clipX2, clipY2;
    cairo_operator_t op;
    cairo_surface_t* groupTarget;
    cairo_status_t status;
};

TContextState StateOf(cairo_t* cr) {
    TContextState s{};
    cairo_get_matrix(cr, &s.matrix);
    s.lineWidth = cairo_get_line_width(cr);
    // The extents are in user space, so they depend on the matrix as well as on the clip, and the
    // clip is compared by its bounding box.
    cairo_clip_extents(cr, &s.clipX1, &s.clipY1, &s.clipX2, &s.clipY2);
    s.op = cairo_get_operator(cr);
    s.groupTarget = cairo_get_group_target(cr);
    // Read last, so that an error raised by one of the calls above is recorded too.
    s.status = cairo_status(cr);
    return s;
}

void ExpectSameState(const TContextState& a, const TContextState& b) {
    EXPECT_TRUE(SameMatrix(a.matrix, b.matrix));
    EXPECT_EQ(a.lineWidth, b.lineWidth);
    EXPECT_EQ(a.clipX1, b.clipX1);
    EXPECT_EQ(a.clipY1, b.clipY1);
    EXPECT_EQ(a.clipX2, b.clipX2);
    EXPECT_EQ(a.clipY2, b.clipY2);
    EXPECT_EQ(a.op, b.op);
    EXPECT_EQ(a.groupTarget, b.groupTarget);
    EXPECT_EQ(a.status, b.status);
}

TEST(CairoCanvasPaint, EndPaintLeavesTheCallersContextAsFound) {
    struct Case {
        const char* name;
        void (*draw)(TGlimmetCairoCanvas&);
    };
    const Case cases[] = {
        {"nothing", [](TGlimmetCairoCanvas&) {}},
        {"clips left pushed", [](TGlimmetCairoCanvas& cv) {
             cv.PushClip({1, 1, 2, 2}, {});
             cv.PushClip({1, 1, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2});
         }},
        {"groups and states left open", [](TGlimmetCairoCanvas& cv) {
             // States and groups are interleaved because cairo's saves and groups nest: EndPaint
             // has to close them in exactly the reverse order or the context goes into error.
             cv.SaveState();
             cv.PushOpacity(0.5f);
             cv.SetMatrix(3, 0, 0, 3, 7, 7);
             cv.SaveState();
             cv.PushOpacity(0.25f);
             cv.DrawLine(kRed, 2, 0, 0, 9, 9, 3);
         }},
        {"300 entries", [](TGlimmetCairoCanvas& cv) {
             for (int i = 0; i < 300; ++i) cv.PushClip({0, 0, 8, 8}, {});
         }},
        {"a singular matrix", [](TGlimmetCairoCanvas& cv) {
             // All zeros are finite but cannot be inverted. Cairo answers such a matrix with an
             // error that stays with the context, which the status comparison after the paint
             // would catch.
             cv.SetMatrix(0, 0, 0, 0, 0, 0);
             cv.FillRect(kRed, 0, 0, 8, 8);
             cv.FillEllipse(kRed, 0, 0, 8, 8);
             cv.PushClip({0, 0, 4, 4}, {2, 2, 2, 2, 2, 2, 2, 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSurface surface = NewSurface(16, 16);
        cairo_t* cr = cairo_create(surface.get());
        // The caller's matrix, clip, line width and operator are all moved off cairo's defaults,
        // so a canvas that reset them to defaults instead of restoring them would fail.
        cairo_translate(cr, 2, 3);
        cairo_rectangle(cr, 0, 0, 10, 10);
        cairo_clip(cr);
        cairo_set_line_width(cr, 7);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        const TContextState before = StateOf(cr);
        TGlimmetCairoCanvas canvas;
        // The scale is set before BeginPaint and differs from 1, so the canvas has a matrix of its
        // own to undo even in the case that draws nothing.
        canvas.SetScale(1.5f);
        canvas.BeginPaint(cr);
        c.draw(canvas);
        canvas.EndPaint();
        ExpectSameState(StateOf(cr), before);
        cairo_destroy(cr);
    }
}

TEST(CairoCanvasPaint, TheCanvasDrawsInTheCallersSpace) {
    const TSurface surface = NewSurface(16, 16);
    cairo_t* cr = cairo_create(surface.get());
    cairo_translate(cr, 4, 4);  // as a window's handler hands a child widget's context
    TGlimmetCairoCanvas canvas;
    canvas.SetScale(2);
    canvas.BeginPaint(cr);
    // The caller's shift of 4 stays in device pixels and the canvas's scale applies inside it: 0
    // to 2 becomes 4 to 8 in both directions. Row 5 is therefore red in columns 4 to 7, and row 8
    // is the first one below.
    canvas.FillRect(kRed, 0, 0, 2, 2);
    canvas.EndPaint();
    cairo_destroy(cr);
    EXPECT_EQ(RowCoverage(surface.get(), 5), "....####........");
    EXPECT_EQ(RowCoverage(surface.get(), 8), "................");
}

// One canvas serves all three paints, so entries or states left over from a failed paint would
// show in the last one.
TEST(CairoCanvasPaint, AContextInErrorDrawsNothingAndTheNextPaintIsClean) {
    TGlimmetCairoCanvas canvas;
    const TSurface broken = NewSurface(8, 8);
    cairo_t* bad = cairo_create(broken.get());
    cairo_restore(bad);  // a restore without a save puts the context into error
    ASSERT_NE(cairo_status(bad), CAIRO_STATUS_SUCCESS);
    canvas.BeginPaint(bad);
    // BeginPaint does not take up a context that is already in error. The calls that follow run
    // without a context and must do nothing, EndPaint included.
    EXPECT_EQ(canvas.Context(), nullptr);
    canvas.PushClip({0, 0, 4, 4}, {});
    canvas.SaveState();
    canvas.FillRect(kRed, 0, 0, 8, 8);
    canvas.EndPaint();
    cairo_destroy(bad);
    EXPECT_EQ(PixelAt(broken.get(), 4, 4), kClearPixel);

    // A context that goes into error part way through a paint with entries pushed.
    const TSurface failing = NewSurface(8, 8);
    PaintOn(canvas, failing.get(), 1, [](TGlimmetCairoCanvas& cv) {
        cv.SaveState();
        cv.PushOpacity(0.5f);
        cv.PushClip({0, 0, 4, 4}, {1, 1, 1, 1, 1, 1, 1, 1});
        const double negative = -1;
        // Cairo refuses a negative dash length and puts the context into error, here with a state,
        // a group and a clip still open.
        cairo_set_dash(cv.Context(), &negative, 1, 0);
        ASSERT_NE(cairo_status(cv.Context()), CAIRO_STATUS_SUCCESS);
        cv.FillRect(kRed, 0, 0, 8, 8);
    });

    const TSurface good = NewSurface(8, 8);
    PaintOn(canvas, good.get(), 1, [](TGlimmetCairoCanvas& cv) {
        // The group is left open on purpose: the red reaches the surface only if the end of the
        // paint composites it. Pixel (7, 7) also lies outside the 4 by 4 clip of the failed paint,
        // so a leftover clip would show.
        cv.PushOpacity(1);
        cv.FillRect(kRed, 0, 0, 8, 8);
    });
    EXPECT_EQ(PixelAt(good.get(), 7, 7), kRedPixel);
}

TEST(CairoCanvasPaint, AZeroScaleDrawsNothingAndKeepsTheContextUsable) {
    const TSurface surface = NewSurface(8, 8);
    cairo_t* cr = cairo_create(surface.get());
    TGlimmetCairoCanvas canvas;
    // Scaling by 0 gives a matrix that cannot be inverted, and handing it to cairo would put the
    // caller's context into error. The status check after EndPaint guards against that.
    canvas.SetScale(0);
    canvas.BeginPaint(cr);
    canvas.FillRect(kRed, 0, 0, 8, 8);
    canvas.DrawPolyline(std::vector<float>{0, 0, 8, 8}, kRed, 2);
    canvas.EndPaint();
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    EXPECT_EQ(PixelAt(surface.get(), 0, 0), kClearPixel);
    EXPECT_EQ(PixelAt(surface.get(), 4, 4), kClearPixel);
}

// ---- Floating-point environment.

TEST(CairoCanvasFloat, ExceptionsAreHeldAndTheirFlagsDroppedAtTheOutermostLevel) {
    // The flags belong to the thread and stay set until cleared, so whatever ran earlier could
    // otherwise decide the checks below.
    std::feclearexcept(FE_ALL_EXCEPT);
    TGlimmetCairoCanvas canvas;
    canvas.MaskFloatExceptions();
    // The calls nest: this second one only adds a level, and it takes two restores to return to
    // the caller's environment.
    canvas.MaskFloatExceptions();
    // Volatile makes the division happen at run time; a result computed at compile time would
    // raise no flag.
    volatile double zero = 0;
    volatile double quotient = 1 / zero;
    (void)quotient;
    canvas.RestoreFloatExceptions();
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO)) << "the inner level keeps holding";
    canvas.RestoreFloatExceptions();
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO)) << "the flag raised while held is dropped";
    canvas.RestoreFloatExceptions();  // unbalanced: nothing

    // A flag raised before the paint is there again after it.
    std::feraiseexcept(FE_DIVBYZERO);
    const TSurface surface = NewSurface(8, 8);
    PaintOn(canvas, surface.get(), 1.5f, [](TGlimmetCairoCanvas& cv) {
        // The paint sets the caller's flags aside and starts with clear ones, so the flag raised
        // above is not visible until the paint is over.
        EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
        cv.FillEllipse(kRed, 0, 0, 5, 5);
    });
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
    // Leaves clear flags for the tests that run after this one in the same thread.
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

TEST(CairoCanvasGradientBudget, AMillionStopsFillThroughAStrip) {
    // A ramp from red to blue written as 2^20 stops, with a hard step to green at 3/4.
    constexpr int kStops = 1 << 20;
    TGlimmetLinearGradientLayer ramp;
    ramp.startPoint = {0, 0};
    ramp.endPoint = {64, 0};
    ramp.colorPoints.reserve(kStops);
    for (int i = 0; i < kStops; ++i) {
        // Both numbers are below 2^24 and so exact as floats; the first stop is exactly 0 and the
        // last exactly 1.
        const float t = float(i) / (kStops - 1);
        const auto blue = static_cast<uint8_t>(std::lround(255 * t));
        // The step at 0.75 falls on x = 48 of the 64 pixels, between two neighbouring stops, so no
        // visible blend from the ramp to green is expected.
        const TGlimmetWebColor colour = t < 0.75f ? TGlimmetWebColor{uint8_t(255 - blue), 0, blue, 255}
                                                  : TGlimmetWebColor{0, 255, 0, 255};
        ramp.colorPoints.push_back(MakeColorPoint(colour, t));
    }
    const TSurface surface = NewSurface(64, 4);
    TGlimmetCairoCanvas canvas;
    PaintOn(canvas, surface.get(), 1, [&](TGlimmetCairoCanvas& cv) { cv.FillLinearGradient({}, ramp, 0, 0, 64, 4); });
    // Colours are taken at pixel centres: column 0 is at 0.5 / 64, about 2 of blue, and column 32
    // at 32.5 / 64 = 0.508, about 126 of red and 129 of blue. The tolerances below cover both.
    const TPixel left = PixelAt(surface.get(), 0, 1), middle = PixelAt(surface.get(), 32, 1);
    EXPECT_GE(left.red, 250);
    EXPECT_LE(left.blue, 5);
    EXPECT_NEAR(middle.red, 127, 4);
    EXPECT_NEAR(middle.blue, 128, 4);
    // Column 60 is at 60.5 / 64 = 0.945, well past the step, so its green must be exact.
    EXPECT_EQ(PixelAt(surface.get(), 60, 1), (TPixel{0, 255, 0, 255}));
}

}  // namespace
}  // namespace quenvail::html
