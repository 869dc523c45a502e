// One column: its properties, their setters and limits, its width with the fixed area's
// percentages, and moving it in the display order.

#include "tree/core/Ramulet.Core.Columns.h"

#include <algorithm>

#include "platform/rtl/Rtl.Format.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

TRamulTreeColumn::TRamulTreeColumn(TRamulTreeColumns& collection) : collection_(collection) {}

TRTHeader& TRamulTreeColumn::Header() const { return collection_.Header(); }

// Inside a bracket nothing is done here, since the end of the bracket runs a full Update anyway.
void TRamulTreeColumn::Changed() {
    if (collection_.UpdateCount() == 0) collection_.Update(this);
}

void TRamulTreeColumn::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Changed();
    // Changed repaints no more than the header cell of this column, but the alignment also shows
    // in the node cells.
    Header().InvalidateTree();
}

void TRamulTreeColumn::SetBiDiMode(TBiDiMode value) {
    if (value == biDiMode_) return;
    biDiMode_ = value;
    // A mode set by hand ends the link to the tree's mode. AdoptTreeBiDiMode writes the field
    // directly so as to keep that link.
    options_.Exclude(TRTColumnOption::coParentBidiMode);
    Changed();
    Header().InvalidateTree();
}

TAlignment TRamulTreeColumn::CaptionAlignment() const {
    return options_.Contains(TRTColumnOption::coUseCaptionAlignment) ? captionAlignment_ : alignment_;
}

void TRamulTreeColumn::SetCaptionAlignment(TAlignment value) {
    if (value == captionAlignment_) return;
    captionAlignment_ = value;
    // From here on the caption no longer follows the column's own alignment. Only the header cell
    // shows it, so the tree is not repainted.
    options_.Include(TRTColumnOption::coUseCaptionAlignment);
    Header().InvalidateHeaderCell(index_, false);
}

void TRamulTreeColumn::SetCheckType(TCheckType value) {
    if (value == checkType_) return;
    checkType_ = value;
    Changed();
}

void TRamulTreeColumn::SetCheckState(TCheckState value) {
    if (value == checkState_) return;
    checkState_ = value;
    Changed();
}

void TRamulTreeColumn::SetCheckBox(bool value) {
    if (value == checkBox_) return;
    checkBox_ = value;
    Changed();
}

void TRamulTreeColumn::SetColor(TColumnColor value) {
    if (value == color_) return;
    color_ = value;
    // As with the reading direction, a colour of its own ends the link to the tree's colour.
    options_.Exclude(TRTColumnOption::coParentColor);
    Changed();
    Header().InvalidateTree();
}

void TRamulTreeColumn::SetImageIndex(int32_t value) {
    if (value == imageIndex_) return;
    imageIndex_ = value;
    Changed();
}

void TRamulTreeColumn::SetLayout(TRTHeaderColumnLayout value) {
    if (value == layout_) return;
    layout_ = value;
    Changed();
}

void TRamulTreeColumn::SetSpacing(int32_t value) {
    if (value == spacing_) return;
    spacing_ = value;
    Changed();
}

void TRamulTreeColumn::SetStyle(TRamulTreeColumnStyle value) {
    if (value == style_) return;
    style_ = value;
    Changed();
}

void TRamulTreeColumn::SetMargin(int32_t value) {
    if (value < 0) value = kDesignColumnMargin;  // unscaled, as the limit has always been
    if (value == margin_) return;
    margin_ = value;
    Changed();
}

void TRamulTreeColumn::SetMaxWidth(int32_t value) {
    // A maximum below the minimum is raised to it, which keeps minWidth_ <= maxWidth_, as
    // std::clamp in SetWidth requires.
    value = std::max(value, minWidth_);
    if (value == maxWidth_) return;
    maxWidth_ = value;
    // Applies the new limit to the present width: a column of 200 with a new maximum of 150
    // shrinks to 150. If the width still fits, SetWidth returns at once.
    SetWidth(width_);
}

void TRamulTreeColumn::SetMinWidth(int32_t value) {
    // The minimum stays between 0 and the maximum, so it never pushes the maximum up.
    value = std::min(maxWidth_, std::max(value, 0));
    if (value == minWidth_) return;
    minWidth_ = value;
    SetWidth(width_);
}

