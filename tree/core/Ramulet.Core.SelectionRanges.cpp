// Selecting many nodes at once: ranges of shown rows, toggled ranges and select-all. Each
// collects its nodes first and adds them in one call, so the owner hears one change.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRTSelectionOption;

namespace {

bool Opens(PRamulNode node) {
    return node->States.Contains(vsVisible) && node->States.Contains(vsExpanded) && node->FirstChild;
}

}  // namespace

void TBaseRamulTree::ClearNodeCache() {
    nodeCache_.clear();
    nodeCache_.shrink_to_fit();
}

void TBaseRamulTree::CacheNode(PRamulNode node) {
    // 100 places at first, then a tenth more whenever full.
    if (nodeCache_.size() == nodeCache_.capacity())
        nodeCache_.reserve(nodeCache_.empty() ? 100 : nodeCache_.size() + nodeCache_.size() / 10);
    nodeCache_.push_back(node);
}

// With children shown above their parents, the rows follow the navigation's children-above
// walks; otherwise the links are followed here directly, parents before children, which
// needs no test of the ancestors per step.
bool TBaseRamulTree::RowsChildrenAbove() const {
    return options_->PaintOptions().Contains(TRTPaintOption::toChildrenAbove);
}

PRamulNode TBaseRamulTree::FirstShownNode() const {
    if (RowsChildrenAbove()) return FirstVisibleNodeNoInit(nullptr, true, false);
    return NextShownNode(nullptr);
}

PRamulNode TBaseRamulTree::NextShownNode(PRamulNode node) const {
    if (RowsChildrenAbove()) return node ? NextVisibleNodeNoInit(node, true) : FirstShownNode();
    PRamulNode current = node ? node : root_;
    for (;;) {
        PRamulNode next = (current == root_ || Opens(current)) ? current->FirstChild : NextAfterSubtree(current, root_);
        while (next && !next->States.Contains(vsVisible)) next = NextAfterSubtree(next, root_);
        if (!next) return nullptr;
        if (!IsFilteredOut(next)) return next;
        current = next;  // a filtered row still shows its children
    }
}

PRamulNode TBaseRamulTree::PreviousShownNode(PRamulNode node) const {
    // A hidden node's predecessor is found from what hides it, which the navigation knows.
    if (RowsChildrenAbove() || (node && !IsRoot(node) && !IsFullyVisible(node)))
        return PreviousVisibleNodeNoInit(node, true);
    PRamulNode current = node;
    while (current && !IsRoot(current)) {
        PRamulNode candidate = current->PrevSibling;
        if (!candidate) {
            candidate = current->Parent;
            if (IsRoot(candidate)) return nullptr;
        } else {
            // The last shown row of the previous sibling's subtree.
            while (Opens(candidate)) {
                PRamulNode child = candidate->LastChild;
                while (child && !child->States.Contains(vsVisible)) child = child->PrevSibling;
                if (!child) break;
                candidate = child;
            }
        }
        if (candidate->States.Contains(vsVisible) && !IsFilteredOut(candidate)) return candidate;
        current = candidate;
    }
    return nullptr;
}

PRamulNode TBaseRamulTree::ShownAtOrBefore(PRamulNode node) const {
    if (IsRowShown(node)) return node;
    PRamulNode previous = PreviousShownNode(node);
    return previous ? previous : FirstShownNode();
}

bool TBaseRamulTree::ShownBefore(PRamulNode a, PRamulNode b) const {
    if (a == b) return false;
    if (RowsChildrenAbove()) return CompareNodePositions(a, b, true) < 0;
    int32_t levelA = LevelOf(a), levelB = LevelOf(b);
    PRamulNode x = a, y = b;
    while (levelA > levelB) x = x->Parent, --levelA;
    while (levelB > levelA) y = y->Parent, --levelB;
    if (x == y) return x == a;  // the ancestor comes first
    while (x->Parent != y->Parent) x = x->Parent, y = y->Parent;
    return x->Index < y->Index;
}

