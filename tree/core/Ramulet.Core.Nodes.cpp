// The node store: making, linking, initialising, deleting and freeing node records.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;
using enum TRamulNodeInitState;
using enum TChangeReason;

namespace {

// Heights are added up in 64 bits but stored per node in 16, so anything outside the range sticks
// to its ends: 70000 becomes 65535 and -3 becomes 0.
uint16_t ClampHeight(int64_t height) {
    return static_cast<uint16_t>(std::clamp<int64_t>(height, 0, UINT16_MAX));
}

// Runs a step that may raise an owner's event and keeps the first exception, so that a
// deletion finishes its bookkeeping before the exception passes out.
template <typename F>
void KeepingFirstFailure(std::exception_ptr& failure, F step) {
    try {
        step();
    } catch (...) {
        // Only the first exception is stored; later ones are dropped, so the caller rethrows the
        // one that began the trouble.
        if (!failure) failure = std::current_exception();
    }
}

}  // namespace

// One zeroed block holds the fixed record, then the internal data area, then the user data, so
// links, counts and user data all start as null or zero. The node is returned unlinked;
// SetChildCount gives it its index, parent and siblings.
PRamulNode TBaseRamulTree::NewNode() {
    // A size of -1 means the owner has not given one yet. If the handler leaves it at -1, the
    // question is put again for the next node; 0 is an answer and means no user data.
    if (nodeDataSize_ == -1) {
        int32_t size = -1;
        RaiseGetNodeDataSize(size);
        nodeDataSize_ = std::max(size, -1);
    }
    // An undecided size of -1 counts as 0 here, because added as it is it would make the block one
    // byte too short.
    const size_t bytes = sizeof(TRamulNode) + internalDataSize_ + static_cast<size_t>(std::max(nodeDataSize_, 0));
    auto* node = static_cast<PRamulNode>(std::calloc(1, bytes));
    if (!node) throw std::bad_alloc();
    node->States = vsVisible;
    // A node's totals include itself: a new leaf counts 1 and is as tall as its own row. The
    // adjustments made when nodes are linked and unlinked build on this.
    node->TotalCount = 1;
    node->NodeHeight = ClampHeight(defaultNodeHeight_);
    node->TotalHeight = node->NodeHeight;
    node->Align = NewNodeAlign;
    return node;
}

// The row is forgotten first, while the pointer still names a live record.
void TBaseRamulTree::ReleaseNode(PRamulNode node) {
    ForgetRow(node);
    std::free(node);
}

uint32_t TBaseRamulTree::ChildCount(PRamulNode node) const {
    if (!node || IsRoot(node)) return RootNodeCount();
    return node->ChildCount;
}

// During loading a requested count is only stored, so it is reported in place of the number of
// children the root really has.
uint32_t TBaseRamulTree::RootNodeCount() const {
    if (loading_ && HasTreeState(tsNeedRootCountUpdate)) return pendingRootCount_;
    return root_->ChildCount;
}

// Top-level nodes hang under the hidden root, but callers get null for them, so the root is not
// handed out as a parent.
PRamulNode TBaseRamulTree::NodeParent(PRamulNode node) const {
    if (!node || !node->Parent || IsRoot(node->Parent)) return nullptr;
    return node->Parent;
}

void* TBaseRamulTree::NodeData(PRamulNode node) {
    if (!node || IsRoot(node) || nodeDataSize_ <= 0) return nullptr;
    // Handing out the data area may let the caller store something there that needs cleaning up,
    // so FreeNode must raise its event for this node even if it was never initialised.
    node->States.Include(vsOnFreeNodeCallRequired);
    return reinterpret_cast<uint8_t*>(node) + sizeof(TRamulNode) + internalDataSize_;
}

