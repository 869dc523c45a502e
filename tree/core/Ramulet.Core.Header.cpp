/*
 * Keeps a tree header's height, options, font, sort state and column widths within their limits
 * and repaints what a change touches. Most setters normalize the value, return early when nothing
 * changes, store it, and then repaint, refit or sort as needed. Without a tree window, height and
 * constraint changes are stored and marked as RecomputePending, and RecomputeHeaderLayout applies
 * the limits once a window exists. That method puts the height through SetHeight and brings the
 * fixed columns into their percentage range with SpreadWidthChange, which reads the Recomputing
 * state to decide how far it may narrow. Scaling works either by a plain ratio or by factors that
 * leave heights still at their design value alone.
 */
#include "tree/core/Ramulet.Core.Header.h"

#include <algorithm>
#include <cmath>

#include "tree/core/Ramulet.Core.Metrics.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

namespace {
// Unscaled design pixels. The constructor scales them to the header's resolution, and
// ScaleByFactors scales them again to recognize a height that still has its design value.
constexpr int32_t kDesignHeaderHeight = 25;
constexpr int32_t kDesignHeaderMinHeight = 10;

// Clamping comes before the cast, so 300 becomes 100 instead of wrapping to 44, and a negative
// value becomes 0, which means no limit.
uint8_t Percent(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 100)); }
}  // namespace

// ---- Fixed-area constraints ------------------------------------------------------------------

void TRTFixedAreaConstraints::SetPercent(uint8_t& field, uint8_t& partner, int32_t value, bool isMaximum) {
    // The clamped value is what gets compared, so setting 150 on a field that already holds 100
    // changes nothing and raises no OnChange.
    const uint8_t v = Percent(value);
    if (v == field) return;
    field = v;
    // A maximum below the minimum pulls it down; a minimum above a set maximum pushes it up.
    if (isMaximum && v > 0 && v < partner) partner = v;
    // With a maximum of 40, a new minimum of 60 raises the maximum to 60. A maximum of 0 is no
    // limit and stays 0.
    if (!isMaximum && partner > 0 && v > partner) partner = v;
    // Raised once, after both fields are settled, so the handler sees a consistent pair.
    Change();
}

void TRTFixedAreaConstraints::SetMaxHeightPercent(int32_t value) {
    SetPercent(maxHeightPercent_, minHeightPercent_, value, true);
}
void TRTFixedAreaConstraints::SetMaxWidthPercent(int32_t value) {
    SetPercent(maxWidthPercent_, minWidthPercent_, value, true);
}
void TRTFixedAreaConstraints::SetMinHeightPercent(int32_t value) {
    SetPercent(minHeightPercent_, maxHeightPercent_, value, false);
}
void TRTFixedAreaConstraints::SetMinWidthPercent(int32_t value) {
    SetPercent(minWidthPercent_, maxWidthPercent_, value, false);
}

// Copies the fields directly instead of through the setters, so OnChange fires once for all four
// limits. OnChange itself is not copied: it stays bound to this object's own owner.
void TRTFixedAreaConstraints::Assign(const TRTFixedAreaConstraints& source) {
    if (&source == this) return;
    maxHeightPercent_ = source.maxHeightPercent_;
    maxWidthPercent_ = source.maxWidthPercent_;
    minHeightPercent_ = source.minHeightPercent_;
    minWidthPercent_ = source.minWidthPercent_;
    Change();
}

// ---- Construction and the tree's answers --------------------------------------------------------

TRTHeader::TRTHeader(int32_t pixelsPerInch, TBaseRamulTree* tree)
    : tree_(tree),
      pixelsPerInch_(pixelsPerInch),
      height_(ScaleDesignValue(kDesignHeaderHeight, pixelsPerInch)),
      defaultHeight_(height_),
      minHeight_(ScaleDesignValue(kDesignHeaderMinHeight, pixelsPerInch)),
      fontPixelsPerInch_(pixelsPerInch) {
    columns_ = std::make_unique<TRamulTreeColumns>(*this);
    // The callback captures this, which stays valid because constraints_ is a member of the header
    // and the header cannot be copied.
    constraints_.OnChange = [this] { ConstraintsChanged(); };
}

TRTHeader::~TRTHeader() = default;

// A null tree answers false, so code that runs after a true answer may use tree_ without another
// check.
bool TRTHeader::TreeHasWindow() const { return tree_ && tree_->Host().HasWindow(); }

