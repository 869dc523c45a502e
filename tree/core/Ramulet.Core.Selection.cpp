// The selection: node addresses in ascending order, so membership is a halving search and a
// batch of new nodes merges in one backward pass. A node removed inside an update or a bulk
// operation leaves its entry with the low address bit set (node records are aligned, so a
// valid entry is even); such an entry is a tagged value that is never dereferenced, and it
// goes when the list is compacted, so removing many selected nodes stays linear.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;
using enum TRTSelectionOption;

namespace {

constexpr uintptr_t RemovedMark = 1;

uintptr_t Address(uintptr_t entry) { return entry & ~RemovedMark; }
uintptr_t AddressOf(PRamulNode node) { return reinterpret_cast<uintptr_t>(node); }
bool IsRemoved(uintptr_t entry) { return (entry & RemovedMark) != 0; }

}  // namespace

uint32_t TBaseRamulTree::SelectedCount() const {
    return static_cast<uint32_t>(
        std::count_if(selection_.begin(), selection_.end(), [](uintptr_t e) { return !IsRemoved(e); }));
}

std::vector<PRamulNode> TBaseRamulTree::SelectedNodes() const {
    std::vector<PRamulNode> nodes;
    for (uintptr_t e : selection_)
        if (!IsRemoved(e)) nodes.push_back(reinterpret_cast<PRamulNode>(e));
    return nodes;
}

int32_t TBaseRamulTree::LevelOf(PRamulNode node) {
    int32_t level = -1;
    for (PRamulNode p = node->Parent; p; p = p->Parent) ++level;
    return level;
}

bool TBaseRamulTree::FindInSelection(PRamulNode node, int32_t& index, int32_t low, int32_t high) const {
    if (low < 0) low = 0;
    if (high < 0) high = static_cast<int32_t>(selection_.size()) - 1;
    const uintptr_t wanted = AddressOf(node);
    // Halving over [low, high]; entries compare by address with the mark ignored.
    int32_t first = low, last = high + 1;
    while (first < last) {
        const int32_t middle = first + (last - first) / 2;
        if (Address(selection_[static_cast<size_t>(middle)]) < wanted) first = middle + 1;
        else last = middle;
    }
    index = first;
    return first <= high && selection_[static_cast<size_t>(first)] == wanted;
}

bool TBaseRamulTree::InternalAddToSelection(const PRamulNode* nodes, uint32_t count, bool forceInsert) {
    if (count == 0) return false;
    const auto options = options_->SelectionOptions();
    std::vector<PRamulNode> batch;
    batch.reserve(count);
    if (!forceInsert) {
        if (options.Contains(toLevelSelectConstraint) && lastSelectionLevel_ < 0 && nodes[0] && !IsRoot(nodes[0]))
            lastSelectionLevel_ = LevelOf(nodes[0]);
        if (options.Contains(toSiblingSelectConstraint) && !rangeAnchor_ && nodes[0] && !IsRoot(nodes[0]))
            rangeAnchor_ = nodes[0];
    }
    for (uint32_t i = 0; i < count; ++i) {
        PRamulNode node = nodes[i];
        // Nil, the root and nodes already selected never join (also not forced: a second
        // entry for one node would break the list).
        if (!node || IsRoot(node) || node->States.Contains(vsSelected)) continue;
        if (!forceInsert) {
            if (node->States.Contains(vsDisabled)) continue;
            if (options.Contains(toLevelSelectConstraint) && LevelOf(node) != lastSelectionLevel_) continue;
            if (options.Contains(toSiblingSelectConstraint) && rangeAnchor_ && node->Parent != rangeAnchor_->Parent)
                continue;
        }
        node->States.Include(vsSelected);  // also rejects a second copy in the same batch
        batch.push_back(node);
    }
    if (batch.empty()) return false;

    // The list is brought up to date before the owner hears of the additions, so a handler
    // that throws leaves list and states in agreement. The owner hears of them in address order.
    const auto byAddress = [](PRamulNode a, PRamulNode b) { return AddressOf(a) < AddressOf(b); };
    if (!std::is_sorted(batch.begin(), batch.end(), byAddress)) std::sort(batch.begin(), batch.end(), byAddress);
    // A node made at the address of a node freed inside the update takes over its marked entry.
    std::vector<PRamulNode> reused;
    size_t fresh = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        PRamulNode node = batch[i];
        int32_t at = 0;
        if (!selectionHasRemoved_ || FindInSelection(node, at) ||
            static_cast<size_t>(at) >= selection_.size() || Address(selection_[static_cast<size_t>(at)]) != AddressOf(node)) {
            batch[fresh++] = node;
            continue;
        }
        selection_[static_cast<size_t>(at)] = AddressOf(node);
        reused.push_back(node);
    }
    batch.resize(fresh);
    // One backward merge of the sorted batch into the list.
    size_t read = selection_.size();
    selection_.resize(selection_.size() + batch.size());
    size_t write = selection_.size();
    size_t next = batch.size();
    while (next > 0) {
        if (read > 0 && Address(selection_[read - 1]) > AddressOf(batch[next - 1]))
            selection_[--write] = selection_[--read];
        else
            selection_[--write] = AddressOf(batch[--next]);
    }
    for (PRamulNode node : batch) RaiseAddToSelection(node);
    for (PRamulNode node : reused) RaiseAddToSelection(node);
    return true;
}

