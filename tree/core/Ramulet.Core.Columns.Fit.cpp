// Fitting columns to their contents: measuring the widest cell of a column over the shown
// rows, fitting a range of columns inside the tree's operation bracket, and restoring the
// widths before the latest change.

#include <algorithm>

#include "tree/core/Ramulet.Core.Header.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {
// Ends the tree's operation also when a handler throws.
class TOperationScope {
public:
    // Member initialisers run before this body, so uncaught_ already holds its count when
    // StartOperation is called.
    TOperationScope(TBaseRamulTree& tree, TRTOperationKind kind) : tree_(tree), kind_(kind) {
        tree_.StartOperation(kind_);
    }
    // Marked noexcept(false) because EndOperation can throw, and a destructor is noexcept by
    // default, which would turn that into std::terminate.
    ~TOperationScope() noexcept(false) {
        // Comparing with the count taken at construction, not with zero, tells whether this very
        // scope is being unwound, even if it was opened while another exception was already in
        // flight.
        if (std::uncaught_exceptions() > uncaught_) {
            try {
                tree_.EndOperation(kind_);
            } catch (...) {  // the handler's failure is the one that passes out
            }
        } else {
            tree_.EndOperation(kind_);
        }
    }
    // A copy would end the same operation a second time.
    TOperationScope(const TOperationScope&) = delete;
    TOperationScope& operator=(const TOperationScope&) = delete;

private:
    TBaseRamulTree& tree_;
    TRTOperationKind kind_;
    int uncaught_ = std::uncaught_exceptions();
};
}  // namespace

// Walks the shown nodes and keeps the widest cell of the column. With useRamulWidth the walk
// covers the nodes from TopNode to BottomNode; otherwise it starts at the first shown node and
// runs to the end.
int32_t TBaseRamulTree::MeasureColumnWidth(TColumnIndex column, bool useRamulWidth) {
    const TRamulTreeColumns& columns = Header().Columns();
    // A cancelled run reports the present width and opens no operation of its own, so neither
    // handler is called.
    if (OperationCanceled()) return columns.ColumnExists(column) ? columns[column].Width() : 0;
    TOperationScope operation(*this, TRTOperationKind::okGetMaxColumnWidth);
    if (OnBeforeGetMaxColumnWidth) OnBeforeGetMaxColumnWidth(header_.get(), column, useRamulWidth);

    PRamulNode node, stop = nullptr;
    int32_t level = 0;
    if (useRamulWidth) {
        node = TopNode();
        // stop is the node after the bottom one, so the bottom node is still measured.
        if (PRamulNode bottom = BottomNode()) stop = NextShownNode(bottom);
    } else {
        node = FirstShownNode();
    }
    if (node) level = LevelOf(node);
    int32_t result = 0;
    for (PRamulNode previous = nullptr; node && node != stop && !OperationCanceled();
         previous = node, node = NextShownNode(node)) {
        // A step to a child adds one level and a step to a sibling keeps it; LevelOf is asked
        // again only when the walk moves to another parent.
        if (previous && node->Parent == previous) ++level;
        else if (previous && node->Parent != previous->Parent) level = LevelOf(node);
        if (!node->States.Contains(TRamulNodeState::vsInitialized)) InitNode(node);
        const TTreeRect margin = CellContentMargins(node, column);
        // Where the text starts (indentation, margin, check box and images), then the text.
        const int64_t width = int64_t{TextIndent(node, column, level)} + GetNodeWidth(node, column) +
                              GetNodeExtraWidth(node, column) + margin.Left + margin.Right;
        // The sum is built in 64 bits and then held within 0 and INT32_MAX, so huge cell widths
        // cannot wrap to a negative result.
        result = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(result, width), 0, INT32_MAX));
    }
    // One more pixel for the vertical grid line, so a column without nodes gives 1 here while the
    // lines are shown.
    if (options_->PaintOptions().Contains(TRTPaintOption::toShowVertGridLines) && result < INT32_MAX) ++result;
    if (OnAfterGetMaxColumnWidth) OnAfterGetMaxColumnWidth(header_.get(), column, result);
    return result;
}

