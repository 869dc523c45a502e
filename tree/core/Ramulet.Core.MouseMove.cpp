// Mouse movement: the cursor over row splitters, row-height dragging, auto-scroll, the hot
// node under the pointer, the rubber band, and entering and leaving the control.

#include <algorithm>
#include <cstdlib>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"

namespace quenvail::tree {

using enum THitPosition;
using enum TRamulTreeState;

// Ends whatever else the pointer could have been doing before height dragging begins, then enters
// tsNodeHeightTracking and leaves the pending state in one call. MouseMoveAt relies on this to
// treat the same move as the first drag step.
void TBaseRamulTree::StartNodeHeightTracking() {
    CancelHint();
    host_.StopTimer(DropExpandTimer);
    EndIncrementalSearch();
    StopAutoScroll();
    ChangeTreeState(tsNodeHeightTracking, tsNodeHeightTrackPending);
}

// One move serves one mode: a pending band, a height drag, a running band or plain hot tracking.
// The tests run in that order, and the first two return early, so neither auto-scroll nor hot
// tracking interferes with them.
void TBaseRamulTree::MouseMoveAt(TShiftState shift, int32_t x, int32_t y) {
    if (y >= HeaderHeightShown()) {
        TTreeCursor cursor = TTreeCursor::crDefault;
        if (options_->MiscOptions().Contains(TRTMiscOption::toNodeHeightResize)) {
            THitInfo hit;
            HitTest(x, y, true, hit);
            if (hit.HitPositions.Contains(hiUpperSplitter) || hit.HitPositions.Contains(hiLowerSplitter)) {
                PRamulNode node = SplitterNode(hit);
                if (RaiseCanSplitterResizeNode({x, y}, node, hit.HitColumn)) cursor = TTreeCursor::crVSplit;
            }
        }
        host_.SetCursor(RaiseGetCursor(cursor));
    }
    // The first move after a press on a splitter starts the drag.
    if (HasTreeState(tsNodeHeightTrackPending)) StartNodeHeightTracking();

    // A band that is still pending takes the move here and turns into tsDrawSelecting inside
    // TrackSelectionBand. Later moves then reach the last line of this method instead.
    if (HasTreeState(tsDrawSelPending)) {
        TrackSelectionBand(x, y);
        return;
    }
    if (HasTreeState(tsNodeHeightTracking)) {
        if (!heightTrackNode_) return;
        // The handler works on a copy, so a refusal leaves both heightTrackPoint_ and the node's
        // height as they were.
        TTreePoint trackPoint = heightTrackPoint_;
        if (RaiseNodeHeightTracking(heightTrackNode_, heightTrackColumn_, ModifiersOf(shift), trackPoint, {x, y})) {
            heightTrackPoint_ = trackPoint;
            // Keeps the height at 1 or more. With the track point at Y 40, a pointer at 65 gives
            // 25, while one at 30 gives a bottom of 41 and a height of 1. Without the limit the
            // negative difference would become a huge unsigned height.
            const int32_t bottom = std::max(y, heightTrackPoint_.Y + 1);
            SetNodeHeight(heightTrackNode_, static_cast<uint32_t>(bottom - heightTrackPoint_.Y));
        }
        return;
    }
    if (CanAutoScroll()) AutoScrollAt(x, y);
    if (!HasTreeState(tsDrawSelecting)) {
        HotTrackAt({x, y});
        return;
    }
    if (!HasTreeState(tsScrolling)) TrackSelectionBand(x, y);
}

// Handles both the pending and the running band. The old rectangle has to be copied before
// UpdateSelectionRect, because the repaint must also cover the place the band has just left.
void TBaseRamulTree::TrackSelectionBand(int32_t x, int32_t y) {
    const TTreeRect old = OrderRect(newSelRect_);
    if (!UpdateSelectionRect(x, y)) return;
    // The band's area on the window, before and after the move.
    const auto toClient = [&](const TTreeRect& r) {
        // Shifts tree coordinates to the window. With an effective X offset of 30, OffsetY at -100
        // and a header of 20, the point (50, 150) becomes (20, 70).
        const int32_t dx = -EffectiveOffsetX();
        const int32_t dy = OffsetY() + HeaderHeightShown();
        return TTreeRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    };
    const TTreeRect now = OrderRect(newSelRect_);
    const TTreeRect area = toClient({std::min(old.Left, now.Left), std::min(old.Top, now.Top),
                                     std::max(old.Right, now.Right) + 1, std::max(old.Bottom, now.Bottom) + 1});

    if (HasTreeState(tsDrawSelecting)) {
        if (HandleDrawSelection())
            host_.InvalidateAll();
        else
            host_.InvalidateRect(area);
        host_.UpdateNow();
        return;
    }
    host_.InvalidateRect(area);
    host_.UpdateNow();
    const int32_t threshold = host_.DragThreshold();
    // Growth beyond the threshold in one direction is enough. With a threshold of 4, a band of 4
    // by 4 stays pending and one of 5 by 0 starts.
    if (std::abs(now.Right - now.Left) <= threshold && std::abs(now.Bottom - now.Top) <= threshold) return;
    // The band runs: the rows it covered while pending join it now.
    if (HasTreeState(tsClearPending)) {
        // The old selection goes before HandleDrawSelection runs below; clearing it afterwards
        // would also drop the rows the band has just added.
        ChangeTreeState({}, tsClearPending);
        ClearSelection();
    }
    ChangeTreeState(tsDrawSelecting, tsDrawSelPending);
    focusedColumn_ = Header().MainColumn();
    if (HandleDrawSelection()) host_.InvalidateAll();
}

void TBaseRamulTree::HotTrackAt(const TTreePoint& p) {
    THitInfo hit;
    HitTest(p.X, p.Y, true, hit);
    // Another cell: the hint of the last one goes.
    if (showHint_ && (hit.HitNode != lastHintNode_ || hit.HitColumn != hotColumn_)) {
        host_.CancelHint();
        lastHintNode_ = hit.HitNode;
    }
    const THitPositions& positions = hit.HitPositions;
    const bool fullRow = options_->SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect);
    // With full-row selection, anything except hiNowhere makes the node hot; otherwise only its
    // label or checkbox does.
    PRamulNode newHot = positions.Contains(hiOnItemLabel) || positions.Contains(hiOnItemCheckbox) ||
                                (fullRow && !positions.Contains(hiNowhere))
                            ? hit.HitNode
                            : nullptr;
    const auto paint = options_->PaintOptions();
    const bool hotTrack = paint.Contains(TRTPaintOption::toHotTrack);
    const bool repaint = hotTrack || options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport);
    bool hotChanged = false;
    // A change of column alone also raises the event, possibly with the same node twice. The
    // handler runs while hotNode_ still holds the old node.
    if (newHot != hotNode_ || hit.HitColumn != hotColumn_) {
        RaiseHotChange(hotNode_, newHot);
        if (repaint && hotNode_) InvalidateNode(hotNode_);
        hotChanged = newHot != hotNode_;
        hotNode_ = newHot;
        hotColumn_ = hit.HitColumn;
    }
    if (!hotNode_) {
        hotButton_ = false;
        return;
    }
    const bool button = hotTrack && positions.Contains(hiOnItemButtonExact);
    // The new hot node is repainted when its button state flips, or when the node itself changed
    // and hot painting matters. A mere column change causes no repaint here.
    if (button != hotButton_ || (hotChanged && repaint)) {
        hotButton_ = button;
        InvalidateNode(hotNode_);
    }
}

