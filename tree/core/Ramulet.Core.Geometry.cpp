// Node geometry: rows have no stored positions, so a row's top is the sum of the heights
// of the shown rows before it, walked from the nearest position-cache entry when the cache
// is in use. Rectangles, the node at a position, the scroll ranges and invalidation.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;
using enum TAlignment;

int32_t TBaseRamulTree::HeaderHeightShown() const {
    return Header().Options().Contains(TRTHeaderOption::hoVisible) ? Header().Height() : 0;
}

int32_t TBaseRamulTree::ClientWidth() const { return host_.ClientSize().Width; }

int32_t TBaseRamulTree::ClientHeight() const { return host_.ClientSize().Height - HeaderHeightShown(); }

bool TBaseRamulTree::NodeShowsImage(PRamulNode, TColumnIndex, bool stateImage) const {
    return (stateImage ? StateImagesWidth() : ImagesWidth()) > 0;
}

int32_t TBaseRamulTree::TextIndent(PRamulNode node, TColumnIndex column, int32_t level) const {
    const auto paint = options_->PaintOptions();
    const auto indent = static_cast<int32_t>(Indent());
    const bool mainColumn = column == NoColumn || column == Header().MainColumn();
    int32_t result = Margin();
    if (mainColumn) {
        if (!paint.Contains(TRTPaintOption::toFixedIndent)) result += level * indent;
        if (paint.Contains(TRTPaintOption::toShowRoot)) result += indent;
        if (options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport) && node->CheckType != TCheckType::ctNone)
            result += CheckImageWidth() + 2;
    }
    if (NodeShowsImage(node, column, true)) result += StateImagesWidth() + 2;
    if (NodeShowsImage(node, column, false)) result += ImagesWidth() + 2;
    return result;
}

uint32_t TBaseRamulTree::NodeTop(PRamulNode node) const {
    // Rows a little after the remembered one are found from it.
    constexpr int kHintReach = 64;
    for (const TRowHint& hint : rowHints_) {
        if (!RowHintValid(hint)) continue;
        PRamulNode n = hint.Node;
        uint32_t top = hint.Top;
        for (int step = 0; n && step <= kHintReach; ++step) {
            if (n == node) {
                if (step > 0) RememberRow(node, top);
                return top;
            }
            top += n->NodeHeight;
            n = NextShownNode(n);
        }
    }
    uint32_t top = 0;
    PRamulNode start = HasTreeState(tsUseCache) ? FindInPositionCache(node, top) : nullptr;
    // Forward from the first row without the cache: a step forward costs the same at any
    // depth, one back climbs to the root.
    if (!start) start = FirstShownNode();
    for (PRamulNode n = start; n && n != node; n = NextShownNode(n)) top += n->NodeHeight;
    RememberRow(node, top);
    return top;
}

TTreeRect TBaseRamulTree::RowRect(PRamulNode node) const {
    if (!node || IsRoot(node) || !IsRowShown(node)) return {};
    const auto top = static_cast<int32_t>(NodeTop(node)) + offsetY_ +
                     HeaderHeightShown();
    const int32_t right = std::max(ClientWidth(), static_cast<int32_t>(rangeX_)) - effectiveOffsetX_;
    return {-effectiveOffsetX_, top, right, top + node->NodeHeight};
}

namespace {

// Narrows a cell to its text: at the right end, centred, or from the left over leftWidth
// (the unclipped box keeps its last pixel column inside the text).
void AlignTextBox(TTreeRect& r, TAlignment alignment, int32_t textWidth, int32_t leftWidth) {
    switch (alignment) {
        case taRightJustify: r.Left = r.Right - textWidth; break;
        case taCenter:
            r.Left = (r.Left + r.Right - textWidth) / 2;
            r.Right = r.Left + textWidth;
            break;
        default: r.Right = r.Left + leftWidth; break;
    }
}

}  // namespace