void TBaseRamulTree::ColumnResized(TColumnIndex column) {
    Header().InvalidateColumnGroup(column);
    // Every cell right of the column's old edge moved: the rows repaint, not only the header.
    if (host_.HasWindow()) host_.InvalidateAll();
    // In the Spreading state the repaint still happens, but the handler is not called.
    if (Header().States().Contains(TRTHeaderState::Spreading)) return;
    if (OnColumnResize) OnColumnResize(header_.get(), column);
}

bool TBaseRamulTree::ColumnAcceptsFocus(TColumnIndex column) const {
    const TRamulTreeColumns& columns = Header().Columns();
    return columns.ColumnExists(column) && columns[column].Visible() &&
           columns[column].Options().Contains(TRTColumnOption::coAllowFocus);
}

void TRTHeader::RaiseBeforeAutoFitColumn(TColumnIndex column, TRamulAutoFitType& fitType, bool& allowed) {
    if (tree_ && tree_->OnBeforeAutoFitColumn) tree_->OnBeforeAutoFitColumn(this, column, fitType, allowed);
}

void TRTHeader::RaiseAfterAutoFitColumn(TColumnIndex column) {
    if (tree_ && tree_->OnAfterAutoFitColumn) tree_->OnAfterAutoFitColumn(this, column);
}

// Works on display positions, not column indexes. A negative start counts as 0 and a negative end
// means the last position: of 5 columns, (-3, -1) fits positions 0 to 4, (2, 9) fits 2 to 4, and
// (4, 2) does nothing and raises no event.
void TRTHeader::AutoFitColumns(TRamulAutoFitType fitType, int32_t rangeStart, int32_t rangeEnd) {
    if (!tree_) return;
    const int32_t count = columns_->Count();
    const int32_t first = std::max(0, rangeStart);
    const int32_t last = rangeEnd <= -1 ? count - 1 : std::min(rangeEnd, count - 1);
    if (first > last) return;
    TOperationScope operation(*tree_, TRTOperationKind::okAutoFitColumns);
    if (tree_->OnBeforeAutoFitColumns) tree_->OnBeforeAutoFitColumns(this, fitType);
    for (int32_t position = first; position <= last; ++position) {
        // A handler may remove columns while the run goes on.
        const TColumnIndex index = columns_->ColumnAtPosition(static_cast<uint32_t>(position));
        if (index < 0) break;
        const TRamulTreeColumn& column = (*columns_)[index];
        if (!column.Visible() || !column.Options().Contains(TRTColumnOption::coResizable)) continue;
        // A fresh copy for each column, so a fit type changed for one column does not carry over
        // to the next.
        TRamulAutoFitType columnFit = fitType;
        bool allowed = true;
        RaiseBeforeAutoFitColumn(index, columnFit, allowed);
        // The handler may have deleted the column, so the reference taken above is not used again
        // and the index is looked up anew.
        if (!allowed || tree_->OperationCanceled() || !columns_->ColumnExists(index)) continue;
        const bool useRamulWidth = columnFit == TRamulAutoFitType::smaAllColumns ||
                                   (columnFit == TRamulAutoFitType::smaUseColumnOption &&
                                    (*columns_)[index].Options().Contains(TRTColumnOption::coRamulResize));
        const int32_t width = tree_->MeasureColumnWidth(index, useRamulWidth);
        // Measuring runs handlers too, hence the second check. SetWidth still applies the column's
        // limits, so the final width can differ from the measured one.
        if (columns_->ColumnExists(index)) (*columns_)[index].SetWidth(width);
        RaiseAfterAutoFitColumn(index);
    }
    if (tree_->OnAfterAutoFitColumns) tree_->OnAfterAutoFitColumns(this);
}

void TRTHeader::RestoreAllWidths() {
    for (TColumnIndex position = columns_->Count() - 1; position >= 0; --position) {
        const TColumnIndex index = columns_->ColumnAtPosition(static_cast<uint32_t>(position));
        if (index < 0) continue;
        TRamulTreeColumn& column = (*columns_)[index];
        if (column.Visible() && column.Options().Contains(TRTColumnOption::coResizable)) column.RestoreWidth();
    }
}

}  // namespace quenvail::tree
