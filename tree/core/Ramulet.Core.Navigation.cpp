// Moving through the nodes in display order: first, next, previous and last node, the visible
// and sibling steps, and the relations between nodes. Every step follows the sibling and
// parent links; none recurses per level.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;

namespace {

// The node itself after initialising it when the walk is of the initialising kind.
struct Reach {
    TBaseRamulTree& tree;
    bool init;
    // Null passes straight through, so callers can hand over a link first and test for the end of
    // the list afterwards. The root is never initialised here.
    PRamulNode operator()(PRamulNode node) const {
        if (init && node && !tree.IsRoot(node) && !node->States.Contains(vsInitialized)) tree.InitNode(node);
        return node;
    }
    // Makes the node's children when it should have some and has none.
    void Children(PRamulNode node) const {
        // InitChildren may still leave the node without children, so callers test FirstChild or
        // LastChild again after this call.
        if (init && !tree.IsRoot(node) && node->States.Contains(vsHasChildren) && node->ChildCount == 0)
            tree.InitChildren(node);
    }
};

// The next sibling of the node or of its nearest ancestor that has one; nil at the root.
PRamulNode NextSiblingClimbing(PRamulNode node) {
    while (node->Parent && !node->NextSibling) node = node->Parent;
    // Only the root has no parent, so a climb that ends there found no sibling. If A holds A1 and
    // A2 and is followed by B, A2 leads to B, and B leads to null.
    return node->Parent ? node->NextSibling : nullptr;
}

// The previous sibling of the node or of its nearest ancestor that has one; nil at the root.
PRamulNode PreviousSiblingClimbing(PRamulNode node) {
    while (node->Parent && !node->PrevSibling) node = node->Parent;
    return node->Parent ? node->PrevSibling : nullptr;
}

// For a node that is not fully visible: the highest node of its chain that hides it, being
// invisible itself or lying under a collapsed parent. collapsedParent says which.
PRamulNode HidingNode(PRamulNode node, bool& collapsedParent) {
    PRamulNode hiding = node;
    collapsedParent = false;
    // The walk goes on to the top and overwrites earlier finds, which is what makes the result the
    // highest one. If A is collapsed and its child B is invisible, a node under B gives B with
    // collapsedParent true; if A is invisible as well, it gives A with false.
    for (PRamulNode n = node; n->Parent; n = n->Parent) {
        // The root is left out of the collapsed test, so its own vsExpanded flag can't hide the
        // top-level nodes.
        const bool underCollapsed = n->Parent->Parent && !n->Parent->States.Contains(vsExpanded);
        if (underCollapsed || !n->States.Contains(vsVisible)) {
            hiding = n;
            collapsedParent = underCollapsed;
        }
    }
    return hiding;
}

}  // namespace

// Children come before their parent only if the caller asks for it and the paint option is set.
// Otherwise the order is parent first, whatever the caller passed.
bool TBaseRamulTree::ChildrenAboveOrder(bool childrenAbove) const {
    return childrenAbove && options_->PaintOptions().Contains(TRTPaintOption::toChildrenAbove);
}

// Looks at the node's own flag and filter only. A node under a collapsed or invisible ancestor can
// still pass, so the visible steps deal with ancestors separately.
bool TBaseRamulTree::IsShown(PRamulNode node) const {
    return node->States.Contains(vsVisible) && !IsFilteredOut(node);
}

// ---- All nodes ------------------------------------------------------------------------------

PRamulNode TBaseRamulTree::StepFirst(bool above, bool init) {
    const Reach reach{*this, init};
    if (!above) return reach(root_->FirstChild);
    PRamulNode node = root_;
    // With children above, the first node is the deepest one along the chain of first children.
    // The break handles a node that claims children but has none, either because the walk doesn't
    // initialise or because none were made. An empty tree leaves node at the root and gives null.
    while (node->States.Contains(vsHasChildren)) {
        reach.Children(node);
        if (!node->FirstChild) break;
        node = reach(node->FirstChild);
    }
    return node == root_ ? nullptr : node;
}

