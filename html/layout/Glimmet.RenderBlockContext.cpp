#include "html/layout/Glimmet.RenderBlockContext.h"

#include <algorithm>
#include <unordered_map>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FormattingContext.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderInlineContext.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

bool IsOutOfFlow(const TGlimmetCssProperties& css) {
    return css.position == TGlimmetPositionKind::Absolute || css.position == TGlimmetPositionKind::Fixed;
}

bool IsAutoWidth(const TGlimmetCssProperties& css) { return css.width.IsPredefined() && css.width.PredefinedIndex() == 0; }

// Margins that meet: the largest positive one plus the most negative one.
struct TCollapsedMargin {
    float positive = 0;
    float negative = 0;
    void Add(float margin) {
        positive = std::max(positive, margin);
        negative = std::min(negative, margin);
    }
    void Add(const TCollapsedMargin& other) {
        positive = std::max(positive, other.positive);
        negative = std::min(negative, other.negative);
    }
    float Value() const { return positive + negative; }
};

// A box's margin holds one number once it collapsed with its children's; margins of both
// signs need both parts to meet further margins. They are kept here, by box, for the layout
// that collapsed them (a box's margin that no longer matches their sum takes its number).
struct TMixedMargins {
    uint64_t generation = 0;
    std::unordered_map<const TGlimmetRenderItem*, TCollapsedMargin> top, bottom;
};

TMixedMargins& MixedMargins() {
    thread_local TMixedMargins margins;
    if (margins.generation != layoutmemo::Generation()) {
        margins.generation = layoutmemo::Generation();
        margins.top.clear();
        margins.bottom.clear();
    }
    return margins;
}

void KeepMixed(std::unordered_map<const TGlimmetRenderItem*, TCollapsedMargin>& kept, const TGlimmetRenderItem* box,
               const TCollapsedMargin& margin) {
    if (margin.positive > 0 && margin.negative < 0)
        kept[box] = margin;
    else if (!kept.empty())
        kept.erase(box);
}

TCollapsedMargin MixedOf(const std::unordered_map<const TGlimmetRenderItem*, TCollapsedMargin>& kept,
                         const TGlimmetRenderItem* box, float margin) {
    if (const auto found = kept.find(box); found != kept.end() && found->second.Value() == margin)
        return found->second;
    TCollapsedMargin single;
    single.Add(margin);
    return single;
}

// A box whose top and bottom margins meet: no height, border, padding, minimum height or
// line of content between them.
bool CollapsesThrough(const TGlimmetRenderItem& child) {
    if (child.Pos.height != 0 || child.Paddings.top + child.Paddings.bottom != 0 ||
        child.Borders.top + child.Borders.bottom != 0)
        return false;
    const TGlimmetCssProperties& css = child.Element()->Css();
    if (!css.minHeight.IsPredefined() && css.minHeight.Value() > 0) return false;
    const auto* inlineContext = dynamic_cast<const TGlimmetRenderInlineContext*>(&child);
    return !inlineContext || !inlineContext->HasLineContent();
}

bool InFlowAndDisplayed(const TGlimmetRenderItem* child) {
    const TGlimmetElement* element = child->Element();
    return element && element->Css().display != D::None && !IsOutOfFlow(element->Css()) && !element->IsFloated();
}

// The last child that is displayed and in flow, for the last baseline.
const TGlimmetRenderItem* LastBaselineChild(const std::vector<TGlimmetRenderItem*>& children) {
    const auto found = std::find_if(children.rbegin(), children.rend(), InFlowAndDisplayed);
    return found == children.rend() ? nullptr : *found;
}