int32_t TRTHeader::TreeClientWidth() const { return tree_ ? tree_->ClientWidth() : 0; }

bool TRTHeader::TreeLoading() const { return tree_ && tree_->IsLoading(); }

void TRTHeader::InvalidateTree() const {
    if (TreeHasWindow()) tree_->Host().InvalidateAll();
}

// ---- Font ------------------------------------------------------------------------------------

void TRTHeader::FontChanged() { InvalidateHeaderCell(NoColumn, false); }

// An explicit font ends the following of the tree's font, so later calls of ParentFontChanged
// leave it alone.
void TRTHeader::SetFont(const html::TGlimmetDrawingFont& value) {
    font_ = value;
    parentFont_ = false;
    FontChanged();
}

// Switching this off keeps the font last taken from the tree, because ParentFontChanged returns
// before copying or repainting.
void TRTHeader::SetParentFont(bool value) {
    if (parentFont_ == value) return;
    parentFont_ = value;
    ParentFontChanged();
}

void TRTHeader::ParentFontChanged() {
    if (!parentFont_ || !tree_) return;
    font_ = tree_->Font();
    FontChanged();
}

// Sizes are scaled as whole pixels, like every other design value of the header.
void TRTHeader::ScaleFontSize(int32_t m, int32_t d) {
    // The size is rounded to a whole pixel before the ratio is applied: 12.4 counts as 12, and 12
    // * 144 / 96 gives 18.
    font_.Size = static_cast<float>(MulDiv(static_cast<int32_t>(std::lround(font_.Size)), m, d));
    FontChanged();
}

void TRTHeader::ScaleFontToPPI(int32_t pixelsPerInch) {
    // Asking for the current resolution again does nothing, so repeated calls do not scale the
    // font twice.
    if (pixelsPerInch <= 0 || pixelsPerInch == fontPixelsPerInch_) return;
    ScaleFontSize(pixelsPerInch, fontPixelsPerInch_);
    // Updated only after the scaling, which needs the old resolution as its divisor.
    fontPixelsPerInch_ = pixelsPerInch;
}

// The percentages need the tree's client size, so without a window the work is only marked as
// owed.
void TRTHeader::ConstraintsChanged() {
    if (TreeHasWindow()) RecomputeHeaderLayout();
    else states_.Include(TRTHeaderState::RecomputePending);
}

// ---- Heights, options, style ------------------------------------------------------------------

void TRTHeader::SetHeight(int32_t value) {
    // Without a window there is no client height to take percentages of, so even the pixel limits
    // wait for the recomputation.
    if (!TreeHasWindow()) {
        height_ = value;
        states_.Include(TRTHeaderState::RecomputePending);
        return;
    }
    // The percentages refer to the client height plus the present header height: 300 + 100 gives
    // 400, so a maximum of 10 percent is 40 pixels. The 64-bit type keeps the product with the
    // percentage from overflowing.
    const int64_t total = int64_t{tree_->ClientHeight()} + height_;
    const int64_t maxPart = total * constraints_.MaxHeightPercent() / 100;
    const int64_t minPart = total * constraints_.MinHeightPercent() / 100;
    // A percentage maximum may undercut the pixel minimum: with minHeight_ 50 and maxPart 40 the
    // lower bound drops to 40. Likewise, a percentage minimum may lift the upper bound above
    // maxHeight_.
    const int64_t low = constraints_.MaxHeightPercent() > 0 ? std::min<int64_t>(maxPart, minHeight_) : minHeight_;
    const int64_t high = constraints_.MinHeightPercent() > 0 ? std::max<int64_t>(minPart, maxHeight_) : maxHeight_;
    int64_t newHeight = std::min(std::max<int64_t>(value, low), high);
    // The percentages are applied last and so outrank the pixel limits. The maximum comes after
    // the minimum and has the final word.
    if (constraints_.MinHeightPercent() > 0) newHeight = std::max(minPart, newHeight);
    if (constraints_.MaxHeightPercent() > 0) newHeight = std::min(maxPart, newHeight);
    if (newHeight == height_) return;
    height_ = static_cast<int32_t>(newHeight);
    tree_->Host().InvalidateAll();
    tree_->Host().UpdateNow();
}

void TRTHeader::SetDefaultHeight(int32_t value) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    value = std::clamp(value, minHeight_, std::max(minHeight_, maxHeight_));
    if (value == defaultHeight_) return;
    // Must be read before defaultHeight_ is overwritten, or the old default could no longer be
    // recognized.
    const bool follow = height_ == defaultHeight_;
    defaultHeight_ = value;
    if (follow) SetHeight(value);
}

