// The column collection: adding and removing columns with the indexes that follow them, the
// display-order table and the cached left edges, look-ups by position and by point, and
// navigation over the visible columns.

#include <algorithm>

#include "platform/rtl/Rtl.Format.h"
#include "tree/core/Ramulet.Core.Columns.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {
// An index a removed column leaves: the removed one becomes -1, later ones move down.
void FollowRemoval(TColumnIndex& kept, TColumnIndex removed) {
    // With column 2 removed, a kept 2 becomes NoColumn, 5 becomes 4 and 1 stays.
    if (kept == removed) kept = NoColumn;
    else if (kept > removed) --kept;
}
}  // namespace

// Reads the header's pixelsPerInch_, so the header must have set that member before it builds its
// columns.
TRamulTreeColumns::TRamulTreeColumns(TRTHeader& header)
    : header_(header), defaultWidth_(ScaleDesignValue(kDesignColumnWidth, header.pixelsPerInch_)) {}

TRamulTreeColumns::~TRamulTreeColumns() {
    // The columns are destroyed here by hand, while the other members, such as the position table,
    // are still alive. With the flag set, Delete leaves out its index bookkeeping.
    clearing_ = true;
    items_.clear();
}

// Throws on an index without a column, unlike most look-ups here, which answer with InvalidColumn.
// The collection keeps ownership of the column returned.
TRamulTreeColumn& TRamulTreeColumns::Items(TColumnIndex index) const {
    if (!ColumnExists(index)) throw ERamulTreeError(rtl::Format("Column index %d out of range", index));
    return *items_[static_cast<size_t>(index)];
}

TRamulTreeColumn& TRamulTreeColumns::Add() {
    items_.push_back(std::make_unique<TRamulTreeColumn>(*this));
    TRamulTreeColumn& column = *items_.back();
    // Index and position must be set before InitNew, because its setters can already run Update
    // for this column, which passes the index on to the header.
    column.index_ = Count() - 1;
    column.position_ = static_cast<uint32_t>(column.index_);
    column.InitNew(header_.pixelsPerInch_);
    // Inside a BeginUpdate bracket the position table does not grow yet; SyncPositionTable catches
    // up when the bracket ends.
    if (updateCount_ == 0) Update(nullptr);
    return column;
}

// Takes the column out of the position table first, then corrects the indexes kept elsewhere, and
// only then destroys it. The table and items_ shrink together, so the following Update finds them
// matching. An index without a column is ignored.
void TRamulTreeColumns::Delete(TColumnIndex index) {
    if (!ColumnExists(index)) return;
    TBaseRamulTree* tree = header_.tree_;
    if (!clearing_) {
        RemovePositionEntry(index);
        for (TColumnIndex* kept : {&HoverColumn, &PressedColumn, &TrackColumn, &ClickColumn, &DragColumn, &DropColumn,
                                   &header_.autoSizeIndex_, &header_.sortColumn_})
            FollowRemoval(*kept, index);
        // The main column goes to the first remaining column; a later one keeps naming the
        // same column.
        if (header_.mainColumn_ == index) header_.mainColumn_ = Count() > 1 ? 0 : NoColumn;
        else if (header_.mainColumn_ > index) --header_.mainColumn_;
        if (tree && !tree->IsLoading() && tree->focusedColumn_ == index) tree->focusedColumn_ = NoColumn;
    }
    items_.erase(items_.begin() + index);
    // Keeps the rule that a column's index_ is its place in items_; the columns behind the gap
    // each move down by one.
    for (TColumnIndex i = index; i < Count(); ++i) items_[static_cast<size_t>(i)]->index_ = i;
    if (updateCount_ == 0) Update(nullptr);
}

void TRamulTreeColumns::Clear() {
    clearing_ = true;
    // No column survives, so the kept indexes are simply reset instead of being moved one by one
    // as in Delete.
    HoverColumn = PressedColumn = TrackColumn = ClickColumn = DragColumn = DropColumn = NoColumn;
    CheckBoxHit = false;
    header_.autoSizeIndex_ = header_.mainColumn_ = header_.sortColumn_ = NoColumn;
    TBaseRamulTree* tree = header_.tree_;
    if (tree && !tree->IsLoading()) tree->focusedColumn_ = NoColumn;
    items_.clear();
    positionTable_.clear();
    clearing_ = false;
    if (updateCount_ == 0) Update(nullptr);
}

