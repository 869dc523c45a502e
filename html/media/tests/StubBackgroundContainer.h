#pragma once
// A document container for the background tests that answers a fixed picture size and
// paints nothing; tests override the painting operations they look at.

#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html {

class TStubBackgroundContainer : public testing::RecordingContainer {
public:
    TGlimmetSize pictureSize;
    bool ratioOnly = false;
    float ratio = 0;

    void GetImageSizeEx(std::string_view, std::string_view, TGlimmetSize& size, bool& onlyRatio,
                        float& aspect) override {
        size = pictureSize;
        onlyRatio = ratioOnly;
        aspect = ratio;
    }
    void DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, std::string_view, std::string_view,
                             TGlimmetImageHandle, double) override {}
    void DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, const TGlimmetWebColor&) override {}
    void DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetLinearGradientLayer&) override {}
    void DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                            const TGlimmetRadialGradientLayer&) override {}
    void DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&,
                           const TGlimmetConicGradientLayer&) override {}
};

}  // namespace quenvail::html
