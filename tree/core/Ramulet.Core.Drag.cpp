// Drag and drop as a drop target: the node under the pointer, where a drop would land on
// it, the expansion of a collapsed target after a delay, scrolling at the edges and the
// owner's answers; as a source, the end of a drag.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum THitPosition;
using enum TRamulTreeState;
using enum TDropMode;
using enum TShiftStateMember;

namespace {

// Only the enter, leave and move kinds reach this from HandleDragMessage, so the default stands
// for a move.
TDragState DragStateOf(TDragMessageKind kind) {
    switch (kind) {
        case TDragMessageKind::dmDragEnter: return TDragState::dsDragEnter;
        case TDragMessageKind::dmDragLeave: return TDragState::dsDragLeave;
        default: return TDragState::dsDragMove;
    }
}

}  // namespace

// With no handler attached the answer stays false, so an owner has to opt in before a drag counts
// as allowed.
bool TBaseRamulTree::RaiseDragAllowed(PRamulNode node, TColumnIndex column) {
    bool allowed = false;
    if (OnDragAllowed) OnDragAllowed(this, node, column, allowed);
    return allowed;
}

// accept starts as false and the handler sets it, so without a handler a drop is refused.
bool TBaseRamulTree::RaiseDragOver(TBaseRamulTree* source, TShiftState shift, TDragState state, const TTreePoint& pt,
                                   TDropMode mode) {
    bool accept = false;
    if (OnDragOver) OnDragOver(this, source, shift, state, pt, mode, accept);
    return accept;
}

void TBaseRamulTree::RaiseDragDrop(TBaseRamulTree* source, TShiftState shift, const TTreePoint& pt, TDropMode mode) {
    if (OnDragDrop) OnDragDrop(this, source, shift, pt, mode);
}

// The icons and the label mean the node itself, as does any hit while drop marks are switched off.
// Elsewhere the row is split at its middle: with Top 20 and Bottom 40 the middle is 30, so Y 29
// gives dmAbove and Y 30 gives dmBelow.
TDropMode TBaseRamulTree::ComputeDropMode(const TTreePoint& p, const THitInfo& hitInfo, const TTreeRect& nodeRect) {
    if (!hitInfo.HitNode) return dmNowhere;
    const THitPositions& hit = hitInfo.HitPositions;
    if (hit.Contains(hiOnItemLabel) || hit.Contains(hiOnNormalIcon) || hit.Contains(hiOnStateIcon) ||
        !options_->PaintOptions().Contains(TRTPaintOption::toShowDropmark))
        return dmOnNode;
    return p.Y < (nodeRect.Top + nodeRect.Bottom) / 2 ? dmAbove : dmBelow;
}

// The state change comes first, then DragOverAt refreshes dropTargetNode_ and lastDropMode_, and
// only then is the owner asked, since its answer has to be about the current target. Docking drags
// are ignored and leave the message untouched.
void TBaseRamulTree::HandleDragMessage(TDragMessage& message) {
    if (message.Docking) return;
    TBaseRamulTree* source = message.Source;
    const TTreePoint client = host_.ScreenToClient(message.ScreenPos);
    const TShiftState keys = ModifiersOf(message.Shift);
    switch (message.Kind) {
        case TDragMessageKind::dmDragEnter:
        case TDragMessageKind::dmDragLeave:
        case TDragMessageKind::dmDragMove: {
            const TDragState state = DragStateOf(message.Kind);
            if (state == TDragState::dsDragEnter) {
                ChangeTreeState(tsDragging, {});
                SetDragOver(true);
            } else if (state == TDragState::dsDragLeave) {
                // Enters tsDragFinished as tsDragging is left; FinishDrag accepts either state, so
                // a drag whose pointer has already gone from the tree can still be closed.
                ChangeTreeState(tsDragFinished, tsDragging);
                SetDragOver(false);
                StopAutoScroll();
            } else {
                AutoScrollAt(client.X, client.Y);
            }
            DragOverAt(source, keys, state, message.ScreenPos);
            // The manager's own drag-over step: this answer counts.
            message.Accept = RaiseDragOver(source, keys, state, client, lastDropMode_);
            // Kept before the leave branch clears the target, because dmDragDrop arrives after
            // that leave and restores its node from here.
            lastDropTargetNode_ = dropTargetNode_;
            if (state == TDragState::dsDragLeave && dropTargetNode_) {
                InvalidateNode(dropTargetNode_);
                dropTargetNode_ = nullptr;
            }
            break;
        }
        case TDragMessageKind::dmDragDrop:
            // The leave before the drop cleared the target; the drop goes to the last one.
            if (dropTargetNode_) InvalidateNode(dropTargetNode_);
            // The owner's drop handler runs while dropTargetNode_ is set, so it can still read the
            // target; the field is cleared only afterwards.
            dropTargetNode_ = lastDropTargetNode_;
            RaiseDragDrop(source, keys, client, lastDropMode_);
            if (dropTargetNode_) InvalidateNode(dropTargetNode_);
            dropTargetNode_ = nullptr;
            break;
        case TDragMessageKind::dmFindTarget: message.Target = this; break;
        case TDragMessageKind::dmDragCancel: break;
    }
}

