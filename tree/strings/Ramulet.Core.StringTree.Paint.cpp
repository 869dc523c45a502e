// The string tree's part of painting a cell: the normal text, measured, shortened with "…"
// when it does not fit its column, and the static text after it.

#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TRSTTextType;


// Paints a string tree cell in two steps, the normal text and then the static text beside it.
// DrawCellText has to come first, because it stores in NodeWidth the width that DrawCellStaticText
// skips. Both steps prepare font and colour, let the paint event change them, and then force the
// disabled colour. The normal text goes out through OutputCellText, where the owner can take over
// the drawing.
bool TCustomRamulStringTree::SelectionShowsFocused() const {
    return Host().IsFocused() || TreeOptions().PaintOptions().Contains(TRTPaintOption::toPopupMode);
}

void TCustomRamulStringTree::PrepareNormalTextFont(TCellPaintRecord& paintInfo) {
    html::TGlimmetDrawingCanvas& canvas = *paintInfo.Canvas;
    // The canvas serves many cells; assigning the whole font again drops an underline or a
    // handler's change left over from the cell before.
    AssignCanvasFont(canvas, Font());
    const PRamulNode node = paintInfo.Node;
    widgets::TColor colour = Enabled() ? Colors().TreeTextColor() : Colors().DisabledColor();
    if (TreeOptions().PaintOptions().Contains(TRTPaintOption::toHotTrack) && node == HotNode()) {
        canvas.Font.Style |= html::kFontUnderline;
        // This also replaces the disabled colour chosen above; DrawCellText sets that one again at
        // its end.
        colour = Colors().HotColor();
    }
    // Without full row selection only the focused column takes the selection's text colour.
    const bool selectionColumn = paintInfo.Column == FocusedColumn() ||
                                 TreeOptions().SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect);
    if (paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfSelection) && selectionColumn) {
        if (node == DropTargetNode()) {
            // A drop target takes the selection colour when the drop would land on it or when it
            // is selected, whether or not the tree has the focus. Other selected nodes need the
            // focus or popup mode.
            if (LastDropMode() == TDropMode::dmOnNode || Selected(node)) colour = Colors().SelectionTextColor();
        } else if (Selected(node) && SelectionShowsFocused()) {
            colour = Colors().SelectionTextColor();
        }
    }
    // A colour left at clDefault is the control's default font colour.
    canvas.Font.Color = GlimmetColorOf(colour == widgets::clDefault ? widgets::clWindowText : colour, 255);
}

void TCustomRamulStringTree::PaintCellText(TCellPaintRecord& paintInfo) {
    const PRamulNode node = paintInfo.Node;
    const std::string text = GetNormalText(node, paintInfo.Column);
    if (!text.empty()) DrawCellText(paintInfo, text);
    // The same conditions as in StaticTextWidth, so the room measured for static text agrees with
    // what is painted. It is the tree's alignment that counts here, not the cell's.
    if (Alignment() != TAlignment::taCenter && !node->States.Contains(vsMultiline) &&
        StringTreeOptions().StringOptions().Contains(TRTStringOption::toShowStaticText)) {
        const std::string staticText = GetStaticText(node, paintInfo.Column);
        if (!staticText.empty()) DrawCellStaticText(paintInfo, staticText);
    }
}

