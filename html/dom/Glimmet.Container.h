#pragma once
// The host of a document, as far as backgrounds reach it: the picture sizes and the five
// background painting operations. The elements add the rest of the host's operations here.
//
// A document keeps its container for its whole life and does not own it.

#include <string_view>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.CanvasHandles.h"
#include "html/media/Glimmet.BackgroundLayer.h"
#include "html/media/Glimmet.GradientLayer.h"

namespace quenvail::html {

class TGlimmetContainer {
public:
    TGlimmetContainer() = default;
    virtual ~TGlimmetContainer() = default;
    TGlimmetContainer(const TGlimmetContainer&) = delete;
    TGlimmetContainer& operator=(const TGlimmetContainer&) = delete;

    // The picture's size (0 x 0 when there is no picture), plus the aspect ratio of a
    // picture that has only a ratio (ratioOnly). Never fails.
    virtual void GetImageSizeEx(std::string_view url, std::string_view baseUrl, TGlimmetSize& size, bool& ratioOnly,
                                float& ratio) = 0;
    // A handle of 0 makes the container load the URL itself.
    virtual void DrawBackgroundImage(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                     std::string_view url, std::string_view baseUrl, TGlimmetImageHandle image,
                                     double animationTime) = 0;
    virtual void DrawSolidColor(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                const TGlimmetWebColor& color) = 0;
    virtual void DrawLinearGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                    const TGlimmetLinearGradientLayer& gradient) = 0;
    virtual void DrawRadialGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                    const TGlimmetRadialGradientLayer& gradient) = 0;
    virtual void DrawConicGradient(TGlimmetPaintTarget target, const TGlimmetBackgroundLayer& layer,
                                   const TGlimmetConicGradientLayer& gradient) = 0;
};

}  // namespace quenvail::html