// Reserves extra bytes in every record, between the fixed part and the user data, and returns
// their offset from the start of a node. Existing nodes would have been allocated without the
// space, and their Parent links would break if the root moved, hence the demand for an empty tree.
uint32_t TBaseRamulTree::AllocateInternalDataArea(uint32_t size) {
    if (root_->ChildCount != 0)
        throw ERamulTreeError("An internal data area can only be allocated while the tree holds no nodes.");
    // Rounds up to a multiple of 8, so that later areas and the user data keep their alignment: 5
    // becomes 8, 8 stays 8 and 9 becomes 16.
    const uint32_t rounded = (size + 7u) & ~7u;
    const uint32_t offset = static_cast<uint32_t>(sizeof(TRamulNode)) + internalDataSize_;
    const size_t oldBytes = sizeof(TRamulNode) + internalDataSize_;
    auto* grown = static_cast<PRamulNode>(std::realloc(root_, oldBytes + rounded));
    if (!grown) throw std::bad_alloc();
    // realloc leaves the added bytes undefined, while NewNode gives every other node a zeroed
    // area; the root is made to match.
    std::memset(reinterpret_cast<uint8_t*>(grown) + oldBytes, 0, rounded);
    root_ = grown;
    // The root's sibling links point to itself.
    root_->PrevSibling = root_;
    root_->NextSibling = root_;
    internalDataSize_ += rounded;
    return offset;
}

// Changing the size discards all nodes and makes the same number of top-level nodes anew,
// uninitialised and without their old data or children. Values below -1 are treated as -1, which
// makes NewNode ask the owner again.
void TBaseRamulTree::SetNodeDataSize(int32_t value) {
    value = std::max(value, -1);
    if (value == nodeDataSize_) return;
    // The old records are freed at their old size before the new size applies.
    const uint32_t topLevel = root_->ChildCount;
    InUpdateLifted([&] {
        Clear();
        nodeDataSize_ = value;
        SetChildCount(root_, topLevel);
    });
}

uint32_t TBaseRamulTree::TotalCount() {
    EnsureTotalCounts();
    // The root counts itself in its total, so an empty tree has a total of 1 and reports 0.
    return root_->TotalCount - 1;
}

// Grows by appending new nodes at the end and shrinks by deleting from the end, so the children
// that remain keep their index. A null node means the root.
void TBaseRamulTree::SetChildCount(PRamulNode node, uint32_t newCount) {
    if (StructureLocked()) return;
    if (!node) node = root_;
    if (newCount == 0) {
        // Dropping all children goes through the bulk path rather than one DeleteNode per child.
        // That path is told to leave vsHasChildren alone, which is why InitChildren clears the
        // flag itself.
        DeleteChildren(node, false);
        return;
    }
    const uint32_t oldCount = node->ChildCount;
    if (newCount == oldCount) return;
    InterruptValidation();
    if (newCount > oldCount) {
        // Numbering goes on from the last child: with indexes 0 to 2 present, growing from 3 to 5
        // creates 3 and 4.
        uint32_t index = node->LastChild ? node->LastChild->Index + 1 : 0;
        if (!node->LastChild) node->States.Include(vsHasChildren);
        // The new children are visible, so the node can no longer claim that all of them are
        // hidden.
        node->States -= TRamulNodeStates{vsAllChildrenHidden, vsHeightMeasured};
        const bool measure = options_->MiscOptions().Contains(TRTMiscOption::toVariableNodeHeight);
        int64_t addedHeight = 0;
        uint32_t added = 0;
        // The children made so far count even when a measuring handler throws.
        const auto account = [&] {
            // A collapsed node's total height leaves its children out, so their height is added
            // only when it is expanded, and they count as visible only if the node is also fully
            // visible itself. The total node count grows in either case.
            const bool expanded = node->States.Contains(vsExpanded);
            if (expanded) AdjustTotalHeight(node, addedHeight, true);
            if (expanded && IsFullyVisible(node)) visibleCount_ += added;
            AdjustTotalCount(node, added, true);
        };
        try {
            while (added < newCount - oldCount) {
                PRamulNode child = NewNode();
                child->Index = index++;
                child->Parent = node;
                child->PrevSibling = node->LastChild;
                if (node->LastChild) node->LastChild->NextSibling = child;
                else node->FirstChild = child;
                node->LastChild = child;
                ++node->ChildCount;
                ++added;
                addedHeight += child->TotalHeight;
                if (measure) {
                    int32_t height = child->NodeHeight;
                    // The child is already linked and counted when the handler sees it, and its
                    // default height is already in addedHeight. Only the difference is added
                    // afterwards: a default of 20 measured as 35 adds 20 and then 15.
                    RaiseMeasureItem(nullptr, child, height);
                    child->NodeHeight = ClampHeight(height);
                    addedHeight += int64_t{child->NodeHeight} - child->TotalHeight;
                    child->TotalHeight = child->NodeHeight;
                }
            }
        } catch (...) {
            account();
            throw;
        }
        account();
        if (updateCount_ == 0 && AutoSortApplies()) AutoSortChildren(node);
        InvalidateCache();
    } else {
        while (node->ChildCount > newCount) DeleteNode(node->LastChild, true);
    }
    if (updateCount_ == 0) {
        ValidateCache();
        UpdateScrollBars(true);
        host_.InvalidateAll();
    }
    StructureChange(IsRoot(node) ? nullptr : node, crChildAdded);
}

