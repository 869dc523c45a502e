#pragma once
// The tree's header: the strip above the rows that holds the columns, its height and its
// options, the sort state, the fixed area's limits, and the layout work over the columns
// (spreading a width change, spring columns, the auto-size column, scaling).

#include <cstdint>
#include <functional>
#include <memory>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Palette.h"
#include "tree/core/Ramulet.Core.Columns.h"
#include "tree/core/Ramulet.Core.MouseMessage.h"
#include "tree/paint/Ramulet.Core.Types.h"
#include "tree/paint/Ramulet.Sets.h"

namespace quenvail::tree {

class TBaseRamulTree;

enum class TRTHeaderOption : uint8_t {
    hoAutoResize,
    hoColumnResize,
    hoDblClickResize,
    hoDrag,
    hoGroupView,
    hoHotTrack,
    hoOwnerDraw,
    hoShowHint,
    hoShowImages,
    hoShowSortGlyphs,
    hoVisible,
    hoAutoSpring,
    hoFullRepaintOnResize,
    hoHeightResize,
    hoHeightDblClickResize,
    hoHeaderClickAutoSort,
};
using TRTHeaderOptions = TEnumSet<TRTHeaderOption, uint16_t>;

inline constexpr TRTHeaderOptions kDefaultHeaderOptions{TRTHeaderOption::hoColumnResize, TRTHeaderOption::hoDrag,
                                                        TRTHeaderOption::hoHotTrack,
                                                        TRTHeaderOption::hoShowSortGlyphs};

enum class TRTHeaderStyle : uint8_t { hsThickButtons, hsFlatButtons, hsPlates };

// What the header is doing: the mouse states, a spread writing widths, a layout
// recomputation running, and one owed for when the tree has a window.
enum class TRTHeaderState : uint8_t {
    DragArmed,
    DragActive,
    WidthTrackArmed,
    WidthTracking,
    HeightTrackArmed,
    HeightTracking,
    Spreading,
    Recomputing,
    RecomputePending,
};
using TRTHeaderStates = TEnumSet<TRTHeaderState, uint16_t>;

// Limits of the header's height and of the fixed columns' total width as percentages of the
// tree's size; 0 is no limit. The pairs stay consistent: a maximum below the minimum pulls it
// down, a minimum above the maximum pushes it up.
class TRTFixedAreaConstraints {
public:
    uint8_t MaxHeightPercent() const { return maxHeightPercent_; }
    uint8_t MaxWidthPercent() const { return maxWidthPercent_; }
    uint8_t MinHeightPercent() const { return minHeightPercent_; }
    uint8_t MinWidthPercent() const { return minWidthPercent_; }
    // Values above 100 become 100.
    void SetMaxHeightPercent(int32_t value);
    void SetMaxWidthPercent(int32_t value);
    void SetMinHeightPercent(int32_t value);
    void SetMinWidthPercent(int32_t value);
    void Assign(const TRTFixedAreaConstraints& source);
    std::function<void()> OnChange;

private:
    void Change() {
        if (OnChange) OnChange();
    }
    void SetPercent(uint8_t& field, uint8_t& partner, int32_t value, bool isMaximum);
    uint8_t maxHeightPercent_ = 0;
    uint8_t maxWidthPercent_ = 0;
    uint8_t minHeightPercent_ = 0;
    uint8_t minWidthPercent_ = 0;
};

class TRTHeader {
public:
    // Heights start at their design values scaled to the given resolution. A header without
    // a tree (tests of its own values) behaves as one whose tree has no window.
    explicit TRTHeader(int32_t pixelsPerInch, TBaseRamulTree* tree = nullptr);
    virtual ~TRTHeader();
    TRTHeader(const TRTHeader&) = delete;
    TRTHeader& operator=(const TRTHeader&) = delete;

    TBaseRamulTree* Tree() const { return tree_; }
    TRamulTreeColumns& Columns() const { return *columns_; }
    bool ColumnsPresent() const { return columns_->Count() > 0; }

    int32_t Height() const { return height_; }
    // Within MinHeight..MaxHeight and the height percentages of the client height plus the
    // header; without a window the value is stored as given and a recomputation is owed.
    void SetHeight(int32_t value);
    int32_t DefaultHeight() const { return defaultHeight_; }
    // Clamped to the height limits; a height that equalled the old default follows.
    void SetDefaultHeight(int32_t value);
    int32_t MinHeight() const { return minHeight_; }
    void SetMinHeight(int32_t value);
    int32_t MaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int32_t value);