TTreeRect TBaseRamulTree::GetDisplayRect(PRamulNode node, TColumnIndex column, bool textOnly, bool unclipped,
                                         bool applyCellContentMargin) {
    if (!node || IsRoot(node)) return {};
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    const TRamulTreeColumns& columns = Header().Columns();
    if (!columns.ColumnExists(column)) column = NoColumn;  // the whole row
    NodeHeight(node);  // measured now when heights vary
    TTreeRect r = RowRect(node);
    if (r == TTreeRect{}) return r;
    if (column != NoColumn) {
        // A cell spans its column's edges, fixed columns unscrolled.
        columns.ColumnEdges(column, r.Left, r.Right);
        --r.Right;
    }
    if (textOnly) {
        const bool rightToLeft = column == NoColumn ? UseRightToLeftAlignment()
                                                    : columns[column].BiDiMode() != TBiDiMode::bdLeftToRight;
        TAlignment alignment = column == NoColumn ? alignment_ : columns[column].Alignment();
        if (rightToLeft && alignment != taCenter) alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
        const int32_t indent = TextIndent(node, column);
        if (rightToLeft) r.Right -= indent;
        else r.Left += indent;
        const int32_t textWidth = GetNodeWidth(node, column);
        if (applyCellContentMargin) {
            const TTreeRect m = CellContentMargins(node, column);
            r = {r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
        }
        if (unclipped) {
            // Text wider than its cell runs out on the side it is read from.
            if (r.Right - r.Left < textWidth - 1) alignment = rightToLeft ? taRightJustify : taLeftJustify;
            const int32_t lineHeight = std::min(FontLineHeight(), static_cast<int32_t>(NodeHeight(node)));
            const int32_t excess = lineHeight - (r.Bottom - r.Top);
            if (excess > 0) {
                r.Top -= (excess + 1) / 2;
                r.Bottom += (excess + 1) / 2;
            }
            AlignTextBox(r, alignment, textWidth, textWidth - 1);
        } else if (r.Right - r.Left > textWidth) {
            AlignTextBox(r, alignment, textWidth, textWidth);
        }
    }
    return r;
}

PRamulNode TBaseRamulTree::GetNodeAt(int32_t, int32_t y, bool relative, int32_t& nodeTop) {
    const int64_t contentY = std::max<int64_t>(y, 0) - (relative ? offsetY_ : 0);
    uint32_t top = 0;
    PRamulNode node = nullptr;
    if (contentY >= 0 && HasTreeState(tsUseCache)) node = FindInPositionCache(static_cast<uint32_t>(contentY), top);
    if (!node) {
        node = FirstShownNode();
        top = 0;
    }
    // A remembered row, when it is nearer.
    for (const TRowHint& hint : rowHints_) {
        if (RowHintValid(hint) && hint.Top <= contentY && hint.Top >= top) {
            node = hint.Node;
            top = hint.Top;
        }
    }
    const PRamulNode start = node;
    for (; node; node = NextShownNode(node)) {
        if (contentY < int64_t{top} + node->NodeHeight) break;
        top += node->NodeHeight;
    }
    if (node && node != start) RememberRow(node, top);
    nodeTop = static_cast<int32_t>(top) + (relative ? offsetY_ : 0);
    return node;
}

PRamulNode TBaseRamulTree::GetNodeAt(int32_t x, int32_t y) {
    int32_t top;
    return GetNodeAt(x, y, true, top);
}

PRamulNode TBaseRamulTree::TopNode() { return GetNodeAt(0, 0); }

PRamulNode TBaseRamulTree::BottomNode() { return GetNodeAt(0, ClientHeight() - 1); }

TTreeRect TBaseRamulTree::OrderRect(const TTreeRect& r) {
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
}

// ---- Remembered rows ---------------------------------------------------------------------------

void TBaseRamulTree::RowsMovedAfter(const TRowHintsKept& ancestors) {
    // In children-above order a change inside a subtree moves its ancestors' rows too.
    if (RowsChildrenAbove()) {
        GeometryChanged();
        return;
    }
    // A parent's row comes before its children's: the node's ancestors keep their tops.
    for (size_t i = 0; i < kRowHints; ++i)
        if (!ancestors.Keep[i]) rowHints_[i].Node = nullptr;
}

void TBaseRamulTree::ForgetRow(PRamulNode node) {
    for (TRowHint& hint : rowHints_)
        if (hint.Node == node) hint.Node = nullptr;
}

// ---- Ranges -----------------------------------------------------------------------------------

void TBaseRamulTree::UpdateVerticalRange() {
    // An empty tree still has one default row of content.
    const int64_t total = std::max<int64_t>(root_->TotalHeight, defaultNodeHeight_);
    rangeY_ = static_cast<uint32_t>(std::max<int64_t>(0, total + bottomSpace_ - root_->NodeHeight));
}

void TBaseRamulTree::UpdateHorizontalRange() {
    if (!host_.HasWindow()) return;
    const TRamulTreeColumns& columns = Header().Columns();
    const int32_t range = columns.Count() > 0 ? columns.TotalColumnsWidth() : GetMaxRightExtent();
    rangeX_ = static_cast<uint32_t>(std::max(0, range));
}

void TBaseRamulTree::UpdateRanges() {
    UpdateVerticalRange();
    UpdateHorizontalRange();
}

int32_t TBaseRamulTree::GetMaxRightExtent() {
    int32_t top;
    PRamulNode node = GetNodeAt(0, 0, true, top);
    const int32_t bottom = ClientHeight();
    int32_t widest = 0;
    int32_t level = 0;
    for (PRamulNode previous = nullptr; node && top < bottom; previous = node, node = NextShownNode(node)) {
        // Consecutive rows: a child is one level down, a sibling on the same level.
        if (previous && node->Parent == previous) ++level;
        else if (!previous || node->Parent != previous->Parent) level = LevelOf(node);
        const int32_t extent = TextIndent(node, NoColumn, level) - Margin() + GetNodeWidth(node, NoColumn) +
                               GetNodeExtraWidth(node, NoColumn);
        widest = std::max(widest, extent);
        top += node->NodeHeight;
    }
    return widest + Margin();
}

// ---- Invalidation ------------------------------------------------------------------------------

TTreeRect TBaseRamulTree::InvalidateNode(PRamulNode node) {
    if (!host_.HasWindow() || updateCount_ > 0) return {};
    const TTreeRect r = RowRect(node);
    if (r != TTreeRect{}) host_.InvalidateRect(r);
    return r;
}

void TBaseRamulTree::InvalidateToBottom(PRamulNode node) {
    if (!host_.HasWindow() || updateCount_ > 0) return;
    if (!node || IsRoot(node)) {
        host_.InvalidateAll();
        return;
    }
    if (!node->States.Contains(vsInitialized) || !IsRowShown(node)) return;
    TTreeRect r = RowRect(node);
    const int32_t bottom = ClientHeight() + HeaderHeightShown();
    if (r.Top >= bottom) return;
    // Children above their parent: the expanded node's children are above its row.
    if (RowsChildrenAbove() && node->States.Contains(vsExpanded))
        r.Top -= static_cast<int32_t>(node->NodeHeight + node->TotalHeight);
    host_.InvalidateRect({0, r.Top, ClientWidth(), bottom});
}

void TBaseRamulTree::RepaintNode(PRamulNode node) {
    if (!node || IsRoot(node)) return;
    if (InvalidateNode(node) != TTreeRect{}) host_.UpdateNow();
}

}  // namespace quenvail::tree