PRamulNode TBaseRamulTree::StepNext(PRamulNode node, bool above, bool init) {
    const Reach reach{*this, init};
    // A null node stands for the root. In parent-first order the step then yields the first node,
    // while with children above the root is the end and gives null.
    if (!node) node = root_;
    if (!above) {
        reach.Children(node);
        if (node->FirstChild) return reach(node->FirstChild);
        // A node without children is followed by the next sibling of itself or of its nearest
        // ancestor that has one, so no stack is needed to leave a subtree.
        return reach(NextSiblingClimbing(node));
    }
    if (IsRoot(node)) return nullptr;
    // With children above, the parent follows its last child. Reaching the root this way ends the
    // walk.
    if (!node->NextSibling) return IsRoot(node->Parent) ? nullptr : node->Parent;
    // The next sibling's subtree comes before the sibling itself, so the step goes down its first
    // children to the deepest. For A with A1 and A2, followed by B with B1, the order is A1, A2,
    // A, B1, B.
    node = reach(node->NextSibling);
    for (;;) {
        reach.Children(node);
        if (!node->FirstChild) return node;
        node = reach(node->FirstChild);
    }
}

// Finds the last node within the subtree of the given node, or of the whole tree for null. The
// node itself is never the answer, so a childless one gives null.
PRamulNode TBaseRamulTree::StepLast(PRamulNode node, bool above, bool init) {
    const Reach reach{*this, init};
    if (!node) node = root_;
    reach.Children(node);
    if (!node->LastChild) return nullptr;
    node = reach(node->LastChild);
    // With children above, the last child closes the subtree, as its own descendants came earlier.
    // In parent-first order the search goes on down the last children.
    if (above) return node;
    for (;;) {
        reach.Children(node);
        if (!node->LastChild) return node;
        node = reach(node->LastChild);
    }
}

// Mirrors StepNext. Null and the root have no predecessor.
PRamulNode TBaseRamulTree::StepPrevious(PRamulNode node, bool above, bool init) {
    const Reach reach{*this, init};
    if (!node || IsRoot(node)) return nullptr;
    if (!above) {
        if (node->PrevSibling) {
            PRamulNode sibling = reach(node->PrevSibling);
            // StepLast gives null for a childless sibling, in which case the sibling itself is the
            // predecessor.
            PRamulNode last = StepLast(sibling, false, init);
            return last ? last : sibling;
        }
        return IsRoot(node->Parent) ? nullptr : node->Parent;
    }
    // With children above, a node's last child comes right before it. A childless node takes the
    // previous sibling found by climbing, and that sibling needs no descent, since it closes its
    // own subtree.
    reach.Children(node);
    if (node->LastChild) return reach(node->LastChild);
    return reach(PreviousSiblingClimbing(node));
}

PRamulNode TBaseRamulTree::FirstNode(bool childrenAbove) { return StepFirst(ChildrenAboveOrder(childrenAbove), true); }
PRamulNode TBaseRamulTree::FirstNodeNoInit(bool childrenAbove) const {
    // The step methods aren't const because they may initialise nodes. With init false, Reach
    // changes nothing, which is what lets the const variants cast here and below.
    return const_cast<TBaseRamulTree*>(this)->StepFirst(ChildrenAboveOrder(childrenAbove), false);
}
PRamulNode TBaseRamulTree::NextNode(PRamulNode node, bool childrenAbove) {
    return StepNext(node, ChildrenAboveOrder(childrenAbove), true);
}
PRamulNode TBaseRamulTree::NextNodeNoInit(PRamulNode node, bool childrenAbove) const {
    return const_cast<TBaseRamulTree*>(this)->StepNext(node, ChildrenAboveOrder(childrenAbove), false);
}
PRamulNode TBaseRamulTree::PreviousNode(PRamulNode node, bool childrenAbove) {
    return StepPrevious(node, ChildrenAboveOrder(childrenAbove), true);
}
PRamulNode TBaseRamulTree::PreviousNodeNoInit(PRamulNode node, bool childrenAbove) const {
    return const_cast<TBaseRamulTree*>(this)->StepPrevious(node, ChildrenAboveOrder(childrenAbove), false);
}
PRamulNode TBaseRamulTree::LastNode(PRamulNode node, bool childrenAbove) {
    return StepLast(node, ChildrenAboveOrder(childrenAbove), true);
}
PRamulNode TBaseRamulTree::LastNodeNoInit(PRamulNode node, bool childrenAbove) const {
    return const_cast<TBaseRamulTree*>(this)->StepLast(node, ChildrenAboveOrder(childrenAbove), false);
}

// ---- Children and siblings --------------------------------------------------------------------