bool TBaseRamulTree::SelectNodeOnly(PRamulNode node, bool forceInsert) {
    return InternalAddToSelection(&node, 1, forceInsert);
}

void TBaseRamulTree::AddToSelection(PRamulNode node) {
    if (!SelectNodeOnly(node, false)) return;
    InvalidateNode(node);
    Change(node);
}

void TBaseRamulTree::AddNodesToSelection(const PRamulNode* nodes, uint32_t count, bool forceInsert) {
    // Our own copy: the owner's handlers may run another bulk operation that reuses the array.
    const std::vector<PRamulNode> batch(nodes, nodes + count);
    std::vector<bool> wasSelected(count);
    for (uint32_t i = 0; i < count; ++i) wasSelected[i] = batch[i] && batch[i]->States.Contains(vsSelected);
    const uint32_t selectedBefore = SelectedCount();
    if (!InternalAddToSelection(batch.data(), count, forceInsert)) return;
    if (SelectedCount() == selectedBefore + 1) {
        // Only one joined: its row alone is repainted.
        for (uint32_t i = 0; i < count; ++i)
            if (!wasSelected[i] && batch[i] && !IsRoot(batch[i]) && batch[i]->States.Contains(vsSelected)) {
                InvalidateNode(batch[i]);
                Change(batch[i]);
                return;
            }
    }
    if (host_.HasWindow()) host_.InvalidateAll();
    Change(nullptr);
}

void TBaseRamulTree::InternalRemoveFromSelection(PRamulNode node) {
    if (!node) return;
    int32_t at = 0;
    if (!FindInSelection(node, at)) return;
    node->States.Exclude(vsSelected);
    selection_[static_cast<size_t>(at)] |= RemovedMark;
    selectionHasRemoved_ = true;
    RaiseRemoveFromSelection(node);
    NoteChange(false, node, TChangeReason::crIgnore);
}

void TBaseRamulTree::CompactSelection() {
    if (!selectionHasRemoved_) return;
    std::erase_if(selection_, [](uintptr_t e) { return IsRemoved(e); });
    selection_.shrink_to_fit();
    selectionHasRemoved_ = false;
}

void TBaseRamulTree::InternalClearSelection() {
    if (updateCount_ > 0) CompactSelection();
    // From the last entry to the first, the list shrinking before each event, so a handler
    // that throws leaves only selected nodes in it.
    while (!selection_.empty()) {
        const uintptr_t entry = selection_.back();
        selection_.pop_back();
        if (IsRemoved(entry)) continue;
        auto node = reinterpret_cast<PRamulNode>(entry);
        node->States.Exclude(vsSelected);
        RaiseRemoveFromSelection(node);
    }
    selectionHasRemoved_ = false;
    selection_.shrink_to_fit();
    ResetRangeAnchor();
    SetTreeStatesDirect({}, tsClearPending);
}