void TRamulTreeColumn::SetText(const std::string& value) {
    if (value == text_) return;
    text_ = value;
    // Emptied together with the text, so that nothing kept for the old text outlives it.
    captionText_.clear();
    Changed();
}

void TRamulTreeColumn::SetFixed(bool value) {
    // Edits a copy and hands it to SetOptions, which needs the old set to see what changed and to
    // trigger the follow-up work.
    TRTColumnOptions options = options_;
    options.Set(TRTColumnOption::coFixed, value);
    SetOptions(options);
}

void TRamulTreeColumn::SetVisible(bool value) {
    TRTColumnOptions options = options_;
    options.Set(TRTColumnOption::coVisible, value);
    SetOptions(options);
}

void TRamulTreeColumn::SetOptions(TRTColumnOptions value) {
    if (value == options_) return;
    // Both differences must be taken before options_ is overwritten; the steps below act on what
    // changed, not on the new set alone.
    const TRTColumnOptions added = value - options_, removed = options_ - value;
    // Stored before the adopting calls, because they do nothing unless their option is already in
    // options_.
    options_ = value;
    if (added.Contains(TRTColumnOption::coParentBidiMode)) AdoptTreeBiDiMode();
    if (added.Contains(TRTColumnOption::coParentColor)) AdoptTreeColor();
    if (added.Contains(TRTColumnOption::coAutoSpring)) springRest_ = 0;
    const bool fixedChanged = (added | removed).Contains(TRTColumnOption::coFixed);
    if (fixedChanged && Visible()) Header().RecomputeHeaderLayout();
    Changed();
    const bool visibleChanged = (added | removed).Contains(TRTColumnOption::coVisible);
    TBaseRamulTree* tree = Header().Tree();
    // Changed repaints just the header cell, whereas hiding a column or taking over the tree's
    // colour affects the rows too. During loading, an open tree update or without a window this is
    // skipped.
    if ((visibleChanged || added.Contains(TRTColumnOption::coParentColor)) && tree && !tree->IsLoading() &&
        tree->UpdateCount() == 0 && tree->Host().HasWindow()) {
        tree->Host().InvalidateAll();
        if (visibleChanged) tree->UpdateHorizontalScrollBar(false);
    }
}

// ---- Width -------------------------------------------------------------------------------

