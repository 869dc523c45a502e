#pragma once
// The header's columns. A column has an index (its place in the collection, fixed while it
// exists) and a position (its place in the display order); cells, events and the owner name
// columns by index, and the position table maps display positions to indexes. Each column's
// left edge is cached: the sum of the visible widths at lower positions.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Bitmap.h"
#include "tree/core/Ramulet.Core.HeaderPaint.h"
#include "tree/core/Ramulet.Core.MouseMessage.h"
#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.Painting.h"
#include "tree/paint/Ramulet.Sets.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TRTHeader;
class TRamulTreeColumns;

enum class TRTColumnOption : uint8_t {
    coAllowClick,
    coDraggable,
    coEnabled,
    coParentBidiMode,
    coParentColor,
    coResizable,
    coShowDropMark,
    coVisible,
    coAutoSpring,
    coFixed,
    coRamulResize,
    coAllowFocus,
    coWrapCaption,
    coUseCaptionAlignment,
    coEditable,
};
using TRTColumnOptions = TEnumSet<TRTColumnOption, uint16_t>;

inline constexpr TRTColumnOptions kDefaultColumnOptions{
    TRTColumnOption::coAllowClick,  TRTColumnOption::coDraggable,      TRTColumnOption::coEnabled,
    TRTColumnOption::coParentBidiMode, TRTColumnOption::coParentColor, TRTColumnOption::coResizable,
    TRTColumnOption::coShowDropMark, TRTColumnOption::coVisible,       TRTColumnOption::coAllowFocus,
    TRTColumnOption::coEditable};

enum class TRamulTreeColumnStyle : uint8_t { vsText, vsOwnerDraw };
enum class TRTHeaderColumnLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TRamulAutoFitType : uint8_t { smaAllColumns, smaNoColumn, smaUseColumnOption };

// Colours as 32-bit values; the system window colour until the tree's background is adopted.
using TColumnColor = uint32_t;
constexpr TColumnColor clWindowColor = 0x80000005u;

class TRamulTreeColumn {
public:
    // Made by the collection's Add; the column joins the collection at its end.
    explicit TRamulTreeColumn(TRamulTreeColumns& collection);
    virtual ~TRamulTreeColumn() = default;
    TRamulTreeColumn(const TRamulTreeColumn&) = delete;
    TRamulTreeColumn& operator=(const TRamulTreeColumn&) = delete;

    TColumnIndex Index() const { return index_; }
    TRamulTreeColumns& Collection() const { return collection_; }

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode value);
    // The caption's own alignment when coUseCaptionAlignment is set, else Alignment.
    TAlignment CaptionAlignment() const;
    void SetCaptionAlignment(TAlignment value);
    const std::string& CaptionText() const { return captionText_; }
    void SetCaptionText(const std::string& value) { captionText_ = value; }
    TCheckType CheckType() const { return checkType_; }
    void SetCheckType(TCheckType value);
    TCheckState CheckState() const { return checkState_; }
    void SetCheckState(TCheckState value);
    bool CheckBox() const { return checkBox_; }
    void SetCheckBox(bool value);
    TColumnColor Color() const { return color_; }
    void SetColor(TColumnColor value);
    TSortDirection DefaultSortDirection() const { return defaultSortDirection_; }
    void SetDefaultSortDirection(TSortDirection value) { defaultSortDirection_ = value; }
    const std::string& GroupText() const { return groupText_; }
    void SetGroupText(const std::string& value) { groupText_ = value; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t value);
    TRTHeaderColumnLayout Layout() const { return layout_; }
    void SetLayout(TRTHeaderColumnLayout value);
    int32_t Margin() const { return margin_; }
    // A negative margin becomes 4.
    void SetMargin(int32_t value);
    int32_t MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int32_t value);
    int32_t MinWidth() const { return minWidth_; }
    void SetMinWidth(int32_t value);
    TRTColumnOptions Options() const { return options_; }
    void SetOptions(TRTColumnOptions value);
    uint32_t Position() const { return position_; }
    // Moves the column in the display order (clamped to the last position); it takes its
    // fixed state from its new neighbour so that fixed columns stay together at the left.
    void SetPosition(uint32_t value);
    int32_t Spacing() const { return spacing_; }
    void SetSpacing(int32_t value);
    TRamulTreeColumnStyle Style() const { return style_; }
    void SetStyle(TRamulTreeColumnStyle value);
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t value) { tag_ = value; }
    virtual const std::string& GetText() const { return text_; }
    virtual void SetText(const std::string& value);
    const std::string& Text() const { return GetText(); }
    bool Fixed() const { return options_.Contains(TRTColumnOption::coFixed); }
    void SetFixed(bool value);
    bool Visible() const { return options_.Contains(TRTColumnOption::coVisible); }
    void SetVisible(bool value);
    int32_t Width() const { return width_; }
    // Clamped to the limits (for a visible fixed column also to the fixed area's limits);
    // the auto-size column under hoAutoResize keeps the width its fit gave it.
    void SetWidth(int32_t value);

    int32_t Left() const { return left_; }
    int32_t LastWidth() const { return lastWidth_; }
    bool SpreadToggle() const { return spreadToggle_; }
    float SpringRest() const { return springRest_; }
    // Where header painting last put the check box or image; read by the hit tests.
    TTreeRect CheckRect;
    bool CheckShown = false;

    // Text, or "Column %d" with the index when there is none.
    virtual std::string GetDisplayName() const;
    // The column's cell in the header, not moved by scrolling.
    virtual TTreeRect HeaderCellRect() const;
    // Left moved by the horizontal scroll offset, except for a visible fixed column.
    int32_t ScrolledLeft() const;
    void Edges(int32_t& left, int32_t& right) const;
    void AdoptTreeBiDiMode();
    void AdoptTreeColor();
    // Back to the width before the latest change, within the limits.
    void RestoreWidth();
    virtual void Assign(const TRamulTreeColumn& source);
    virtual bool Equals(const TRamulTreeColumn& other) const;

