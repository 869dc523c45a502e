// Node counts, height totals, the number of shown nodes and the hidden-children flags.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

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
    for (PRamulNode n = node;; n = n->Parent) {
        n->TotalHeight = static_cast<uint32_t>(n->TotalHeight + delta);
        if (!n->States.Contains(vsVisible) || IsRoot(n) || !n->Parent->States.Contains(vsExpanded)) break;
    }
    UpdateScrollBars(false);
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
        while (current != node && !current->NextSibling) current = current->Parent;
        current = current == node ? nullptr : current->NextSibling;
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
        while (current != root_ && !current->NextSibling) current = current->Parent;
        current = current == root_ ? nullptr : current->NextSibling;
    }
}

void TBaseRamulTree::EnsureTotalCounts() {
    if (countsStale_) RecomputeTotalCounts();
}

// Every TotalCount summed again in one pass, children before parents.
void TBaseRamulTree::RecomputeTotalCounts() {
    root_->TotalCount = 1;
    PRamulNode current = root_->FirstChild;
    while (current) {
        current->TotalCount = 1;
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        for (;;) {
            PRamulNode parent = current->Parent;
            parent->TotalCount += current->TotalCount;
            if (current->NextSibling) {
                current = current->NextSibling;
                break;
            }
            current = parent;
            if (current == root_) {
                current = nullptr;
                break;
            }
        }
    }
    countsStale_ = false;
}

}  // namespace quenvail::tree

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

void TBaseRamulTree::FilteredDisplayChanged() {
    const bool bracket = host_.HasWindow();
    if (bracket) BeginUpdate();
    try {
        InterruptValidation();
        // One pass over the tree instead of a walk up from each filtered node, whose cost
        // would grow with the depth for every one of them.
        RecountShownHeights();
        // Whether a filtered child hides its parent's children changed too.
        if (updateCount_ > 0) SetTreeStatesDirect(tsUpdateHiddenChildrenNeeded, {});
        else UpdateAllHiddenChildrenFlags();
        InvalidateCache();
        UpdateScrollBars(true);
    } catch (...) {
        if (bracket) EndUpdate();
        throw;
    }
    if (bracket) EndUpdate();
}

// Every TotalHeight summed again in one pass, children before parents.
void TBaseRamulTree::RecomputeTotalHeights() {
    const auto own = [this](PRamulNode n) { return IsRoot(n) ? n->NodeHeight : EffectiveHeight(n); };
    root_->TotalHeight = own(root_);
    PRamulNode current = root_->FirstChild;
    while (current) {
        current->TotalHeight = own(current);
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        for (;;) {
            PRamulNode parent = current->Parent;
            if (parent->States.Contains(vsExpanded) && current->States.Contains(vsVisible))
                parent->TotalHeight += current->TotalHeight;
            if (current->NextSibling) {
                current = current->NextSibling;
                break;
            }
            current = parent;
            if (current == root_) {
                current = nullptr;
                break;
            }
        }
    }
}

}  // namespace quenvail::tree
