// The filtered state of single nodes: a filtered node keeps its place and its children but,
// while filtered nodes are hidden, its own row takes no room and is not counted as shown.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;

void TBaseRamulTree::SetNodeFiltered(PRamulNode node, bool value) {
    if (!node || IsRoot(node)) return;
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    if (node->States.Contains(vsFiltered) == value) return;
    // The cache worker reads the node when its parent's rows show.
    const bool reached = IsFullyVisible(node->Parent);
    if (reached) InterruptValidation();
    const bool hidesFiltered = !options_->PaintOptions().Contains(TRTPaintOption::toShowFilteredNodes);
    // Whether the row is reachable is read before the state changes.
    const bool fullyVisible = IsFullyVisible(node);
    const uint32_t visibleBefore = visibleCount_;
    if (value) {
        node->States.Include(vsFiltered);
        if (hidesFiltered) {
            AdjustTotalHeight(node, -static_cast<int64_t>(node->NodeHeight), true);
            if (fullyVisible) --visibleCount_;
        }
        HiddenChildrenChanged(node->Parent);
    } else {
        node->States.Exclude(vsFiltered);
        if (hidesFiltered) {
            AdjustTotalHeight(node, node->NodeHeight, true);
            if (fullyVisible) ++visibleCount_;
        }
        if (node->States.Contains(vsVisible)) node->Parent->States.Exclude(vsAllChildrenHidden);
    }
    InvalidateCache();
    if (visibleCount_ != visibleBefore && updateCount_ == 0) {
        ValidateCache();
        UpdateScrollBars(true);
        if (host_.HasWindow()) host_.InvalidateAll();
    } else if (reached && updateCount_ == 0) {
        ValidateCache();  // the stopped build starts again
    }
}

}  // namespace quenvail::tree
