// What block flow asks of any item: whether its margins collapse with its content's, where
// auto margins put it, and how an inline box splits around a block inside it.

#include <algorithm>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

bool IsFlexOrGridDisplay(D display) {
    return display == D::Flex || display == D::InlineFlex || display == D::Grid || display == D::InlineGrid;
}

bool HidesOrScrollsOverflow(const TGlimmetCssProperties& css) {
    return css.overflow == TGlimmetOverflow::Hidden || css.overflow == TGlimmetOverflow::Scroll ||
           css.overflow == TGlimmetOverflow::Auto;
}

bool IsAutoLength(const TGlimmetCssLength& length) { return length.IsPredefined() && length.PredefinedIndex() == 0; }

bool IsOutOfFlowPosition(const TGlimmetCssProperties& css) {
    return css.position == TGlimmetPositionKind::Absolute || css.position == TGlimmetPositionKind::Fixed;
}

bool TakesAutoMargins(D display) {
    switch (display) {
    case D::Block: case D::Table: case D::Flex: case D::InlineFlex: case D::Grid: case D::InlineGrid:
    case D::FlowRoot:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A border or padding on top separates the two margins, and floated or out-of-flow boxes keep
// theirs to themselves. An item without a parent has nothing outside to collapse with, and the
// children of flex and grid containers are ruled out by their parent's display.
bool TGlimmetRenderItem::CollapsesTopMargin() const {
    if (!element_ || !parent_) return false;
    const TGlimmetCssProperties& css = element_->Css();
    if (Borders.top != 0 || Paddings.top != 0 || !InNormalFlow() || element_->IsFloated()) return false;
    if (parent_->element_ && IsFlexOrGridDisplay(parent_->element_->Css().display)) return false;
    // A box that starts a formatting context of its own keeps its children's margins inside.
    return !HidesOrScrollsOverflow(css) && !element_->CreatesBlockContext();
}

// Depends on the bottom edge alone: a top border or padding does not stop the bottom margins from
// collapsing.
bool TGlimmetRenderItem::CollapsesBottomMargin() const {
    if (!element_ || !parent_) return false;
    if (Borders.bottom != 0 || Paddings.bottom != 0 || !InNormalFlow() || element_->IsFloated()) return false;
    return !HidesOrScrollsOverflow(element_->Css()) && !element_->CreatesBlockContext();
}

// Needs the final Pos.width, as the free space is the given width less the border box. In a width
// of 400 a border box of 100 with both margins auto gets 150 on either side; if the left margin
// was 0 before, the answer is 150. Boxes that take no auto margins answer 0 and keep their
// margins.
float TGlimmetRenderItem::CalcAutoMargins(float width) {
    if (!element_) return 0;
    const TGlimmetCssProperties& css = element_->Css();
    if (!TakesAutoMargins(css.display) || IsOutOfFlowPosition(css) || element_->IsFloated()) return 0;
    const TGlimmetElement* parentElement = element_->Parent();
    // The alignment is read from the parent, since it is the parent that aligns its block
    // children. -1 stands for no parent.
    const int align = parentElement ? parentElement->Css().textAlign : -1;
    const float ew = Pos.width + Borders.left + Borders.right + Paddings.left + Paddings.right;
    const bool leftAuto = IsAutoLength(css.margins.left), rightAuto = IsAutoLength(css.margins.right);
    // Pos.x already holds the old left margin: the caller adds only the change.
    const float oldLeft = Margins.left;
    // The webkit alignments of the parent act even when neither margin is auto, and they replace
    // both margins, including specified ones.
    if ((leftAuto && rightAuto) || align == kTextAlignWebkitCenter || align == kTextAlignWebkitLeft ||
        align == kTextAlignWebkitRight) {
        if (align == kTextAlignWebkitLeft) {
            Margins.left = 0;
            Margins.right = std::max(0.0f, width - ew);
        } else if (align == kTextAlignWebkitRight) {
            Margins.left = std::max(0.0f, width - ew);
            Margins.right = 0;
        } else if (width >= ew) {
            // The right margin takes what is left after the left one, so that both and the box add
            // up to the full width.
            Margins.left = (width - ew) / 2;
            Margins.right = width - ew - Margins.left;
        } else {
            // A box wider than the room is not centred, which would push its left part out of the
            // container: it starts at the left edge and overflows to the right.
            Margins.left = Margins.right = 0;
        }
    } else if (leftAuto) {
        // One auto margin takes all the free space: a width of 300, a border box of 100 and a
        // right margin of 20 give 180 on the left. It never goes below 0 when the box is too wide.
        Margins.left = std::max(0.0f, width - (ew + Margins.right));
    } else if (rightAuto) {
        Margins.right = std::max(0.0f, width - (ew + Margins.left));
    }
    return Margins.left - oldLeft;
}

// Splits at the first in-flow block found, at whatever depth of nested inlines. Children a, b,
// block, c become before with a and b, the block alone, and after with c. Further blocks stay in
// the after part, which can be split again. When it answers false, nothing has been moved; when
// true, this item is left without children.
bool TGlimmetRenderItem::SplitInline(TSplit& split) {
    for (size_t i = 0; i < children_.size(); ++i) {
        TGlimmetRenderItem* child = children_[i];
        const TGlimmetElement* element = child->element_;
        if (!element) continue;
        std::unique_ptr<TGlimmetRenderItem> inner;  // a nested inline split on the way
        TSplit nested;
        // Floats and absolute or fixed boxes do not interrupt the line, so they stay inside the
        // inline.
        if (element->IsBlockLevel() && !element->IsFloated() && !IsOutOfFlowPosition(element->Css())) {
            // From here until children_ is cleared the block has two holders, the split and the
            // list. Leaving the function in between would let both free it.
            split.block.reset(child);
        } else if (!child->children_.empty() && element->Css().display == D::Inline && child->SplitInline(nested)) {
            inner.reset(child);  // emptied by its own split: freeing it frees nothing else
            split.block = std::move(nested.block);
        } else {
            continue;
        }
        // The clones stand for the same element, so both halves keep its style around the block.
        split.before = Clone();
        split.after = Clone();
        for (size_t j = 0; j < i; ++j) split.before->AddChild(std::unique_ptr<TGlimmetRenderItem>(children_[j]));
        // Document order depends on where the nested halves go: the first closes the before part,
        // after the earlier siblings, and the second opens the after part, ahead of the later
        // ones.
        split.before->AddChild(std::move(nested.before));
        split.after->AddChild(std::move(nested.after));
        for (size_t j = i + 1; j < children_.size(); ++j)
            split.after->AddChild(std::unique_ptr<TGlimmetRenderItem>(children_[j]));
        // The children now belong to the two halves and the split, so the list must drop its
        // pointers without freeing them.
        children_.clear();
        return true;
    }
    return false;
}

}  // namespace quenvail::html