void TRamulTreeColumns::BeginUpdate() { ++updateCount_; }

void TRamulTreeColumns::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored, so the counter cannot fall below zero.
    if (updateCount_ == 0) return;
    // The counter must reach zero before Update runs, because RecomputeLefts(false) does nothing
    // while a bracket is open. Nested brackets lead to one Update, at the outermost end.
    if (--updateCount_ == 0) Update(nullptr);
}

// Brings the derived data up to date after a change. With an item only its header cell is
// repainted; with null the scroll bar, the header and the whole tree window follow.
void TRamulTreeColumns::Update(TRamulTreeColumn* item) {
    TBaseRamulTree* tree = header_.tree_;
    if (tree && tree->IsDestroying()) return;
    // Must come before RecomputeLefts, which walks the table to number and place the columns; a
    // column missing from the table would keep its old position and left edge.
    SyncPositionTable();
    const bool loading = tree && tree->IsLoading();
    // While the tree loads, the columns hold raw positions that may clash. The flag keeps
    // RecomputeLefts from overwriting them until RebuildPositionTable has read them.
    if (loading) positionsStale_ = true;
    else RecomputeLefts(false);
    // Keeps the rule that a collection with columns has a main column.
    if (Count() > 0 && header_.mainColumn_ < 0) header_.mainColumn_ = 0;
    if (loading) return;
    if (header_.Options().Contains(TRTHeaderOption::hoAutoResize)) FitAutoSizeColumn(false);
    if (item) {
        header_.InvalidateHeaderCell(item->index_, false);
    } else if (tree && tree->Host().HasWindow()) {
        tree->UpdateHorizontalScrollBar(false);
        header_.InvalidateHeaderCell(NoColumn, false);
        tree->Host().InvalidateAll();
    }
}

// ---- The position table ----------------------------------------------------------------------

void TRamulTreeColumns::SyncPositionTable() {
    const size_t count = items_.size();
    if (positionTable_.size() < count) {
        // New columns go to the end of the display order, each with its own index: [2, 0, 1] with
        // five columns becomes [2, 0, 1, 3, 4].
        for (size_t p = positionTable_.size(); p < count; ++p) positionTable_.push_back(static_cast<TColumnIndex>(p));
    } else if (positionTable_.size() > count) {
        positionTable_.resize(count);
        for (bool changed = true; changed;) {
            changed = false;
            for (TColumnIndex& entry : positionTable_)
                if (entry >= static_cast<TColumnIndex>(count)) {
                    --entry;
                    changed = true;
                }
        }
    }
}

// Removes the index and closes the gap in the numbering, while the order of the others stays.
// Removing column 0 from [2, 0, 3, 1] leaves [2, 3, 1], renumbered to [1, 2, 0].
void TRamulTreeColumns::RemovePositionEntry(TColumnIndex index) {
    const auto at = std::find(positionTable_.begin(), positionTable_.end(), index);
    if (at != positionTable_.end()) positionTable_.erase(at);
    for (TColumnIndex& entry : positionTable_)
        if (entry > index) --entry;
}

void TRamulTreeColumns::MovePositionEntry(TRamulTreeColumn& column, uint32_t newPosition) {
    // The table, not the column's cached position, says where the column is now: inside the
    // collection's bracket the cache waits for its end.
    const auto at = std::find(positionTable_.begin(), positionTable_.end(), column.index_);
    // A column not yet in the table, or a position past its end, leaves the order as it is;
    // callers run SyncPositionTable first for that reason.
    if (at == positionTable_.end() || newPosition >= positionTable_.size()) return;
    const auto to = positionTable_.begin() + newPosition;
    // A rotation shifts the columns in between by one place and loses none. In [0, 1, 2, 3],
    // moving column 0 to position 2 gives [1, 2, 0, 3]; moving column 3 to position 1 gives [0, 3,
    // 1, 2].
    if (at < to) std::rotate(at, at + 1, to + 1);
    else std::rotate(to, at, at + 1);
}

