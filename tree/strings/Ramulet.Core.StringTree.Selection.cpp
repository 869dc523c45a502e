// The string tree's selection kept by text: with toRestoreSelection the first-column texts
// of the selected nodes are remembered, and a node added later with one of those texts is
// selected again, so refilling a list keeps what the user had selected.

#include <algorithm>

#include "platform/rtl/Rtl.Text.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {

namespace {

// Remembers selected nodes by their first-column text in a sorted list without duplicates, letter
// case ignored for ASCII. Selecting a node inserts its text, deselecting erases it, and
// AddChildNode looks a new node up to select it again. All the searches must use this same
// ordering, or the binary search fails. A tree state locks the list while a node is being
// reselected.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(rtl::AsciiLower(x)) < static_cast<unsigned char>(rtl::AsciiLower(y));
    });
}

}  // namespace

// Starts from an empty text, not the default text, and does not initialise the node. A handler
// must therefore be able to answer for a node that has only just been added.
std::string TCustomRamulStringTree::SelectionKey(PRamulNode node) {
    std::string key;
    RaiseGetText(node, 0, TRSTTextType::ttNormal, key);
    return key;
}

void TCustomRamulStringTree::AddToSelection(PRamulNode node) {
    TBaseRamulTree::AddToSelection(node);
    // Selected is asked again because the base call may have left the node unselected.
    if (!TreeOptions().SelectionOptions().Contains(TRTSelectionOption::toRestoreSelection) || !OnGetText ||
        !Selected(node) || HasTreeState(TRamulTreeState::tsPreviouslySelectedLocked))
        return;
    if (!selectionTexts_) selectionTexts_ = std::make_unique<std::vector<std::string>>();
    // A count of 1 means a new selection has begun, so the texts of the one before are dropped.
    if (SelectedCount() == 1) selectionTexts_->clear();
    std::string key = SelectionKey(node);
    const auto place = std::lower_bound(selectionTexts_->begin(), selectionTexts_->end(), key, LessIgnoringCase);
    // Inserting at the lower bound keeps the order. "Alpha" and "ALPHA" share one entry, in the
    // spelling that came first.
    if (place == selectionTexts_->end() || LessIgnoringCase(key, *place)) selectionTexts_->insert(place, std::move(key));
}

void TCustomRamulStringTree::RemoveFromSelection(PRamulNode node) {
    TBaseRamulTree::RemoveFromSelection(node);
    if (!selectionTexts_ || Selected(node)) return;
    if (SelectedCount() == 0) {
        selectionTexts_->clear();
        return;
    }
    const std::string key = SelectionKey(node);
    const auto place = std::lower_bound(selectionTexts_->begin(), selectionTexts_->end(), key, LessIgnoringCase);
    if (place != selectionTexts_->end() && !LessIgnoringCase(key, *place)) selectionTexts_->erase(place);
}

PRamulNode TCustomRamulStringTree::AddChildNode(PRamulNode parent, uint64_t userData) {
    const PRamulNode node = TBaseRamulTree::AddChildNode(parent, userData);
    // The list exists only once a node has been selected with the restore option on; until then
    // adding nodes costs no text lookup.
    if (!node || !selectionTexts_ || !OnGetText) return node;
    const std::string key = SelectionKey(node);
    if (!std::binary_search(selectionTexts_->begin(), selectionTexts_->end(), key, LessIgnoringCase)) return node;
    // Keeps AddToSelection away from the list. The first node to come back makes the selected
    // count 1, which would otherwise clear the texts still waiting for their nodes.
    SetTreeStatesDirect({TRamulTreeState::tsPreviouslySelectedLocked}, {});
    try {
        SetNodeSelected(node, true);
    } catch (...) {
        // The lock must be lifted on failure too, or later selections would no longer be
        // remembered.
        SetTreeStatesDirect({}, {TRamulTreeState::tsPreviouslySelectedLocked});
        throw;
    }
    SetTreeStatesDirect({}, {TRamulTreeState::tsPreviouslySelectedLocked});
    // Goes to the first selected node, which need not be the one just added.
    ScrollNodeIntoView(FirstSelectedNode(), true, false);
    return node;
}

void TRamulStringTree::RaiseNodeDblClick(const THitInfo& hitInfo) {
    // Double clicks beside the item or on its check box are dropped here and do not reach the
    // inherited handling.
    if (hitInfo.HitNode && hitInfo.HitPositions.Contains(THitPosition::hiOnItem) &&
        !hitInfo.HitPositions.Contains(THitPosition::hiOnItemCheckbox))
        TCustomRamulStringTree::RaiseNodeDblClick(hitInfo);
}

}  // namespace quenvail::tree