void TBaseRamulTree::RemoveFromSelection(PRamulNode node) {
    if (!node || !node->States.Contains(vsSelected)) return;
    node->States.Exclude(vsSelected);
    int32_t at = 0;
    if (FindInSelection(node, at)) selection_.erase(selection_.begin() + at);
    if (selection_.empty()) ResetRangeAnchor();
    if (selection_.size() <= 1) RememberNextToSelect(node);
    RaiseRemoveFromSelection(node);
    InvalidateNode(node);
    Change(node);
}

void TBaseRamulTree::ClearSelection() {
    if (selection_.empty() || IsDestroying()) return;
    if (updateCount_ == 0 && host_.HasWindow() && visibleCount_ > 0) host_.InvalidateAll();
    InternalClearSelection();
    Change(nullptr);
}

void TBaseRamulTree::SetNodeSelected(PRamulNode node, bool value) {
    if (!node || IsRoot(node) || node->States.Contains(vsSelected) == value) return;
    if (value) {
        if (SelectionCount() == 0) rangeAnchor_ = node;
        else if (!options_->SelectionOptions().Contains(toMultiSelect)) ClearSelection();
        AddToSelection(node);
        const TColumnIndex main = Header().MainColumn();
        const TRamulTreeColumns& columns = Header().Columns();
        const bool focusedHidden = columns.ColumnExists(focusedColumn_) && !columns[focusedColumn_].Visible();
        if ((focusedColumn_ < 0 || focusedHidden) && main >= 0) {
            // A hidden column never keeps the focus: the main column, else the first one that
            // shows and may take it (none at all leaves no focused column).
            const TColumnIndex first = columns.FirstVisibleColumn(true);
            focusedColumn_ = ColumnAcceptsFocus(main) ? main : first >= 0 ? first : NoColumn;
        }
        if (!rangeAnchor_) rangeAnchor_ = node;
    } else {
        RemoveFromSelection(node);
        if (SelectionCount() == 0) ResetRangeAnchor();
    }
    if (IsRowShown(node)) InvalidateNode(node);
}

void TBaseRamulTree::ResetRangeAnchor() {
    rangeAnchor_ = focusedNode_;
    lastSelectionLevel_ = -1;
}

void TBaseRamulTree::RememberNextToSelect(PRamulNode node) {
    if (!node || !options_->SelectionOptions().Contains(toAlwaysSelectNode)) return;
    if (node->NextSibling) nextNodeToSelect_ = node->NextSibling;
    else if (node->PrevSibling) nextNodeToSelect_ = node->PrevSibling;
    else if (!IsRoot(node->Parent)) nextNodeToSelect_ = node->Parent;
    else nextNodeToSelect_ = node->FirstChild;
}

PRamulNode TBaseRamulTree::FirstSelectedInTreeOrder() const {
    // From the list rather than a walk over the tree: a tree that keeps a node selected
    // usually holds one or a few.
    PRamulNode first = nullptr;
    for (uintptr_t e : selection_) {
        if (IsRemoved(e)) continue;
        auto node = reinterpret_cast<PRamulNode>(e);
        if (!first || CompareNodePositions(node, first) < 0) first = node;
    }
    return first;
}

void TBaseRamulTree::KeepSelectionShown() {
    PRamulNode first = FirstSelectedInTreeOrder();
    if (first && !IsRowShown(first)) {
        PRamulNode ancestor = VisibleParent(first);
        if (!IsRoot(ancestor)) {
            SetNodeSelected(ancestor, true);
            SetNodeSelected(first, false);
        }
    }
    if (SelectedCount() == 0) EnsureNodeSelected();
}

void TBaseRamulTree::EnsureNodeSelected() {
    if (!options_->SelectionOptions().Contains(toAlwaysSelectNode) || SelectedCount() != 0 || IsDestroying()) return;
    if (nextNodeToSelect_) {
        SetNodeSelected(nextNodeToSelect_, true);
    } else if (host_.IsFocused()) {
        if (PRamulNode first = FirstShownNode()) SetNodeSelected(first, true);
    }
}

}  // namespace quenvail::tree