PRamulNode TBaseRamulTree::FirstChildNode(PRamulNode node) {
    const Reach reach{*this, true};
    if (!node) node = root_;
    reach.Children(node);
    return reach(node->FirstChild);
}

PRamulNode TBaseRamulTree::LastChildNode(PRamulNode node) {
    const Reach reach{*this, true};
    if (!node) node = root_;
    reach.Children(node);
    return reach(node->LastChild);
}

PRamulNode TBaseRamulTree::LastChildNodeNoInit(PRamulNode node) const {
    if (!node) node = root_;
    // The flag is tested as well as the link, so a node not marked as having children gives null.
    return node->States.Contains(vsHasChildren) ? node->LastChild : nullptr;
}

PRamulNode TBaseRamulTree::NextSiblingNode(PRamulNode node) {
    return node ? Reach{*this, true}(node->NextSibling) : nullptr;
}

PRamulNode TBaseRamulTree::PreviousSiblingNode(PRamulNode node) {
    return node ? Reach{*this, true}(node->PrevSibling) : nullptr;
}

// ---- Visible nodes ---------------------------------------------------------------------------

PRamulNode TBaseRamulTree::DeepestFirstVisible(PRamulNode node, bool init) {
    const Reach reach{*this, init};
    for (;;) {
        if (!node->States.Contains(vsExpanded)) return node;
        reach.Children(node);
        PRamulNode child = node->FirstChild;
        while (child && !reach(child)->States.Contains(vsVisible)) child = child->NextSibling;
        if (!child) return node;
        node = child;
    }
}

PRamulNode TBaseRamulTree::StepFirstVisible(PRamulNode node, bool above, bool includeFiltered, bool init) {
    const Reach reach{*this, init};
    PRamulNode start = node ? node : root_;
    if (!start->States.Contains(vsHasChildren)) return nullptr;
    reach.Children(start);
    PRamulNode result = reach(start->FirstChild);
    if (!result) return nullptr;
    if (above) {
        while (result && !result->States.Contains(vsVisible)) result = reach(result->NextSibling);
        // If no child is visible, the start node itself is the first one in this order, unless it
        // is the root, which is never returned.
        result = result ? DeepestFirstVisible(result, init) : (IsRoot(start) ? nullptr : start);
    } else {
        while (result && !result->States.Contains(vsVisible)) {
            // An invisible node is passed over together with its subtree, so the search goes on to
            // a sibling and never to its children.
            PRamulNode next = result->NextSibling ? result->NextSibling : NextSiblingClimbing(result);
            result = reach(next);
        }
    }
    // StepNextVisible leaves out filtered nodes by itself, so a single call is enough to get past
    // a run of them.
    if (result && !includeFiltered && IsFilteredOut(result)) result = StepNextVisible(result, above, init);
    return result;
}

// Deals with a hidden starting node first and then steps until a shown node or the end is reached.
// In parent-first order, the children of a filtered but expanded node are still visited.
PRamulNode TBaseRamulTree::StepNextVisible(PRamulNode node, bool above, bool init) {
    const Reach reach{*this, init};
    if (!node) return nullptr;
    if (!IsFullyVisible(node)) {
        // The step starts from what hides the node: what follows it follows the node too.
        bool collapsedParent;
        PRamulNode hiding = HidingNode(node, collapsedParent);
        if (collapsedParent) {
            // Everything under the collapsed parent is hidden; with children above, the parent
            // itself comes next.
            node = hiding->Parent;
            if (above) return IsShown(node) ? node : StepNextVisible(node, above, init);
        } else if (!above) {
            // The whole subtree of an invisible node is skipped. If A is invisible and holds A1, a
            // step from A1 goes to A's next sibling B. If B is visible but filtered, the loop
            // below carries on from it.
            node = reach(NextSiblingClimbing(hiding));
            while (node && !node->States.Contains(vsVisible)) node = reach(NextSiblingClimbing(node));
            if (!node || IsShown(node)) return node;
        } else {
            // With children above, the loop below continues from the invisible node to its next
            // visible sibling, or else to its parent.
            node = hiding;
        }
    }
    do {
        if (!above) {
            PRamulNode next = nullptr;
            // Children count only under an expanded node. A collapsed one is treated like a leaf,
            // and its children aren't created.
            if (node->States.Contains(vsExpanded)) {
                reach.Children(node);
                next = reach(node->FirstChild);
            }
            if (!next) {
                next = reach(NextSiblingClimbing(node));
            }
            // Invisible nodes are passed over together with their subtrees.
            while (next && !next->States.Contains(vsVisible)) next = reach(NextSiblingClimbing(next));
            node = next;
        } else {
            if (IsRoot(node)) return nullptr;
            PRamulNode sibling = node->NextSibling;
            while (sibling && !reach(sibling)->States.Contains(vsVisible)) sibling = sibling->NextSibling;
            // A sibling's visible descendants come before it in this order. Without a further
            // visible sibling, the parent is next.
            if (sibling) node = DeepestFirstVisible(sibling, init);
            else node = IsRoot(node->Parent) ? nullptr : node->Parent;
        }
    } while (node && !IsShown(node));
    return node;
}