// Appends one child and returns it, or returns null when the structure is locked. A non-zero
// userData is copied into the first 8 bytes of the node's data area; zero writes nothing and
// leaves the area as allocated.
PRamulNode TBaseRamulTree::AddChildNode(PRamulNode parent, uint64_t userData) {
    if (StructureLocked()) return nullptr;
    if (!parent) parent = root_;
    if (!parent->States.Contains(vsInitialized)) InitNode(parent);
    // The inner SetChildCount neither sorts nor validates and only records its change.
    ++updateCount_;
    try {
        SetChildCount(parent, parent->ChildCount + 1);
    } catch (...) {
        // The update count must drop on this path too, or the tree would stay in update mode for
        // good.
        --updateCount_;
        throw;
    }
    --updateCount_;
    parent->States.Exclude(vsAllChildrenHidden);
    PRamulNode result = parent->LastChild;
    if (userData != 0) {
        // The check comes after the child is made because the size may still be -1 until NewNode
        // has asked the owner for it.
        if (nodeDataSize_ < 8) throw ERamulTreeError(NotEnoughUserDataText);
        std::memcpy(NodeData(result), &userData, sizeof userData);
    }
    InvalidateCache();
    // Makes up for what the inner call skipped while the update count was raised: validating,
    // reporting the change, sorting and updating the scroll bars. Inside an outer update this is
    // left undone here as well.
    if (updateCount_ == 0) {
        EnsureTotalCounts();
        ValidateCache();
        if (HasTreeState(tsStructureChangePending)) StructureChange(IsRoot(parent) ? nullptr : parent, crChildAdded);
        if (AutoSortApplies()) AutoSortChildren(parent);
        InvalidateToBottom(parent);
        if (host_.HasWindow()) UpdateScrollBars(true);
    }
    return result;
}

void TBaseRamulTree::SetRootNodeCount(uint32_t value) {
    if (loading_) {
        // A later call during loading overwrites the stored count, so the last value wins when
        // EndLoading applies it.
        pendingRootCount_ = value;
        ChangeTreeState(tsNeedRootCountUpdate, {});
        return;
    }
    if (value == root_->ChildCount) return;
    InUpdate([&] {
        InterruptValidation();
        SetChildCount(root_, value);
    });
}

void TBaseRamulTree::BeginLoading() { loading_ = true; }