void TRTHeader::SetMinHeight(int32_t value) {
    // The floor of 0 is applied first and the cap by maxHeight_ second, so the minimum never ends
    // above the maximum.
    value = std::min(maxHeight_, std::max(value, 0));
    if (value == minHeight_) return;
    minHeight_ = value;
    // Setting the present height again puts it through the changed limits, or marks a
    // recomputation as owed when there is no window.
    SetHeight(height_);
}

void TRTHeader::SetMaxHeight(int32_t value) {
    value = std::max(value, minHeight_);
    if (value == maxHeight_) return;
    maxHeight_ = value;
    SetHeight(height_);
}

void TRTHeader::SetOptions(TRTHeaderOptions value) {
    const TRTHeaderOptions before = options_;
    // Stored before the follow-up work, because the repainting below reads the new options.
    options_ = value;
    const TRTHeaderOptions added = value - before, removed = before - value;
    const bool loading = TreeLoading();
    // While the tree loads, the height stands as given and is not adjusted for the group row.
    if (!loading) {
        // The height is written directly here, without the limits of SetHeight. Halving is integer
        // division, so 50 becomes 25 but 25 becomes 12.
        if (added.Contains(TRTHeaderOption::hoGroupView)) height_ *= 2;
        if (removed.Contains(TRTHeaderOption::hoGroupView)) height_ /= 2;
    }
    // Runs when the option is switched either way, but only with columns to fit.
    if ((added | removed).Contains(TRTHeaderOption::hoAutoResize) && ColumnsPresent()) {
        columns_->FitAutoSizeColumn(false);
        if (TreeHasWindow()) {
            tree_->UpdateHorizontalScrollBar(false);
            if (added.Contains(TRTHeaderOption::hoAutoResize)) InvalidateTree();
        }
    }
    if (!loading && TreeHasWindow()) {
        // Returns at once if hoVisible has just been removed; the tree's invalidation that follows
        // covers the freed strip.
        InvalidateHeaderCell(NoColumn, false);
        InvalidateTree();
    }
}

void TRTHeader::SetStyle(TRTHeaderStyle value) {
    if (value == style_) return;
    style_ = value;
    if (!TreeLoading()) InvalidateHeaderCell(NoColumn, false);
}

// ---- Column indexes -----------------------------------------------------------------------------

void TRTHeader::SetAutoSizeIndex(TColumnIndex value) {
    // With no columns the upper bound is still 0, so the index may be 0 before the first column
    // exists.
    value = std::clamp(value, NoColumn, std::max(0, columns_->Count() - 1));
    if (value == autoSizeIndex_) return;
    autoSizeIndex_ = value;
    if (options_.Contains(TRTHeaderOption::hoAutoResize)) columns_->FitAutoSizeColumn(false);
}

void TRTHeader::SetMainColumn(TColumnIndex value) {
    // A loading tree takes the index unchecked; ClampMainColumn brings it into range afterwards.
    if (TreeLoading()) {
        mainColumn_ = value;
        return;
    }
    // Without columns this yields 0, while the MainColumn getter answers NoColumn until there is
    // one.
    value = std::clamp(value, 0, std::max(0, columns_->Count() - 1));
    if (value == mainColumn_) return;
    mainColumn_ = value;
    if (!tree_) return;
    // Without extended focus the focused column follows the main column, so both have to move
    // together.
    if (!tree_->TreeOptions().SelectionOptions().Contains(TRTSelectionOption::toExtendedFocus))
        tree_->focusedColumn_ = value;
    InvalidateTree();
}

void TRTHeader::ClampMainColumn() {
    // A main column of -1 becomes 0 as soon as columns exist, and an index past the end becomes
    // the last column.
    mainColumn_ = ColumnsPresent() ? std::clamp(mainColumn_, 0, columns_->Count() - 1) : NoColumn;
}

void TRTHeader::SortIfAutoSorting() {
    // No sort starts while the tree is inside an update; this method does not remember the request
    // for later.
    if (!tree_ || tree_->UpdateCount() > 0) return;
    if (tree_->TreeOptions().AutoOptions().Contains(TRTAutoOption::toAutoSort) ||
        options_.Contains(TRTHeaderOption::hoHeaderClickAutoSort))
        tree_->SortAll(sortColumn_, sortDirection_, true);
}