PRamulNode TBaseRamulTree::StepLastVisible(PRamulNode node, bool above, bool includeFiltered, bool init) {
    PRamulNode start = node ? node : root_;
    // The search goes backwards from the last node without initialising anything, even if init is
    // set, so branches whose children haven't been made yet aren't created. It judges nodes by the
    // flags they hold now.
    PRamulNode result = const_cast<TBaseRamulTree*>(this)->StepLast(start, above, false);
    while (result && result != start &&
           !(IsFullyVisible(result) && (includeFiltered || !IsFilteredOut(result))))
        result = StepPrevious(result, above, false);
    // Reaching the start node or the end means that nothing visible was found; the start node is
    // never the answer.
    if (result == start || !result) return nullptr;
    if (init)
        for (PRamulNode n = result; n && n != start; n = n->Parent) Reach{*this, true}(n);
    return result;
}

// The counterpart of StepNextVisible. What hides the node decides where to start, and the loop
// then steps back until a shown node or the end is reached.
PRamulNode TBaseRamulTree::StepPreviousVisible(PRamulNode node, bool above, bool init) {
    const Reach reach{*this, init};
    if (!node || IsRoot(node)) return nullptr;
    if (!IsFullyVisible(node)) {
        // The step starts from what hides the node: what precedes it precedes the node too.
        bool collapsedParent;
        PRamulNode hiding = HidingNode(node, collapsedParent);
        // The subtree to leave is the collapsed parent's in one case and the invisible node's in
        // the other.
        PRamulNode from = collapsedParent ? hiding->Parent : hiding;
        if (!above) {
            // The collapsed parent itself comes before its subtree.
            if (collapsedParent) return IsShown(from) ? from : StepPreviousVisible(from, above, init);
            // From an invisible node the loop below moves to its previous visible sibling or its
            // parent, without looking inside the node.
            node = from;
        } else {
            // With children above, the node at from comes after its own subtree, so whatever
            // precedes the hidden part is found among earlier siblings by climbing.
            node = reach(PreviousSiblingClimbing(from));
            while (node && !node->States.Contains(vsVisible)) node = reach(PreviousSiblingClimbing(node));
            if (!node || IsShown(node)) return node;
        }
    }
    do {
        if (!above) {
            PRamulNode sibling = node->PrevSibling;
            while (sibling && !reach(sibling)->States.Contains(vsVisible)) sibling = sibling->PrevSibling;
            if (sibling) {
                // Filtered nodes are accepted here on purpose: the outer loop rejects them and
                // steps on from there. A collapsed sibling has no fully visible descendants, so it
                // gives null and is taken itself.
                PRamulNode last = StepLastVisible(sibling, false, true, init);
                node = last ? last : sibling;
            } else {
                node = IsRoot(node->Parent) ? nullptr : node->Parent;
            }
        } else {
            PRamulNode previous = nullptr;
            if (node->States.Contains(vsExpanded)) {
                reach.Children(node);
                // In this order an expanded node is preceded by its last child. A collapsed or
                // childless one falls back to the previous sibling found by climbing.
                previous = reach(node->LastChild);
            }
            if (!previous) previous = reach(PreviousSiblingClimbing(node));
            // An invisible node hides its subtree: its predecessor is the one before it.
            while (previous && !previous->States.Contains(vsVisible)) previous = reach(PreviousSiblingClimbing(previous));
            node = previous;
        }
    } while (node && !IsShown(node));
    return node;
}