void TBaseRamulTree::MouseEntered() { RaiseMouseEnter(); }

// Drops the pending and running band, along with the timers and the search. The drag manager is
// shared, so it is cancelled only if it is armed for this tree.
void TBaseRamulTree::CancelMode() {
    if (TTreeDragManager::Instance().Armed(this)) TTreeDragManager::Instance().Cancel();
    ChangeTreeState({}, TRamulTreeStates{tsClearPending, tsDrawSelPending, tsDrawSelecting});
    host_.StopTimer(DropExpandTimer);
    StopAutoScroll();
    EndIncrementalSearch();
}

void TBaseRamulTree::MouseLeft() {
    ChangeTreeState({}, TRamulTreeStates{tsHint, tsScrolling, tsScrollPending});
    lastHintRect_ = {};
    StopAutoScroll();
    // The old node is reported and invalidated before the pointer is cleared, as both need it.
    if (hotNode_) {
        RaiseHotChange(hotNode_, nullptr);
        const bool repaint = options_->PaintOptions().Contains(TRTPaintOption::toHotTrack) ||
                             options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport);
        if (repaint) InvalidateNode(hotNode_);
        hotNode_ = nullptr;
    }
    hotButton_ = false;
    RaiseMouseLeave();
}

// Clears each mouse-related pointer to this node, so that a later move or release doesn't follow a
// stale one. States that depend on checkNode_ or heightTrackNode_ go with them. No event is raised
// and nothing is repainted.
void TBaseRamulTree::ForgetMouseNode(PRamulNode node) {
    if (node == lastHintNode_) lastHintNode_ = nullptr;
    if (node == hintData_.Node) hintData_ = {};
    if (node == hotNode_) {
        hotNode_ = nullptr;
        hotButton_ = false;
    }
    if (node == checkNode_) {
        checkNode_ = nullptr;
        ChangeTreeState({}, tsMouseCheckPending);
    }
    if (node == heightTrackNode_) {
        heightTrackNode_ = nullptr;
        ChangeTreeState({}, TRamulTreeStates{tsNodeHeightTracking, tsNodeHeightTrackPending});
    }
}

