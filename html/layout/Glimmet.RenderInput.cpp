/*
 * Lays out a form control as a leaf: box model first, since the sizes and offsets read later
 * depend on it, then the content size, then the shift from the margin corner to the content
 * corner. The natural size fills in whatever the style leaves open.
 */
#include "html/layout/Glimmet.RenderInput.h"

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderInput::Clone() const {
    return std::make_unique<TGlimmetRenderInput>(Element());
}

float TGlimmetRenderInput::Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext*, bool, float x,
                                  float y) {
    CalcBoxModel(cs.width.value);
    const TGlimmetContainingSize selfSize = CalcChildContainingSize(cs);
    Pos = MakePosition(x, y, 0, 0);
    TGlimmetSize natural;
    if (Element()) Element()->GetContentSize(natural, cs.width.value);
    Pos.width = selfSize.renderWidth.kind != kSizeValueAuto ? selfSize.renderWidth.value : natural.width;
    // A specified height of 0 falls back to the natural height, while a specified width of 0 is
    // kept.
    Pos.height = selfSize.height.kind != kSizeValueAuto && selfSize.height.value > 0
                     ? selfSize.height.value - BoxSizingHeightPart()
                     : natural.height;
    Pos.x += LeftOffset();
    Pos.y += TopOffset();
    return Pos.width + LeftOffset() + RightOffset();
}

}  // namespace quenvail::html