// Tests only the siblings' own visibility, so it gives the same answers under a collapsed parent.
// The given node is never returned, and null is returned at the end of the list.
PRamulNode TBaseRamulTree::StepVisibleSibling(PRamulNode node, bool forward, bool includeFiltered, bool init) {
    const Reach reach{*this, init};
    if (!node) return nullptr;
    do {
        node = reach(forward ? node->NextSibling : node->PrevSibling);
    } while (node && !(node->States.Contains(vsVisible) && (includeFiltered || !IsFilteredOut(node))));
    return node;
}

PRamulNode TBaseRamulTree::FirstVisibleNode(PRamulNode node, bool childrenAbove, bool includeFiltered) {
    return StepFirstVisible(node, ChildrenAboveOrder(childrenAbove), includeFiltered, true);
}
PRamulNode TBaseRamulTree::FirstVisibleNodeNoInit(PRamulNode node, bool childrenAbove, bool includeFiltered) const {
    return const_cast<TBaseRamulTree*>(this)->StepFirstVisible(node, ChildrenAboveOrder(childrenAbove),
                                                               includeFiltered, false);
}
PRamulNode TBaseRamulTree::NextVisibleNode(PRamulNode node, bool childrenAbove) {
    return StepNextVisible(node, ChildrenAboveOrder(childrenAbove), true);
}
PRamulNode TBaseRamulTree::NextVisibleNodeNoInit(PRamulNode node, bool childrenAbove) const {
    return const_cast<TBaseRamulTree*>(this)->StepNextVisible(node, ChildrenAboveOrder(childrenAbove), false);
}
PRamulNode TBaseRamulTree::PreviousVisibleNode(PRamulNode node, bool childrenAbove) {
    return StepPreviousVisible(node, ChildrenAboveOrder(childrenAbove), true);
}
PRamulNode TBaseRamulTree::PreviousVisibleNodeNoInit(PRamulNode node, bool childrenAbove) const {
    return const_cast<TBaseRamulTree*>(this)->StepPreviousVisible(node, ChildrenAboveOrder(childrenAbove), false);
}
PRamulNode TBaseRamulTree::LastVisibleNode(PRamulNode node, bool childrenAbove, bool includeFiltered) {
    return StepLastVisible(node, ChildrenAboveOrder(childrenAbove), includeFiltered, true);
}
PRamulNode TBaseRamulTree::LastVisibleNodeNoInit(PRamulNode node, bool childrenAbove, bool includeFiltered) const {
    return const_cast<TBaseRamulTree*>(this)->StepLastVisible(node, ChildrenAboveOrder(childrenAbove),
                                                              includeFiltered, false);
}

PRamulNode TBaseRamulTree::FirstVisibleChildNode(PRamulNode node, bool includeFiltered) {
    const Reach reach{*this, true};
    if (!node) node = root_;
    reach.Children(node);
    PRamulNode child = reach(node->FirstChild);
    // StepVisibleSibling starts after the node it is given, so the first child has to be tested
    // here.
    if (child && !(child->States.Contains(vsVisible) && (includeFiltered || !IsFilteredOut(child))))
        child = StepVisibleSibling(child, true, includeFiltered, true);
    return child;
}
PRamulNode TBaseRamulTree::FirstVisibleChildNodeNoInit(PRamulNode node, bool includeFiltered) const {
    if (!node) node = root_;
    PRamulNode child = node->FirstChild;
    if (child && !(child->States.Contains(vsVisible) && (includeFiltered || !IsFilteredOut(child))))
        child = const_cast<TBaseRamulTree*>(this)->StepVisibleSibling(child, true, includeFiltered, false);
    return child;
}
PRamulNode TBaseRamulTree::NextVisibleSiblingNode(PRamulNode node, bool includeFiltered) {
    return StepVisibleSibling(node, true, includeFiltered, true);
}
PRamulNode TBaseRamulTree::NextVisibleSiblingNodeNoInit(PRamulNode node, bool includeFiltered) const {
    return const_cast<TBaseRamulTree*>(this)->StepVisibleSibling(node, true, includeFiltered, false);
}
PRamulNode TBaseRamulTree::PreviousVisibleSiblingNode(PRamulNode node, bool includeFiltered) {
    return StepVisibleSibling(node, false, includeFiltered, true);
}
PRamulNode TBaseRamulTree::PreviousVisibleSiblingNodeNoInit(PRamulNode node, bool includeFiltered) const {
    return const_cast<TBaseRamulTree*>(this)->StepVisibleSibling(node, false, includeFiltered, false);
}