int32_t TRamulTreeColumn::ClampFixedWidth(int32_t value) const {
    // Limits a fixed column's width by its own limits and by the share of the client width the
    // whole fixed area may take. A percentage of 0 switches that side off.
    int64_t minSum = 0, maxSum = 0;
    for (TColumnIndex i = 0; i < collection_.Count(); ++i) {
        const TRamulTreeColumn& c = collection_.Items(i);
        if (!c.Visible() || !c.Fixed()) continue;
        minSum += c.minWidth_;
        maxSum += c.maxWidth_;
    }
    const TRTFixedAreaConstraints& limits = Header().FixedAreaConstraints();
    const int64_t clientWidth = Header().TreeClientWidth();
    const int64_t minPart = clientWidth * limits.MinWidthPercent() / 100;
    const int64_t maxPart = clientWidth * limits.MaxWidthPercent() / 100;
    const int64_t lowTotal = limits.MaxWidthPercent() > 0 ? std::min(maxPart, minSum) : minSum;
    const int64_t highTotal = limits.MinWidthPercent() > 0 ? std::max(minPart, maxSum) : maxSum;
    // The column's own width is taken out of the fixed total, which is right only if the column is
    // visible and fixed; SetWidth calls this method in that case alone.
    const int64_t others = int64_t{collection_.FixedAreaWidth()} - width_;
    const int64_t upper = std::min(highTotal - others, int64_t{maxWidth_});
    const int64_t lower = std::max(lowTotal - others, int64_t{minWidth_});
    int64_t result = std::min(std::max(int64_t{value}, lower), upper);
    if (limits.MinWidthPercent() > 0) result = std::max(minPart - others, result);
    // The percentage comes after the minimum width: a full fixed area leaves nothing.
    if (limits.MaxWidthPercent() > 0) result = std::min(maxPart - others, result);
    return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

// Limits the value, remembers the old width, stores the new one, then lets the auto-size column
// take up the difference and reports the change.
void TRamulTreeColumn::SetWidth(int32_t value) {
    TRTHeader& header = Header();
    const TRTHeaderStates states = header.States();
    int32_t newWidth = value;
    // In the Recomputing state the caller's value is taken as it is, without limits.
    if (!states.Contains(TRTHeaderState::Recomputing)) {
        newWidth = Visible() && Fixed() ? ClampFixedWidth(value) : std::clamp(value, minWidth_, maxWidth_);
    }
    if (newWidth == width_) return;
    // Remembered for RestoreWidth, and only when the width really differs, so setting the same
    // width again does not lose the earlier one.
    lastWidth_ = width_;
    const bool spreading = states.Contains(TRTHeaderState::Spreading);
    if (!spreading) spreadToggle_ = false;
    const bool autoResize = header.Options().Contains(TRTHeaderOption::hoAutoResize);
    // The auto-size column's width belongs to its fit.
    if (!(autoResize && index_ == header.AutoSizeIndex())) {
        width_ = newWidth;
        collection_.RecomputeLefts(false);
    }
    TBaseRamulTree* tree = header.Tree();
    // While loading or inside a bracket the width is stored, but neither the fit nor the resize
    // event follows from here.
    if ((tree && tree->IsLoading()) || collection_.UpdateCount() > 0) return;
    if (autoResize) collection_.FitAutoSizeColumn(false);
    if (tree) tree->ColumnResized(index_);
}

// The two widths swap places: a column widened from 100 to 150 goes back to 100 and then remembers
// 150, so a second call widens it again.
void TRamulTreeColumn::RestoreWidth() { SetWidth(std::clamp(lastWidth_, minWidth_, maxWidth_)); }

// ---- Position ----------------------------------------------------------------------------

void TRamulTreeColumn::SetPosition(uint32_t value) {
    TBaseRamulTree* tree = Header().Tree();
    if (tree && tree->IsLoading()) {
        // The raw value is kept unchecked while loading, as the other columns may not exist yet;
        // RebuildPositionTable settles clashes later.
        position_ = value;
        return;
    }
    const TColumnIndex count = collection_.Count();
    if (count == 0) return;
    value = std::min(value, static_cast<uint32_t>(count - 1));
    if (value == position_) return;
    // Columns added inside a bracket may still be missing from the table, and MovePositionEntry
    // would ignore them.
    collection_.SyncPositionTable();
    collection_.MovePositionEntry(*this, value);
    Changed();
    // Inside the collection's bracket the positions wait for its end; the neighbour is
    // looked up at the position just taken.
    position_ = value;
    if (collection_.UpdateCount() == 0 && tree && tree->Host().HasWindow()) {
        Header().InvalidateHeaderCell(index_, false);
        tree->Host().InvalidateAll();
    }
    // The column takes over the fixed state of its neighbour: a fixed one looks left, any other
    // looks right. A loose column put in front of a fixed one becomes fixed, and a fixed one put
    // behind a loose one becomes loose. Without a neighbour it keeps its state.
    const bool lookLeft = Fixed() && position_ > 0;
    const TColumnIndex neighbour = collection_.ColumnAtPosition(lookLeft ? position_ - 1 : position_ + 1);
    if (neighbour >= 0) SetFixed(collection_.Items(neighbour).Fixed());
}

// ---- Adopting, naming, edges ----------------------------------------------------------------

void TRamulTreeColumn::AdoptTreeBiDiMode() {
    TBaseRamulTree* tree = Header().Tree();
    // Does nothing without a tree, when the option is off or when the mode already matches, so a
    // repeated call triggers no Update.
    if (!tree || !options_.Contains(TRTColumnOption::coParentBidiMode) || tree->BiDiMode() == biDiMode_) return;
    biDiMode_ = tree->BiDiMode();
    Changed();
}

void TRamulTreeColumn::AdoptTreeColor() {
    TBaseRamulTree* tree = Header().Tree();
    if (!tree || !options_.Contains(TRTColumnOption::coParentColor) || tree->BackgroundColor() == color_) return;
    color_ = tree->BackgroundColor();
    Changed();
}

std::string TRamulTreeColumn::GetDisplayName() const {
    if (!text_.empty()) return text_;
    // The name is built from the index, so it changes when an earlier column is removed.
    return rtl::Format("Column %d", index_);
}

TTreeRect TRamulTreeColumn::HeaderCellRect() const {
    const TTreeRect header = Header().HeaderRect();
    return {header.Left + left_, header.Top, header.Left + left_ + width_, header.Bottom};
}

int32_t TRamulTreeColumn::ScrolledLeft() const {
    TBaseRamulTree* tree = Header().Tree();
    // Visible fixed columns do not scroll, so their cached edge holds as it is; the others move
    // left by the scroll offset.
    if ((Visible() && Fixed()) || !tree) return left_;
    return left_ - tree->EffectiveOffsetX();
}

void TRamulTreeColumn::Edges(int32_t& left, int32_t& right) const {
    // Gives the cached edges without scrolling or right-to-left shift, unlike the collection's
    // ColumnEdges.
    left = left_;
    right = left_ + width_;
}

// ---- Copying and comparing ----------------------------------------------------------------

void TRamulTreeColumn::Assign(const TRamulTreeColumn& source) {
    if (&source == this) return;
    const TRTColumnOptions saved = options_;
    // With no options set, the copying below is not bent by the fixed area's percentages, which
    // apply only to a visible fixed column.
    options_ = {};
    SetBiDiMode(source.biDiMode_);
    SetImageIndex(source.imageIndex_);
    SetLayout(source.layout_);
    SetMargin(source.margin_);
    SetMaxWidth(source.maxWidth_);
    SetMinWidth(source.minWidth_);
    // This may switch the fixed option after a neighbour; that is undone when the saved options
    // come back.
    SetPosition(source.position_);
    SetSpacing(source.spacing_);
    SetStyle(source.style_);
    SetText(source.GetText());
    groupText_ = source.groupText_;
    hint_ = source.hint_;
    // Comes after both limits, so the width is measured against the new ones.
    SetWidth(source.width_);
    SetAlignment(source.alignment_);
    SetCaptionAlignment(source.CaptionAlignment());
    SetColor(source.color_);
    tag_ = source.tag_;
    // Several setters above include or exclude options on the way. Putting the old set back lets
    // SetOptions see the true difference from the source and do the work for it.
    options_ = saved;
    SetOptions(source.options_);
    // Needed even after SetOptions, which returns early when the options match, while fields such
    // as groupText_ and hint_ were written directly.
    Changed();
}

bool TRamulTreeColumn::Equals(const TRamulTreeColumn& o) const {
    // Compares the same properties that Assign copies, with the caption alignment as it takes
    // effect, not as it is stored.
    return biDiMode_ == o.biDiMode_ && imageIndex_ == o.imageIndex_ && layout_ == o.layout_ &&
           margin_ == o.margin_ && maxWidth_ == o.maxWidth_ && minWidth_ == o.minWidth_ &&
           position_ == o.position_ && spacing_ == o.spacing_ && style_ == o.style_ && GetText() == o.GetText() &&
           groupText_ == o.groupText_ && hint_ == o.hint_ && width_ == o.width_ && alignment_ == o.alignment_ &&
           CaptionAlignment() == o.CaptionAlignment() && color_ == o.color_ && tag_ == o.tag_ &&
           options_ == o.options_;
}

// The constructor's second half, once the collection holds the column: the scaled metrics,
// the collection's default width and the tree's reading direction and colour.
void TRamulTreeColumn::InitNew(int32_t pixelsPerInch) {
    SetMargin(ScaleDesignValue(kDesignColumnMargin, pixelsPerInch));
    SetSpacing(ScaleDesignValue(kDesignColumnSpacing, pixelsPerInch));
    // Written directly because there is no earlier width to remember; with lastWidth_ equal to it,
    // a restore before any resize has nothing to bring back.
    width_ = collection_.DefaultWidth();
    lastWidth_ = width_;
    AdoptTreeBiDiMode();
    AdoptTreeColor();
}

}  // namespace quenvail::tree
