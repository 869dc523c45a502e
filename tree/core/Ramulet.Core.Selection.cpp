// The selection: node addresses in ascending order. A node removed during an update leaves
// a marked entry (low address bit set) that goes when the update ends, so deleting many
// selected nodes stays linear.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;

namespace {

constexpr uintptr_t RemovedMark = 1;

uintptr_t Address(uintptr_t entry) { return entry & ~RemovedMark; }

std::vector<uintptr_t>::iterator Find(std::vector<uintptr_t>& list, PRamulNode node) {
    const auto address = reinterpret_cast<uintptr_t>(node);
    return std::lower_bound(list.begin(), list.end(), address,
                            [](uintptr_t entry, uintptr_t value) { return Address(entry) < value; });
}

}  // namespace

uint32_t TBaseRamulTree::SelectedCount() const {
    return static_cast<uint32_t>(
        std::count_if(selection_.begin(), selection_.end(), [](uintptr_t e) { return (e & RemovedMark) == 0; }));
}

std::vector<PRamulNode> TBaseRamulTree::SelectedNodes() const {
    std::vector<PRamulNode> nodes;
    for (uintptr_t e : selection_)
        if ((e & RemovedMark) == 0) nodes.push_back(reinterpret_cast<PRamulNode>(e));
    return nodes;
}

bool TBaseRamulTree::InternalAddToSelection(PRamulNode node) {
    if (!node || IsRoot(node) || node->States.Contains(vsSelected)) return false;
    const auto address = reinterpret_cast<uintptr_t>(node);
    auto at = Find(selection_, node);
    if (at != selection_.end() && Address(*at) == address) *at = address;  // a marked entry of a freed node
    else selection_.insert(at, address);
    node->States.Include(vsSelected);
    return true;
}

void TBaseRamulTree::InternalRemoveFromSelection(PRamulNode node) {
    if (!node || !node->States.Contains(vsSelected)) return;
    node->States.Exclude(vsSelected);
    auto at = Find(selection_, node);
    if (at == selection_.end() || Address(*at) != reinterpret_cast<uintptr_t>(node)) return;
    if (updateCount_ > 0) {
        *at |= RemovedMark;
        selectionHasRemoved_ = true;
    } else {
        selection_.erase(at);
    }
}

void TBaseRamulTree::CompactSelection() {
    if (!selectionHasRemoved_) return;
    std::erase_if(selection_, [](uintptr_t e) { return (e & RemovedMark) != 0; });
    selection_.shrink_to_fit();
    selectionHasRemoved_ = false;
}

void TBaseRamulTree::InternalClearSelection() {
    for (uintptr_t e : selection_)
        if ((e & RemovedMark) == 0) reinterpret_cast<PRamulNode>(e)->States.Exclude(vsSelected);
    selection_.clear();
    selectionHasRemoved_ = false;
}

void TBaseRamulTree::AddToSelection(PRamulNode node) {
    if (!InternalAddToSelection(node)) return;
    RaiseAddToSelection(node);
    InvalidateNode(node);
    Change(node);
}

void TBaseRamulTree::RemoveFromSelection(PRamulNode node) {
    if (!node || !node->States.Contains(vsSelected)) return;
    InternalRemoveFromSelection(node);
    RaiseRemoveFromSelection(node);
    InvalidateNode(node);
    Change(node);
}

void TBaseRamulTree::ClearSelection() {
    if (SelectedCount() == 0) {
        InternalClearSelection();
        return;
    }
    InternalClearSelection();
    if (host_.HasWindow()) host_.InvalidateAll();
    Change(nullptr);
}

}  // namespace quenvail::tree