// Scrolls if needed, then finds the target and mode under the pointer and tells the owner. The
// scroll comes before the hit test so that the node found is the one now under the pointer. An
// exception becomes kDragUnexpected instead of leaving this method.
int32_t TBaseRamulTree::DragOverAt(TBaseRamulTree* source, TShiftState keyState, TDragState state,
                                   TTreePoint screenPt) {
    try {
        const TTreePoint p = host_.ScreenToClient(screenPt);
        // Near an edge every drag message scrolls one step at once, beside the timed scroll.
        const TScrollDirections directions = ComputeScrollDirections(p.X, p.Y);
        if (!directions.Empty()) {
            // A step is never taller than the client area, so no row is jumped over unseen.
            const int32_t vertical = std::min<int32_t>(scrollBarOptions_.VerticalIncrement, ClientHeight());
            const int32_t horizontal = scrollBarOptions_.HorizontalIncrement;
            int32_t dx = 0, dy = 0;
            if (directions.Contains(TScrollDirection::sdUp) && offsetY_ != 0) dy = vertical;
            // offsetY_ is zero or negative, so the bottom is reached when client height minus
            // offset equals the range: 300 - (-700) = 1000 for a range of 1000. The 64-bit sums
            // keep this from overflowing.
            if (directions.Contains(TScrollDirection::sdDown) && int64_t{ClientHeight()} - offsetY_ != int64_t{rangeY_})
                dy = -vertical;
            if (directions.Contains(TScrollDirection::sdLeft) && effectiveOffsetX_ != 0) dx = horizontal;
            if (directions.Contains(TScrollDirection::sdRight) &&
                int64_t{effectiveOffsetX_} + ClientWidth() != int64_t{rangeX_})
                dx = -horizontal;
            if (dx != 0 || dy != 0) SetScrollOffsets({offsetX_ + dx, offsetY_ + dy}, kAllScrollUpdates);
        }
        // Only the modifier keys are taken from the caller; the buttons come from the tree's own
        // button states.
        TShiftState shift = keyState & TShiftState{ssShift, ssCtrl, ssAlt};
        if (HasTreeState(tsLeftButtonDown)) shift.Include(ssLeft);
        if (HasTreeState(tsMiddleButtonDown)) shift.Include(ssMiddle);
        if (HasTreeState(tsRightButtonDown)) shift.Include(ssRight);

        THitInfo hit;
        HitTest(p.X, p.Y, true, hit);
        const TTreeRect nodeRect = hit.HitNode ? GetDisplayRect(hit.HitNode, NoColumn, false) : TTreeRect{};
        const TDropMode mode = ComputeDropMode(p, hit, nodeRect);
        // Repainting and timer work happen only when the node or the mode differs from the last
        // message, so a pointer resting on one spot does not restart the expand delay.
        if (hit.HitNode != dropTargetNode_ || mode != lastDropMode_) {
            lastDropMode_ = mode;
            if (hit.HitNode != dropTargetNode_) {
                // The delay belongs to the old target; it starts afresh below if the new one has
                // children.
                host_.StopTimer(DropExpandTimer);
                PRamulNode old = dropTargetNode_;
                dropTargetNode_ = hit.HitNode;
                if (focusedColumn_ < 0) focusedColumn_ = Header().MainColumn();
                if (old) InvalidateNode(old);
                if (dropTargetNode_) InvalidateNode(dropTargetNode_);
                if (dropTargetNode_ && options_->AutoOptions().Contains(TRTAutoOption::toAutoDropExpand) &&
                    dropTargetNode_->States.Contains(TRamulNodeState::vsHasChildren))
                    host_.StartTimer(DropExpandTimer, autoExpandDelay_);
            } else {
                // Same node but another mode: the row is repainted for its drop mark, and a
                // running expand delay goes on.
                InvalidateNode(dropTargetNode_);
            }
        }
        host_.UpdateNow();
        // The answer is dropped here; HandleDragMessage asks again and uses that second answer, so
        // the owner's handler runs twice for each such message.
        RaiseDragOver(source, shift, state, p, lastDropMode_);
        return kDragOk;
    } catch (...) {
        // The owner's failure does not end the drag.
        return kDragUnexpected;
    }
}