void TBaseRamulTree::EndLoading() {
    // Cleared first, so that a root count set from here on goes to the root instead of being
    // stored.
    loading_ = false;
    // Positions were stored as read; the display order is built from them now.
    Header().Columns().RebuildPositionTable();
    Header().ClampMainColumn();
    if (options_->AutoOptions().Contains(TRTAutoOption::toAutoBidiColumnOrdering) && UseRightToLeftReading())
        Header().Columns().ResetPositionTable(true);
    if (Header().States().Contains(TRTHeaderState::RecomputePending)) Header().RecomputeHeaderLayout();
    ApplyPendingRootCount();
}

void TBaseRamulTree::ApplyPendingRootCount() {
    if (!HasTreeState(tsNeedRootCountUpdate)) return;
    ChangeTreeState({}, tsNeedRootCountUpdate);
    if (pendingRootCount_ == 0) return;
    const uint32_t count = pendingRootCount_;
    // The flag and the stored count are both reset before any node is made, so a nested call from
    // an event handler finds nothing pending and does not apply the count twice.
    pendingRootCount_ = 0;
    InUpdateLifted([&] { SetChildCount(root_, count); });
}

// The root is skipped, so callers such as AddChildNode may pass it without a check of their own.
void TBaseRamulTree::InitNode(PRamulNode node) {
    if (!node || IsRoot(node)) return;
    // Initialising changes the node's states, which the cache worker reads.
    WithCacheFillPaused([&] { InitNodeStates(node); });
}

// Asks the owner for the node's initial states and carries them over. Apart from the filter and
// expansion handling, the answers only add states: a flag the handler leaves out on a later
// initialisation does not clear the one set earlier.
void TBaseRamulTree::InitNodeStates(PRamulNode node) {
    TRamulNodeInitStates initStates;
    if (node->States.Contains(vsInitialized)) initStates.Include(ivsReInit);
    // Set before the event, so that code run by the handler that checks this flag does not
    // initialise the same node again.
    node->States.Include(vsInitialized);
    RaiseInitNode(NodeParent(node), node, initStates);
    if (initStates.Contains(ivsDisabled)) node->States.Include(vsDisabled);
    if (initStates.Contains(ivsHasChildren)) node->States.Include(vsHasChildren);
    if (initStates.Contains(ivsSelected)) AddToSelection(node);
    if (initStates.Contains(ivsMultiline)) node->States.Include(vsMultiline);
    if (initStates.Contains(ivsFiltered) && !node->States.Contains(vsFiltered)) {
        // Counted as shown before it is marked.
        const bool wasShown = IsFullyVisible(node);
        node->States.Include(vsFiltered);
        if (!options_->PaintOptions().Contains(TRTPaintOption::toShowFilteredNodes)) {
            // A filtered node that is not to be shown takes its own row out of the heights: a node
            // 20 high adjusts them by -20. With toShowFilteredNodes set the row stays, so neither
            // heights nor the visible count change.
            AdjustTotalHeight(node, -static_cast<int64_t>(node->NodeHeight), true);
            if (wasShown) --visibleCount_;
            HiddenChildrenChanged(node->Parent);
            UpdateScrollBars(true);
        }
    }
    // If the handler asks for expansion and the node is collapsed, it is toggled open. In the
    // opposite case the node is not collapsed: it stays expanded and its children are requested.
    if (initStates.Contains(ivsExpanded) != node->States.Contains(vsExpanded)) {
        if (initStates.Contains(ivsExpanded)) ToggleNode(node);
        else if (node->States.Contains(vsHasChildren)) InitChildren(node);
    }
}

// Lets the owner set the number of children, starting from the present one. A handler that returns
// false, or leaves the number as it was, changes nothing.
void TBaseRamulTree::InitChildren(PRamulNode node) {
    if (!node || IsRoot(node) || !node->States.Contains(vsHasChildren)) return;
    uint32_t count = node->ChildCount;
    if (!RaiseInitChildren(node, count)) return;
    SetChildCount(node, count);
    // With a count of 0 and no children present, SetChildCount returns early and leaves the flag
    // set, so it is cleared here.
    if (count == 0) node->States.Exclude(vsHasChildren);
}

