// The cairo canvas's core drawing compared with rsvg-convert's rendering of the same scenes
// (html/canvas/tests/scenes/core-*.svg) at every drawing scale.

#include <gtest/gtest.h>

#include <limits>

#include "html/canvas/tests/SceneHarness.h"

namespace quenvail::html {
namespace {

using scenetest::ExpectScene;

constexpr TGlimmetWebColor kRed{255, 0, 0, 255};
constexpr TGlimmetWebColor kBlue{0, 0, 255, 255};

TEST(CairoCoreScene, RectanglesSnapToDevicePixels) {
    ExpectScene({"core-snap", 20, 20}, [](TGlimmetCairoCanvas& canvas) {
        canvas.FillRect(kRed, 0.2f, 0.2f, 10, 10);
        canvas.FillRect(kBlue, 12, 12, 8, 8);
    });
}

}  // namespace
}  // namespace quenvail::html
