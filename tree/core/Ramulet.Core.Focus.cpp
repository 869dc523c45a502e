// The focused node and column. The owner may refuse any change through OnFocusChanging; a
// refused change leaves focus, column and selection as they were.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRamulTreeState;

bool TBaseRamulTree::FocusNode(PRamulNode node, bool ask) {
    if (IsRoot(node)) node = nullptr;
    if (node != focusedNode_) {
        if (ask && !RaiseFocusChanging(focusedNode_, node, focusedColumn_, focusedColumn_)) return false;
        PRamulNode old = focusedNode_;
        const bool autoExpand = options_->AutoOptions().Contains(TRTAutoOption::toAutoExpand);
        if (autoExpand && old && node && old->Parent == node->Parent && old->States.Contains(vsExpanded))
            ToggleNode(old);  // the sibling it leaves folds up
        else if (old)
            InvalidateNode(old);
        focusedNode_ = node;
    }
    if (focusedNode_) {
        // A focused column that is gone (deleted, or the columns cleared) gives way to the
        // main column, so a focused node always has a cell to show its focus in.
        if (Header().ColumnsPresent() && !Header().Columns().ColumnExists(focusedColumn_))
            focusedColumn_ = Header().MainColumn();
        // Also a node whose children are not known yet: its initialisation tells (a leaf is
        // asked and stays collapsed).
        if (options_->AutoOptions().Contains(TRTAutoOption::toAutoExpand) &&
            !focusedNode_->States.Contains(vsExpanded))
            ToggleNode(focusedNode_);
        InvalidateNode(focusedNode_);
        if (updateCount_ == 0) {
            const auto selection = options_->SelectionOptions();
            const TRamulTreeStates states = TreeStates();
            const bool buttonDown = states.Contains(tsLeftButtonDown) || states.Contains(tsMiddleButtonDown) ||
                                    states.Contains(tsRightButtonDown);
            ScrollNodeIntoView(focusedNode_, selection.Contains(TRTSelectionOption::toCenterScrollIntoView) && !buttonDown,
                               !selection.Contains(TRTSelectionOption::toFullRowSelect));
        }
    }
    if (SelectionCount() == 0) ResetRangeAnchor();
    return focusedNode_ == node;
}

void TBaseRamulTree::SetFocusedNode(PRamulNode node) {
    const PRamulNode before = focusedNode_;
    if (FocusNode(node, true) && focusedNode_ != before) RaiseFocusChanged(focusedNode_, focusedColumn_);
}

void TBaseRamulTree::SetFocusedColumn(TColumnIndex column) {
    if (column == focusedColumn_) return;
    if (!RaiseFocusChanging(focusedNode_, focusedNode_, focusedColumn_, column)) return;
    focusedColumn_ = column;
    if (focusedNode_) {
        InvalidateNode(focusedNode_);
        // The newly focused cell comes into view, sideways too.
        const bool center = options_->SelectionOptions().Contains(TRTSelectionOption::toCenterScrollIntoView);
        ScrollNodeIntoView(focusedNode_, center, true);
    }
    RaiseFocusChanged(focusedNode_, column);
}

void TBaseRamulTree::SetFocusedNodeAndColumn(PRamulNode node, TColumnIndex column) {
    if (!ColumnAcceptsFocus(column)) column = focusedColumn_;
    const TColumnIndex oldColumn = focusedColumn_;
    const PRamulNode oldNode = focusedNode_;
    if (IsRoot(node)) node = nullptr;
    // The column first, so the owner is asked about the node with the new column in place.
    focusedColumn_ = column;
    if (!FocusNode(node, true)) {
        focusedColumn_ = oldColumn;
        return;
    }
    if (node != oldNode || column != oldColumn) RaiseFocusChanged(focusedNode_, focusedColumn_);
}

void TBaseRamulTree::EnsureFocusedNode() {
    if (!focusedNode_) SetFocusedNode(FirstShownNode());
}

}  // namespace quenvail::tree
