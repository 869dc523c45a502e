// The string tree's texts: fetching them from the owner, measuring them, the main column's
// width cache and shortening with "…".

#include "tree/strings/Ramulet.Core.StringTree.h"

#include <cmath>

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRSTTextType;

// Supplies the string tree's texts and their sizes. GetNormalText is the common source: it
// initialises the node, starts from the default text and lets OnGetText replace it; measuring,
// column spanning, searching and tooltips build on it. GetNodeWidth caches the main column's width
// inside the node itself, where 0 stands for not measured, and InvalidateNode, ReinitNode and
// FontChanged reset it. Measuring often borrows the tree's shared drawing canvas, so the font has
// to be assigned anew before it is used.
void TCustomStringTreeOptions::SetStringOptions(TRTStringOptions value) {
    if (value == stringOptions_) return;
    // Compared before the new value is stored. Only this option triggers a repaint here.
    const bool staticTextChanged = value.Contains(TRTStringOption::toShowStaticText) !=
                                   stringOptions_.Contains(TRTStringOption::toShowStaticText);
    stringOptions_ = value;
    // Without an owner, while loading, or before there is a window, there is nothing on screen to
    // refresh.
    if (staticTextChanged && owner_ && !owner_->IsLoading() && owner_->Host().HasWindow())
        owner_->Host().InvalidateAll();
}

void TCustomStringTreeOptions::AssignTo(TCustomRamulTreeOptions& dest) const {
    if (&dest == this) return;
    // The target may be plain tree options with no string options; then only the inherited part is
    // copied.
    if (auto* strings = dynamic_cast<TCustomStringTreeOptions*>(&dest)) strings->SetStringOptions(stringOptions_);
    TCustomRamulTreeOptions::AssignTo(dest);
}

TCustomRamulStringTree::TCustomRamulStringTree(TreeHost& host, bool ownedByForm) : TBaseRamulTree(host) {
    // The base constructor has already created plain options. Their values are copied into the
    // string variant before it takes their place, since the move destroys the old object.
    auto options = std::make_unique<TStringTreeOptions>(this);
    options_->AssignTo(*options);
    options_ = std::move(options);
    if (!ownedByForm) defaultText_ = "Node";
    // Reserves four bytes in the node's internal data and keeps their offset, which WidthSlot adds
    // to the node's address.
    textWidthOffset_ = static_cast<int32_t>(AllocateInternalDataArea(sizeof(uint32_t)));
}

TCustomRamulStringTree::~TCustomRamulStringTree() = default;

void TCustomRamulStringTree::SetDefaultText(const std::string& value) {
    if (value == defaultText_) return;
    defaultText_ = value;
    RepaintUnlessLoading();
}

void TCustomRamulStringTree::RaiseGetText(PRamulNode node, TColumnIndex column, TRSTTextType textType,
                                          std::string& text) {
    // A handler that leaves the text alone keeps what the caller passed in. GetNormalText relies
    // on this for its default text.
    if (OnGetText) OnGetText(this, node, column, textType, text);
}

std::string TCustomRamulStringTree::GetNormalText(PRamulNode node, TColumnIndex column) {
    // The node is initialised first, so the owner is not asked for the text of a node it has not
    // yet set up.
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    std::string text = defaultText_;
    RaiseGetText(node, column, ttNormal, text);
    return text;
}

std::string TCustomRamulStringTree::GetStaticText(PRamulNode node, TColumnIndex column) {
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    // Starts empty, so without a handler there is no static text; the default text applies to
    // normal text only.
    std::string text;
    RaiseGetText(node, column, ttStatic, text);
    return text;
}

void TCustomRamulStringTree::RaiseNewText(PRamulNode node, TColumnIndex column, const std::string& text) {
    if (OnNewText) OnNewText(this, node, column, text);
    // During an update the scroll bar is left alone, which spares a recalculation for each text
    // changed.
    if (UpdateCount() == 0) UpdateHorizontalScrollBar(true);
}

void TCustomRamulStringTree::RaisePaintText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                            TColumnIndex column, TRSTTextType textType) {
    if (OnPaintText) OnPaintText(this, canvas, node, column, textType);
}

// ---- Measuring ----------------------------------------------------------------------------

TColumnIndex TCustomRamulStringTree::TextMainColumn() const { return Header().MainColumn(); }

html::TGlimmetTextFormat TCustomRamulStringTree::CellTextFormat(TAlignment alignment, TBiDiMode biDiMode,
                                                               PRamulNode node) const {
    // A null node is taken as single-line.
    return TextFormatFor(alignment, biDiMode, node && node->States.Contains(vsMultiline));
}