void TBaseRamulTree::InitChildNodes(PRamulNode node, bool recursive) {
    if (!node) node = root_;
    const auto prepare = [this](PRamulNode n) {
        // Children are requested only where none exist yet, so nodes already filled are left as
        // they are.
        if (n->States.Contains(vsHasChildren) && n->ChildCount == 0) InitChildren(n);
    };
    prepare(node);
    if (!recursive) {
        for (PRamulNode child = node->FirstChild; child; child = child->NextSibling)
            if (!child->States.Contains(vsInitialized)) InitNode(child);
        return;
    }
    // Pre-order over the subtree through the links, each node initialised before its
    // children are made and visited.
    PRamulNode current = node->FirstChild;
    while (current) {
        if (!current->States.Contains(vsInitialized)) InitNode(current);
        prepare(current);
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        // Reached at a node without children: the walk goes on behind its subtree and ends when
        // nothing is left below the starting node.
        current = NextAfterSubtree(current, node);
    }
}

// Runs the initialisation again whether or not it has been done before; InitNodeStates tells the
// handler so through ivsReInit. The root has no initialisation of its own, but its children can
// still be done.
void TBaseRamulTree::ReinitNode(PRamulNode node, bool recursive) {
    if (!node) return;
    if (!IsRoot(node)) {
        node->States -= TRamulNodeStates{vsChecking, vsDeleting, vsHeightMeasured};
        InitNode(node);
    }
    if (recursive) ReinitChildren(node, true);
}

void TBaseRamulTree::ReinitChildren(PRamulNode node, bool recursive) {
    if (!node) node = root_;
    InitChildren(node);
    if (!recursive) {
        for (PRamulNode child = node->FirstChild; child; child = child->NextSibling) ReinitNode(child, false);
        return;
    }
    // The same order as reinitialising each child and then its children, without recursion.
    PRamulNode current = node->FirstChild;
    while (current) {
        current->States -= TRamulNodeStates{vsChecking, vsDeleting, vsHeightMeasured};
        InitNode(current);
        // Unlike in InitChildNodes, nodes that already have children are asked again, so the count
        // may change. It must happen before FirstChild is read, as the old children may be gone
        // afterwards.
        InitChildren(current);
        if (current->FirstChild) {
            current = current->FirstChild;
            continue;
        }
        current = NextAfterSubtree(current, node);
    }
}

void TBaseRamulTree::ResetNode(PRamulNode node) {
    if (!node || IsRoot(node)) {
        Clear();
        return;
    }
    // Resetting deletes the children: a read-only tree refuses it as a whole.
    if (StructureLocked()) return;
    // Raised before the deletion, while the handler can still see the children.
    RaiseResetNode(node);
    DeleteChildren(node, false);
    // Puts the node back to uninitialised, so it is set up afresh when next needed.
    // vsOnFreeNodeCallRequired is kept, because the data area is not cleared and may still need
    // the owner's cleanup.
    node->States -= TRamulNodeStates{vsInitialized, vsChecking, vsDeleting, vsExpanded, vsHasChildren,
                                     vsHeightMeasured};
    InvalidateNode(node);
}

