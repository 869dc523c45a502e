// Node counts, height totals, the number of shown nodes and the hidden-children flags.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

namespace {

// Sets field of every node in root's tree to own(node) and adds each child's field to its
// parent's where counts(child) says, children before parents, in one pass over the links.
template <typename Own, typename Counts>
void SumOverTree(PRamulNode root, uint32_t TRamulNode::*field, Own own, Counts counts) {
    root->*field = own(root);
    PRamulNode current = root->FirstChild;
    while (current) {
        current->*field = own(current);
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        for (;;) {
            PRamulNode parent = current->Parent;
            if (counts(current)) parent->*field += current->*field;
            if (current->NextSibling) {
                current = current->NextSibling;
                break;
            }
            current = parent;
            if (current == root) {
                current = nullptr;
                break;
            }
        }
    }
}

}  // namespace

bool TBaseRamulTree::IsFilteredOut(PRamulNode node) const {
    return node->States.Contains(vsFiltered) &&
           !options_->PaintOptions().Contains(TRTPaintOption::toShowFilteredNodes);
}

uint32_t TBaseRamulTree::EffectiveHeight(PRamulNode node) const {
    return IsFilteredOut(node) ? 0 : node->NodeHeight;
}

bool TBaseRamulTree::IsFullyVisible(PRamulNode node) const {
    if (!node || IsRoot(node)) return true;
    if (!node->States.Contains(vsVisible)) return false;
    for (PRamulNode p = node->Parent; !IsRoot(p); p = p->Parent)
        if (!p->States.Contains(vsExpanded) || !p->States.Contains(vsVisible)) return false;
    return true;
}

void TBaseRamulTree::AdjustTotalCount(PRamulNode node, int64_t value, bool relative) {
    const int64_t delta = relative ? value : value - node->TotalCount;
    if (delta == 0) return;
    // Inside an update bracket growth stays on the node itself and every count is summed
    // once when the bracket ends, so a deep chain grows in linear time. While counts wait,
    // any change stays on its node: the sum at the end does not read the ancestors' values.
    if (countsStale_ || (relative && delta > 0 && states_.Contains(tsUpdating) && !IsRoot(node))) {
        node->TotalCount = static_cast<uint32_t>(node->TotalCount + delta);
        countsStale_ = true;
        return;
    }
    for (PRamulNode n = node; n; n = n->Parent) n->TotalCount = static_cast<uint32_t>(n->TotalCount + delta);
}

void TBaseRamulTree::AdjustTotalHeight(PRamulNode node, int64_t value, bool relative) {
    const int64_t delta = relative ? value : value - static_cast<int64_t>(node->TotalHeight);
    if (delta == 0) return;
    TRowHintsKept kept;
    const bool remembering = RowHintsRemembered();
    for (PRamulNode n = node;; n = n->Parent) {
        n->TotalHeight = static_cast<uint32_t>(n->TotalHeight + delta);
        if (remembering && n != node) kept.Note(rowHints_, n);
        if (!n->States.Contains(vsVisible) || IsRoot(n) || !n->Parent->States.Contains(vsExpanded)) {
            // Reaching the root, the change shows: the rows after the node moved.
            if (IsRoot(n)) RowsMovedAfter(kept);
            break;
        }
    }
    UpdateVerticalRange();
}

uint32_t TBaseRamulTree::CountVisibleChildren(PRamulNode node) const {
    if (!node->States.Contains(vsExpanded)) return 0;
    uint32_t count = 0;
    PRamulNode current = node->FirstChild;
    while (current) {
        if (current->States.Contains(vsVisible)) {
            if (!IsFilteredOut(current)) ++count;
            if (current->States.Contains(vsExpanded) && current->FirstChild) {
                current = current->FirstChild;
                continue;
            }
        }
        current = NextAfterSubtree(current, node);
    }
    return count;
}

void TBaseRamulTree::UpdateHiddenChildrenFlag(PRamulNode node) {
    bool hidden;
    if (node->ChildCount > 0) {
        hidden = true;
        for (PRamulNode child = node->FirstChild; child; child = child->NextSibling)
            if (child->States.Contains(vsVisible) && !IsFilteredOut(child)) {
                hidden = false;
                break;
            }
    } else {
        hidden = !node->States.Contains(vsHasChildren);
    }
    node->States.Set(vsAllChildrenHidden, hidden);
}

void TBaseRamulTree::HiddenChildrenChanged(PRamulNode parent) {
    if (!parent) return;
    if (updateCount_ > 0) SetTreeStatesDirect(tsUpdateHiddenChildrenNeeded, {});
    else UpdateHiddenChildrenFlag(parent);
}

void TBaseRamulTree::UpdateAllHiddenChildrenFlags() {
    PRamulNode current = root_;
    while (current) {
        UpdateHiddenChildrenFlag(current);
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        current = NextAfterSubtree(current, root_);
    }
}

void TBaseRamulTree::EnsureTotalCounts() {
    if (countsStale_) RecomputeTotalCounts();
}

// Every TotalCount summed again in one pass, children before parents.
void TBaseRamulTree::RecomputeTotalCounts() {
    SumOverTree(root_, &TRamulNode::TotalCount, [](PRamulNode) { return 1u; }, [](PRamulNode) { return true; });
    countsStale_ = false;
}


void TBaseRamulTree::FilteredDisplayChanged() {
    const auto recount = [this] {
        InterruptValidation();
        // One pass over the tree instead of a walk up from each filtered node, whose cost
        // would grow with the depth for every one of them.
        RecountShownHeights();
        // Whether a filtered child hides its parent's children changed too.
        if (updateCount_ > 0) SetTreeStatesDirect(tsUpdateHiddenChildrenNeeded, {});
        else UpdateAllHiddenChildrenFlags();
        InvalidateCache();
        UpdateScrollBars(true);
    };
    if (host_.HasWindow()) InUpdate(recount);
    else recount();
}

// Every TotalHeight summed again in one pass, children before parents.
void TBaseRamulTree::RecomputeTotalHeights() {
    SumOverTree(
        root_, &TRamulNode::TotalHeight,
        [this](PRamulNode n) { return IsRoot(n) ? uint32_t{n->NodeHeight} : EffectiveHeight(n); },
        [](PRamulNode child) {
            return child->Parent->States.Contains(vsExpanded) && child->States.Contains(vsVisible);
        });
    GeometryChanged();
    UpdateVerticalRange();
}

}  // namespace quenvail::tree