void TRamulTreeColumns::RebuildPositionTable() {
    // Loaded positions that are out of range or taken twice give way: such columns fill the
    // free places in index order, so the table stays a permutation.
    const size_t count = items_.size();
    positionTable_.assign(count, InvalidColumn);
    std::vector<TColumnIndex> homeless;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = items_[i]->position_;
        // The first column in index order wins a contested place. Loaded positions 1, 1 and 7 put
        // column 0 at place 1; columns 1 and 2 then fill places 0 and 2, so the table reads [1, 0,
        // 2].
        if (p < count && positionTable_[p] == InvalidColumn) positionTable_[p] = static_cast<TColumnIndex>(i);
        else homeless.push_back(static_cast<TColumnIndex>(i));
    }
    auto next = homeless.begin();
    // There are as many free places as homeless columns, so next never runs past the end.
    for (TColumnIndex& entry : positionTable_)
        if (entry == InvalidColumn) entry = *next++;
    // Must be cleared before RecomputeLefts, which returns at once while the positions are stale,
    // even when forced.
    positionsStale_ = false;
    RecomputeLefts(true);
}

void TRamulTreeColumns::ResetPositionTable(bool reverse) {
    const TColumnIndex count = Count();
    positionTable_.resize(static_cast<size_t>(count));
    // Puts the columns in index order, or in the opposite one: three columns reversed give [2, 1,
    // 0].
    for (TColumnIndex p = 0; p < count; ++p) positionTable_[static_cast<size_t>(p)] = reverse ? count - 1 - p : p;
    RecomputeLefts(true);
}

// Writes the position and left edge cached in each column from the table. force gets past an open
// update bracket, but not past stale positions.
void TRamulTreeColumns::RecomputeLefts(bool force) {
    if (positionsStale_ || (!force && updateCount_ > 0)) return;
    int64_t left = 0;
    for (size_t p = 0; p < positionTable_.size(); ++p) {
        TRamulTreeColumn& column = *items_[static_cast<size_t>(positionTable_[p])];
        column.position_ = static_cast<uint32_t>(p);
        // The running sum is 64 bits wide and the stored edge stops at INT32_MAX instead of
        // wrapping.
        column.left_ = static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX));
        // A hidden column gets an edge but takes no room: widths 50, 30 (hidden) and 70 give the
        // left edges 0, 50 and 50.
        if (column.Visible()) left += column.width_;
    }
    if (header_.tree_) header_.tree_->UpdateHorizontalScrollBar(false);
}

// ---- Look-ups ------------------------------------------------------------------------------

TColumnIndex TRamulTreeColumns::ColumnAtPosition(uint32_t position) const {
    // A position past the end gives NoColumn, which AutoFitColumns takes as the end of its run.
    return position < positionTable_.size() ? positionTable_[position] : NoColumn;
}

// Adds up the visible widths in display order until one passes the point. Both edges are 0 when no
// column is hit.
TColumnIndex TRamulTreeColumns::ColumnAtPointWithEdges(TTreePoint p, int32_t& left, int32_t& right,
                                                       bool relative) const {
    left = right = 0;
    if (p.X < 0) return InvalidColumn;
    const TBaseRamulTree* tree = header_.tree_;
    int64_t start = 0;
    // Points over the fixed columns are measured unscrolled, others from the scrolled origin. With
    // an offset of 40, a fixed column of 100 and a next one of 80, X = 120 starts at -40, passes
    // 60 and hits the second column with the edges 60 and 140.
    if (tree && relative && p.X >= FixedAreaWidth()) start = -int64_t{tree->EffectiveOffsetX()};
    if (tree && tree->UseRightToLeftAlignment()) start += tree->RightToLeftOffset(false);
    for (TColumnIndex index : positionTable_) {
        const TRamulTreeColumn& column = *items_[static_cast<size_t>(index)];
        if (!column.Visible()) continue;
        const int64_t end = start + column.width_;
        // The comparison is strict, so a point on a shared edge belongs to the column that starts
        // there.
        if (end > p.X) {
            left = static_cast<int32_t>(start);
            right = static_cast<int32_t>(end);
            return index;
        }
        start = end;
    }
    return InvalidColumn;
}

TColumnIndex TRamulTreeColumns::ColumnAtPoint(TTreePoint p, bool relative) const {
    // With a group row, the upper half of the header belongs to the groups and names no column.
    if (header_.HasGroupRow() && p.Y >= 0 && p.Y < header_.Height() / 2) return InvalidColumn;
    const TBaseRamulTree* tree = header_.tree_;
    if (p.Y < 0 || (tree && p.Y > tree->Host().ClientSize().Height)) return InvalidColumn;
    int32_t left, right;
    return ColumnAtPointWithEdges(p, left, right, relative);
}