TTreeSize TCustomRamulStringTree::MeasureCellText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                                  TColumnIndex column, const std::string& text) {
    const html::TGlimmetTextFormat format = CellTextFormat(Alignment(), BiDiMode(), node);
    const html::TGlimmetTextLayoutResult measured = canvas->MeasureText(text, format, 0, 0);
    // Rounded up, so 50.2 becomes 51 and the last glyph does not lose a fraction of a pixel. The
    // handlers below receive the rounded sizes, and what they leave there is returned unchecked.
    int32_t width = static_cast<int32_t>(std::ceil(measured.Width));
    int32_t height = static_cast<int32_t>(std::ceil(measured.Height));
    if (OnMeasureTextWidth) OnMeasureTextWidth(this, canvas, node, column, text, width);
    if (OnMeasureTextHeight) OnMeasureTextHeight(this, canvas, node, column, text, height);
    return {width, height};
}

int32_t TCustomRamulStringTree::CellTextWidth(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                              TColumnIndex column, const std::string& text) {
    // An empty text needs no font and raises no events; its width is just the margins.
    if (text.empty()) return 2 * TextMargin();
    AssignCanvasFont(*canvas, Font());
    RaisePaintText(canvas, node, column, ttNormal);  // the handler may change the font measured
    return 2 * TextMargin() + MeasureCellText(canvas, node, column, text).Width;
}

int32_t TCustomRamulStringTree::StaticTextWidth(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                                TColumnIndex column, const std::string& text) {
    // Must agree with the conditions in PaintCellText, or room would be kept for static text that
    // is not painted.
    if (text.empty() || Alignment() == TAlignment::taCenter || node->States.Contains(vsMultiline) ||
        !StringTreeOptions().StringOptions().Contains(TRTStringOption::toShowStaticText))
        return 0;
    AssignCanvasFont(*canvas, Font());
    RaisePaintText(canvas, node, column, ttStatic);
    // Only one margin: the normal text's width already carries its own two, and this one is the
    // gap between the texts.
    return MeasureCellText(canvas, node, column, text).Width + TextMargin();
}

uint32_t* TCustomRamulStringTree::WidthSlot(PRamulNode node) const {
    // The root has no width slot, so callers must be ready for null.
    if (!node || IsRoot(node)) return nullptr;
    // The slot lies at a fixed byte offset from the node's start, valid only for nodes allocated
    // with the internal area the constructor reserved.
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(node) + textWidthOffset_);
}

uint32_t TCustomRamulStringTree::CachedTextWidth(PRamulNode node) const {
    const uint32_t* slot = WidthSlot(node);
    return slot ? *slot : 0;
}

int32_t TCustomRamulStringTree::GetNodeWidth(PRamulNode node, TColumnIndex column,
                                             html::TGlimmetDrawingCanvas* canvas) {
    uint32_t* slot = WidthSlot(node);
    if (!slot) return 0;
    // A multiline text wraps to its column, so the column's width is the answer and nothing is
    // measured.
    if (column >= 0 && node->States.Contains(vsMultiline) && Header().Columns().ColumnExists(column))
        return Header().Columns()[column].Width();
    if (!canvas) canvas = &DrawingCanvas();
    // There is one slot per node, kept for the main column; other columns are measured again on
    // every call.
    if (column != TextMainColumn()) return CellTextWidth(canvas, node, column, GetNormalText(node, column));
    if (*slot == 0) {
        // Texts and fonts that depend on outside data stay as first measured until the slot is
        // reset, so a change in them needs InvalidateNode. A negative width from a handler is
        // stored as 0 and measured again next time.
        const int32_t width = CellTextWidth(canvas, node, column, GetNormalText(node, column));
        *slot = static_cast<uint32_t>(std::max(width, 0));
    }
    return static_cast<int32_t>(*slot);
}

int32_t TCustomRamulStringTree::GetNodeExtraWidth(PRamulNode node, TColumnIndex column) {
    if (!node || IsRoot(node)) return 0;
    return StaticTextWidth(&DrawingCanvas(), node, column, GetStaticText(node, column));
}