// Runs when the delay is over. The timer is stopped first, so it expands once, and the state is
// tested again because the target may have been cleared or expanded meanwhile; toggling an
// expanded node would collapse it.
void TBaseRamulTree::AutoExpandDropTarget() {
    host_.StopTimer(DropExpandTimer);
    PRamulNode target = dropTargetNode_;
    if (target && target->States.Contains(TRamulNodeState::vsHasChildren) &&
        !target->States.Contains(TRamulNodeState::vsExpanded)) {
        ToggleNode(target);
        host_.UpdateNow();
    }
}

// The owner is told with no source and a zero point, but with the last drop mode still in place.
void TBaseRamulTree::DragLeave() {
    host_.StopTimer(DropExpandTimer);
    if (dropTargetNode_) {
        InvalidateNode(dropTargetNode_);
        dropTargetNode_ = nullptr;
    }
    host_.UpdateNow();
    RaiseDragOver(nullptr, {}, TDragState::dsDragLeave, {0, 0}, lastDropMode_);
}

// Does nothing unless a drag is active or finished, so a repeated call is harmless. The drag
// states are cleared before the button message is sent, so its handling no longer sees a drag.
void TBaseRamulTree::FinishDrag() {
    if (!HasTreeState(tsDragging) && !HasTreeState(tsDragFinished)) return;
    ChangeTreeState({}, TRamulTreeStates{tsUserDragObject, tsDragging, tsDragFinished});
    SetDragOver(false);
    // The button that started the drag comes up at the pointer.
    const TTreePoint p = host_.ScreenToClient(host_.MousePosition());
    TRTMouseMessage up;
    // Right is tested before middle, and left is the fallback when neither state is set.
    up.Kind = HasTreeState(tsRightButtonDown)    ? TRTMessageKind::RButtonUp
              : HasTreeState(tsMiddleButtonDown) ? TRTMessageKind::MButtonUp
                                                 : TRTMessageKind::LButtonUp;
    up.X = static_cast<int16_t>(p.X);
    up.Y = static_cast<int16_t>(p.Y);
    HandleMouseMessage(up);
}

void TBaseRamulTree::StartDragging(TTreePoint /*p*/) {
    if (hotNode_) {
        InvalidateNode(hotNode_);
        hotNode_ = nullptr;
    }
    // Called on both the normal and the failing path, so dragSelection_ holds nodes only while
    // this method runs.
    const auto cleanup = [this] { dragSelection_.clear(); };
    try {
        // A focused node outside the selection becomes the whole selection first, so that the list
        // taken below contains it.
        if (focusedNode_ && !Selected(focusedNode_)) {
            SelectNodeOnly(focusedNode_, false);
            InvalidateNode(focusedNode_);
            host_.UpdateNow();
        }
        dragSelection_ = GetSortedSelection(true);
        ChangeTreeState({}, tsClearPending);
        lastDropMode_ = dmOnNode;
        FinishDrag();
        host_.SetCursor(TTreeCursor::crDefault);
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

// Walks the tree from its first node, so the result is in tree order, not in order of selection.
// If A, its child A1 and a later sibling B are selected, resolve gives A, B; without it the result
// is A, A1, B.
std::vector<PRamulNode> TBaseRamulTree::GetSortedSelection(bool resolve) {
    std::vector<PRamulNode> nodes;
    nodes.reserve(SelectedCount());
    for (PRamulNode node = FirstNodeNoInit(); node;) {
        if (node->States.Contains(TRamulNodeState::vsSelected)) {
            nodes.push_back(node);
            // Its descendants travel with it.
            if (resolve) {
                node = NextAfterSubtree(node, root_);
                continue;
            }
        }
        node = NextNodeNoInit(node);
    }
    return nodes;
}

}  // namespace quenvail::tree