// ---- Raisers --------------------------------------------------------------------------------

void TBaseRamulTree::RaiseHotChange(PRamulNode oldNode, PRamulNode newNode) {
    if (OnHotChange) OnHotChange(this, oldNode, newNode);
}

void TBaseRamulTree::RaiseNodeClick(const THitInfo& hitInfo) {
    if (OnNodeClick) OnNodeClick(this, hitInfo);
}

void TBaseRamulTree::RaiseColumnClick(TColumnIndex column, TShiftState shift) {
    if (OnColumnClick) OnColumnClick(this, column, shift);
}

void TBaseRamulTree::RaiseColumnDblClick(TColumnIndex column, TShiftState shift) {
    if (OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

void TBaseRamulTree::RaiseMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TBaseRamulTree::RaiseMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

bool TBaseRamulTree::RaiseCanSplitterResizeNode(const TTreePoint& p, PRamulNode node, TColumnIndex column) {
    const TRamulTreeColumns& columns = Header().Columns();
    // The default needs the option, a real node and an existing fixed column. The checks are
    // ordered so that the column is looked up only once it is known to exist.
    bool allowed = options_->MiscOptions().Contains(TRTMiscOption::toNodeHeightResize) && node && !IsRoot(node) &&
                   column >= 0 && columns.ColumnExists(column) && columns[column].Fixed();
    if (OnCanSplitterResizeNode) OnCanSplitterResizeNode(this, p, node, column, allowed);
    // A handler may overrule the default either way, but it can't allow resizing for a null node
    // or the root.
    return allowed && node && !IsRoot(node);
}

// Without a handler the drag is allowed. trackPoint is passed by reference, so the handler can
// move the line from which MouseMoveAt measures the height.
bool TBaseRamulTree::RaiseNodeHeightTracking(PRamulNode node, TColumnIndex column, TShiftState shift,
                                             TTreePoint& trackPoint, const TTreePoint& p) {
    bool allowed = true;
    if (OnNodeHeightTracking) OnNodeHeightTracking(this, node, column, shift, trackPoint, p, allowed);
    return allowed;
}

bool TBaseRamulTree::RaiseNodeHeightDblClickResize(PRamulNode node, TColumnIndex column, TShiftState shift,
                                                   const TTreePoint& p) {
    bool allowed = true;
    if (OnNodeHeightDblClickResize) OnNodeHeightDblClickResize(this, node, column, shift, p, allowed);
    return allowed;
}

TTreeCursor TBaseRamulTree::RaiseGetCursor(TTreeCursor cursor) {
    if (OnGetCursor) OnGetCursor(this, cursor);
    return cursor;
}

}  // namespace quenvail::tree