// ---- Leaves, levels, initialised, checked and selected nodes ---------------------------------------

PRamulNode TBaseRamulTree::FirstLeafNode() {
    // The first top-level node is tested before it is initialised.
    PRamulNode node = root_->FirstChild;
    while (node && node->States.Contains(vsHasChildren)) node = NextNode(node);
    // NextNode initialises what it returns, but the first top-level node may come here without
    // having been through it.
    return Reach{*this, true}(node);
}

PRamulNode TBaseRamulTree::NextLeafNode(PRamulNode node) {
    if (!node) return nullptr;
    do node = NextNode(node);
    while (node && node->States.Contains(vsHasChildren));
    return node;
}

// Top-level nodes are at level 0. The search initialises only the node it finds, so children that
// haven't been made yet aren't looked for.
PRamulNode TBaseRamulTree::FirstLevelNode(uint32_t level) {
    PRamulNode node = FirstNodeNoInit(true);
    while (node && NodeLevel(node) != level) node = NextNodeNoInit(node, true);
    return Reach{*this, true}(node);
}

PRamulNode TBaseRamulTree::NextLevelNode(PRamulNode node, uint32_t level) {
    if (!node || IsRoot(node)) return nullptr;
    // node has been passed: a node at the level moves on to what follows its subtree, a
    // deeper one goes back to its ancestor at the level, a shallower one descends.
    for (;;) {
        const uint32_t nodeLevel = NodeLevel(node);
        if (nodeLevel > level) {
            node = node->Parent;
            continue;
        }
        if (nodeLevel == level) {
            // What follows the subtree may lie higher up. With A holding A1 and A2, followed by B
            // with B1, level 1 goes from A1 straight to A2; from A2 it climbs to B at level 0, and
            // the loop below goes down to B1.
            node = NextSiblingClimbing(node);
            if (!node) return nullptr;
            if (NodeLevel(node) == level) return Reach{*this, true}(node);
        }
        // Goes on until the level is reached or passed. If it was passed, the outer loop climbs
        // back to the ancestor at the right level.
        do {
            node = NextNode(node);
            if (!node) return nullptr;
        } while (NodeLevel(node) < level);
        if (NodeLevel(node) == level) return node;
    }
}

PRamulNode TBaseRamulTree::FirstInitializedNode(bool childrenAbove) const {
    PRamulNode node = FirstNodeNoInit(childrenAbove);
    while (node && !node->States.Contains(vsInitialized)) node = NextNodeNoInit(node, childrenAbove);
    return node;
}

PRamulNode TBaseRamulTree::NextInitializedNode(PRamulNode node, bool childrenAbove) const {
    do node = NextNodeNoInit(node, childrenAbove);
    while (node && !node->States.Contains(vsInitialized));
    return node;
}

// Check states are read as they stand during the walk; only the node returned is initialised.
PRamulNode TBaseRamulTree::FirstCheckedNode(TCheckState state, bool childrenAbove) {
    PRamulNode node = FirstNodeNoInit(childrenAbove);
    while (node && node->CheckState != state) node = NextNodeNoInit(node, childrenAbove);
    return Reach{*this, true}(node);
}

PRamulNode TBaseRamulTree::NextCheckedNode(PRamulNode node, TCheckState state, bool childrenAbove) {
    do node = NextNodeNoInit(node, childrenAbove);
    while (node && node->CheckState != state);
    return Reach{*this, true}(node);
}

PRamulNode TBaseRamulTree::FirstSelectedNode(bool childrenAbove) {
    // Saves a walk through the whole tree when nothing is selected.
    if (SelectionCount() == 0) return nullptr;
    PRamulNode node = FirstNodeNoInit(childrenAbove);
    while (node && !node->States.Contains(vsSelected)) node = NextNodeNoInit(node, childrenAbove);
    return Reach{*this, true}(node);
}

PRamulNode TBaseRamulTree::NextSelectedNode(PRamulNode node, bool childrenAbove) {
    // StepNext would take null as the root and start again from the top, so null has to end here.
    if (!node) return nullptr;
    do node = NextNodeNoInit(node, childrenAbove);
    while (node && !node->States.Contains(vsSelected));
    return Reach{*this, true}(node);
}

