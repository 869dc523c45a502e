// Expanding and collapsing one node: its state, its events and the totals it changes.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;

void TBaseRamulTree::ToggleNode(PRamulNode node) {
    if (!node || IsRoot(node)) return;
    if (node->States.Contains(vsExpanded)) {
        if (!RaiseCollapsing(node)) return;
        node->States.Include(vsToggling);
        if (IsFullyVisible(node)) visibleCount_ -= CountVisibleChildren(node);
        node->States.Exclude(vsExpanded);
        AdjustTotalHeight(node, EffectiveHeight(node), false);
        node->States.Exclude(vsToggling);
        InvalidateCache();
        if (updateCount_ == 0) ValidateCache();
        InvalidateToBottom(node);
        RaiseCollapsed(node);
        return;
    }
    if (!RaiseExpanding(node)) return;
    if (node->States.Contains(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
    node->States.Include(vsToggling);
    node->States.Include(vsExpanded);
    int64_t height = EffectiveHeight(node);
    for (PRamulNode child = node->FirstChild; child; child = child->NextSibling)
        if (child->States.Contains(vsVisible)) height += child->TotalHeight;
    AdjustTotalHeight(node, height, false);
    // Only a node that is itself reachable counts what it now shows.
    if (IsFullyVisible(node)) visibleCount_ += CountVisibleChildren(node);
    node->States.Exclude(vsToggling);
    InvalidateCache();
    if (updateCount_ == 0) ValidateCache();
    InvalidateToBottom(node);
    RaiseExpanded(node);
}

}  // namespace quenvail::tree
