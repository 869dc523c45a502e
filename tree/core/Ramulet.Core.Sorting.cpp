// Sorting the children of a node or every level of the tree by the owner's comparison.
//
// The sort is a stable top-down merge sort over the NextSibling links: no array and no
// allocation. While it runs, the PrevSibling links still describe the old order, so a
// comparison that throws is answered by linking the children back in that order; the new
// order is linked in only once the whole list is merged.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;

namespace {

// Takes count nodes off the front of rest (a NextSibling chain) and returns them sorted,
// as their own nil-terminated chain. The depth is the logarithm of the list's length.
template <typename TakeRightFirst>
PRamulNode MergeSortRun(PRamulNode& rest, uint32_t count, TakeRightFirst& takeRightFirst) {
    if (count == 1) {
        PRamulNode single = rest;
        rest = rest->NextSibling;
        single->NextSibling = nullptr;
        return single;
    }
    PRamulNode left = MergeSortRun(rest, count / 2, takeRightFirst);
    PRamulNode right = MergeSortRun(rest, count - count / 2, takeRightFirst);
    PRamulNode head = nullptr;
    PRamulNode* tail = &head;
    while (left && right) {
        if (takeRightFirst(left, right)) {
            *tail = right;
            right = right->NextSibling;
        } else {
            *tail = left;
            left = left->NextSibling;
        }
        tail = &(*tail)->NextSibling;
    }
    *tail = left ? left : right;
    return head;
}

// Makes the NextSibling chain from first the node's child list: back links, indices, ends.
void LinkChildrenFromNextChain(PRamulNode parent, PRamulNode first) {
    PRamulNode previous = nullptr;
    uint32_t index = 0;
    for (PRamulNode child = first; child; child = child->NextSibling) {
        child->PrevSibling = previous;
        child->Index = index++;
        previous = child;
    }
    parent->FirstChild = first;
    parent->LastChild = previous;
}

// Gives back the order that the PrevSibling links still hold.
void RelinkFromPrevChain(PRamulNode parent) {
    PRamulNode next = nullptr;
    PRamulNode first = nullptr;
    for (PRamulNode child = parent->LastChild; child; child = child->PrevSibling) {
        child->NextSibling = next;
        next = child;
        first = child;
    }
    LinkChildrenFromNextChain(parent, first);
}

}  // namespace

bool TBaseRamulTree::AutoSortApplies() const {
    return options_->AutoOptions().Contains(TRTAutoOption::toAutoSort) && AutoSortColumn() >= NoColumn;
}

void TBaseRamulTree::AutoSortChildren(PRamulNode node) {
    if (autoSorting_) {
        pendingAutoSorts_.push_back(node);
        return;
    }
    autoSorting_ = true;
    try {
        SortChildren(node, AutoSortColumn(), AutoSortDirection(), true);
        while (!pendingAutoSorts_.empty()) {
            PRamulNode next = pendingAutoSorts_.back();
            pendingAutoSorts_.pop_back();
            SortChildren(next, AutoSortColumn(), AutoSortDirection(), true);
        }
    } catch (...) {
        autoSorting_ = false;
        pendingAutoSorts_.clear();
        throw;
    }
    autoSorting_ = false;
}

void TBaseRamulTree::SortChildren(PRamulNode node, TColumnIndex column, TSortDirection direction, bool doInit) {
    InterruptValidation();
    if (!node) node = root_;
    if (!node->States.Contains(vsHasChildren)) return;
    if (doInit) InitChildNodes(node, false);
    if (node->ChildCount >= 2) SortChildList(node, column, direction);
    if (updateCount_ == 0) {
        ValidateCache();
        if (host_.HasWindow()) host_.InvalidateAll();
    }
}

void TBaseRamulTree::SortChildList(PRamulNode node, TColumnIndex column, TSortDirection direction) {
    const bool ascending = direction == TSortDirection::sdAscending;
    auto takeRightFirst = [&](PRamulNode left, PRamulNode right) {
        // A cancelled sort keeps the order of what is left.
        if (OperationCanceled()) return false;
        const int32_t result = RaiseCompareNodes(left, right, column);
        return ascending ? result > 0 : result < 0;
    };
    StartOperation(TRTOperationKind::okSortNode);
    PRamulNode sorted;
    try {
        PRamulNode rest = node->FirstChild;
        sorted = MergeSortRun(rest, node->ChildCount, takeRightFirst);
    } catch (...) {
        RelinkFromPrevChain(node);
        GeometryChanged();
        EndOperation(TRTOperationKind::okSortNode);
        throw;
    }
    LinkChildrenFromNextChain(node, sorted);
    GeometryChanged();
    EndOperation(TRTOperationKind::okSortNode);
    InvalidateCache();
}

void TBaseRamulTree::SortAll(TColumnIndex column, TSortDirection direction, bool doInit) {
    EnsureTotalCounts();
    if (root_->TotalCount < 3) return;
    ++updateCount_;
    const auto leave = [this] {
        if (updateCount_ > 0) --updateCount_;
        if (updateCount_ == 0) {
            // Nodes initialised on the way may have hidden a parent's children; without an
            // update bracket around the sort nobody else brings the flags up to date.
            if (HasTreeState(TRamulTreeState::tsUpdateHiddenChildrenNeeded)) {
                UpdateAllHiddenChildrenFlags();
                SetTreeStatesDirect({}, TRamulTreeState::tsUpdateHiddenChildrenNeeded);
            }
            ValidateCache();
            if (host_.HasWindow()) host_.InvalidateAll();
            // Initialising nodes inside the bracket may have recorded changes: reported now,
            // not at some later change.
            if (HasTreeState(TRamulTreeState::tsStructureChangePending))
                RaiseStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
            if (HasTreeState(TRamulTreeState::tsChangePending)) RaiseChange(lastChangedNode_);
        }
    };
    try {
        if (column >= NoColumn) {
            StartOperation(TRTOperationKind::okSortTree);
            try {
                SortLevelsBelow(column, direction, doInit);
            } catch (...) {
                EndOperation(TRTOperationKind::okSortTree);
                throw;
            }
            EndOperation(TRTOperationKind::okSortTree);
        }
        InvalidateCache();
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

// The root's children, then every child list reached in pre-order: an uninitialised node is
// not descended into, and auto-sorting trees descend only into expanded nodes (collapsed
// ones are sorted when they open).
void TBaseRamulTree::SortLevelsBelow(TColumnIndex column, TSortDirection direction, bool doInit) {
    const bool expandedOnly = options_->AutoOptions().Contains(TRTAutoOption::toAutoSort);
    SortChildren(root_, column, direction, doInit);
    PRamulNode current = root_->FirstChild;
    while (current) {
        if (OperationCanceled()) return;
        if (doInit && !current->States.Contains(vsInitialized)) InitNode(current);
        const bool descend = current->States.Contains(vsInitialized) &&
                             (!expandedOnly || current->States.Contains(vsExpanded));
        if (descend) {
            SortChildren(current, column, direction, doInit);
            if (current->FirstChild) {
                current = current->FirstChild;
                continue;
            }
        }
        current = NextAfterSubtree(current, root_);
    }
}

}  // namespace quenvail::tree
