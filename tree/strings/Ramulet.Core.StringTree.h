#pragma once
// The string tree: a grid of text cells over the base tree. The tree keeps no text; each
// cell asks its owner through OnGetText every time it is painted, measured, searched,
// filtered or exported. Only the main column's text width is kept per node, in the node's
// internal data area, because hit tests and scroll ranges ask for it all the time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

enum class TRTStringOption : uint8_t { toShowStaticText, toAutoAcceptEditChange };
using TRTStringOptions = TEnumSet<TRTStringOption, uint8_t>;

// Which of a cell's two texts is asked for: the normal one, or the static one shown after it.
enum class TRSTTextType : uint8_t { ttNormal, ttStatic };

class TCustomRamulStringTree;

class TCustomStringTreeOptions : public TCustomRamulTreeOptions {
public:
    explicit TCustomStringTreeOptions(TBaseRamulTree* owner) : TCustomRamulTreeOptions(owner) {}

    TRTStringOptions StringOptions() const { return stringOptions_; }
    // A change of toShowStaticText repaints the owner (not while it loads or has no window).
    virtual void SetStringOptions(TRTStringOptions value);
    // Another string tree's options get the string options first, then the other sets.
    void AssignTo(TCustomRamulTreeOptions& dest) const override;

private:
    TRTStringOptions stringOptions_{TRTStringOption::toAutoAcceptEditChange};
};

// The options object of the published string tree; the same sets.
class TStringTreeOptions : public TCustomStringTreeOptions {
public:
    using TCustomStringTreeOptions::TCustomStringTreeOptions;
};

using TRTPaintText = std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas,
                                        PRamulNode node, TColumnIndex column, TRSTTextType textType)>;
using TRSTGetTextEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column,
                                            TRSTTextType textType, std::string& cellText)>;
// A node's hint or tooltip text and how it breaks into lines.
using TRTGetHintEvent = std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column,
                                           TRTTooltipLineBreakStyle& lineBreakStyle, std::string& hintText)>;
using TRSTNewTextEvent =
    std::function<void(TBaseRamulTree* sender, PRamulNode node, TColumnIndex column, const std::string& newText)>;
using TRSTShortenStringEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, const std::string& s, int32_t textSpace, std::string& result, bool& done)>;
using TRTMeasureTextEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, const std::string& cellText, int32_t& extent)>;
using TRTDrawTextEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, const std::string& cellText, const TTreeRect& cellRect,
                       bool& defaultDraw)>;

class TCustomRamulStringTree : public TBaseRamulTree {
public:
    // A tree made in code (no owning form) shows "Node" until OnGetText answers; one a form
    // owns starts with an empty default text.
    explicit TCustomRamulStringTree(TreeHost& host, bool ownedByForm = false);
    ~TCustomRamulStringTree() override;

    TRTPaintText OnPaintText;
    TRSTGetTextEvent OnGetText;
    TRTGetHintEvent OnGetHint;
    TRSTNewTextEvent OnNewText;
    TRSTShortenStringEvent OnShortenString;
    TRTMeasureTextEvent OnMeasureTextWidth;
    TRTMeasureTextEvent OnMeasureTextHeight;
    TRTDrawTextEvent OnDrawText;

    const std::string& DefaultText() const { return defaultText_; }
    // Repaints on a change unless the tree is loading.
    void SetDefaultText(const std::string& value);
    int32_t TextWidthOffset() const { return textWidthOffset_; }
    TCustomStringTreeOptions& StringTreeOptions() const { return static_cast<TCustomStringTreeOptions&>(*options_); }

    // OnGetText when assigned; otherwise text stays as it came. The texts for copying,
    // export and comparing are read through this.
    virtual void RaiseGetText(PRamulNode node, TColumnIndex column, TRSTTextType textType, std::string& text);
    // The normal text (starting from DefaultText) and the static text (starting empty) of a
    // cell, the node initialised first.
    std::string GetNormalText(PRamulNode node, TColumnIndex column);
    std::string GetStaticText(PRamulNode node, TColumnIndex column);

    // The width a node's content needs in a column; the main column's is cached per node.
    // canvas nullptr: the measuring canvas.
    virtual int32_t GetNodeWidth(PRamulNode node, TColumnIndex column, html::TGlimmetDrawingCanvas* canvas);
    // The cached main-column width of a node; 0 when not measured (and for nil and the root).
    uint32_t CachedTextWidth(PRamulNode node) const;

    // The column-0 texts of the selected nodes, kept while toRestoreSelection is on (nullptr
    // until the first selection needs it).
    const std::vector<std::string>* SelectionTexts() const { return selectionTexts_.get(); }