// Removes one node with its whole subtree: it is deselected, its children are destroyed, and then
// it is unlinked and freed. With reindex false the following siblings keep their old indexes, and
// the caller must see to it that they are renumbered later.
void TBaseRamulTree::DeleteNode(PRamulNode node, bool reindex) {
    if (!node || IsRoot(node) || StructureLocked()) return;
    PRamulNode parent = node->Parent;
    // A parent that is clearing all its children reports the change and refreshes the caches once
    // for all of them, so those steps are skipped here.
    const bool parentClearing = parent->States.Contains(vsClearing);
    if (!parentClearing) StructureChange(IsRoot(parent) ? nullptr : parent, crChildDeleted);
    if (node->States.Contains(vsSelected)) {
        if (updateCount_ > 0) {
            InternalRemoveFromSelection(node);
        } else {
            // Set only around the deselection and taken back on both ways out, since a flag left
            // behind would affect later changes.
            SetTreeStatesDirect(tsSynchMode, {});
            try {
                RemoveFromSelection(node);
            } catch (...) {
                SetTreeStatesDirect({}, tsSynchMode);
                throw;
            }
            SetTreeStatesDirect({}, tsSynchMode);
            InvalidateToBottom(parent);
        }
    } else {
        InvalidateToBottom(parent);
    }
    if (HasTreeState(tsHint)) {
        host_.CancelHint();
        SetTreeStatesDirect({}, tsHint);
    }
    if (!parentClearing) InterruptValidation();
    // An owner's handler that throws does not stop the node from going.
    std::exception_ptr failure;
    // The node is still linked while its children go: nothing may select it meanwhile.
    ++deletingNodes_;
    KeepingFirstFailure(failure, [&] { DeleteChildren(node, false); });
    --deletingNodes_;
    // Unlinking has to come before freeing, because it reads the node's links, index and totals.
    // It also comes after the children are gone, so only the node's own share is left to subtract
    // from the parent.
    DisconnectNode(node, false, reindex);
    KeepingFirstFailure(failure, [&] { FreeNode(node); });
    if (!parentClearing) {
        UpdateHiddenChildrenFlag(parent);
        InvalidateCache();
        if (updateCount_ == 0) {
            ValidateCache();
            UpdateScrollBars(true);
        }
    }
    // Passed on only now that links, counts and caches agree again.
    if (failure) std::rethrow_exception(failure);
    if (updateCount_ == 0) EnsureNodeSelected();
}

// Takes a node out of its parent's list and totals without freeing it. The Parent link itself
// stays set; only the sibling links are cleared.
void TBaseRamulTree::DisconnectNode(PRamulNode node, bool keepFocus, bool reindex) {
    PRamulNode parent = node->Parent;
    if (node == focusedNode_ && !keepFocus) focusedNode_ = nullptr;
    if (node == rangeAnchor_) rangeAnchor_ = nullptr;
    if (node->States.Contains(vsDeleting)) return;  // its parent discards all its children
    node->States.Exclude(vsChecking);
    // Has to run before unlinking, while the node's visibility can still be worked out. A shown
    // node with 4 visible nodes below it takes off 5, or 4 if it is itself filtered out.
    if (IsFullyVisible(node)) visibleCount_ -= CountVisibleChildren(node) + (IsFilteredOut(node) ? 0 : 1);
    // Mirrors how heights are added: a collapsed parent never included this node, so subtracting
    // it would make the total too small.
    if (parent->States.Contains(vsExpanded) && node->States.Contains(vsVisible))
        AdjustTotalHeight(parent, -static_cast<int64_t>(node->TotalHeight), true);
    AdjustTotalCount(parent, -static_cast<int64_t>(node->TotalCount), true);
    if (node->PrevSibling) node->PrevSibling->NextSibling = node->NextSibling;
    else parent->FirstChild = node->NextSibling;
    if (node->NextSibling) node->NextSibling->PrevSibling = node->PrevSibling;
    else parent->LastChild = node->PrevSibling;
    if (reindex) {
        // The followers move down by one: removing index 2 from 0 to 4 turns 3 and 4 into 2 and 3.
        uint32_t index = node->Index;
        for (PRamulNode next = node->NextSibling; next; next = next->NextSibling) next->Index = index++;
    }
    node->PrevSibling = node->NextSibling = nullptr;
    --parent->ChildCount;
    if (parent->ChildCount == 0) {
        parent->States -= TRamulNodeStates{vsAllChildrenHidden, vsHasChildren};
        // A node without children cannot stay expanded, but the root keeps the state, so nodes
        // added to it later still count towards its height.
        if (!IsRoot(parent)) parent->States.Exclude(vsExpanded);
    } else if (!IsRoot(parent) && !parent->States.Contains(vsClearing)) {
        HiddenChildrenChanged(parent);
    }
}