int32_t TCustomRamulStringTree::MultilineTextHeight(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                                    TColumnIndex column) {
    if (!canvas) canvas = &DrawingCanvas();
    const TRamulTreeColumns& columns = Header().Columns();
    // Only the fields needed to find the cell's horizontal extent are filled in; top and bottom
    // stay 0 because the height is the result sought.
    TCellPaintRecord record;
    record.Canvas = canvas;
    record.Node = node;
    record.Column = column;
    if (columns.ColumnExists(column)) {
        record.CellRect = {columns[column].Left(), 0, columns[column].Left() + columns[column].Width(), 0};
        record.BiDiMode = columns[column].BiDiMode();
    } else {
        record.CellRect = {0, 0, ClientWidth(), 0};
        record.BiDiMode = BiDiMode();
    }
    TColumnIndex next = NoColumn;
    // May widen the rectangle over empty columns to the right, giving the text more room and fewer
    // lines. The next column itself is not needed here.
    FindSpanColumn(record, next);
    TTreeRect& r = record.CellRect;
    r.Left += Margin() + TextMargin();
    if (column == TextMainColumn()) {
        const TRTPaintOptions paint = TreeOptions().PaintOptions();
        // A node at level 2 with the root level shown has 3 levels of indent, 54 pixels at an
        // indent of 18. With fixed indent it is one level, 18 pixels, at any depth.
        int32_t levels = static_cast<int32_t>(NodeLevel(node)) + (paint.Contains(TRTPaintOption::toShowRoot) ? 1 : 0);
        if (paint.Contains(TRTPaintOption::toFixedIndent)) levels = 1;
        r.Left += static_cast<int32_t>(Indent()) * levels;
    }
    r.Right -= TextMargin();
    AssignCanvasFont(*canvas, Font());
    const html::TGlimmetTextFormat format = TextFormatFor(Alignment(), BiDiMode(), true);
    // The width is fixed and the height is left at 0, so the wrapped text's own height comes back.
    const html::TGlimmetTextLayoutResult measured =
        canvas->MeasureText(GetNormalText(node, column), format, static_cast<float>(r.Right - r.Left), 0);
    int32_t height = static_cast<int32_t>(std::ceil(measured.Height));
    // One more pixel for the grid line, so that it does not cut into the last line of text.
    if (TreeOptions().PaintOptions().Contains(TRTPaintOption::toShowHorzGridLines)) ++height;
    return height;
}

void TCustomRamulStringTree::CellTextLayout(PRamulNode node, TColumnIndex column, html::TGlimmetDrawingFont& font,
                                            TTreeRect& rect, std::string& text) {
    text = GetNormalText(node, column);
    rect = GetDisplayRect(node, column, true);
    if (TreeOptions().PaintOptions().Contains(TRTPaintOption::toShowHorzGridLines)) ++rect.Bottom;
    font = Font();
    html::TGlimmetDrawingCanvas& canvas = DrawingCanvas();
    AssignCanvasFont(canvas, font);
    // Depends on the font assigned just above, since the shared canvas may still hold the font of
    // an earlier measurement.
    const auto lineHeight = static_cast<int32_t>(std::ceil(canvas.TextHeight()));
    const int32_t spare = (rect.Bottom - rect.Top) - lineHeight;
    // Centres one line in the cell: with 24 pixels and a line of 16, 8 are spare, so the top moves
    // down by 4 and the bottom lies 16 below it. A cell no higher than the line keeps its
    // rectangle.
    if (spare > 0) {
        rect.Top += spare / 2;
        rect.Bottom = rect.Top + lineHeight;
    }
}

// ---- The width cache ------------------------------------------------------------------------

TTreeRect TCustomRamulStringTree::InvalidateNode(PRamulNode node) {
    if (uint32_t* slot = WidthSlot(node)) {
        *slot = 0;
        // The text may now wrap differently, so the measured height is given up together with the
        // width.
        node->States.Exclude(vsHeightMeasured);
    }
    return TBaseRamulTree::InvalidateNode(node);
}

void TCustomRamulStringTree::ReinitNode(PRamulNode node, bool recursive) {
    // Reset before the base call, so a width asked for while the node is reinitialised is measured
    // afresh.
    if (uint32_t* slot = WidthSlot(node)) *slot = 0;
    TBaseRamulTree::ReinitNode(node, recursive);
}

void TCustomRamulStringTree::ClearTextWidthCache() {
    // Every existing node, none initialised: pre-order through the links.
    const PRamulNode root = RootNode();
    // Starts below the root, the one node without a slot, so the pointer can be used without a
    // test. Going through the links avoids initialising nodes merely to clear them.
    for (PRamulNode node = root->FirstChild; node;
         node = node->FirstChild ? node->FirstChild : NextAfterSubtree(node, root))
        *WidthSlot(node) = 0;
}

