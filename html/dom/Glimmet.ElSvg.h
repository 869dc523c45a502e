#pragma once
// An svg element written inside the HTML: a replaced inline-block box whose subtree is
// written back as SVG markup and drawn by the SVG renderer on the container's canvas. The
// markup is written and loaded once; a container without a canvas shows nothing. A picture
// with animations plays its timeline through the container from the load until the element
// goes.

#include <memory>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetAnimationCursorBase;
class TGlimmetSvgCanvasRenderer;

class TGlimmetElSvg : public TGlimmetHtmlTag {
public:
    explicit TGlimmetElSvg(TGlimmetDocument* document);
    ~TGlimmetElSvg() override;

    bool IsReplaced() const override { return true; }
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;

    bool Built() const { return built_; }
    bool HasRenderer() const { return renderer_ != nullptr; }
    TGlimmetAnimationCursorBase* Animation() const { return animation_; }

private:
    // Writes and loads the markup the first time only, also when that fails.
    void Build();

    std::unique_ptr<TGlimmetSvgCanvasRenderer> renderer_;
    float svgWidth_ = 0;
    float svgHeight_ = 0;
    bool built_ = false;
    TGlimmetAnimationCursorBase* animation_ = nullptr;  // the container's cursor
};

}  // namespace quenvail::html
