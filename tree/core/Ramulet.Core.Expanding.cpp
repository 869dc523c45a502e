// Expanding and collapsing: one node with its events and the totals it changes, and whole
// subtrees walked through the links.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

namespace {

// The next node in normal order over existing links only, within top's subtree.
PRamulNode PreOrderNext(PRamulNode current, PRamulNode top) {
    if (current->FirstChild) return current->FirstChild;
    return NextAfterSubtree(current, top);
}

PRamulNode DeepestLastDescendant(PRamulNode node) {
    while (node->LastChild) node = node->LastChild;
    return node;
}

// The node before current among top's descendants (nullptr when none is left), over
// existing links only. Normal order steps back through the pre-order; children-above order
// steps back through the post-order, where a node's predecessor is its last child.
PRamulNode PreviousInSubtree(PRamulNode current, PRamulNode top, bool childrenAbove) {
    if (!childrenAbove) {
        if (current->PrevSibling) return DeepestLastDescendant(current->PrevSibling);
        return current->Parent == top ? nullptr : current->Parent;
    }
    if (current->LastChild) return current->LastChild;
    while (current != top && !current->PrevSibling) current = current->Parent;
    return current == top ? nullptr : current->PrevSibling;
}

}  // namespace

bool TBaseRamulTree::ChildrenAboveOrder() const {
    return options_->PaintOptions().Contains(TRTPaintOption::toChildrenAbove);
}