void TRamulTreeColumns::ColumnEdges(TColumnIndex column, int32_t& left, int32_t& right) const {
    const TBaseRamulTree* tree = header_.tree_;
    if (!ColumnExists(column)) {
        // Without a valid column the cell spans the whole client width, or nothing when there is
        // no tree.
        left = 0;
        right = tree ? tree->ClientWidth() : 0;
        return;
    }
    const TRamulTreeColumn& c = *items_[static_cast<size_t>(column)];
    // ScrolledLeft takes off the scroll offset except for visible fixed columns; the right-to-left
    // shift is then added to both edges alike.
    left = c.ScrolledLeft();
    right = left + c.width_;
    if (tree && tree->UseRightToLeftAlignment()) {
        const int32_t shift = tree->RightToLeftOffset(false);
        left += shift;
        right += shift;
    }
}

// The first in display order, not by index; with considerAllowFocus, columns that refuse the focus
// are passed over.
TColumnIndex TRamulTreeColumns::FirstVisibleColumn(bool considerAllowFocus) const {
    for (TColumnIndex index : positionTable_) {
        const TRTColumnOptions o = items_[static_cast<size_t>(index)]->options_;
        if (o.Contains(TRTColumnOption::coVisible) && (!considerAllowFocus || o.Contains(TRTColumnOption::coAllowFocus)))
            return index;
    }
    return InvalidColumn;
}

TColumnIndex TRamulTreeColumns::LastVisibleColumn(bool considerAllowFocus) const {
    for (auto it = positionTable_.rbegin(); it != positionTable_.rend(); ++it) {
        const TRTColumnOptions o = items_[static_cast<size_t>(*it)]->options_;
        if (o.Contains(TRTColumnOption::coVisible) && (!considerAllowFocus || o.Contains(TRTColumnOption::coAllowFocus)))
            return *it;
    }
    return InvalidColumn;
}

TColumnIndex TRamulTreeColumns::NextColumn(TColumnIndex column) const {
    if (!ColumnExists(column)) return InvalidColumn;
    // Steps by the position cached in the column and counts hidden columns too. The cache is
    // refreshed by RecomputeLefts, so it can lag behind the table inside an update bracket.
    const uint32_t next = items_[static_cast<size_t>(column)]->position_ + 1;
    return next < positionTable_.size() ? positionTable_[next] : InvalidColumn;
}

TColumnIndex TRamulTreeColumns::PreviousColumn(TColumnIndex column) const {
    if (!ColumnExists(column)) return InvalidColumn;
    const uint32_t position = items_[static_cast<size_t>(column)]->position_;
    // The upper bound keeps position - 1 inside the table even when the cached position is ahead
    // of it.
    return position > 0 && position <= positionTable_.size() ? positionTable_[position - 1] : InvalidColumn;
}

TColumnIndex TRamulTreeColumns::VisibleStep(TColumnIndex column, bool forward, bool considerAllowFocus) const {
    // At most one step per column, whatever the table holds.
    for (TColumnIndex steps = 0; steps < Count(); ++steps) {
        column = forward ? NextColumn(column) : PreviousColumn(column);
        // Stepping off either end, or starting from an index without a column, ends the search.
        if (column < 0) return InvalidColumn;
        const TRTColumnOptions o = items_[static_cast<size_t>(column)]->options_;
        if (o.Contains(TRTColumnOption::coVisible) && (!considerAllowFocus || o.Contains(TRTColumnOption::coAllowFocus)))
            return column;
    }
    return InvalidColumn;
}

TColumnIndex TRamulTreeColumns::NextVisibleColumn(TColumnIndex column, bool considerAllowFocus) const {
    return VisibleStep(column, true, considerAllowFocus);
}

TColumnIndex TRamulTreeColumns::PreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus) const {
    return VisibleStep(column, false, considerAllowFocus);
}

TColumnsArray TRamulTreeColumns::CollectVisibleColumns() const {
    TColumnsArray result;
    // The result is in display order. Its pointers do not own the columns and stay good only until
    // a column is deleted.
    for (TColumnIndex index : positionTable_)
        if (items_[static_cast<size_t>(index)]->Visible()) result.push_back(items_[static_cast<size_t>(index)].get());
    return result;
}