void TBaseRamulTree::DeleteChildren(PRamulNode node, bool resetHasChildren) {
    if (!node) node = root_;
    // A read-only tree keeps its children and what it says about them.
    if (StructureLocked()) return;
    if (node->ChildCount == 0) {
        if (resetHasChildren) node->States.Exclude(vsHasChildren);
        return;
    }
    // Held up during the destruction so that nothing refreshes from a half-destroyed tree. The
    // steps in between store their exceptions, so the matching decrement is reached.
    ++updateCount_;
    // An OnFreeNode that throws stops neither the destruction nor the bookkeeping: the
    // exception passes out once the node is consistent again.
    std::exception_ptr failure;
    KeepingFirstFailure(failure, [&] { InterruptValidation(); });
    const bool childrenShown = IsRoot(node) || (node->States.Contains(vsExpanded) && IsFullyVisible(node));
    node->States.Include(vsClearing);
    // The visible nodes are counted off before the destruction, as there is nothing left to count
    // afterwards.
    if (IsRoot(node)) visibleCount_ = 0;
    else if (childrenShown) visibleCount_ -= CountVisibleChildren(node);
    DestroyChildren(node, failure);
    node->States.Exclude(vsClearing);
    if (resetHasChildren) node->States.Exclude(vsHasChildren);
    if (!IsRoot(node)) node->States.Exclude(vsExpanded);
    node->ChildCount = 0;
    node->FirstChild = node->LastChild = nullptr;
    if (IsRoot(node)) {
        // The root has no ancestors to inform, so its totals are set directly. They are exact
        // again, which is why countsStale_ can be cleared.
        node->TotalHeight = node->NodeHeight;
        node->TotalCount = 1;
        countsStale_ = false;
        GeometryChanged();
        UpdateVerticalRange();
    } else if (node->States.Contains(vsDeleting)) {
        node->TotalCount = 1;
    } else {
        // With false as the last argument the value is the new total rather than a change to it:
        // the node is back to its own height and a count of 1, and its ancestors are adjusted to
        // match.
        AdjustTotalHeight(node, EffectiveHeight(node), false);
        AdjustTotalCount(node, 1, false);
    }
    --updateCount_;
    InvalidateCache();
    if (updateCount_ == 0) {
        CompactSelection();
        ValidateCache();
        UpdateScrollBars(true);
        host_.InvalidateAll();
    }
    StructureChange(IsRoot(node) ? nullptr : node, crChildDeleted);
    if (failure) std::rethrow_exception(failure);
    // A selected child may have gone with the others (a node being deleted selects again
    // once it is gone).
    if (updateCount_ == 0 && deletingNodes_ == 0) EnsureNodeSelected();
}

// Destroys every descendant of a node that is marked vsClearing, children from the last to
// the first and each subtree before its top, as deleting each child in turn would. Nothing
// is unlinked or renumbered and no totals move: the caller resets the node's own. The first
// exception of an OnFreeNode handler is kept in failure and the destruction goes on.
void TBaseRamulTree::DestroyChildren(PRamulNode top, std::exception_ptr& failure) {
    // Works with the links alone instead of recursion, so a very deep tree does not use up the
    // call stack. For children A and B, where B holds b1 and b2, the order is b2, b1, B, A.
    PRamulNode current = top->LastChild;
    while (current) {
        current->States.Include(vsDeleting);
        if (current->LastChild) {
            // Its children go first; it is clearing them.
            current->States.Include(vsClearing);
            current = current->LastChild;
            continue;
        }
        // A node without children left: free it and go on with its previous sibling, or
        // finish its parent.
        for (;;) {
            PRamulNode parent = current->Parent;
            PRamulNode previous = current->PrevSibling;
            // Nothing lowers ChildCount during the walk, so a value other than 0 marks a node
            // reached again from below, after its last remaining child was freed.
            if (current->ChildCount != 0) {
                // Its children are gone now.
                current->ChildCount = 0;
                current->FirstChild = current->LastChild = nullptr;
                current->States -= TRamulNodeStates{vsClearing, vsExpanded};
                current->TotalCount = 1;
                StructureChange(current, crChildDeleted);
            }
            if (current->States.Contains(vsSelected))
                KeepingFirstFailure(failure, [&] { InternalRemoveFromSelection(current); });
            if (HasTreeState(tsHint)) {
                host_.CancelHint();
                SetTreeStatesDirect({}, tsHint);
            }
            if (current == focusedNode_) focusedNode_ = nullptr;
            if (current == rangeAnchor_) rangeAnchor_ = nullptr;
            // Both links were read above because the record is about to go; the previous sibling
            // must not be left pointing at it.
            if (previous) previous->NextSibling = nullptr;
            KeepingFirstFailure(failure, [&] { FreeNode(current); });
            if (previous) {
                current = previous;
                break;
            }
            if (parent == top) {
                current = nullptr;
                break;
            }
            current = parent;
        }
    }
}