void TRTHeader::SetSortColumn(TColumnIndex value) {
    if (TreeLoading()) {
        sortColumn_ = value;
        return;
    }
    // With no columns both bounds are -1, so any value becomes NoColumn.
    value = std::clamp(value, NoColumn, columns_->Count() - 1);
    if (value != sortColumn_) {
        // Both the column losing the sort state and the one gaining it are repainted. If either is
        // NoColumn, the whole header is.
        InvalidateHeaderCell(sortColumn_, false);
        InvalidateHeaderCell(value, false);
        sortColumn_ = value;
    }
    // Outside the comparison above, so setting the same column again still sorts an auto-sorting
    // tree. SetSortDirection, in contrast, returns early on an equal value.
    SortIfAutoSorting();
}

void TRTHeader::SetSortDirection(TSortDirection value) {
    if (value == sortDirection_) return;
    sortDirection_ = value;
    InvalidateHeaderCell(NoColumn, false);
    SortIfAutoSorting();
}

bool TRTHeader::CanFocusColumn(TColumnIndex column) const {
    // The existence check comes first and guards the index access.
    return columns_->ColumnExists(column) && (*columns_)[column].Options().Contains(TRTColumnOption::coAllowFocus);
}

bool TRTHeader::HasGroupRow() const {
    for (TColumnIndex i = 0; i < columns_->Count(); ++i)
        if ((*columns_)[i].Visible() && !(*columns_)[i].GroupText().empty()) return true;
    return false;
}

// ---- Geometry and repainting --------------------------------------------------------------------

TTreeRect TRTHeader::HeaderRect() const {
    const int32_t width = std::max(0, TreeClientWidth());
    // A hidden header has a height of 0, so PointInHeader is false for every point.
    return {0, 0, width, options_.Contains(TRTHeaderOption::hoVisible) ? height_ : 0};
}