int32_t TRamulTreeColumns::FixedAreaWidth() const {
    int64_t sum = 0;
    for (const auto& column : items_)
        if (column->Visible() && column->Fixed()) sum += column->width_;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// The right edge of the last visible column is the total, because hidden columns add nothing to
// the cached edges. It is therefore only as fresh as the last RecomputeLefts.
int32_t TRamulTreeColumns::TotalColumnsWidth() const {
    const TColumnIndex last = LastVisibleColumn();
    if (last < 0) return 0;
    const TRamulTreeColumn& column = *items_[static_cast<size_t>(last)];
    return column.left_ + column.width_;
}

// Averages the visible columns that are not fixed; without such a column the tree's indentation is
// used, or 0 without a tree.
int32_t TRamulTreeColumns::MeanVisibleWidth() const {
    int64_t sum = 0, count = 0;
    for (const auto& column : items_)
        if (column->Visible() && !column->Fixed()) {
            sum += column->width_;
            ++count;
        }
    if (count == 0) return header_.tree_ ? static_cast<int32_t>(header_.tree_->Indent()) : 0;
    // To the nearest, halves to even.
    int64_t mean = sum / count;
    const int64_t twiceRest = 2 * (sum % count);
    // Widths 10 and 15 average 12.5 and give 12; 11 and 12 average 11.5 and also give 12.
    if (twiceRest > count || (twiceRest == count && mean % 2 != 0)) ++mean;
    return static_cast<int32_t>(mean);
}

// ---- Widths ---------------------------------------------------------------------------------

void TRamulTreeColumns::SetColumnWidth(TColumnIndex column, int32_t newWidth) {
    if (!ColumnExists(column)) return;
    TRamulTreeColumn& c = *items_[static_cast<size_t>(column)];
    c.SetWidth(std::clamp(newWidth, c.minWidth_, c.maxWidth_));
}

void TRamulTreeColumns::FitAutoSizeColumn(bool force) {
    if (items_.empty()) return;
    TColumnIndex autoIndex = header_.autoSizeIndex_;
    // Without a chosen auto-size column the last one by index takes the role, wherever it is
    // displayed.
    if (!ColumnExists(autoIndex)) autoIndex = Count() - 1;
    TRamulTreeColumn& column = *items_[static_cast<size_t>(autoIndex)];
    int64_t space = header_.TreeClientWidth();
    for (const auto& other : items_)
        if (other.get() != &column && other->Visible()) space -= other->width_;
    const int32_t newWidth =
        static_cast<int32_t>(std::max<int64_t>(column.minWidth_, std::min<int64_t>(column.maxWidth_, space)));
    if (!force && newWidth == column.width_) return;
    // Written directly, because SetWidth refuses to change the auto-size column and calls this
    // method itself.
    column.width_ = newWidth;
    RecomputeLefts(false);
    if (header_.tree_) header_.tree_->ColumnResized(autoIndex);
}

bool TRamulTreeColumns::CanResizeColumnAt(TTreePoint p, TColumnIndex column) const {
    bool allowed = ColumnExists(column) && items_[static_cast<size_t>(column)]->Visible() &&
                   items_[static_cast<size_t>(column)]->options_.Contains(TRTColumnOption::coResizable);
    TBaseRamulTree* tree = header_.tree_;
    // The handler is asked even when the answer so far is no, so it can receive an index that
    // names no column.
    if (tree && tree->OnCanSplitterResizeColumn) tree->OnCanSplitterResizeColumn(&header_, p, column, allowed);
    return allowed;
}

// ---- Copying and comparing ------------------------------------------------------------------

void TRamulTreeColumns::Assign(const TRamulTreeColumns& source) {
    if (&source == this) return;
    // The bracket holds back an Update for each added column and copied property; the catch closes
    // it so that a throw cannot leave the counter raised.
    BeginUpdate();
    try {
        Clear();
        for (const auto& column : source.items_) Add().Assign(*column);
    } catch (...) {
        EndUpdate();
        throw;
    }
    // Replaces whatever order the single columns' SetPosition calls produced with the source's
    // exact one.
    positionTable_ = source.positionTable_;
    positionsStale_ = false;
    EndUpdate();
    // Forced, so that positions and edges are right even when an outer bracket is still open and
    // EndUpdate ran no Update.
    RecomputeLefts(true);
}

bool TRamulTreeColumns::Equals(const TRamulTreeColumns& other) const {
    // The display order counts as well: the same columns in another order are not equal.
    if (Count() != other.Count() || positionTable_ != other.positionTable_) return false;
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->Equals(*other.items_[i])) return false;
    return true;
}

}  // namespace quenvail::tree