// Drops every pointer the tree still holds to the node, then raises the event and releases the
// record. The node must already be unlinked or belong to a parent that is discarding all its
// children.
void TBaseRamulTree::FreeNode(PRamulNode node) {
    if (node == lastChangedNode_) lastChangedNode_ = nullptr;
    if (node == lastStructureChangeNode_) lastStructureChangeNode_ = nullptr;
    if (node == focusedNode_) focusedNode_ = nullptr;
    if (node == rangeAnchor_) rangeAnchor_ = nullptr;
    if (node == nextNodeToSelect_) nextNodeToSelect_ = nullptr;
    if (node == dropTargetNode_) dropTargetNode_ = nullptr;
    if (node == lastDropTargetNode_) lastDropTargetNode_ = nullptr;
    if (!dragSelection_.empty()) std::erase(dragSelection_, node);
    ForgetMouseNode(node);
    if (node == lastSearchNode_) lastSearchNode_ = nullptr;
    if (!pendingAutoSorts_.empty()) std::erase(pendingAutoSorts_, node);
    // Nothing links to the node any more: its record goes even when the handler throws.
    struct Release {
        TBaseRamulTree& tree;
        PRamulNode node;
        ~Release() { tree.ReleaseNode(node); }
    } release{*this, node};
    // The record is released when this scope ends, so the handler can still read the node and its
    // data. Nodes that were neither initialised nor had their data handed out go without an event.
    if (node->States.ContainsAny(TRamulNodeStates{vsInitialized, vsOnFreeNodeCallRequired})) RaiseFreeNode(node);
}

void TBaseRamulTree::Clear() {
    if (StructureLocked()) return;
    InUpdate([&] {
        InterruptValidation();
        // The selection, focus and anchor are dropped while their nodes still exist, so the mass
        // deletion has no selected nodes left to take out one by one.
        ClearSelection();
        focusedNode_ = nullptr;
        rangeAnchor_ = nullptr;
        lastChangedNode_ = nullptr;
        DeleteChildren(root_, true);
    });
}

void TBaseRamulTree::DeleteSelection() {
    if (StructureLocked() || SelectedCount() == 0) return;
    InUpdate([&] {
        // Selected nodes in tree order; the selected descendants of a selected node go with it.
        std::vector<PRamulNode> doomed;
        PRamulNode current = root_->FirstChild;
        while (current) {
            if (current->States.Contains(vsSelected)) doomed.push_back(current);
            else if (current->FirstChild) {
                current = current->FirstChild;
                continue;
            }
            current = NextAfterSubtree(current, root_);
        }
        // Siblings are renumbered once per parent: by the first of each run.
        for (size_t i = doomed.size(); i-- > 1;)
            DeleteNode(doomed[i], doomed[i - 1]->Parent != doomed[i]->Parent);
        if (!doomed.empty()) DeleteNode(doomed[0], true);
    });
}

}  // namespace quenvail::tree
