// The cairo canvas's core drawing compared with rsvg-convert's rendering of the same scenes
// (html/canvas/tests/scenes/core-*.svg) at every drawing scale, within 2 of 255 per channel.

#include <gtest/gtest.h>

#include <limits>

#include "html/canvas/tests/SceneHarness.h"
#include "html/base/tests/NonFiniteFloats.h"

namespace quenvail::html {
namespace {

using scenetest::kRed;
using scenetest::kBlue;
using scenetest::kBlack;
using nonfinite::kNaN;
using nonfinite::kInf;

using scenetest::ExpectScene;

// Draws small scenes with the canvas's fill, clip, opacity, state, matrix and line calls and hands
// each one to ExpectScene as a name, a size and a drawing lambda. The lambda is one half of the
// comparison, so a change to its coordinates or colours needs the same change in the scene's SVG.
// Several scenes finish with a fill that lands in the right place only if the clips, states or
// matrices before it were undone or refused.
constexpr TGlimmetWebColor kLime{0, 255, 0, 255};
constexpr TGlimmetWebColor kDarkGreen{0, 128, 0, 255};

// One x and one y radius serve all four corners: Radii(8, 4) gives {8, 4, 8, 4, 8, 4, 8, 4}.
TGlimmetBorderRadii Radii(float x, float y) { return {x, y, x, y, x, y, x, y}; }

TEST(CairoCoreScene, RectanglesSnapToDevicePixels) {
    ExpectScene({"core-snap", 20, 20}, [](TGlimmetCairoCanvas& canvas) {
        // Without snapping, the edge at 10.2 would leave 20 percent cover, about 51 of 255, in
        // pixel column 10 at scale 1, far beyond the tolerance.
        canvas.FillRect(kRed, 0.2f, 0.2f, 10, 10);
        canvas.FillRect(kBlue, 12, 12, 8, 8);
    });
}

TEST(CairoCoreScene, ClipWithOnlyYRadiiIsSquare) {
    ExpectScene({"core-clip-y-radii", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.PushClip({4, 4, 24, 16}, Radii(0, 8));
        canvas.FillRect(kRed, 0, 0, 32, 32);
    });
}

TEST(CairoCoreScene, ClipWithXRadiiIsRounded) {
    ExpectScene({"core-clip-rounded", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.PushClip({4, 4, 24, 24}, Radii(8, 4));
        canvas.FillRect(kBlue, 0, 0, 32, 32);
    });
}

TEST(CairoCoreScene, EmptyClipsHideEverythingUntilRestored) {
    ExpectScene({"core-clip-empty", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        // A zero width, a negative height and a NaN edge each make the clip empty; the save and
        // restore keep it from also hiding the blue square.
        for (const TGlimmetPosition box : {TGlimmetPosition{4, 4, 0, 10}, TGlimmetPosition{4, 4, 10, -2},
                                           TGlimmetPosition{kNaN, 4, 10, 10}}) {
            canvas.SaveState();
            canvas.PushClip(box, Radii(2, 2));
            canvas.FillRect(kRed, 0, 0, 32, 32);
            canvas.RestoreState();
        }
        canvas.FillRect(kBlue, 8, 8, 8, 8);
    });
}

TEST(CairoCoreScene, Push257PopsBalanced) {
    ExpectScene({"core-stack-257", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        for (int i = 0; i < 256; ++i) canvas.PushClip({4, 4, 24, 24}, {});
        canvas.PushClip({0, 0, 0, 0}, {});  // only counted: it clips nothing
        canvas.FillRect(kRed, 0, 0, 32, 32);
        // The counted push needs a pop too, so 257 pops match 257 pushes. The blue square lies
        // outside the 24 by 24 clip and shows only once every real entry is gone.
        for (int i = 0; i < 257; ++i) canvas.PopLayerEntry();
        canvas.FillRect(kBlue, 0, 0, 4, 4);
    });
}

TEST(CairoCoreScene, NestedOpacity) {
    ExpectScene({"core-opacity-nested", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.PushOpacity(0.5f);
        canvas.FillRect(kRed, 4, 4, 16, 16);
        canvas.PushOpacity(0.5f);
        // Blue alone ends at 0.5 * 0.5 = 0.25. Where it overlaps red, grouped layers give alpha
        // 0.5, while scaling each fill on its own would give 0.625.
        canvas.FillRect(kBlue, 12, 12, 16, 16);
        canvas.PopOpacity();
        canvas.PopOpacity();
    });
}

TEST(CairoCoreScene, SavedStatesAroundClips) {
    ExpectScene({"core-states-clips", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.SaveState();
        canvas.PushClip({0, 0, 16, 32}, {});
        canvas.SaveState();
        canvas.PushClip({0, 0, 32, 16}, {});
        canvas.FillRect(kRed, 0, 0, 32, 32);
        canvas.RestoreState();  // the inner clip only
        canvas.FillRect(kBlue, 0, 16, 32, 16);
        canvas.RestoreState();
        canvas.FillRect(kLime, 24, 24, 8, 8);
    });
}

TEST(CairoCoreScene, MatrixSetInsideAClipSurvivesItsPop) {
    ExpectScene({"core-matrix-pops", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.PushClip({0, 0, 32, 32}, Radii(4, 4));
        canvas.SetMatrix(1, 0, 0, 1, 16, 0);
        canvas.PopLayerEntry();
        // Red lands at x 16, since the pop ends the clip but keeps the matrix set inside it.
        canvas.FillRect(kRed, 0, 0, 8, 8);
        canvas.PushOpacity(1);
        canvas.SetMatrix(1, 0, 0, 1, -16, 16);
        canvas.PopOpacity();
        canvas.FillRect(kBlue, 16, 0, 8, 8);
        canvas.SetMatrix(1, 0, 0, 1, 0, -16);
        canvas.SaveState();
        canvas.SetMatrix(2, 0, 0, 2, 0, 0);
        // Unlike a pop, a restore brings the saved matrix back, so lime stays 4 wide instead of 8.
        canvas.RestoreState();
        canvas.FillRect(kLime, 0, 24, 4, 4);
    });
}

TEST(CairoCoreScene, NonFiniteMatricesAreRefused) {
    ExpectScene({"core-matrix-refused", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        // The bad value sits in the x scale, the y scale and the x offset in turn. The matrix
        // stays as it was, so red lands at 4, 4.
        canvas.SetMatrix(kNaN, 0, 0, 1, 0, 0);
        canvas.SetMatrix(1, 0, 0, kInf, 0, 0);
        canvas.SetMatrix(1, 0, 0, 1, -kInf, 0);
        canvas.FillRect(kRed, 4, 4, 8, 8);
        canvas.SaveState();
        // A cairo context that gets a matrix without an inverse stays in error, and the lime
        // square after the restore would be lost.
        canvas.SetMatrix(0, 0, 0, 0, 0, 0);  // finite but singular
        canvas.FillRect(kBlue, 0, 0, 32, 32);
        canvas.FillEllipse(kBlue, 0, 0, 32, 32);
        canvas.RestoreState();
        canvas.FillRect(kLime, 20, 20, 8, 8);
    });
}

TEST(CairoCoreScene, DottedDashedAndSolidLines) {
    ExpectScene({"core-lines", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        canvas.DrawLine(kRed, 2, 4, 6, 28, 6, 2);
        canvas.DrawLine(kBlue, 3, 4, 14, 28, 14, 2);
        canvas.DrawLine(kDarkGreen, 0, 4, 22, 28, 22, 2);
        canvas.DrawLine(kBlack, 2, 2, 4, 2, 28, 4);
    });
}

TEST(CairoCoreScene, PolylineRoundCapsAndJoins) {
    ExpectScene({"core-polyline", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        const float zigzag[] = {4, 24, 12, 4, 20, 24, 28, 4};
        canvas.DrawPolyline(zigzag, kRed, 3);
        const float onePoint[] = {16, 16, 20};
        canvas.DrawPolyline(onePoint, kBlue, 8);
        // The fifth value has no y to go with it, so the line runs only from 4, 29 to 28, 29.
        const float twoAndAHalf[] = {4, 29, 28, 29, 0};
        canvas.DrawPolyline(twoAndAHalf, kBlue, 2);
    });
}

TEST(CairoCoreScene, FillsAndShapes) {
    ExpectScene({"core-shapes", 40, 40}, [](TGlimmetCairoCanvas& canvas) {
        canvas.FillRoundRect(Radii(4, 4), kRed, 4, 4, 16, 12);
        canvas.FillEllipse(kDarkGreen, 24, 4, 12, 12);
        canvas.DrawEllipse(kBlue, 4, 20, 16, 12, 2);
        canvas.DrawRectangle(kBlack, 24, 20, 12, 12, 2);
        canvas.FillRect({255, 0, 0, 128}, 4, 32, 32, 4);
    });
}

TEST(CairoCoreScene, AlphaZeroDrawsNothing) {
    ExpectScene({"core-alpha-zero", 32, 32}, [](TGlimmetCairoCanvas& canvas) {
        const TGlimmetWebColor clear{255, 0, 0, 0};
        const float points[] = {0, 0, 32, 32};
        canvas.FillRect(clear, 0, 0, 32, 32);
        canvas.FillRoundRect(Radii(4, 4), clear, 0, 0, 32, 32);
        canvas.FillRoundRect({}, clear, 0, 0, 32, 32);
        canvas.FillEllipse(clear, 0, 0, 32, 32);
        canvas.DrawEllipse(clear, 0, 0, 32, 32, 4);
        canvas.DrawRectangle(clear, 4, 4, 24, 24, 4);
        canvas.DrawLine(clear, 0, 0, 16, 32, 16, 4);
        canvas.DrawLine(clear, 2, 0, 16, 32, 16, 4);
        canvas.DrawPolyline(points, clear, 4);
    });
}

}  // namespace
}  // namespace quenvail::html
