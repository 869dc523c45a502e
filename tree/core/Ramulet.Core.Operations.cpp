// Overridable operations that raise the tree's events with their defaults, the operation
// bracket, the pop-up menu search and the check-box answers.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

// ---- Raisers ------------------------------------------------------------------------------

bool TBaseRamulTree::RaiseNodeMoving(PRamulNode node, PRamulNode target) {
    bool allowed = true;
    if (OnNodeMoving) OnNodeMoving(this, node, target, allowed);
    return allowed;
}

bool TBaseRamulTree::RaiseNodeCopying(PRamulNode node, PRamulNode target) {
    bool allowed = true;
    if (OnNodeCopying) OnNodeCopying(this, node, target, allowed);
    return allowed;
}

void TBaseRamulTree::RaiseNodeMoved(PRamulNode node) {
    if (OnNodeMoved) OnNodeMoved(this, node);
}

void TBaseRamulTree::RaiseNodeCopied(PRamulNode node) {
    if (OnNodeCopied) OnNodeCopied(this, node);
}

int32_t TBaseRamulTree::RaiseCompareNodes(PRamulNode node1, PRamulNode node2, TColumnIndex column) {
    int32_t result = 0;
    if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
    return result;
}

void TBaseRamulTree::RaiseStartOperation(TRTOperationKind kind) {
    if (OnStartOperation) OnStartOperation(this, kind);
}

void TBaseRamulTree::RaiseEndOperation(TRTOperationKind kind) {
    if (OnEndOperation) OnEndOperation(this, kind);
}

bool TBaseRamulTree::RaiseChecking(PRamulNode node, TCheckState& newState) {
    // A read-only tree refuses before the handler is asked, so no handler can permit the change.
    // newState is a reference so that the handler can put another state in its place for the
    // caller.
    if (IsReadOnly()) return false;
    bool allowed = true;
    if (OnChecking) OnChecking(this, node, newState, allowed);
    return allowed;
}

void TBaseRamulTree::RaiseChecked(PRamulNode node) {
    if (OnChecked) OnChecked(this, node);
}

bool TBaseRamulTree::RaiseFocusChanging(PRamulNode oldNode, PRamulNode newNode, TColumnIndex oldColumn,
                                        TColumnIndex newColumn) {
    // ColumnAcceptsFocus is asked only when the column changes. Its answer is just the default:
    // the handler runs either way and can overturn a refusal as well as a permission.
    bool allowed = oldColumn == newColumn || ColumnAcceptsFocus(newColumn);
    if (OnFocusChanging) OnFocusChanging(this, oldNode, newNode, oldColumn, newColumn, allowed);
    return allowed;
}

void TBaseRamulTree::RaiseFocusChanged(PRamulNode node, TColumnIndex column) {
    if (OnFocusChanged) OnFocusChanged(this, node, column);
}

// ---- Operation bracket ----------------------------------------------------------------------

void TBaseRamulTree::StartOperation(TRTOperationKind kind) {
    // Operations nest, and the count is raised first so that the handler already runs inside the
    // new operation. A nested start finds a count above 1 and leaves a pending cancel request in
    // place.
    ++operationCount_;
    RaiseStartOperation(kind);
    // A cancel request belongs to the outermost operation; one left from before is dropped.
    if (operationCount_ == 1) cancelRequested_ = false;
}

void TBaseRamulTree::EndOperation(TRTOperationKind kind) {
    // Tested before the count changes, so an unmatched call throws without raising the end event
    // or driving the count below zero.
    if (operationCount_ <= 0) throw ERamulTreeError("An operation was ended that was not started");
    // Lowered before the event: when the outermost operation ends, its handler already sees a
    // count of 0, and CancelOperation does nothing there.
    --operationCount_;
    RaiseEndOperation(kind);
}

void TBaseRamulTree::CancelOperation() {
    if (operationCount_ > 0) cancelRequested_ = true;
}

// ---- Pop-up menus and checks ----------------------------------------------------------------

TPopupMenuHandle TBaseRamulTree::FindNodePopupMenu(PRamulNode node, TColumnIndex column, const TTreePoint& p) {
    TPopupMenuHandle menu = TPopupMenuHandle::None;
    if (!OnGetPopupMenu) return menu;
    bool askParent = true;
    if (!node || IsRoot(node)) {
        // The tree's own menu: the column does not matter.
        OnGetPopupMenu(this, nullptr, NoColumn, p, askParent, menu);
        return menu;
    }
    // Up the parent chain; askParent is the handler's to keep or clear across the calls.
    for (;;) {
        // Column and point stay those of the first node while the loop climbs. A node under two
        // ancestors gives at most three calls: itself, its parent and its grandparent. The root is
        // not asked, so the search does not fall back on the tree's own menu.
        OnGetPopupMenu(this, node, column, p, askParent, menu);
        if (menu != TPopupMenuHandle::None || !askParent) break;
        node = node->Parent;
        if (!node || IsRoot(node)) break;
    }
    return menu;
}

TCheckState TBaseRamulTree::NextCheckState(TCheckType type, TCheckState state) {
    return NextCheckStateFor(type, state);
}

int32_t TBaseRamulTree::GetCheckImageIndex(PRamulNode node, TCheckType type, TCheckState state, bool enabled) {
    bool hot = false;
    // A given node overrides the type, state and enabled arguments; they count only in a call
    // without a node, and such a call is not hot.
    if (node) {
        type = node->CheckType;
        state = node->CheckState;
        enabled = !node->States.Contains(TRamulNodeState::vsDisabled) && enabled_;
        hot = node == HotNode();
    }
    return CheckImageIndexFor(type, state, enabled, hot);
}

}  // namespace quenvail::tree