    TRTHeaderOptions Options() const { return options_; }
    // Switching hoGroupView on doubles the height, switching it off halves it.
    void SetOptions(TRTHeaderOptions value);
    TRTHeaderStyle Style() const { return style_; }
    void SetStyle(TRTHeaderStyle value);
    TRTHeaderStates States() const { return states_; }
    TRTFixedAreaConstraints& FixedAreaConstraints() { return constraints_; }
    const TRTFixedAreaConstraints& FixedAreaConstraints() const { return constraints_; }

    // The font the header's captions are drawn with, in pixels at FontPixelsPerInch.
    const html::TGlimmetDrawingFont& Font() const { return font_; }
    // The header stops following the tree's font; the header is repainted.
    void SetFont(const html::TGlimmetDrawingFont& value);
    // The resolution the font's size is given at: the header's own until ScaleFontToPPI.
    int32_t FontPixelsPerInch() const { return fontPixelsPerInch_; }
    // On, the header shows the tree's font and keeps following it.
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    // The tree's font changed.
    void ParentFontChanged();

    TColumnIndex AutoSizeIndex() const { return autoSizeIndex_; }
    // Clamped to the columns; with hoAutoResize the column is fitted.
    void SetAutoSizeIndex(TColumnIndex value);
    // -1 while there is no column.
    TColumnIndex MainColumn() const { return ColumnsPresent() ? mainColumn_ : NoColumn; }
    // Clamped to the columns (stored as given while the tree loads).
    void SetMainColumn(TColumnIndex value);
    // After loading: the main column into 0..Count - 1.
    void ClampMainColumn();
    TColumnIndex SortColumn() const { return sortColumn_; }
    // Clamped to -1..Count - 1; an auto-sorting tree sorts again.
    void SetSortColumn(TColumnIndex value);
    TSortDirection SortDirection() const { return sortDirection_; }
    void SetSortDirection(TSortDirection value);

    // ---- Painting -------------------------------------------------------------------------
    // The colour the header is painted in; a change repaints the header.
    widgets::TColor Background() const { return background_; }
    void SetBackground(widgets::TColor value);
    // The list column images come from (not owned) and the design width of its pictures (0:
    // the list's); a change of either, or of the list's pictures, repaints the header, and a
    // list that goes away leaves the header without images.
    widgets::TCustomImageList* Images() const { return images_; }
    void SetImages(widgets::TCustomImageList* value);
    int32_t ImagesWidth() const { return imagesWidth_; }
    void SetImagesWidth(int32_t value);

    // ---- Column queries and fitting ------------------------------------------------------
    bool CanFocusColumn(TColumnIndex column) const;
    // Some visible column carries a group text: the upper half of the header is its row.
    bool HasGroupRow() const;
    // Fits the widths of the visible resizable columns at display positions
    // rangeStart..rangeEnd (-1: to the last) to their contents, inside the tree's operation.
    virtual void AutoFitColumns(TRamulAutoFitType fitType = TRamulAutoFitType::smaUseColumnOption,
                                int32_t rangeStart = -1, int32_t rangeEnd = -1);
    // Every visible resizable column back to its width before the latest change.
    void RestoreAllWidths();

    // ---- Layout ---------------------------------------------------------------------------
    // The strip in the tree window: the client width, the height when the header shows.
    TTreeRect HeaderRect() const;
    bool PointInHeader(TTreePoint p) const;
    // Within two pixels of the header's lower edge.
    bool PointOnHeaderEdge(TTreePoint p) const;
    // Spreads changeBy pixels over the columns rangeStart..rangeEnd holding every option of
    // mask, each within its limits; the pixels that do not divide evenly go to different
    // columns in successive runs. Answers the change applied.
    int32_t SpreadWidthChange(int32_t changeBy, TColumnIndex rangeStart, TColumnIndex rangeEnd,
                              TRTColumnOptions mask = TRTColumnOption::coVisible);
    // The height limits and the fixed area's width limits applied again.
    void RecomputeHeaderLayout();
    // On every size change of the tree: spring columns share the change of the width.
    void ApplySpring();
    // Repaints a column's cell (-1: the whole header), to the border when asked.
    void InvalidateHeaderCell(TColumnIndex column, bool expandToBorder);
    // After a resize: the column's group (or the column) to the border.
    void InvalidateColumnGroup(TColumnIndex column);