void TCustomRamulStringTree::FontChanged() {
    TBaseRamulTree::FontChanged();
    DrawingCanvas().Font = Font();
    // The cached widths were measured with the old font.
    ClearTextWidthCache();
}

// ---- Cells ----------------------------------------------------------------------------------

std::string TCustomRamulStringTree::ShortenCellText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node,
                                                    TColumnIndex column, const std::string& text, int32_t width) {
    std::string result;
    bool done = false;
    if (OnShortenString) OnShortenString(this, canvas, node, column, text, width, result, done);
    // Once the handler reports it is done its result stands, even an empty one. Otherwise whatever
    // it wrote is dropped and the canvas shortens the text.
    if (done) return result;
    return canvas->ShortenText(text, static_cast<float>(width));
}

void TCustomRamulStringTree::FindSpanColumn(TCellPaintRecord& paintInfo, TColumnIndex& nextColumn) {
    const TRamulTreeColumns& columns = Header().Columns();
    // Spanning runs to the right only, so a cell that is not left-to-right goes to the base
    // handling, as does a tree without the option or without columns.
    if (!TreeOptions().AutoOptions().Contains(TRTAutoOption::toAutoSpanColumns) || !Header().ColumnsPresent() ||
        paintInfo.BiDiMode != TBiDiMode::bdLeftToRight) {
        TBaseRamulTree::FindSpanColumn(paintInfo, nextColumn);
        return;
    }
    nextColumn = columns.NextVisibleColumn(paintInfo.Column);
    // If the columns after the cell are empty and 50 and 30 wide and the third holds text, Right
    // grows by 80 and nextColumn names that third column. A first neighbour with text leaves the
    // cell as it was.
    while (columns.ColumnExists(nextColumn) && RaiseGetCellIsEmpty(paintInfo.Node, nextColumn) &&
           columns[nextColumn].BiDiMode() == TBiDiMode::bdLeftToRight) {
        paintInfo.CellRect.Right += columns[nextColumn].Width();
        nextColumn = columns.NextVisibleColumn(nextColumn);
    }
}

bool TCustomRamulStringTree::RaiseGetCellIsEmpty(PRamulNode node, TColumnIndex column) {
    // The default text counts as content, so a tree with one has no empty cells where the handler
    // leaves the text alone.
    if (!GetNormalText(node, column).empty()) return false;
    return TBaseRamulTree::RaiseGetCellIsEmpty(node, column);
}

int32_t TCustomRamulStringTree::RaiseIncrementalSearch(PRamulNode node, const std::string& searchText) {
    // 0 means the node matches, anything else that it does not. With a handler set, the comparison
    // below is skipped.
    if (OnIncrementalSearch) return TBaseRamulTree::RaiseIncrementalSearch(node, searchText);
    // Needed because every text starts with the empty string, so an empty search would match any
    // node.
    if (searchText.empty()) return 1;
    // Byte for byte: the same letter case only.
    return GetNormalText(node, FocusedColumn()).starts_with(searchText) ? 0 : 1;
}

std::string TCustomRamulStringTree::GetNodeHint(PRamulNode node, TColumnIndex column,
                                                TRTTooltipLineBreakStyle& lineBreakStyle) {
    std::string text = TBaseRamulTree::GetNodeHint(node, column, lineBreakStyle);
    // The handler receives the inherited hint and may keep, change or replace it.
    if (OnGetHint) OnGetHint(this, node, column, lineBreakStyle, text);
    return text;
}

std::string TCustomRamulStringTree::GetNodeTooltip(PRamulNode node, TColumnIndex column,
                                                   TRTTooltipLineBreakStyle& lineBreakStyle) {
    std::string text = TBaseRamulTree::GetNodeTooltip(node, column, lineBreakStyle);
    // Without a handler the tooltip is the cell's full text, which is what a shortened cell hides;
    // the inherited text is used only as the handler's starting value.
    if (!OnGetHint) return GetNormalText(node, column);
    OnGetHint(this, node, column, lineBreakStyle, text);
    return text;
}

html::TGlimmetDrawingFont TCustomRamulStringTree::HintFont(PRamulNode node, TColumnIndex column) {
    html::TGlimmetDrawingCanvas& canvas = DrawingCanvas();
    AssignCanvasFont(canvas, Font());
    // The handler's font changes are taken along, so the hint looks like the cell. The font is
    // returned by value, so later use of the shared canvas does not alter it.
    RaisePaintText(&canvas, node, column, ttNormal);
    return canvas.Font;
}

}  // namespace quenvail::tree
