#include "html/layout/Glimmet.RenderBlockContext.h"

#include <algorithm>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

constexpr uint8_t kAlignMiddle = 5, kAlignBottom = 6;  // vertical-align keyword indexes

bool IsOutOfFlow(const TGlimmetCssProperties& css) {
    return css.position == TGlimmetPositionKind::Absolute || css.position == TGlimmetPositionKind::Fixed;
}

bool IsAutoWidth(const TGlimmetCssProperties& css) { return css.width.IsPredefined() && css.width.PredefinedIndex() == 0; }

// The first (or last) child that is displayed and in flow, for the baselines.
const TGlimmetRenderItem* BaselineChild(const std::vector<TGlimmetRenderItem*>& children, bool first) {
    const auto fits = [](const TGlimmetRenderItem* child) {
        const TGlimmetElement* element = child->Element();
        return element && element->Css().display != D::None && !IsOutOfFlow(element->Css());
    };
    if (first) {
        const auto found = std::find_if(children.begin(), children.end(), fits);
        return found == children.end() ? nullptr : *found;
    }
    const auto found = std::find_if(children.rbegin(), children.rend(), fits);
    return found == children.rend() ? nullptr : *found;
}

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderBlockContext::Clone() const {
    return std::make_unique<TGlimmetRenderBlockContext>(Element());
}

float TGlimmetRenderBlockContext::LayoutContent(bool, const TGlimmetContainingSize& selfSize,
                                                TGlimmetFormattingContext* fc, float, float) {
    float retWidth = 0;
    float childTop = 0;     // the margin-box top of the next child
    float lastMargin = 0;   // the bottom margin still pending from the previous children
    TGlimmetRenderItem* lastChild = nullptr;
    bool isFirst = true;
    float newTop = Margins.top;
    const bool collapsesTop = CollapsesTopMargin();
    const float lineRight = selfSize.renderWidth.value;

    for (TGlimmetRenderItem* child : Children()) {
        const TGlimmetElement* element = child->Element();
        if (!element) continue;
        const TGlimmetCssProperties& css = element->Css();
        if (element->IsFloated()) {
            retWidth = std::max(retWidth, PlaceFloat(child, selfSize, fc, childTop));
            continue;
        }
        if (css.display == D::None) continue;
        if (IsOutOfFlow(css)) {
            // Only its static position is kept here: the box is laid out when it is placed
            // (RenderPositioned), once, however deep positioned boxes nest.
            child->CalcBoxModel(selfSize.width.value);
            child->SetStaticPosition(0, childTop);
            continue;
        }

        childTop = fc->GetClearedTop(static_cast<TGlimmetElementClear>(std::min<uint8_t>(css.clear, 3)),
                                     TGlimmetElementFloat::efNone, childTop);
        float childX = 0;
        float childWidth = lineRight;
        float right = lineRight;
        const float savedTop = childTop;
        child->CalcBoxModel(selfSize.width.value);
        // Such boxes sit between the floats instead of under them.
        const bool besideFloats = element->IsReplaced() || element->CreatesBlockContext() || css.display == D::Table;
        if (besideFloats) {
            float left;
            fc->GetLineLeftRight(left, right, childTop, childWidth);
            if (left != 0) childX = left - child->Margins.left;
            if (right != lineRight) right += child->Margins.right;
            if (IsAutoWidth(css)) childWidth = right - left;
        }

        const float oldTop = child->Margins.top;
        const bool collapsesWithSelf = isFirst && collapsesTop;
        if (collapsesWithSelf) {
            if (oldTop > 0) {
                childTop -= oldTop;
                newTop = std::max(newTop, oldTop);
            }
        } else if (oldTop > 0) {
            childTop -= std::min(lastMargin, oldTop);
        }

        float rendered = child->Render(TGlimmetContainingSize::WithWidth(selfSize, 0, childWidth), fc, false, childX,
                                       childTop);
        if (css.display == D::Table && rendered < childWidth && IsAutoWidth(css))
            rendered = child->Render(TGlimmetContainingSize::WithWidth(selfSize, 0, rendered), fc, false, childX,
                                     childTop);

        // The child's top margin grew by collapsing with its own first child.
        const float grown = child->Margins.top;
        if (grown > oldTop) {
            if (collapsesWithSelf) {
                const float difference = grown - oldTop;
                child->Pos.y -= difference;
                childTop -= difference;
                newTop = std::max(newTop, grown);
            } else if (!isFirst) {
                const float extra =
                    std::min(lastMargin, grown) - (oldTop > 0 ? std::min(lastMargin, oldTop) : 0.0f);
                if (extra > 0) {
                    child->Pos.y -= extra;
                    childTop -= extra;
                }
            }
        }

        if (besideFloats && child->Pos.x - child->LeftOffset() + child->OuterWidth() > right) {
            const float outer = child->OuterWidth();
            const float nextTop = fc->FindNextLineTop(childTop, outer, outer);
            if (nextTop != childTop) {
                float left, unused;
                fc->GetLineLeftRight(left, unused, nextTop, outer);
                child->Pos.x = left + child->LeftOffset();
                child->Pos.y = nextTop + child->TopOffset();
                childTop = nextTop - child->Margins.top;
                if (collapsesWithSelf) newTop = Margins.top;
            }
        }

        child->Pos.x += child->CalcAutoMargins(childWidth);
        retWidth = std::max(retWidth, rendered);
        Margins.top = newTop;

        if (child->Pos.height != 0 || child->Paddings.top + child->Paddings.bottom != 0 ||
            child->Borders.top + child->Borders.bottom != 0) {
            childTop += child->OuterHeight();
            lastMargin = child->Margins.bottom;
            lastChild = child;
            isFirst = false;
        } else {
            // An empty box collapses through: its margins join the pending one. A margin
            // larger than the one already counted in childTop adds its excess.
            const float joined = std::max(child->Margins.top, child->Margins.bottom);
            childTop = savedTop + std::max(0.0f, joined - lastMargin);
            lastMargin = std::max(lastMargin, joined);
        }
        if (css.position == TGlimmetPositionKind::Relative) child->ApplyRelativeOffset(selfSize);
        child->SanitizePos();
    }

    if (selfSize.height.kind != kSizeValueAuto && selfSize.height.value > 0 &&
        Element()->Css().display != D::TableCell) {
        Pos.height = selfSize.height.value;
    } else {
        Pos.height = childTop;
        if (CollapsesBottomMargin()) {
            Pos.height -= lastMargin;
            Margins.bottom = std::max(Margins.bottom, lastMargin);
            if (lastChild) lastChild->Margins.bottom = 0;
        }
    }
    return retWidth;
}