protected:
    // This column alone changed: the collection updates unless it is inside its bracket.
    void Changed();

private:
    friend class TRamulTreeColumns;
    friend class TRTHeader;
    TRTHeader& Header() const;
    // The second half of making a column, once the collection holds it.
    void InitNew(int32_t pixelsPerInch);
    // The width limits of a visible fixed column under the fixed area's percentages.
    int32_t ClampFixedWidth(int32_t value) const;

    TRamulTreeColumns& collection_;
    TColumnIndex index_ = 0;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
    TAlignment captionAlignment_ = TAlignment::taLeftJustify;
    std::string captionText_;
    TCheckType checkType_ = TCheckType::ctCheckBox;
    TCheckState checkState_ = TCheckState::csUncheckedNormal;
    bool checkBox_ = false;
    TColumnColor color_ = clWindowColor;
    TSortDirection defaultSortDirection_ = TSortDirection::sdAscending;
    std::string groupText_;
    std::string hint_;
    int32_t imageIndex_ = -1;
    TRTHeaderColumnLayout layout_ = TRTHeaderColumnLayout::blGlyphLeft;
    int32_t margin_ = 0;
    int32_t maxWidth_ = 10000;
    int32_t minWidth_ = 10;
    TRTColumnOptions options_ = kDefaultColumnOptions;
    uint32_t position_ = 0;
    int32_t spacing_ = 0;
    TRamulTreeColumnStyle style_ = TRamulTreeColumnStyle::vsText;
    intptr_t tag_ = 0;
    std::string text_;
    int32_t width_ = 0;
    int32_t left_ = 0;
    int32_t lastWidth_ = 0;
    bool spreadToggle_ = false;
    float springRest_ = 0;
};

using TColumnsArray = std::vector<TRamulTreeColumn*>;

class TRamulTreeColumns {
public:
    explicit TRamulTreeColumns(TRTHeader& header);
    virtual ~TRamulTreeColumns();
    TRamulTreeColumns(const TRamulTreeColumns&) = delete;
    TRamulTreeColumns& operator=(const TRamulTreeColumns&) = delete;

    TRTHeader& Header() const { return header_; }
    TColumnIndex Count() const { return static_cast<TColumnIndex>(items_.size()); }
    // The column with that index; ERamulTreeError for an index outside the collection.
    TRamulTreeColumn& Items(TColumnIndex index) const;
    TRamulTreeColumn& operator[](TColumnIndex index) const { return Items(index); }
    virtual TRamulTreeColumn& Add();
    // Removes the column: the display order closes up and every index the header and the
    // collection keep follows (a removed one becomes -1).
    void Delete(TColumnIndex index);
    virtual void Clear();

    // The collection's change bracket: inside it changes are not applied until its end.
    void BeginUpdate();
    void EndUpdate();
    uint32_t UpdateCount() const { return updateCount_; }