    // ---- Mouse ----------------------------------------------------------------------------
    // The window layer passes the tree's messages here first; true when the header consumed
    // the message (it may set the message's Result). While a header state is set it sees
    // every message and consumes mouse moves.
    virtual bool HandleHeaderMessage(TRTMouseMessage& message);
    // Looks for a resizable column's edge near p (from 3 px before to 5 px after it):
    // TrackColumn and the track start point are set on a hit.
    virtual bool FindSplitterColumn(TTreePoint p);
    // The lower edge may be dragged here (hoHeightResize, OnCanSplitterResizeHeader).
    bool CanResizeHeight(TTreePoint p);
    // The x at which the tracked column's width would be 0, and the press's y.
    TTreePoint TrackStartPoint() const { return trackStartPoint_; }
    TPopupMenuHandle PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenuHandle menu) { popupMenu_ = menu; }

    // Copies the settings and the columns of another header.
    virtual void Assign(const TRTHeader& source);
    // Heights, every column's width and (unless it follows the tree's) the font's size
    // multiplied by m / d.
    virtual void ScaleByRatio(int32_t m, int32_t d);
    // The tree's layout adjustment: the heights and column metrics that differ from their
    // scaled design values are multiplied by the factors (halves to even).
    virtual void ScaleByFactors(double xFactor, double yFactor);
    // The font moved to another resolution: its size follows, by the resolution rule.
    virtual void ScaleFontToPPI(int32_t pixelsPerInch);

protected:
    virtual void RaiseBeforeAutoFitColumn(TColumnIndex column, TRamulAutoFitType& fitType, bool& allowed);
    virtual void RaiseAfterAutoFitColumn(TColumnIndex column);

private:
    friend class TRamulTreeColumn;
    friend class TRamulTreeColumns;
    bool TreeHasWindow() const;
    int32_t TreeClientWidth() const;
    bool TreeLoading() const;
    void InvalidateTree() const;
    // Every change of the font ends here: the whole header is repainted.
    void FontChanged();
    // The font's size in whole pixels multiplied by m / d.
    void ScaleFontSize(int32_t m, int32_t d);
    // The header asks for an automatic sort after a change of the sort state.
    void SortIfAutoSorting();
    void ConstraintsChanged();
    // The click's sort: the column becomes the sort column or its direction turns.
    void SortByClick(TColumnIndex column);
    bool HandleHeaderMouseMove(const TRTMouseMessage& message, TShiftState shift);
    // A column edge the pointer can drag: the edge search, and outside the header only the
    // boundary between the fixed area and the scrolled columns.
    bool OnColumnEdge(TTreePoint p);
    bool AnyMouseState() const;
    void EndDrag();
    bool LeftButtonUp(TRTMouseMessage& message, TShiftState shift);
    bool DoubleClick(TRTMouseMessage& message, TMouseButton button, TShiftState shift);
    void RightButtonUp(TRTMouseMessage& message, TShiftState shift);

    TBaseRamulTree* tree_;
    int32_t pixelsPerInch_;
    std::unique_ptr<TRamulTreeColumns> columns_;
    int32_t height_;
    int32_t defaultHeight_;
    int32_t minHeight_;
    int32_t maxHeight_ = 10000;
    TRTHeaderOptions options_ = kDefaultHeaderOptions;
    TRTHeaderStyle style_ = TRTHeaderStyle::hsFlatButtons;
    html::TGlimmetDrawingFont font_;
    int32_t fontPixelsPerInch_;
    bool parentFont_ = false;
    TRTHeaderStates states_;
    // The left button went down on the header's own work (an edge, a draggable heading):
    // its release is the header's too, also after Escape or focus loss ended that work.
    bool ownsLeftPress_ = false;
    TRTFixedAreaConstraints constraints_;
    TColumnIndex autoSizeIndex_ = 0;
    TColumnIndex mainColumn_ = NoColumn;
    TColumnIndex sortColumn_ = NoColumn;
    TSortDirection sortDirection_ = TSortDirection::sdAscending;
    int32_t springReferenceWidth_ = 0;
    TTreePoint dragStartPoint_;  // screen coordinates
    TTreePoint trackStartPoint_;
    TPopupMenuHandle popupMenu_ = TPopupMenuHandle::None;
    widgets::TColor background_ = widgets::clBtnFace;
    widgets::TCustomImageList* images_ = nullptr;
    widgets::TChangeLink imagesLink_;
    int32_t imagesWidth_ = 0;
};

}  // namespace quenvail::tree
