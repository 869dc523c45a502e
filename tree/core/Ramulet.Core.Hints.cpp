// Hints and tooltips: the answer to the window layer's hint request. Over the header a
// column's hint; over the nodes the control's hint, a node's hint below its cell, or the full
// text of a cut-off cell placed exactly over it.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"

namespace quenvail::tree {

using enum THitPosition;
using enum TRamulTreeState;
using enum TRTHintMode;

namespace {

// The right and bottom edges lie outside, so an empty rectangle contains no point. HandleHintShow
// relies on this when it empties lastHintRect_ to let the next request through.
bool Contains(const TTreeRect& r, const TTreePoint& p) {
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool IsEmpty(const TTreeRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Without a '|', find returns npos and substr keeps the whole string; "Open|Opens a file" gives
// "Open".
std::string ShortPart(const std::string& hint) { return hint.substr(0, hint.find('|')); }

}  // namespace

void TBaseRamulTree::CancelHint() {
    if (HasTreeState(tsHint)) host_.CancelHint();
}

// The default is stored before the event, so a handler that leaves kind alone gets
// DefaultHintKind().
void TBaseRamulTree::GetHintKind(PRamulNode node, TColumnIndex column, TRTHintKind& kind) {
    kind = DefaultHintKind();
    if (OnGetHintKind) OnGetHintKind(this, node, column, kind);
}

std::string TBaseRamulTree::GetNodeHint(PRamulNode, TColumnIndex, TRTTooltipLineBreakStyle& lineBreakStyle) {
    lineBreakStyle = TRTTooltipLineBreakStyle::hlbDefault;
    return hint_;
}

// The qualified call stays with this class's GetNodeHint even where a descendant overrides it.
std::string TBaseRamulTree::GetNodeTooltip(PRamulNode node, TColumnIndex column,
                                           TRTTooltipLineBreakStyle& lineBreakStyle) {
    return TBaseRamulTree::GetNodeHint(node, column, lineBreakStyle);
}

void TBaseRamulTree::RaiseGetHintSize(PRamulNode node, TColumnIndex column, TTreeRect& r) {
    if (OnGetHintSize) OnGetHintSize(this, node, column, r);
}

void TBaseRamulTree::RaiseDrawHint(html::TGlimmetDrawingCanvas& canvas, PRamulNode node, const TTreeRect& r,
                                   TColumnIndex column) {
    if (OnDrawHint) OnDrawHint(this, &canvas, node, r, column);
}

html::TGlimmetDrawingFont TBaseRamulTree::HintFont(PRamulNode, TColumnIndex) { return font_; }

// Gives the horizontal room a cell's text may use. Without an existing column that is the whole
// client width.
void TBaseRamulTree::HintSpan(PRamulNode node, TColumnIndex column, int32_t& left, int32_t& right) {
    const TRamulTreeColumns& columns = Header().Columns();
    if (!columns.ColumnExists(column)) {
        left = 0;
        right = ClientWidth();
        return;
    }
    columns.ColumnEdges(column, left, right);
    if (!options_->AutoOptions().Contains(TRTAutoOption::toAutoSpanColumns)) return;
    // The text may run on into the empty cells that follow.
    for (TColumnIndex next = columns.NextVisibleColumn(column); next >= 0 && RaiseGetCellIsEmpty(node, next);
         next = columns.NextVisibleColumn(next)) {
        int32_t nextLeft = 0;
        // Only the right edge moves; nextLeft is thrown away. A cell at 0 to 100 followed by an
        // empty one at 100 to 150 yields 0 to 150, and the first cell that isn't empty ends the
        // walk.
        columns.ColumnEdges(next, nextLeft, right);
    }
}

// Fills info and hintData_ for one cell; false refuses the hint. HandleHintShow later takes the
// wrapping width of a multi-line text from textRect.
bool TBaseRamulTree::NodeHint(THintRequest& info, const THitInfo& hit, TTreeRect& textRect) {
    PRamulNode node = hit.HitNode;
    const TColumnIndex column = hit.HitColumn;
    GetHintKind(node, column, hintData_.HintKind);
    hintData_.HintRect = {};
    if (hintData_.HintKind == TRTHintKind::vhkOwnerDraw) {
        // HintRect was emptied just before, so an owner-drawn hint is refused when no handler
        // supplies a size.
        RaiseGetHintSize(node, column, hintData_.HintRect);
        if (IsEmpty(hintData_.HintRect)) return false;
    }
    int32_t spanLeft = 0, spanRight = 0;
    HintSpan(node, column, spanLeft, spanRight);
    // An empty HintText makes HandleHintShow ask GetNodeHint or GetNodeTooltip for the text.
    hintData_.HintText.clear();

    if (hintMode_ == hmHint || hintMode_ == hmHintAndDefault) {
        TTreeRect r = GetDisplayRect(node, column, false);
        r.Left = spanLeft;
        r.Right = spanRight;
        info.CursorRect = r;
        // Below the row, never over it.
        info.HintPos.Y = std::max(info.HintPos.Y, host_.ClientToScreen({r.Left, r.Bottom}).Y) + 2;
        textRect = GetDisplayRect(node, column, true);
        return true;
    }

    // hmTooltip: only a text that is cut off, and only while the mouse is on the text.
    const TTreePoint p = info.CursorPos;
    bool wanted = false;
    if (!node->States.Contains(TRamulNodeState::vsMultiline)) {
        textRect = GetDisplayRect(node, column, true, true, true);
        const TTreePoint margin = GetCellContentMargin(node, column, 2, nullptr);
        const int32_t clientTop = HeaderHeightShown();
        const int32_t clientBottom = host_.ClientSize().Height;
        // With spanRight 100, a wider client area and a margin of 2, text ending at 97 still fits
        // (99 > 99 fails), while text ending at 98 counts as cut off.
        const bool cutOff = textRect.Right + margin.X > std::min(spanRight - 1, ClientWidth()) ||
                            textRect.Left < std::max(spanLeft, 0) || textRect.Bottom + margin.Y > clientBottom ||
                            textRect.Top < clientTop;
        // The text rectangle can reach past the cell, so the mouse must be inside the span as well
        // as on the text.
        wanted = column >= NoColumn && Contains(textRect, p) && spanLeft <= p.X && p.X <= spanRight && cutOff;
    } else {
        // Multi-line text gets no cut-off test; resting on the label is enough.
        wanted = hit.HitPositions.Contains(hiOnItemLabel);
        textRect = GetDisplayRect(node, column, true);
    }
    if (!wanted) return false;
    info.HintPos = host_.ClientToScreen({textRect.Left, textRect.Top});
    info.CursorRect = textRect;
    return true;
}

// Answers in three ways: refused, accepted with a plain HintStr, or accepted with hintData_
// prepared for the tree's own hint window.
bool TBaseRamulTree::HandleHintShow(THintRequest& info) {
    const TTreePoint p = info.CursorPos;
    // Still inside the area of the last prepared hint: refuse at once and leave tsHint and
    // lastHintRect_ as they are.
    if (Contains(lastHintRect_, p)) return false;
    THitInfo hit;
    HitTest(p.X, p.Y, true, hit);
    const bool refusedEarly = host_.MouseCaptured() || !showHint_ || TTreeDragManager::Instance().Dragging() ||
                              IsMouseSelecting() ||
                              HasTreeState(tsPainting) || HasTreeState(tsScrolling) ||
                              !Header().States().Empty() || !host_.IsFormActive();
    if (refusedEarly) return false;

    bool accepted = true;
    bool prepare = false;
    TTreeRect textRect;
    // Nothing may survive from the previous request, since the header branch sets only the column
    // and the text. It is a member because info.HintData points to it after this method returns.
    hintData_ = {};
    TRTTooltipLineBreakStyle lineBreakStyle = TRTTooltipLineBreakStyle::hlbDefault;
    const TRTHeader& header = Header();
    if (header.ColumnsPresent() && header.Options().Contains(TRTHeaderOption::hoShowHint) &&
        header.PointInHeader(p)) {
        TTreeRect r{0, 0, ClientWidth(), HeaderHeightShown()};
        int32_t left = r.Left, right = r.Right;
        // The edges are used only when a column is found; otherwise the hint area stays the whole
        // header.
        const TColumnIndex column = header.Columns().ColumnAtPointWithEdges(p, left, right, true);
        if (column >= 0) {
            r.Left = left;
            r.Right = right;
        }
        info.CursorRect = r;
        info.HintPos.Y = std::max(info.HintPos.Y, host_.ClientToScreen({r.Left, r.Bottom}).Y);
        if (column >= 0 && !HasTreeState(tsLeftButtonDown) && !header.Columns()[column].Hint().empty()) {
            hintData_.Column = column;
            hintData_.HintText = header.Columns()[column].Hint();
            prepare = true;
        } else {
            accepted = false;
        }
    } else if (hintMode_ == hmDefault) {
        // accepted stays true and prepare false, so HintData isn't set and the layer's plain hint
        // shows the text.
        info.HintStr = ShortPart(hint_);
    } else if (!hit.HitNode || hit.HitColumn < NoColumn) {
        if (hintMode_ == hmHintAndDefault) info.HintStr = ShortPart(hint_);
        else accepted = false;
    } else {
        hintData_.Node = hit.HitNode;
        hintData_.Column = hit.HitColumn;
        // Cells have no plain hint: either NodeHint prepares one or the request is refused.
        accepted = prepare = NodeHint(info, hit, textRect);
    }

    if (prepare) {
        lastHintRect_ = info.CursorRect;
        PRamulNode node = hintData_.Node;
        // A column's hint is already fixed here and wins; over the header Node is null, so the
        // node methods must not be asked.
        if (!hintData_.HintText.empty()) info.HintStr = hintData_.HintText;
        else if (hintMode_ == hmTooltip) info.HintStr = GetNodeTooltip(node, hintData_.Column, lineBreakStyle);
        else info.HintStr = GetNodeHint(node, hintData_.Column, lineBreakStyle);
        // Only an undecided style is turned into wrapping; a handler's hlbForceSingleLine stands
        // even for a multi-line node.
        if (node && node->States.Contains(TRamulNodeState::vsMultiline) &&
            lineBreakStyle == TRTTooltipLineBreakStyle::hlbDefault)
            lineBreakStyle = TRTTooltipLineBreakStyle::hlbForceMultiLine;
        info.MultiLine = lineBreakStyle == TRTTooltipLineBreakStyle::hlbForceMultiLine;
        if (info.MultiLine) info.HintMaxWidth = textRect.Right - textRect.Left;
        hintData_.Tree = this;
        // This points to the caller's request, so it is usable only as long as that request lives,
        // while hintData_ itself stays until a later request resets it.
        hintData_.HintInfo = &info;
        info.HintData = &hintData_;
    } else {
        // Without a prepared hint no area is remembered, so a later request at the same point is
        // examined again.
        lastHintRect_ = {};
    }
    // CancelHint reaches the host only while tsHint is set, so the state has to follow each answer
    // given here.
    if (accepted) ChangeTreeState(tsHint, {});
    else ChangeTreeState({}, tsHint);
    return accepted;
}

}  // namespace quenvail::tree
