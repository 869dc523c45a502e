// Reads CSS text as a background-image list for a box the first four bytes choose (width
// and height, 0 to 65535 px in steps of 1/8), then paints every layer through a container
// that checks the gradient layers: at most kMaxGradientColorPoints points, offsets finite
// and non-decreasing, radii and lengths not NaN.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/css/Glimmet.CssParser.h"
#include "html/media/Glimmet.Background.h"
#include "html/media/tests/StubBackgroundContainer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace BackgroundFuzz {

using quenvail::fuzzing::Require;

// Shared by the three gradient kinds; a broken rule ends in Require.
void CheckPoints(const TGlimmetGradientBase& layer) {
    Require(!layer.colorPoints.empty());
    Require(static_cast<int64_t>(layer.colorPoints.size()) <= kMaxGradientColorPoints);
    // Below every finite offset, so the first point passes whatever its sign.
    float previous = -INFINITY;
    for (const TGlimmetColorPoint& point : layer.colorPoints) {
        Require(std::isfinite(point.offset));
        // Equal offsets are allowed: two points at one place make a hard colour change.
        Require(point.offset >= previous);
        previous = point.offset;
        if (point.hasHint) Require(std::isfinite(point.hint));
    }
}

// DrawLayer hands its finished gradient layers to these overrides, which check them and paint
// nothing. Other kinds of layer go to the stub.
class TCheckingContainer : public TStubBackgroundContainer {
public:
    void DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetLinearGradientLayer& gradient) override {
        CheckPoints(gradient);
    }
    void DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetRadialGradientLayer& gradient) override {
        CheckPoints(gradient);
        // A NaN radius fails as well, since comparing it gives false.
        Require(gradient.radiusX >= 0.01f && gradient.radiusY >= 0.01f);
    }
    void DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                           const TGlimmetConicGradientLayer& gradient) override {
        CheckPoints(gradient);
        // Only NaN is refused here; an infinite radius passes.
        Require(!std::isnan(gradient.radius));
    }
};

}  // namespace BackgroundFuzz

QUENVAIL_FUZZ_TARGET(BackgroundFuzz) {
    // Shorter input can't fill the two box sides; exactly four bytes give an empty text.
    if (size < 4) return 0;
    // Low byte first, in eighths: bytes 0x20 0x03 are 800, so 100 px, and 0xFF 0xFF gives
    // 8191.875. Zero is possible too.
    const float width = static_cast<float>(data[0] | (data[1] << 8)) / 8;
    const float height = static_cast<float>(data[2] | (data[3] << 8)) / 8;
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

    const TGlimmetCssTokenList values =
        ParseCssComponentValues(text, kCssBuildComponentValues | kCssRemoveWhitespace);
    TGlimmetBackground background;
    background.color = MakeWebColor(1, 2, 3);
    // Only the first value of each comma-separated item is used. An empty item passes null, as it
    // has no element 0 to read.
    for (const TGlimmetCssTokenSpan item : SplitCssListByComma(values))
        background.AddImage(item.empty() ? nullptr : item[0].get());

    TCheckingContainer container;
    container.pictureSize = MakeSize(30, 20);
    TGlimmetBackgroundBoxSource source;
    source.container = &container;
    const TGlimmetPosition box = MakePosition(3, 5, width, height);
    // From the last layer to the first, the CSS painting order, in which the first image listed
    // ends on top. The signed index lets an empty list skip the loop.
    for (int32_t i = background.LayerCount() - 1; i >= 0; --i) {
        TGlimmetBackgroundLayer layer;
        // GetLayer must succeed for every index and box, even one of zero width or height.
        Require(background.GetLayer(i, source, layer, nullptr, box));
        background.DrawLayer(nullptr, i, layer, container, BlackColor);
    }
    return 0;
}
