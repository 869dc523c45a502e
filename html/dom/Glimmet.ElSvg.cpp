// The inline svg element: built once on the container's canvas, measured and drawn there.

#include "html/dom/Glimmet.ElSvg.h"

#include <memory>
#include <string>
#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.ReplacedBox.h"
#include "html/dom/Glimmet.SvgWriteBack.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

TGlimmetElSvg::TGlimmetElSvg(TGlimmetDocument* document) : TGlimmetHtmlTag(document) {
    WritableCss().display = TGlimmetDisplay::InlineBlock;
}

// No timer of the view outlives the element: its animation stops first, then the renderer goes.
TGlimmetElSvg::~TGlimmetElSvg() {
    if (animation_)
        if (TGlimmetContainer* container = Container()) container->StopAnimations(animation_);
}

void TGlimmetElSvg::Build() {
    if (built_) return;
    // Set before the canvas check, so a first call without a canvas also uses up the one attempt.
    built_ = true;
    TGlimmetContainer* container = Container();
    TGlimmetCanvas* canvas = container ? container->Canvas() : nullptr;
    if (!canvas) return;
    std::string markup = WriteSvgMarkup(*this);
    // Markup inside HTML may leave out the namespace that standalone SVG needs.
    InsertSvgNamespace(markup);
    auto renderer = std::make_unique<TGlimmetSvgCanvasRenderer>(*canvas);
    if (!renderer->LoadFromString(markup, svgWidth_, svgHeight_)) {
        // A failed load may have written a size already, so it is cleared.
        svgWidth_ = svgHeight_ = 0;
        return;
    }
    // Only a loaded renderer is stored, so a non-null renderer_ means there is a picture to
    // measure and draw.
    renderer_ = std::move(renderer);
    // The timeline moves to the container; the cursor kept here is only borrowed, to read the time
    // in Draw and to stop the animation in the destructor.
    if (renderer_->HasAnimations())
        if (std::unique_ptr<TGlimmetSvgAnimTimeline> timeline = renderer_->CreateTimeline())
            animation_ = container->StartSvgAnimation(this, std::move(timeline));
}

std::unique_ptr<TGlimmetRenderItem> TGlimmetElSvg::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateReplacedRenderItem(*this, parent);
}

void TGlimmetElSvg::GetContentSize(TGlimmetSize& size, float) {
    Build();
    size.width = renderer_ ? svgWidth_ : 0;
    size.height = renderer_ ? svgHeight_ : 0;
}

void TGlimmetElSvg::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                         TGlimmetRenderItem* item) {
    TGlimmetHtmlTag::Draw(target, x, y, clip, item);
    // Does nothing after measuring; it covers a draw that comes first.
    Build();
    if (!renderer_ || !item) return;
    TGlimmetPosition box;
    if (!ReplacedContentBox(*item, x, y, clip, box)) return;
    // Set at each draw because the markup is loaded once while the element's colour may change
    // later.
    renderer_->SetCurrentColor(Css().color);
    // The cast gives null for a still picture, whose cursor is null, and for a cursor of another
    // kind; both draw without setting a time.
    if (const auto* timed = dynamic_cast<const TGlimmetTimedAnimationCursor*>(animation_))
        renderer_->SetAnimationTime(timed->CurrentTime());
    renderer_->Render(box.x, box.y, box.width, box.height);
}

}  // namespace quenvail::html