// Whether a laid-out box has a baseline of its own: a block container only through a line
// of content somewhere in its flow; other boxes (flex, grid, tables, replaced) always.
bool HoldsBaseline(const TGlimmetRenderItem& item) {
    if (const auto* lines = dynamic_cast<const TGlimmetRenderInlineContext*>(&item)) return lines->HasLineContent();
    if (!dynamic_cast<const TGlimmetRenderBlockContext*>(&item)) return true;
    const auto& children = item.Children();
    return std::any_of(children.begin(), children.end(), [](const TGlimmetRenderItem* child) {
        return InFlowAndDisplayed(child) && HoldsBaseline(*child);
    });
}

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderBlockContext::Clone() const {
    return std::make_unique<TGlimmetRenderBlockContext>(Element());
}

float TGlimmetRenderBlockContext::LayoutContent(bool, const TGlimmetContainingSize& selfSize,
                                                TGlimmetFormattingContext* fc, float, float) {
    float retWidth = 0;
    // The border-box bottom of the last child that did not collapse through (the content top
    // before the first), and the margins that meet below it: the bottom margins of that child
    // and of the empty children after it, and their top margins.
    float edge = 0;
    TCollapsedMargin pending;
    TGlimmetRenderItem* lastChild = nullptr;
    bool isFirst = true;
    const bool collapsesTop = CollapsesTopMargin();
    // While no child has content, the children's margins join this box's own top margin.
    TCollapsedMargin ownTop;
    ownTop.Add(Margins.top);
    const float lineRight = selfSize.renderWidth.value;

    for (TGlimmetRenderItem* child : Children()) {
        const TGlimmetElement* element = child->Element();
        if (!element) continue;
        const TGlimmetCssProperties& css = element->Css();
        const bool withSelf = isFirst && collapsesTop;
        if (element->IsFloated()) {
            retWidth = std::max(retWidth, PlaceFloat(child, selfSize, fc, edge + pending.Value()));
            continue;
        }
        if (css.display == D::None) continue;
        if (IsOutOfFlow(css)) {
            // Only its static position is kept here: the box is laid out when it is placed
            // (RenderPositioned), once, however deep positioned boxes nest.
            child->CalcBoxModel(selfSize.width.value);
            child->SetStaticPosition(0, edge + pending.Value());
            continue;
        }

        child->CalcBoxModel(selfSize.width.value);
        const float oldTop = child->Margins.top;
        // Where the child's border box starts when its top margin collapses with the margins
        // above it: the collapsed value below the edge, or this box's content top when the
        // margins are this box's own.
        const auto borderTop = [&](const TCollapsedMargin& top) {
            if (withSelf) return edge;
            TCollapsedMargin joined = pending;
            joined.Add(top);
            return edge + joined.Value();
        };
        TCollapsedMargin childMargin;
        childMargin.Add(oldTop);
        float childTop = borderTop(childMargin) - oldTop;  // the margin-box top
        // Clearance puts the border box below the floats; the margins above no longer meet it.
        const float cleared = fc->GetClearedTop(static_cast<TGlimmetElementClear>(std::min<uint8_t>(css.clear, 3)),
                                                TGlimmetElementFloat::efNone, childTop + oldTop) -
                              oldTop;
        const bool clearance = cleared > childTop;
        if (clearance) childTop = cleared;
        float childX = 0;
        float childWidth = lineRight;
        float right = lineRight;
        // Such boxes sit between the floats instead of under them.
        const bool besideFloats = element->IsReplaced() || element->CreatesBlockContext() || css.display == D::Table;
        if (besideFloats) {
            float left;
            fc->GetLineLeftRight(left, right, childTop, childWidth);
            if (left != 0) childX = left - child->Margins.left;
            if (right != lineRight) right += child->Margins.right;
            if (IsAutoWidth(css)) childWidth = right - left;
        }

        float rendered = child->Render(TGlimmetContainingSize::WithWidth(selfSize, 0, childWidth), fc, false, childX,
                                       childTop);
        if (css.display == D::Table && rendered < childWidth && IsAutoWidth(css))
            rendered = child->Render(TGlimmetContainingSize::WithWidth(selfSize, 0, rendered), fc, false, childX,
                                     childTop);

        // The child's top margin changed by collapsing with its own first child: the border
        // box moves to where the new margin puts it.
        const float grown = child->Margins.top;
        if (grown != oldTop) childMargin = MixedOf(MixedMargins().top, child, grown);
        if (grown != oldTop && !clearance) {
            const float border = child->Pos.y - child->TopOffset() + grown;
            child->Pos.y += borderTop(childMargin) - border;
            childTop = borderTop(childMargin) - grown;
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
            }
        }

        child->Pos.x += child->CalcAutoMargins(childWidth);
        retWidth = std::max(retWidth, rendered);

        const TCollapsedMargin childBottom = MixedOf(MixedMargins().bottom, child, child->Margins.bottom);
        if (!CollapsesThrough(*child)) {
            if (withSelf && !clearance) ownTop.Add(childMargin);
            edge = childTop + child->Margins.top + child->Pos.height + child->Paddings.top + child->Paddings.bottom +
                   child->Borders.top + child->Borders.bottom;
            pending = childBottom;
            lastChild = child;
            isFirst = false;
        } else {
            // An empty box collapses through: its margins join the pending ones (or this
            // box's own top margin while no child had content).
            if (clearance) {
                edge = childTop + child->Margins.top;
                pending = TCollapsedMargin();
            }
            TCollapsedMargin& joined = withSelf && !clearance ? ownTop : pending;
            joined.Add(childMargin);
            joined.Add(childBottom);
        }
        if (css.position == TGlimmetPositionKind::Relative) child->ApplyRelativeOffset(selfSize);
        child->SanitizePos();
    }
    if (collapsesTop) {
        Margins.top = ownTop.Value();
        KeepMixed(MixedMargins().top, this, ownTop);
    }

    if (selfSize.height.kind != kSizeValueAuto && selfSize.height.value > 0 &&
        Element()->Css().display != D::TableCell) {
        Pos.height = selfSize.height.value;
    } else if (CollapsesBottomMargin() && Element()->Css().minHeight.IsPredefined()) {
        // The last margins leave through the bottom: this box's bottom margin collapses with them.
        Pos.height = edge;
        pending.Add(Margins.bottom);
        Margins.bottom = pending.Value();
        KeepMixed(MixedMargins().bottom, this, pending);
        if (lastChild) lastChild->Margins.bottom = 0;
    } else {
        Pos.height = std::max(0.0f, edge + pending.Value());
    }
    return retWidth;
}

