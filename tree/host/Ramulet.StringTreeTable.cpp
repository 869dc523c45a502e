// A string tree as an accessible table.

#include "tree/host/Ramulet.StringTreeTable.h"

#include <algorithm>

#include "tree/core/Ramulet.Core.Checks.h"

namespace quenvail::tree {

// Answers a table reader's questions from a cached list of the tree's visible nodes, with a map
// from node back to row. The first question after Invalidate walks the tree and fills both; later
// ones reuse them. Row lookups pass through NodeAt or RowOf, which refresh first, while columns
// are worked out from the live header through ColumnAt. The cache holds plain node pointers, so
// Invalidate has to come after a change to the visible nodes and before the next question.
void TStringTreeTable::Refresh() {
    if (!stale_) return;
    // Cleared before the walk, so an Invalidate arriving during it is kept and the next question
    // walks again.
    stale_ = false;
    rows_.clear();
    rowOf_.clear();
    for (PRamulNode node = tree_.FirstVisibleNode(); node; node = tree_.NextVisibleNode(node)) {
        // The size before the push is the new node's row: 0 for the first.
        rowOf_.emplace(node, static_cast<int>(rows_.size()));
        rows_.push_back(node);
    }
}

// Null for a row below 0 or past the end, which callers turn into an empty answer.
PRamulNode TStringTreeTable::NodeAt(int row) {
    Refresh();
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[row] : nullptr;
}

// Also -1 for null and for a node under a collapsed parent, as neither is in the map.
int TStringTreeTable::RowOf(PRamulNode node) {
    Refresh();
    const auto found = rowOf_.find(node);
    return found == rowOf_.end() ? -1 : found->second;
}

// Counts visible columns by position until the wanted one. With A, hidden B and C in display
// order, table column 1 is C. A negative column matches nothing and gives NoColumn.
TColumnIndex TStringTreeTable::ColumnAt(int column) const {
    const TRamulTreeColumns& columns = tree_.Header().Columns();
    if (columns.Count() == 0) return NoColumn;
    // Hidden columns are not shown, so the table leaves them out.
    int shown = 0;
    for (TColumnIndex position = 0; position < columns.Count(); ++position) {
        const TColumnIndex index = columns.ColumnAtPosition(static_cast<uint32_t>(position));
        if (index < 0 || !columns[index].Visible()) continue;
        if (shown++ == column) return index;
    }
    return NoColumn;
}

int TStringTreeTable::RowCount() {
    Refresh();
    return static_cast<int>(rows_.size());
}

int TStringTreeTable::ColumnCount() {
    const TRamulTreeColumns& columns = tree_.Header().Columns();
    // ColumnAt still gives NoColumn for this single column, and CellText passes that on to read
    // the node's own text.
    if (columns.Count() == 0) return 1;  // the nodes' texts
    int shown = 0;
    for (TColumnIndex index = 0; index < columns.Count(); ++index)
        if (columns[index].Visible()) ++shown;
    return shown;
}

std::string TStringTreeTable::HeaderText(int column) {
    const TColumnIndex index = ColumnAt(column);
    return index >= 0 ? tree_.Header().Columns()[index].Text() : std::string();
}

std::string TStringTreeTable::CellText(int row, int column) {
    PRamulNode node = NodeAt(row);
    return node ? tree_.GetNormalText(node, ColumnAt(column)) : std::string();
}

bool TStringTreeTable::RowSelected(int row) {
    PRamulNode node = NodeAt(row);
    return node && tree_.Selected(node);
}

// Selected nodes under collapsed parents have no row and are skipped. The sort puts the rest in
// row order, whatever order the selection is walked in.
std::vector<int> TStringTreeTable::SelectedRows() {
    std::vector<int> rows;
    for (PRamulNode node = tree_.FirstSelectedNode(); node; node = tree_.NextSelectedNode(node))
        if (const int row = RowOf(node); row >= 0) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// -1 both without a focus and when the focused node is not among the rows.
int TStringTreeTable::FocusedRow() { return tree_.FocusedNode() ? RowOf(tree_.FocusedNode()) : -1; }

int TStringTreeTable::FirstShownRow() {
    PRamulNode top = tree_.TopNode();
    return top ? RowOf(top) : -1;
}

// A negative row asks for the column's header, and is answered without building the row list.
// Other boxes are in client coordinates, cut to what can be seen.
widgets::TDrawnBox TStringTreeTable::CellBox(int row, int column) {
    PRamulNode node = row >= 0 ? NodeAt(row) : nullptr;
    if (row < 0) {
        // A column header: its part of the header row.
        const TColumnIndex index = ColumnAt(column);
        if (index < 0 || tree_.Header().Height() <= 0) return {};
        int32_t left = 0, right = 0;
        tree_.Header().Columns().ColumnEdges(index, left, right);
        return {left, 0, right - left, tree_.Header().Height()};
    }
    if (!node) return {};
    const TTreeRect r = tree_.GetDisplayRect(node, ColumnAt(column), false);
    // The part inside the client area; none when the row is scrolled away.
    const TTreeSize client = tree_.Host().ClientSize();
    // A row from -6 to 12 is cut to top 0 and height 12; one wholly above the client area ends
    // with bottom <= top and gives the empty box.
    const int32_t left = std::max(r.Left, 0), top = std::max(r.Top, 0);
    const int32_t right = std::min(r.Right, client.Width), bottom = std::min(r.Bottom, client.Height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// None unless the node has a check type, the cell is in the main column and the tree has check
// support on.
widgets::TDrawnCheck TStringTreeTable::CellCheck(int row, int column) {
    PRamulNode node = NodeAt(row);
    if (!node || node->CheckType == TCheckType::ctNone || ColumnAt(column) != tree_.Header().MainColumn() ||
        !tree_.TreeOptions().MiscOptions().Contains(TRTMiscOption::toCheckSupport))
        return widgets::TDrawnCheck::None;
    // A box held down keeps the state it shows when released.
    switch (ReleasedCheckState(node->CheckState)) {
        case TCheckState::csCheckedNormal: return widgets::TDrawnCheck::Checked;
        case TCheckState::csMixedNormal: return widgets::TDrawnCheck::Mixed;
        default: return widgets::TDrawnCheck::Unchecked;
    }
}

// The result tells whether the row exists, not whether the selection changed: selecting a selected
// row still gives true.
bool TStringTreeTable::SelectRow(int row, bool select) {
    PRamulNode node = NodeAt(row);
    if (!node) return false;
    if (select)
        tree_.AddToSelection(node);
    else
        tree_.RemoveFromSelection(node);
    return true;
}

bool TStringTreeTable::ClearSelection() {
    tree_.ClearSelection();
    return true;
}

}  // namespace quenvail::tree