// ---- Relations -------------------------------------------------------------------------------

uint32_t TBaseRamulTree::NodeLevel(PRamulNode node) const {
    if (!node || IsRoot(node)) return 0;
    uint32_t level = 0;
    // Counts the parents below the root. A top-level node gives 0, just like null and the root, so
    // 0 alone doesn't prove that there is a node.
    for (PRamulNode p = node->Parent; !IsRoot(p); p = p->Parent) ++level;
    return level;
}

bool TBaseRamulTree::Expanded(PRamulNode node) const { return node && node->States.Contains(vsExpanded); }
bool TBaseRamulTree::Selected(PRamulNode node) const { return node && node->States.Contains(vsSelected); }

bool TBaseRamulTree::IsVisible(PRamulNode node) {
    if (!node) node = root_;
    // Initialised first, so that the flag is read in its final state. Ancestors aren't considered.
    Reach{*this, true}(node);
    return node->States.Contains(vsVisible);
}

bool TBaseRamulTree::IsVisibleAndShown(PRamulNode node) const { return node && IsShown(node); }

// Gives the nearest ancestor that is fully visible and, unless includeFiltered is set, not
// filtered. The climb ends at the root, so the result is never null.
PRamulNode TBaseRamulTree::VisibleParent(PRamulNode node, bool includeFiltered) const {
    if (!node || IsRoot(node)) return root_;
    PRamulNode parent = node->Parent;
    while (!IsRoot(parent) && !(IsFullyVisible(parent) && (includeFiltered || !IsFilteredOut(parent))))
        parent = parent->Parent;
    return parent;
}

// Any ancestor counts, not just the direct parent, and the root counts as an ancestor of every
// other node. A node isn't its own parent.
bool TBaseRamulTree::HasAsParent(PRamulNode node, PRamulNode potentialParent) const {
    if (!node || !potentialParent || node == potentialParent) return false;
    for (PRamulNode p = node->Parent; p; p = p->Parent)
        if (p == potentialParent) return true;
    return false;
}

// The result is negative if node1 comes first, positive if it comes later and 0 for the same node.
// Both nodes must be non-null.
int32_t TBaseRamulTree::CompareNodePositions(PRamulNode node1, PRamulNode node2, bool childrenAbove) const {
    if (node1 == node2) return 0;
    const bool above = ChildrenAboveOrder(childrenAbove);
    // An ancestor and its descendant have to be settled first: the levelling below would bring
    // both to the same node and give 0.
    if (HasAsParent(node1, node2)) return above ? -1 : 1;
    if (HasAsParent(node2, node1)) return above ? 1 : -1;
    uint32_t level1 = NodeLevel(node1);
    uint32_t level2 = NodeLevel(node2);
    for (; level1 > level2; --level1) node1 = node1->Parent;
    for (; level2 > level1; --level2) node2 = node2->Parent;
    // Both nodes are now at the same level and climb together until they are siblings. Their
    // indexes then decide: 2 against 5 gives -3.
    while (node1->Parent != node2->Parent) {
        node1 = node1->Parent;
        node2 = node2->Parent;
    }
    return static_cast<int32_t>(node1->Index - node2->Index);
}

uint32_t TBaseRamulTree::TopLevelVisibleIndex(PRamulNode node) {
    if (!node || IsRoot(node) || !IsRoot(node->Parent)) return 0;
    // The numbers are kept in a map and rebuilt in one pass when the flag is set, so code that
    // changes the top-level nodes or their visibility must set it. With A and C visible and B
    // between them invisible, A gets 0 and C gets 1.
    if (topLevelIndexStale_) {
        topLevelIndex_.clear();
        uint32_t number = 0;
        for (PRamulNode n = root_->FirstChild; n; n = n->NextSibling)
            if (Reach{*this, true}(n)->States.Contains(vsVisible)) topLevelIndex_[n] = number++;
        topLevelIndexStale_ = false;
    }
    const auto found = topLevelIndex_.find(node);
    // An invisible node isn't in the map and gives 0, the same as the first visible one.
    return found == topLevelIndex_.end() ? 0 : found->second;
}

bool TBaseRamulTree::IsFirstVisibleChild(PRamulNode parent, PRamulNode node) const {
    return node && FirstVisibleChildNodeNoInit(parent) == node;
}