void TBaseRamulTree::SelectRange(PRamulNode startNode, PRamulNode endNode, bool addOnly) {
    if (!endNode || IsRoot(endNode)) return;
    PRamulNode start = startNode && !IsRoot(startNode) ? ShownAtOrBefore(startNode) : FirstShownNode();
    // A hidden end counts as the row that shows before it, so the walk meets it.
    PRamulNode end = ShownAtOrBefore(endNode);
    if (!start || !end) return;
    PRamulNode first = start, last = end;
    if (ShownBefore(end, start)) std::swap(first, last);
    const PRamulNode anchor = rangeAnchor_;
    if (!addOnly) InternalClearSelection();
    ClearNodeCache();
    for (PRamulNode n = first; n; n = NextShownNode(n)) {
        CacheNode(n);
        if (n == last) break;
    }
    AddNodesToSelection(nodeCache_.data(), static_cast<uint32_t>(nodeCache_.size()), false);
    ClearNodeCache();
    if (anchor && anchor->States.Contains(vsSelected)) rangeAnchor_ = anchor;
}

void TBaseRamulTree::ToggleRangeSelection(PRamulNode startNode, PRamulNode endNode) {
    if (!endNode || IsRoot(endNode)) return;
    PRamulNode start = startNode ? startNode : root_->FirstChild;
    if (!start) return;
    start = ShownAtOrBefore(start);
    PRamulNode end = ShownAtOrBefore(endNode);
    if (!start || !end || start == end) return;
    PRamulNode first = start, last = end;
    if (ShownBefore(end, start)) std::swap(first, last);
    const PRamulNode anchor = rangeAnchor_;
    ClearNodeCache();
    for (PRamulNode n = first; n; n = NextShownNode(n)) {
        // The ends toggle only on the side of the range away from the anchor.
        bool toggle = true;
        if (n == first) toggle = anchor && ShownBefore(n, anchor);
        else if (n == last) toggle = anchor && ShownBefore(anchor, n);
        if (toggle) {
            if (n->States.Contains(vsSelected)) InternalRemoveFromSelection(n);
            else CacheNode(n);
        }
        if (n == last) break;
    }
    CompactSelection();
    if (anchor && !anchor->States.Contains(vsSelected)) CacheNode(anchor);
    AddNodesToSelection(nodeCache_.data(), static_cast<uint32_t>(nodeCache_.size()), false);
    ClearNodeCache();
}

void TBaseRamulTree::RemoveRangeFromSelection(PRamulNode startNode, PRamulNode endNode) {
    if (!endNode || IsRoot(endNode)) return;
    PRamulNode start = startNode && !IsRoot(startNode) && IsRowShown(startNode) ? startNode : nullptr;
    if (!start && startNode && !IsRoot(startNode)) start = PreviousShownNode(startNode);
    if (!start) start = root_->FirstChild;
    PRamulNode end = ShownAtOrBefore(endNode);
    if (!start || !end) return;
    PRamulNode first = start, last = end;
    if (ShownBefore(end, start)) std::swap(first, last);
    for (PRamulNode n = first; n; n = NextShownNode(n)) {
        if (n->States.Contains(vsSelected)) InternalRemoveFromSelection(n);
        if (n == last) break;
    }
    CompactSelection();
}

void TBaseRamulTree::SelectAll(bool visibleOnly) {
    if (!options_->SelectionOptions().Contains(toMultiSelect)) return;
    ClearNodeCache();
    if (visibleOnly) {
        // Initialising a node may show its children (or hide it): done before moving on.
        for (PRamulNode n = FirstShownNode(); n; n = NextShownNode(n)) {
            if (!n->States.Contains(vsInitialized)) InitNode(n);
            if (!n->States.Contains(vsSelected) && IsRowShown(n)) CacheNode(n);
        }
    } else {
        // Every node, initialised and with its children made, in tree order without recursion.
        PRamulNode current = root_->FirstChild;
        while (current) {
            if (!current->States.Contains(vsInitialized)) InitNode(current);
            if (!current->States.Contains(vsSelected)) CacheNode(current);
            if (current->States.Contains(vsHasChildren) && current->ChildCount == 0) InitChildren(current);
            current = current->FirstChild ? current->FirstChild : NextAfterSubtree(current, root_);
        }
    }
    AddNodesToSelection(nodeCache_.data(), static_cast<uint32_t>(nodeCache_.size()), false);
    ClearNodeCache();
    if (host_.HasWindow()) host_.InvalidateAll();
}

}  // namespace quenvail::tree
