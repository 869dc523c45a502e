/*
 * Gives text runs their baselines and lets inline boxes keep the boxes recorded for them, which
 * are cleared, added to and shifted as lines are built and moved.
 */
#include "html/layout/Glimmet.RenderInline.h"

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

float TGlimmetRenderText::GetFirstBaseline() const {
    if (!Element()) return 0;
    const TGlimmetFontMetrics& fm = Element()->Css().fontMetrics;
    // Measured down from the top: a line height of 20 with a descent of 4 gives 16.
    return fm.lineHeight - fm.descent;
}

float TGlimmetRenderText::GetLastBaseline() const { return GetFirstBaseline(); }

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderText::Clone() const {
    return std::make_unique<TGlimmetRenderText>(Element());
}

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderInline::Clone() const {
    return std::make_unique<TGlimmetRenderInline>(Element());
}

void TGlimmetRenderInline::GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const { boxes = boxes_; }

void TGlimmetRenderInline::AddInlineBox(const TGlimmetPosition& box) { boxes_.push_back(box); }

void TGlimmetRenderInline::ClearInlineBoxes() { boxes_.clear(); }

void TGlimmetRenderInline::ShiftY(float dy) {
    // With another display only the recorded boxes move and Pos stays as it is.
    if (Element() && Element()->Css().display == TGlimmetDisplay::InlineText) TGlimmetRenderItem::ShiftY(dy);
    for (TGlimmetPosition& box : boxes_) box.y += dy;
}

}  // namespace quenvail::html