void TGlimmetRenderBlockContext::ApplyVerticalAlign() {
    if (Children().empty() || !Element()) return;
    float content = 0;
    for (const TGlimmetRenderItem* child : Children()) content = std::max(content, child->Pos.y + child->OuterHeight());
    if (Pos.height <= content) return;
    const uint8_t align = Element()->Css().verticalAlign;
    const float add = align == kAlignMiddle ? (Pos.height - content) / 2 : align == kAlignBottom ? Pos.height - content : 0;
    if (add == 0) return;
    for (TGlimmetRenderItem* child : Children()) child->ShiftY(add);
}

float TGlimmetRenderBlockContext::GetFirstBaseline() const {
    return ContentBaseline(true, [this] {
        const TGlimmetRenderItem* child = BaselineChild(Children(), true);
        if (!child) return TGlimmetRenderItem::GetFirstBaseline();
        return TopOffset() + (child->Pos.y - child->TopOffset()) + child->GetFirstBaseline();
    });
}

float TGlimmetRenderBlockContext::GetLastBaseline() const {
    return ContentBaseline(false, [this] {
        const TGlimmetRenderItem* child = BaselineChild(Children(), false);
        if (!child) return TGlimmetRenderItem::GetFirstBaseline();
        return TopOffset() + (child->Pos.y - child->TopOffset()) + child->GetLastBaseline();
    });
}

}  // namespace quenvail::html
