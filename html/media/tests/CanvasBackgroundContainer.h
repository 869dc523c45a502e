#pragma once
// A document container for the tests that paints backgrounds on a canvas as the container
// contract asks: a colour fills the border box rounded by the radii, clipped to the clip
// box; a gradient fills its tile once, clipped to the clip box rounded by the radii.
// Pictures are never known.

#include "html/canvas/Glimmet.Canvas.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

class TCanvasBackgroundContainer : public testing::RecordingContainer {
public:
    explicit TCanvasBackgroundContainer(TGlimmetCanvas& canvas) : canvas_(canvas) {}

    void GetImageSizeEx(std::string_view, std::string_view, TGlimmetSize& size, bool& ratioOnly,
                        float& ratio) override {
        size = {};
        ratioOnly = false;
        ratio = 0;
    }
    void DrawBackgroundImage(TGlimmetPaintTarget, const TGlimmetBackgroundLayer&, std::string_view, std::string_view,
                             TGlimmetImageHandle, double) override {}
    void DrawSolidColor(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                        const TGlimmetWebColor& color) override {
        if (color.alpha == 0) return;
        canvas_.SaveState();
        canvas_.PushClip(layer.ClipBox, ZeroBorderRadii());
        const TGlimmetPosition& b = layer.BorderBox;
        canvas_.FillRoundRect(layer.BorderRadii, color, b.x, b.y, b.width, b.height);
        canvas_.RestoreState();
    }
    void DrawLinearGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetLinearGradientLayer& gradient) override {
        Fill(layer, [&](const TGlimmetPosition& r) {
            canvas_.FillLinearGradient(ZeroBorderRadii(), gradient, r.x, r.y, r.width, r.height);
        });
    }
    void DrawRadialGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                            const TGlimmetRadialGradientLayer& gradient) override {
        Fill(layer, [&](const TGlimmetPosition& r) {
            canvas_.FillRadialGradient(ZeroBorderRadii(), gradient, r.x, r.y, r.width, r.height);
        });
    }
    void DrawConicGradient(TGlimmetPaintTarget, const TGlimmetBackgroundLayer& layer,
                           const TGlimmetConicGradientLayer& gradient) override {
        Fill(layer, [&](const TGlimmetPosition& r) {
            canvas_.FillConicGradient(ZeroBorderRadii(), gradient, r.x, r.y, r.width, r.height);
        });
    }

private:
    template <typename FillTile>
    void Fill(const TGlimmetBackgroundLayer& layer, FillTile&& fillTile) {
        canvas_.SaveState();
        canvas_.PushClip(layer.ClipBox, layer.BorderRadii);
        fillTile(layer.ImageRect);
        canvas_.RestoreState();
    }

    TGlimmetCanvas& canvas_;
};

// Paints every layer of the background, the colour first, as an element does: the boxes
// rounded to whole pixels between GetLayer and DrawLayer.
inline void PaintBackground(const TGlimmetBackground& background, const TGlimmetBackgroundBoxSource& source,
                            const TGlimmetPosition& contentBox, TGlimmetContainer& container,
                            const TGlimmetWebColor& currentColor) {
    for (int32_t i = background.LayerCount() - 1; i >= 0; --i) {
        TGlimmetBackgroundLayer layer;
        if (!background.GetLayer(i, source, layer, nullptr, contentBox)) continue;
        layer.BorderBox.Round();
        layer.ClipBox.Round();
        layer.ImageRect.Round();
        background.DrawLayer(nullptr, i, layer, container, currentColor);
    }
}

}  // namespace quenvail::html