void TCustomRamulStringTree::DrawCellText(TCellPaintRecord& paintInfo, const std::string& text) {
    html::TGlimmetDrawingCanvas* canvas = paintInfo.Canvas;
    const PRamulNode node = paintInfo.Node;
    PrepareNormalTextFont(paintInfo);
    // Raised before the text is measured, so a font set by the handler counts for the width and
    // for the shortening too.
    RaisePaintText(canvas, node, paintInfo.Column, ttNormal);
    // Applied after the event, so a disabled node is grey whatever colour the handler chose; its
    // other font changes stay.
    if (node->States.Contains(vsDisabled) || !Enabled())
        canvas->Font.Color = GlimmetColorOf(Colors().DisabledColor(), 255);

    const int32_t margin = TextMargin();
    // Includes both margins: with a margin of 4 and a text 50 wide this is 58.
    paintInfo.NodeWidth = MeasureCellText(canvas, node, paintInfo.Column, text).Width + 2 * margin;
    const TTreeRect& content = paintInfo.ContentRect;
    const TTreeRect rect{content.Left + margin, content.Top, content.Right - margin, content.Bottom};
    html::TGlimmetTextFormat format = CellTextFormat(paintInfo.Alignment, paintInfo.BiDiMode, node);
    std::string shown = text;
    // The tree shortens text in its columns itself, so that the "…" sits at the cell's end
    // and the text starts at its side; without columns the canvas clips with its own.
    if (!format.WordWrap && paintInfo.Column >= 0 && paintInfo.NodeWidth - 2 * margin > rect.Right - rect.Left) {
        // With a margin of 4 and content from 0 to 100 there is room for 92. A text 120 wide has
        // NodeWidth 128, and 128 - 8 = 120 exceeds 92, so it is cut to fit.
        shown = ShortenCellText(canvas, node, paintInfo.Column, text, rect.Right - rect.Left);
        // The text already ends in its own ellipsis; the canvas must not shorten it a second time.
        format.EndEllipsis = 0;
        if (paintInfo.Alignment != TAlignment::taRightJustify) format.HorzAlign = html::kHorzAlignLeft;
    }
    OutputCellText(paintInfo, shown, rect, format);
}

void TCustomRamulStringTree::DrawCellStaticText(TCellPaintRecord& paintInfo, const std::string& text) {
    html::TGlimmetDrawingCanvas* canvas = paintInfo.Canvas;
    const PRamulNode node = paintInfo.Node;
    AssignCanvasFont(*canvas, Font());
    widgets::TColor colour = Colors().TreeTextColor();
    // The focused column plays no part here: static text takes the selection colour only with full
    // row selection.
    if (paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfSelection) && Selected(node) &&
        TreeOptions().SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect) && SelectionShowsFocused())
        colour = Colors().SelectionTextColor();
    canvas->Font.Color = GlimmetColorOf(colour, 255);
    RaisePaintText(canvas, node, paintInfo.Column, ttStatic);
    if (node->States.Contains(vsDisabled) || !Enabled())
        canvas->Font.Color = GlimmetColorOf(Colors().DisabledColor(), 255);

    // After the normal text; before it in a right-justified cell.
    TTreeRect rect = paintInfo.ContentRect;
    // NodeWidth holds both margins of the normal text, and one more is added. With a margin of 4
    // and a text 50 wide the skip is 62: the text ends at 54 and the static text starts at 62.
    const int32_t skip = paintInfo.NodeWidth + TextMargin();
    if (paintInfo.Alignment == TAlignment::taRightJustify) rect.Right -= skip;
    else rect.Left += skip;
    // Multiline nodes do not get this far, so the format is for a single line.
    html::TGlimmetTextFormat format = TextFormatFor(paintInfo.Alignment, paintInfo.BiDiMode, false);
    // Drawn directly: OnDrawText is raised for the normal text only.
    canvas->DrawText(text, format, static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                     static_cast<float>(rect.Right - rect.Left), static_cast<float>(rect.Bottom - rect.Top));
}

void TCustomRamulStringTree::OutputCellText(TCellPaintRecord& paintInfo, const std::string& text,
                                            const TTreeRect& rect, const html::TGlimmetTextFormat& format) {
    bool defaultDraw = true;
    // Raised before the rectangle is tested, so the owner also hears of cells too narrow or too
    // low to show text.
    if (OnDrawText) OnDrawText(this, paintInfo.Canvas, paintInfo.Node, paintInfo.Column, text, rect, defaultDraw);
    if (!defaultDraw || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    paintInfo.Canvas->DrawText(text, format, static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                               static_cast<float>(rect.Right - rect.Left), static_cast<float>(rect.Bottom - rect.Top));
}

}  // namespace quenvail::tree