bool TBaseRamulTree::IsLastVisibleChild(PRamulNode parent, PRamulNode node) const {
    if (!node) return false;
    if (!parent) parent = root_;
    PRamulNode child = parent->LastChild;
    while (child && !IsShown(child)) child = child->PrevSibling;
    return child == node;
}

bool TBaseRamulTree::HasVisibleNextSibling(PRamulNode node) const {
    return node && NextVisibleSiblingNodeNoInit(node) != nullptr;
}

bool TBaseRamulTree::HasVisiblePreviousSibling(PRamulNode node) const {
    return node && PreviousVisibleSiblingNodeNoInit(node) != nullptr;
}

// ---- Walks -----------------------------------------------------------------------------------

TRTNodeWalk TBaseRamulTree::WalkAllNodes(bool childrenAbove) {
    // This only describes the walk. Nodes are looked up, and initialised if the mode calls for it,
    // when Step is called.
    return TRTNodeWalk{.Mode = TRTNodeWalkMode::wmAllNodes, .Tree = this, .ChildrenAbove = childrenAbove};
}

TRTNodeWalk TBaseRamulTree::WalkSelectedNodes(bool childrenAbove) {
    return TRTNodeWalk{.Mode = TRTNodeWalkMode::wmSelectedNodes, .Tree = this, .ChildrenAbove = childrenAbove};
}

TRTNodeWalk TBaseRamulTree::WalkVisibleNodes(PRamulNode start, bool childrenAbove, bool includeFiltered) {
    return TRTNodeWalk{.Mode = TRTNodeWalkMode::wmVisibleNodes,
                       .Tree = this,
                       .ChildrenAbove = childrenAbove,
                       .Node = start,
                       .IncludeFiltered = includeFiltered};
}

// Null as current asks for the first node, and null as the result marks the end, so passing the
// end result back in starts the walk again. The walk itself keeps no position.
PRamulNode TRTNodeWalk::Step(PRamulNode current) const {
    using enum TRTNodeWalkMode;
    TBaseRamulTree& t = *Tree;
    const bool first = current == nullptr;
    switch (Mode) {
        case wmAllNodes: return first ? t.FirstNode(ChildrenAbove) : t.NextNode(current, ChildrenAbove);
        case wmCheckedNodes:
            return first ? t.FirstCheckedNode(CheckState, ChildrenAbove)
                         : t.NextCheckedNode(current, CheckState, ChildrenAbove);
        // Node matters only for the first step; from then on the sibling links lead through the
        // children.
        case wmChildNodes: return first ? t.FirstChildNode(Node) : t.NextSiblingNode(current);
        case wmInitializedNodes:
            return first ? t.FirstInitializedNode(ChildrenAbove) : t.NextInitializedNode(current, ChildrenAbove);
        case wmLeafNodes: return first ? t.FirstLeafNode() : t.NextLeafNode(current);
        case wmLevelNodes: return first ? t.FirstLevelNode(Level) : t.NextLevelNode(current, Level);
        case wmNoInitNodes: return first ? t.FirstNodeNoInit(ChildrenAbove) : t.NextNodeNoInit(current, ChildrenAbove);
        case wmSelectedNodes:
            return first ? t.FirstSelectedNode(ChildrenAbove) : t.NextSelectedNode(current, ChildrenAbove);
        case wmVisibleNodes:
            // Node and IncludeFiltered apply only to finding the first node. Later steps start
            // from current alone and aren't limited to the subtree of Node.
            return first ? t.FirstVisibleNode(Node, ChildrenAbove, IncludeFiltered)
                         : t.NextVisibleNode(current, ChildrenAbove);
        case wmVisibleChildNodes:
            return first ? t.FirstVisibleChildNode(Node, IncludeFiltered)
                         : t.NextVisibleSiblingNode(current, IncludeFiltered);
        case wmVisibleChildNodesNoInit:
            return first ? t.FirstVisibleChildNodeNoInit(Node, IncludeFiltered)
                         : t.NextVisibleSiblingNodeNoInit(current, IncludeFiltered);
        case wmVisibleNodesNoInit:
            return first ? t.FirstVisibleNodeNoInit(Node, ChildrenAbove, IncludeFiltered)
                         : t.NextVisibleNodeNoInit(current, ChildrenAbove);
    }
    return nullptr;
}

}  // namespace quenvail::tree