void TGlimmetRenderBlockContext::ApplyVerticalAlign() {
    if (Children().empty() || !Element()) return;
    float content = 0;
    for (const TGlimmetRenderItem* child : Children()) content = std::max(content, child->Pos.y + child->OuterHeight());
    if (Pos.height <= content) return;
    const uint8_t align = Element()->Css().verticalAlign;
    const float add = align == kVerticalAlignMiddle   ? (Pos.height - content) / 2
                      : align == kVerticalAlignBottom ? Pos.height - content
                                                      : 0;
    if (add == 0) return;
    for (TGlimmetRenderItem* child : Children()) child->ShiftY(add);
}

float TGlimmetRenderBlockContext::GetFirstBaseline() const {
    return ContentBaseline(true, [this] {
        // The first in-flow box that holds a line gives it; a block of no text has none and
        // takes the bottom of its border box instead.
        for (const TGlimmetRenderItem* child : Children()) {
            if (!InFlowAndDisplayed(child)) continue;
            const float baseline = child->GetFirstBaseline();
            if (HoldsBaseline(*child)) return TopOffset() + (child->Pos.y - child->TopOffset()) + baseline;
        }
        return TGlimmetRenderItem::GetFirstBaseline();
    });
}

float TGlimmetRenderBlockContext::GetLastBaseline() const {
    return ContentBaseline(false, [this] {
        const TGlimmetRenderItem* child = LastBaselineChild(Children());
        if (!child) return TGlimmetRenderItem::GetFirstBaseline();
        return TopOffset() + (child->Pos.y - child->TopOffset()) + child->GetLastBaseline();
    });
}

}  // namespace quenvail::html