bool TRTHeader::PointInHeader(TTreePoint p) const {
    const TTreeRect r = HeaderRect();
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool TRTHeader::PointOnHeaderEdge(TTreePoint p) const {
    // Without this check the bottom of 0 of a hidden header would still match y from -2 to 1.
    if (!options_.Contains(TRTHeaderOption::hoVisible)) return false;
    const TTreeRect r = HeaderRect();
    // For a bottom of 25 this accepts y from 23 to 26. The last two rows lie below the header, so
    // a hit here need not be in PointInHeader.
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Bottom - 2 && p.Y <= r.Bottom + 1;
}

void TRTHeader::InvalidateHeaderCell(TColumnIndex column, bool expandToBorder) {
    if (!options_.Contains(TRTHeaderOption::hoVisible) || !TreeHasWindow()) return;
    const TTreeRect header = HeaderRect();
    // NoColumn and any other index without a column stand for the whole header.
    if (!columns_->ColumnExists(column)) {
        tree_->Host().InvalidateRect(header);
        return;
    }
    const TRamulTreeColumn& c = (*columns_)[column];
    TTreeRect r = c.HeaderCellRect();
    // Fixed columns do not scroll, so only the others are shifted by the scroll offset.
    if (!c.Fixed()) {
        r.Left -= tree_->EffectiveOffsetX();
        r.Right -= tree_->EffectiveOffsetX();
    }
    const bool rightToLeft = tree_->UseRightToLeftAlignment();
    if (rightToLeft) {
        const int32_t shift = tree_->RightToLeftOffset(false);
        r.Left += shift;
        r.Right += shift;
    }
    // A changed width also moves the columns after this one. They lie to the right, or to the left
    // in a right-to-left tree, so the rectangle extends to that side.
    if (expandToBorder) {
        if (options_.Contains(TRTHeaderOption::hoFullRepaintOnResize)) {
            r.Left = header.Left;
            r.Right = header.Right;
        } else if (rightToLeft) {
            r.Left = header.Left;
        } else {
            r.Right = header.Right;
        }
    }
    tree_->Host().InvalidateRect(r);
}

// Repainting starts at the first visible column with the same group text, so the group's whole
// heading is covered. A column without a group text is repainted from its own cell.
void TRTHeader::InvalidateColumnGroup(TColumnIndex column) {
    if (columns_->ColumnExists(column) && !(*columns_)[column].GroupText().empty()) {
        const std::string& group = (*columns_)[column].GroupText();
        for (TColumnIndex i = 0; i < columns_->Count(); ++i)
            if ((*columns_)[i].Visible() && (*columns_)[i].GroupText() == group) {
                column = i;
                break;
            }
    }
    InvalidateHeaderCell(column, true);
}

// ---- Spreading, recomputing, springs ------------------------------------------------------------

int32_t TRTHeader::SpreadWidthChange(int32_t changeBy, TColumnIndex rangeStart, TColumnIndex rangeEnd,
                                     TRTColumnOptions mask) {
    if (changeBy == 0) return 0;
    // The range is cut to existing columns; an empty one applies nothing.
    rangeStart = std::max(rangeStart, 0);
    rangeEnd = std::min(rangeEnd, columns_->Count() - 1);
    if (rangeStart > rangeEnd) return 0;
    const bool growing = changeBy > 0;
    const int32_t step = growing ? 1 : -1;
    const size_t size = static_cast<size_t>(rangeEnd - rangeStart + 1);
    // The distribution is worked out on copies, and the columns get their final widths in one pass
    // at the end.
    std::vector<int32_t> work(size), limit(size);
    auto column = [&](size_t i) -> TRamulTreeColumn& { return (*columns_)[rangeStart + static_cast<TColumnIndex>(i)]; };
    // A column takes part only when it has every option of the mask.
    auto matches = [&](size_t i) { return (column(i).Options() & mask) == mask; };
    for (size_t i = 0; i < size; ++i) {
        work[i] = column(i).Width();
        limit[i] = growing ? column(i).MaxWidth() : column(i).MinWidth();
    }
    auto canChange = [&](size_t i) { return matches(i) && (growing ? work[i] < limit[i] : work[i] > limit[i]); };
    // Counted as a positive amount in both directions; step carries the sign.
    int64_t remaining = growing ? int64_t{changeBy} : -int64_t{changeBy};
    while (remaining > 0) {
        int64_t count = 0, room = 0;
        for (;;) {
            count = room = 0;
            for (size_t i = 0; i < size; ++i)
                if (canChange(i)) {
                    ++count;
                    room += growing ? int64_t{column(i).MaxWidth()} - work[i] : int64_t{work[i]} - limit[i];
                }
            // Goes on to lower limits only when narrowing during a recomputation. Growing, and any
            // other narrowing, stops at the columns' own limits.
            if (remaining <= room || growing || !states_.Contains(TRTHeaderState::Recomputing)) break;
            // A recomputation that must narrow more than the minimum widths allow lowers the
            // widest column's limit by a tenth at a time.
            size_t widest = size;
            for (size_t i = 0; i < size; ++i)
                if (matches(i) && (widest == size || work[i] > work[widest])) widest = i;
            if (widest == size || limit[widest] <= 10) break;
            // For a widest column of 90 pixels with a limit of 50, the limit goes to 41, then 32,
            // until there is room enough or it is 10 or less.
            limit[widest] -= work[widest] / 10;
        }
        if (count == 0) break;
        // What the columns cannot absorb is dropped here, so the result may be smaller than the
        // change asked for.
        remaining = std::min(remaining, room);
        // For 10 pixels over 3 columns the share is 3 and the rest 1.
        const int64_t share = remaining / count;
        int64_t rest = remaining % count;
        if (share > 0) {
            for (size_t i = 0; i < size; ++i) {
                if (!canChange(i)) continue;
                // A column close to its limit takes less than its share. The shortfall stays in
                // remaining and goes to the other columns in the next round.
                const int64_t moved = std::min<int64_t>(share, growing ? int64_t{limit[i]} - work[i] : int64_t{work[i]} - limit[i]);
                work[i] += static_cast<int32_t>(moved * step);
                remaining -= moved;
            }
        }
        // The pixels that do not divide evenly: one each, from the start, to the columns
        // that had none the last time; a full lap inverts every toggle.
        while (rest > 0) {
            bool anyCanChange = false;
            for (size_t k = 0; k < size && rest > 0; ++k) {
                // Growing hands out pixels from the first column, narrowing from the last, so
                // narrowing takes back the latest extra pixels first.
                const size_t i = growing ? k : size - 1 - k;
                if (!canChange(i)) continue;
                anyCanChange = true;
                // With all toggles false, growing by 1 twice gives the pixel to column 0 and then
                // to column 1. Narrowing by 1 afterwards skips columns whose toggle is false and
                // takes it from column 1.
                if (column(i).spreadToggle_ == growing) continue;
                work[i] += step;
                --rest;
                --remaining;
                column(i).spreadToggle_ = growing;
            }
            // Stops when no column can move, which would otherwise loop forever.
            if (rest == 0 || !anyCanChange) break;
            for (size_t i = 0; i < size; ++i)
                if (matches(i)) column(i).spreadToggle_ = !column(i).spreadToggle_;
        }
    }
    int32_t applied = 0;
    states_.Include(TRTHeaderState::Spreading);
    try {
        for (size_t i = 0; i < size; ++i) {
            if (!matches(i)) continue;
            const int32_t before = column(i).Width();
            column(i).SetWidth(work[i]);
            // Measured from the width the column really has after SetWidth, not from the width
            // requested.
            applied += column(i).Width() - before;
        }
    } catch (...) {
        // The state must not outlive the spread, so it is cleared on an exception too.
        states_.Exclude(TRTHeaderState::Spreading);
        throw;
    }
    states_.Exclude(TRTHeaderState::Spreading);
    return applied;
}

void TRTHeader::RecomputeHeaderLayout() {
    // Returns without clearing RecomputePending, so a recomputation that cannot run yet stays
    // owed.
    if (!tree_ || TreeLoading() || tree_->IsDestroying() || !TreeHasWindow()) return;
    states_.Include(TRTHeaderState::Recomputing);
    try {
        SetHeight(height_);
        const uint8_t minPercent = constraints_.MinWidthPercent(), maxPercent = constraints_.MaxWidthPercent();
        if (minPercent > 0 || maxPercent > 0) {
            for (TColumnIndex i = 0; i < columns_->Count(); ++i) {
                TRamulTreeColumn& c = (*columns_)[i];
                // Fixed columns are first lifted to their minimum, so the total measured next
                // starts from valid widths. The field is written directly, without going through
                // SetWidth.
                if (c.Visible() && c.Fixed() && c.width_ < c.MinWidth()) c.width_ = c.MinWidth();
            }
            const int64_t fixed = columns_->FixedAreaWidth();
            const int64_t clientWidth = tree_->ClientWidth();
            // With a client width of 400 and a maximum of 25 percent the limit is 100. Fixed
            // columns totalling 130 then get a change of -30.
            const int64_t minLimit = clientWidth * minPercent / 100, maxLimit = clientWidth * maxPercent / 100;
            const TRTColumnOptions fixedMask{TRTColumnOption::coVisible, TRTColumnOption::coFixed};
            if (maxPercent > 0 && fixed > maxLimit)
                SpreadWidthChange(static_cast<int32_t>(maxLimit - fixed), 0, columns_->Count() - 1, fixedMask);
            else if (minPercent > 0 && fixed < minLimit)
                SpreadWidthChange(static_cast<int32_t>(minLimit - fixed), 0, columns_->Count() - 1, fixedMask);
            // The widths may have been written directly above, so the column positions are worked
            // out again.
            columns_->RecomputeLefts(true);
        }
    } catch (...) {
        states_ -= TRTHeaderStates{TRTHeaderState::Recomputing, TRTHeaderState::RecomputePending};
        throw;
    }
    states_ -= TRTHeaderStates{TRTHeaderState::Recomputing, TRTHeaderState::RecomputePending};
}

void TRTHeader::ApplySpring() {
    const int32_t width = HeaderRect().Right - HeaderRect().Left;
    // A reference of 0 means no width has been recorded yet, so the first call only records one.
    if (options_.Contains(TRTHeaderOption::hoAutoSpring) && springReferenceWidth_ != 0) {
        const float delta = static_cast<float>(width - springReferenceWidth_);
        std::vector<TRamulTreeColumn*> springs;
        for (TColumnIndex i = 0; i < columns_->Count(); ++i) {
            TRamulTreeColumn& c = (*columns_)[i];
            if (c.Visible() && c.Options().Contains(TRTColumnOption::coAutoSpring)) springs.push_back(&c);
        }
        if (delta != 0 && !springs.empty()) {
            const float per = std::abs(delta) / static_cast<float>(springs.size());
            float left = std::abs(delta);
            for (TRamulTreeColumn* c : springs) {
                // The fraction of a pixel is carried to the next call. A change of 5 over two
                // springs gives 2.5 each: both grow by 2 and keep 0.5, and another 5 makes 3.0, so
                // both grow by 3.
                const float part = c->springRest_ + per;
                const float whole = std::trunc(part);
                if (part >= 1) c->SetWidth(c->Width() + static_cast<int32_t>(delta > 0 ? whole : -whole));
                c->springRest_ = part - whole;
                left -= per;
                if (left < 0) break;
            }
        }
    }
    // Recorded even with hoAutoSpring off, so switching it on does not apply width changes from
    // before.
    springReferenceWidth_ = width;
}

// ---- Copying and scaling ------------------------------------------------------------------------

void TRTHeader::Assign(const TRTHeader& source) {
    if (&source == this) return;
    // The columns first, so that the auto-size index finds its column.
    columns_->Assign(*source.columns_);
    SetAutoSizeIndex(source.autoSizeIndex_);
    // Copied along with the font, since the size only has meaning at this resolution.
    fontPixelsPerInch_ = source.fontPixelsPerInch_;
    // Also clears parentFont_, so the later SetParentFont(true) is a real change and fetches this
    // tree's font.
    SetFont(source.font_);
    constraints_.Assign(source.constraints_);
    SetHeight(source.height_);
    defaultHeight_ = source.defaultHeight_;
    minHeight_ = source.minHeight_;
    maxHeight_ = source.maxHeight_;
    SetMainColumn(source.mainColumn_);
    SetOptions(source.options_);
    // After the font: a source that follows its tree makes this header follow its own.
    SetParentFont(source.parentFont_);
    popupMenu_ = source.popupMenu_;
    // The sort state is copied without the setters, so no sort is started here.
    sortColumn_ = source.sortColumn_;
    sortDirection_ = source.sortDirection_;
    SetStyle(source.style_);
    // With a window, this puts the height and the fixed columns through the limits just copied.
    RecomputeHeaderLayout();
}

void TRTHeader::ScaleByRatio(int32_t m, int32_t d) {
    if (d == 0) return;
    // A font that follows the tree is left alone, since its size comes from the tree's font.
    if (!parentFont_) ScaleFontSize(m, d);
    SetHeight(MulDiv(height_, m, d));
    for (TColumnIndex i = 0; i < columns_->Count(); ++i) {
        TRamulTreeColumn& c = (*columns_)[i];
        c.SetWidth(MulDiv(c.Width(), m, d));
    }
}

void TRTHeader::ScaleByFactors(double xFactor, double yFactor) {
    const int32_t designHeight = ScaleDesignValue(kDesignHeaderHeight, pixelsPerInch_);
    const int32_t designMinHeight = ScaleDesignValue(kDesignHeaderMinHeight, pixelsPerInch_);
    // With a design height of 25 and a factor of 1.5, a height of 40 becomes 60 while one of 25
    // stays 25. The fields are written directly, so nothing is clamped or repainted here.
    if (defaultHeight_ != designHeight) defaultHeight_ = ScaleByFactor(defaultHeight_, yFactor);
    if (height_ != designHeight) height_ = ScaleByFactor(height_, yFactor);
    if (minHeight_ != designMinHeight) minHeight_ = ScaleByFactor(minHeight_, yFactor);
    const int32_t designWidth = ScaleDesignValue(kDesignColumnWidth, pixelsPerInch_);
    if (columns_->DefaultWidth() != designWidth)
        columns_->SetDefaultWidth(ScaleByFactor(columns_->DefaultWidth(), xFactor));
    const int32_t designMargin = ScaleDesignValue(kDesignColumnMargin, pixelsPerInch_);
    const int32_t designSpacing = ScaleDesignValue(kDesignColumnSpacing, pixelsPerInch_);
    for (TColumnIndex i = 0; i < columns_->Count(); ++i) {
        TRamulTreeColumn& c = (*columns_)[i];
        // Maximums of 10000 and above are left as they are.
        if (c.MaxWidth() < 10000) c.SetMaxWidth(ScaleByFactor(c.MaxWidth(), xFactor));
        // Width and minimum width are scaled without a comparison to a design value, unlike the
        // spacing and margin below.
        c.SetWidth(ScaleByFactor(c.Width(), xFactor));
        c.SetMinWidth(ScaleByFactor(c.MinWidth(), xFactor));
        if (c.Spacing() != designSpacing) c.SetSpacing(ScaleByFactor(c.Spacing(), xFactor));
        if (c.Margin() != designMargin) c.SetMargin(ScaleByFactor(c.Margin(), xFactor));
    }
}

}  // namespace quenvail::tree