    TTreeRect InvalidateNode(PRamulNode node) override;
    void ReinitNode(PRamulNode node, bool recursive) override;
    void ClearTextWidthCache() override;
    void AddToSelection(PRamulNode node) override;
    void RemoveFromSelection(PRamulNode node) override;
    PRamulNode AddChildNode(PRamulNode parent, uint64_t userData = 0) override;

    // Hints: the control's hint, then OnGetHint; a tooltip without OnGetHint is the cell's
    // text. The tooltip's font is the tree's as OnPaintText changes it for the cell.
    std::string GetNodeHint(PRamulNode node, TColumnIndex column, TRTTooltipLineBreakStyle& lineBreakStyle) override;
    std::string GetNodeTooltip(PRamulNode node, TColumnIndex column,
                               TRTTooltipLineBreakStyle& lineBreakStyle) override;
    html::TGlimmetDrawingFont HintFont(PRamulNode node, TColumnIndex column) override;

    // The cell paint operations of the row painting.
    void PaintCellText(TCellPaintRecord& paintInfo) override;
    void FindSpanColumn(TCellPaintRecord& paintInfo, TColumnIndex& nextColumn) override;
    bool RaiseGetCellIsEmpty(PRamulNode node, TColumnIndex column) override;
    int32_t RaiseIncrementalSearch(PRamulNode node, const std::string& searchText) override;

    // Overridable steps of drawing and measuring a cell's text.
    virtual void DrawCellText(TCellPaintRecord& paintInfo, const std::string& text);
    virtual void DrawCellStaticText(TCellPaintRecord& paintInfo, const std::string& text);
    virtual int32_t StaticTextWidth(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                    const std::string& text);
    virtual int32_t CellTextWidth(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                  const std::string& text);
    virtual void RaiseNewText(PRamulNode node, TColumnIndex column, const std::string& text);
    virtual void RaisePaintText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                TRSTTextType textType);
    // OnShortenString, else the canvas's shortening with "…".
    virtual std::string ShortenCellText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                        const std::string& text, int32_t width);
    virtual void OutputCellText(TCellPaintRecord& paintInfo, const std::string& text, const TTreeRect& rect,
                                const html::TGlimmetTextFormat& format);
    // The height of the node's normal text wrapped into the room the cell leaves it (spanned
    // over empty cells to its right), plus the grid line's pixel.
    virtual int32_t MultilineTextHeight(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column);
    // The cell's normal text and its text box, one line of the font high, centred in the box.
    virtual void CellTextLayout(PRamulNode node, TColumnIndex column, html::TGlimmetDrawingFont& font,
                                TTreeRect& rect, std::string& text);
    // Whole pixels, rounded up; the measuring events may change them.
    virtual TTreeSize MeasureCellText(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                      const std::string& text);

protected:
    int32_t GetNodeWidth(PRamulNode node, TColumnIndex column) override { return GetNodeWidth(node, column, nullptr); }
    int32_t GetNodeExtraWidth(PRamulNode node, TColumnIndex column) override;
    void FontChanged() override;
    // The main column: the header's, or the one pseudo-column of a tree without columns.
    TColumnIndex TextMainColumn() const;
    // The format of the tree's text: alignment and reading order, wrapping for multi-line nodes.
    html::TGlimmetTextFormat CellTextFormat(TAlignment alignment, TBiDiMode biDiMode, PRamulNode node) const;

private:
    uint32_t* WidthSlot(PRamulNode node) const;
    // The canvas font becomes the tree's font, the colour the one a cell's normal text has.
    void PrepareNormalTextFont(TCellPaintRecord& paintInfo);
    bool SelectionShowsFocused() const;
    // The column-0 text that keys a node in SelectionTexts.
    std::string SelectionKey(PRamulNode node);

    std::string defaultText_;
    int32_t textWidthOffset_ = 0;
    // Sorted, compared without regard to ASCII case, no duplicates.
    std::unique_ptr<std::vector<std::string>> selectionTexts_;
};

// The string tree every list of the program uses.
class TRamulStringTree : public TCustomRamulStringTree {
public:
    using TCustomRamulStringTree::TCustomRamulStringTree;

    TStringTreeOptions& TreeOptions() const { return static_cast<TStringTreeOptions&>(*options_); }
    // Copies the given options into the tree's own object.
    void SetTreeOptions(const TCustomRamulTreeOptions& source) { source.AssignTo(*options_); }

    // Hides the nodes none of whose cells contain the text (ignoring case), keeping the
    // ancestors of every match; an empty text shows every node again. One update.
    void ApplyTextFilter(const std::string& text);

    // A double click raises OnNodeDblClick only on a node's item, never on its check box.
    void RaiseNodeDblClick(const THitInfo& hitInfo) override;
};

}  // namespace quenvail::tree
