#pragma once
// A string tree as the table assistive technology reads: its shown nodes (every node whose
// parents are expanded) are the rows in display order, its visible columns the columns in
// display order, cell texts
// come through OnGetText, the header's captions are the column headers, the tree's
// selection and focus are the table's, and a node's check box is its main cell's check. The row list is made again after Invalidate, on
// the next question, so a reader never sees rows from before a change.

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/widgets/Widgets.DrawnControl.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {

class TStringTreeTable final : public widgets::TDrawnTableSource {
public:
    explicit TStringTreeTable(TCustomRamulStringTree& tree) : tree_(tree) {}

    // The tree changed (structure, order, expansion or filter): the rows are made anew.
    void Invalidate() { stale_ = true; }
    // The row of a shown node, -1 for another.
    int RowOf(PRamulNode node);

    int RowCount() override;
    int ColumnCount() override;
    std::string HeaderText(int column) override;
    std::string CellText(int row, int column) override;
    bool RowSelected(int row) override;
    std::vector<int> SelectedRows() override;
    int FocusedRow() override;
    int FirstShownRow() override;
    widgets::TDrawnBox CellBox(int row, int column) override;
    // A node's check box (with check support) sits in the main column's cell.
    widgets::TDrawnCheck CellCheck(int row, int column) override;
    bool SelectRow(int row, bool select) override;
    bool ClearSelection() override;

private:
    void Refresh();
    PRamulNode NodeAt(int row);
    // The tree's column of a table column: the visible columns in display order (-1 without
    // a column model or past the last).
    TColumnIndex ColumnAt(int column) const;

    TCustomRamulStringTree& tree_;
    bool stale_ = true;
    std::vector<PRamulNode> rows_;
    std::unordered_map<PRamulNode, int> rowOf_;
};

}  // namespace quenvail::tree