    // ---- Display order and look-ups ---------------------------------------------------
    const std::vector<TColumnIndex>& PositionTable() const { return positionTable_; }
    // The column at a display position; -1 beyond the last.
    virtual TColumnIndex ColumnAtPosition(uint32_t position) const;
    // The column under a point of the tree window; -2 outside every column, above or below
    // the tree and in the group row.
    virtual TColumnIndex ColumnAtPoint(TTreePoint p, bool relative) const;
    // The same without the vertical tests, with the column's edges.
    TColumnIndex ColumnAtPointWithEdges(TTreePoint p, int32_t& left, int32_t& right, bool relative) const;
    void ColumnEdges(TColumnIndex column, int32_t& left, int32_t& right) const;
    TColumnIndex FirstVisibleColumn(bool considerAllowFocus = false) const;
    TColumnIndex LastVisibleColumn(bool considerAllowFocus = false) const;
    TColumnIndex NextColumn(TColumnIndex column) const;
    TColumnIndex PreviousColumn(TColumnIndex column) const;
    TColumnIndex NextVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
    TColumnIndex PreviousVisibleColumn(TColumnIndex column, bool considerAllowFocus = false) const;
    TColumnsArray CollectVisibleColumns() const;
    int32_t FixedAreaWidth() const;
    int32_t TotalColumnsWidth() const;
    bool ColumnExists(TColumnIndex column) const { return column >= 0 && column < Count(); }
    int32_t MeanVisibleWidth() const;

    // ---- Widths -------------------------------------------------------------------------
    int32_t DefaultWidth() const { return defaultWidth_; }
    void SetDefaultWidth(int32_t value) { defaultWidth_ = value; }
    // An index outside the collection is ignored.
    void SetColumnWidth(TColumnIndex column, int32_t newWidth);
    // The auto-size column takes the client width the other visible columns leave.
    void FitAutoSizeColumn(bool force);
    bool CanResizeColumnAt(TTreePoint p, TColumnIndex column) const;

    // ---- The header's mouse handling ---------------------------------------------------------
    // A click on the header at p: the click column, a check box toggled by the left button,
    // the click sort, OnHeaderClick or OnHeaderDblClick.
    virtual void ProcessHeaderClick(TTreePoint p, TMouseButton button, TShiftState shift, bool force, bool dblClick);
    // The hot column under p (header coordinates); true when it changed.
    bool TrackHoverColumn(TTreePoint p);
    // The column under p becomes the pressed column when clickable; answers the column under p.
    TColumnIndex PickPressedColumn(TTreePoint p);

    // ---- Position table ------------------------------------------------------------------
    void SyncPositionTable();
    void RebuildPositionTable();
    void ResetPositionTable(bool reverse);
    void RecomputeLefts(bool force);
    bool PositionsStale() const { return positionsStale_; }

    // The header's mouse handling and column dragging keep these.
    TColumnIndex HoverColumn = NoColumn;
    TColumnIndex PressedColumn = NoColumn;
    TColumnIndex TrackColumn = NoColumn;
    TColumnIndex ClickColumn = NoColumn;
    bool CheckBoxHit = false;
    TColumnIndex DragColumn = NoColumn;
    TColumnIndex DropColumn = NoColumn;
    bool DropOnLeft = false;

    virtual void Assign(const TRamulTreeColumns& source);
    virtual bool Equals(const TRamulTreeColumns& other) const;

    // After a change of one column (nullptr: of the collection).
    virtual void Update(TRamulTreeColumn* item);

    // ---- Painting ---------------------------------------------------------------------------
    // The header composed off screen and copied into the rectangle r of the paint target in
    // one opaque copy: the scrolled part, then the fixed part over it. hOffset is minus the
    // tree's effective horizontal scroll offset.
    virtual void PaintHeader(html::TGlimmetPaintTarget target, const TTreeRect& r, int32_t hOffset);
    // The stretch r of header content (header coordinates) painted with its top-left corner
    // at target on the canvas.
    virtual void PaintHeaderSection(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, TTreePoint target,
                                    int32_t rtlOffset);
    html::TGlimmetBitmap& HeaderBitmap() { return *headerBitmap_; }
    // Header images, made on the header bitmap's canvas.
    TTreeImageCache& ImageCache() { return *imageCache_; }

private:
    friend class TRamulTreeColumn;
    void MovePositionEntry(TRamulTreeColumn& column, uint32_t newPosition);
    void RemovePositionEntry(TColumnIndex index);
    TColumnIndex VisibleStep(TColumnIndex column, bool forward, bool considerAllowFocus) const;

    TRTHeader& header_;
    std::vector<std::unique_ptr<TRamulTreeColumn>> items_;
    std::vector<TColumnIndex> positionTable_;
    int32_t defaultWidth_;
    bool positionsStale_ = false;
    bool clearing_ = false;
    uint32_t updateCount_ = 0;
    // The cache is freed first: it gives its images back to the bitmap's canvas.
    std::unique_ptr<html::TGlimmetBitmap> headerBitmap_ = std::make_unique<html::TGlimmetBitmap>();
    std::unique_ptr<TTreeImageCache> imageCache_ = std::make_unique<TTreeImageCache>(&headerBitmap_->Canvas());
};

}  // namespace quenvail::tree