void TBaseRamulTree::ToggleNode(PRamulNode node) {
    if (!node || IsRoot(node)) return;
    if (node->States.ContainsAny(TRamulNodeStates{vsToggling, vsDeleting})) return;
    CancelHint();
    // The cache worker reads what the toggle changes.
    InterruptValidation();
    const bool treeWasToggling = HasTreeState(tsToggling);
    if (!treeWasToggling) ChangeTreeState(tsToggling, {});
    node->States.Include(vsToggling);
    // An owner's handler may throw anywhere below: the toggling states go on every way out.
    const auto leave = [&] {
        node->States.Exclude(vsToggling);
        if (!treeWasToggling) ChangeTreeState({}, tsToggling);
    };
    try {
        const bool expanding = !node->States.Contains(vsExpanded);
        int64_t heightChange = 0;
        const bool toggled = expanding ? ExpandNode(node, heightChange) : CollapseNode(node, heightChange);
        if (toggled) AfterToggle(node, expanding, heightChange);
        else if (updateCount_ == 0) ValidateCache();  // vetoed: the stopped build starts again
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

bool TBaseRamulTree::CollapseNode(PRamulNode node, int64_t& heightChange) {
    if (!RaiseCollapsing(node)) return false;
    heightChange = int64_t{NodeHeight(node)} - int64_t{node->TotalHeight};
    if (updateCount_ == 0 && options_->AnimationOptions().Contains(TRTAnimationOption::toAnimatedToggle) &&
        !HasTreeState(tsCollapsing))
        ToggleView(TToggleViewPhase::Slide, node, false, heightChange);
    // Counted while the node still shows its children.
    const uint32_t shownBelow = IsFullyVisible(node) ? CountVisibleChildren(node) : 0;
    AdjustTotalHeight(node, EffectiveHeight(node), false);
    visibleCount_ -= shownBelow;
    node->States.Exclude(vsExpanded);
    RaiseCollapsed(node);
    if (options_->AutoOptions().Contains(TRTAutoOption::toAutoFreeOnCollapse) && node->ChildCount > 0) {
        // Made anew by OnInitChildren on the next expansion.
        DeleteChildren(node, false);
        node->States.Include(vsHasChildren);
    }
    return true;
}

bool TBaseRamulTree::ExpandNode(PRamulNode node, int64_t& heightChange) {
    if (!RaiseExpanding(node)) return false;
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    if (node->States.Contains(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
    // A node left without children stays collapsed; the rest of the toggle still runs.
    if (node->ChildCount == 0 || node->States.Contains(vsExpanded)) return true;
    // The children are measured but not initialised: their OnInitNode comes when they are
    // first reached.
    for (PRamulNode child = node->FirstChild; child; child = child->NextSibling) {
        if (!child->States.Contains(vsVisible)) continue;
        MeasureItemHeight(nullptr, child);
        heightChange += child->TotalHeight;
    }
    if (updateCount_ == 0 && options_->AnimationOptions().Contains(TRTAnimationOption::toAnimatedToggle) &&
        !HasTreeState(tsExpanding) && !HasTreeState(tsPainting))
        ToggleView(TToggleViewPhase::Slide, node, true, heightChange);
    if (updateCount_ == 0 && AutoSortApplies())
        SortChildren(node, AutoSortColumn(), AutoSortDirection(), false);
    node->States.Include(vsExpanded);
    AdjustTotalHeight(node, heightChange, true);
    if (IsFullyVisible(node)) visibleCount_ += CountVisibleChildren(node);
    RaiseExpanded(node);
    return true;
}

void TBaseRamulTree::AfterToggle(PRamulNode node, bool expanded, int64_t heightChange) {
    InvalidateCache();
    if (updateCount_ > 0) {
        UpdateScrollBars(false);
        return;
    }
    ValidateCache();
    if (node->ChildCount == 0) {
        InvalidateNode(node);
        return;
    }
    UpdateScrollBars(true);
    bool fromNodeDown = false;
    if (!HasTreeState(tsExpanding) && !HasTreeState(tsPainting))
        fromNodeDown = ToggleView(TToggleViewPhase::AdjustView, node, expanded, heightChange);
    if (fromNodeDown) InvalidateToBottom(node);
    else if (host_.HasWindow()) host_.InvalidateAll();
}

void TBaseRamulTree::FullExpand(PRamulNode node) {
    if (!root_->FirstChild) return;
    ChangeTreeState(tsExpanding, {});
    try {
        InUpdate([&] {
            PRamulNode current = root_->FirstChild;
            PRamulNode stop = nullptr;
            if (node && !IsRoot(node)) {
                current = node;
                stop = NextAfterSubtree(node, root_);
            }
            if (!current->States.Contains(vsInitialized)) InitNode(current);
            while (current && current != stop) {
                if (!current->States.Contains(vsExpanded)) ToggleNode(current);
                // The next node in normal order, its children made first and the next one
                // initialised, so the whole subtree is materialised on the way.
                if (current->States.Contains(vsHasChildren) && current->ChildCount == 0) InitChildren(current);
                current = PreOrderNext(current, root_);
                if (current && !current->States.Contains(vsInitialized)) InitNode(current);
            }
        });
    } catch (...) {
        ChangeTreeState({}, tsExpanding);
        throw;
    }
    ChangeTreeState({}, tsExpanding);
}

void TBaseRamulTree::FullCollapse(PRamulNode node) {
    if (!root_->FirstChild) return;
    if (!node) node = root_;
    const bool childrenAbove = ChildrenAboveOrder();
    const auto collapseIfOpen = [this](PRamulNode n) {
        if (n->States.Contains(vsExpanded) && n->States.Contains(vsHasChildren)) ToggleNode(n);
    };
    InUpdate([&] {
        ChangeTreeState(tsCollapsing, {});
        try {
            // From the last shown node of the subtree backwards to the node itself.
            PRamulNode current = childrenAbove ? node->LastChild : DeepestLastDescendant(node);
            if (current == node) current = nullptr;
            while (current && !(IsFullyVisible(current) && !IsFilteredOut(current)))
                current = PreviousInSubtree(current, node, childrenAbove);
            while (current) {
                collapseIfOpen(current);
                // Taken after the collapse: a collapse may free the node's children.
                current = PreviousInSubtree(current, node, childrenAbove);
            }
            if (!IsRoot(node)) collapseIfOpen(node);
        } catch (...) {
            ChangeTreeState({}, tsCollapsing);
            throw;
        }
        ChangeTreeState({}, tsCollapsing);
    });
}

}  // namespace quenvail::tree
