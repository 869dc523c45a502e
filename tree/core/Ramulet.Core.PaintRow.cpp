// Pieces of painting a row, in the row's coordinates: its background with bands and the
// full-row selection, the tree lines of its indentation levels, the dotted one-pixel lines
// they are made of, and the rubber band.

#include <cmath>

#include "tree/core/Ramulet.Core.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

using enum TRTLineType;

namespace {

// Pen and brush as a row's drawing starts them: solid, the pen one pixel wide.
void ResetPenAndBrush(html::TGlimmetDrawingCanvas& canvas) {
    canvas.Pen.Style = html::TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Style = html::TGlimmetBrushStyle::bsSolid;
}

// A rounded rectangle filled with one colour and framed with another inside r.
void FillFramedRoundRect(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, widgets::TColor fill,
                         widgets::TColor border, float radius) {
    // A one-pixel stroke is centred on its path, so the path sits half a pixel inside r: with Left
    // 0 and Right 100 it runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    canvas.SetOutlinePen(GlimmetColorOf(border, 255), html::TGlimmetPenStyle::psSolid, 1);
    canvas.SetSolidBrush(GlimmetColorOf(fill, 255));
    canvas.RoundRect(static_cast<float>(r.Left) + 0.5f, static_cast<float>(r.Top) + 0.5f,
                     static_cast<float>(r.Right - r.Left - 1), static_cast<float>(r.Bottom - r.Top - 1), radius);
}

}  // namespace

// Popup mode counts as focused, so the selection keeps its focused colours there even while the
// host window has no focus.
bool TBaseRamulTree::ShowsFocusedSelection() const {
    return host_.IsFocused() || options_->PaintOptions().Contains(TRTPaintOption::toPopupMode);
}

// Works in layers: the handler may pick colour and action first, then the band colour is settled,
// the row filled, the full-row selection laid over it, and the after-event raised last. PaintRow
// calls this before the cells, whose contents therefore lie on top.
void TBaseRamulTree::EraseRow(TCellPaintRecord& paintInfo, const TTreeRect& r) {
    html::TGlimmetDrawingCanvas& canvas = *paintInfo.Canvas;
    const PRamulNode node = paintInfo.Node;
    const widgets::TColor background = colors_.TreeBackColor();
    widgets::TColor colour = background;
    TItemEraseAction action = TItemEraseAction::eaDefault;
    if (OnBeforeItemErase) OnBeforeItemErase(this, &canvas, node, r, colour, action);
    // A colour changed by the handler wins, because the band applies only while the colour still
    // equals the background. The root is kept out since the walk below climbs parents until it
    // meets root_, which it could not do starting from root_ itself.
    if (colour == background && node && !IsRoot(node)) {
        // Every descendant of a top-level row shares its band.
        PRamulNode top = node;
        while (top->Parent != root_) top = top->Parent;
        // Index 0 takes OddRowColor, index 1 EvenRowColor, index 2 OddRowColor again.
        const widgets::TColor band =
            TopLevelVisibleIndex(top) % 2 == 0 ? colors_.OddRowColor() : colors_.EvenRowColor();
        // clNone stands for no band, which leaves the row in the tree's background colour.
        if (band != widgets::clNone) colour = band;
    }
    ResetPenAndBrush(canvas);
    // eaNone leaves what is already on the canvas; other actions fill the row, but only eaDefault
    // goes on to the selection below.
    if (action != TItemEraseAction::eaNone) {
        canvas.SetSolidBrush(GlimmetColorOf(colour, 255));
        FillRectWithBrush(canvas, r);
    }
    const TRTPaintOptions paint = options_->PaintOptions();
    if (action == TItemEraseAction::eaDefault && paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfSelection) &&
        options_->SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect) && Selected(node) &&
        !paint.Contains(TRTPaintOption::toUseBlendedSelection)) {
        TTreeRect selection = r;
        // The grid line under the row stays in the row's colour.
        if (paint.Contains(TRTPaintOption::toShowHorzGridLines)) --selection.Bottom;
        const bool focused = ShowsFocusedSelection();
        // The stored curve value is halved for the radius: a value of 5 rounds the corners with
        // 2.5.
        FillFramedRoundRect(canvas, selection,
                            focused ? colors_.FocusedSelectionColor() : colors_.UnfocusedSelectionColor(),
                            focused ? colors_.FocusedSelectionBorderColor() : colors_.UnfocusedSelectionBorderColor(),
                            static_cast<float>(selectionCurveRadius_) * 0.5f);
    }
    if (OnAfterItemErase) OnAfterItemErase(this, &canvas, node, r);
}

void TBaseRamulTree::RaiseBeforeDrawTreeLine(PRamulNode node, int32_t level, int32_t& posX) {
    if (OnBeforeDrawTreeLine) OnBeforeDrawTreeLine(this, node, level, posX);
}

// Dotted lines are whole pixels, every other one set from the line's start, so that they
// stay crisp at every scale (a dashed stroke would be smeared over two pixel rows).
void TBaseRamulTree::DrawDottedHorzLine(html::TGlimmetDrawingCanvas& canvas, int32_t left, int32_t right, int32_t y) {
    if (!canvas.Target) return;
    // The right end is exclusive: from 10 to 15 the pixels 10, 12 and 14 are set. The colour is
    // taken from Font.Color, so callers must set that before drawing a line.
    for (int32_t x = left; x < right; x += 2)
        canvas.Target->FillRect(canvas.Font.Color, static_cast<float>(x), static_cast<float>(y), 1, 1);
}

void TBaseRamulTree::DrawDottedVertLine(html::TGlimmetDrawingCanvas& canvas, int32_t top, int32_t bottom, int32_t x) {
    if (!canvas.Target) return;
    for (int32_t y = top; y < bottom; y += 2)
        canvas.Target->FillRect(canvas.Font.Color, static_cast<float>(x), static_cast<float>(y), 1, 1);
}

// Here x is the left edge of the level's indentation cell in both reading directions, and centre
// is an offset from top at which the horizontal stub meets the vertical line.
void TBaseRamulTree::DrawLineImage(TCellPaintRecord& paintInfo, int32_t x, int32_t top, int32_t height,
                                   int32_t centre, TRTLineType type, bool reversed) {
    html::TGlimmetDrawingCanvas& canvas = *paintInfo.Canvas;
    const auto indent = static_cast<int32_t>(indent_);
    // Halves round to the even neighbour in the default rounding mode: an indent of 17 gives 8,
    // one of 19 gives 10.
    const auto half = static_cast<int32_t>(std::nearbyint(indent_ * 0.5));
    // The horizontal stub runs from the level's middle to its outer edge: right, or left when
    // reversed.
    const auto stub = [&] {
        // The dot loop needs its smaller end first, hence the min and max. With x 40 and indent 18
        // the stub covers 49 to 58, or 40 to 49 when reversed.
        const int32_t outer = reversed ? x : x + indent;
        DrawDottedHorzLine(canvas, std::min(x + half, outer), std::max(x + half, outer), top + centre);
    };
    const int32_t leftEdge = reversed ? x + indent : x;
    switch (type) {
        case ltBottomRight:
            DrawDottedVertLine(canvas, top + centre, top + height, x + half);
            stub();
            break;
        case ltTopDown: DrawDottedVertLine(canvas, top, top + height, x + half); break;
        case ltTopDownRight:
            DrawDottedVertLine(canvas, top, top + height, x + half);
            stub();
            break;
        case ltRight: stub(); break;
        case ltTopRight:
            DrawDottedVertLine(canvas, top, top + centre, x + half);
            stub();
            break;
        case ltLeft: DrawDottedVertLine(canvas, top, top + height, leftEdge); break;
        // The horizontal part lies at top + height, one past the vertical part. PaintTreeLines
        // passes NodeHeight - 1 for bands, so in an 18-pixel row it falls on y 17, the last pixel
        // row.
        case ltLeftBottom:
            DrawDottedVertLine(canvas, top, top + height, leftEdge);
            DrawDottedHorzLine(canvas, x, x + indent, top + height);
            break;
        case ltNone: break;
    }
}

// Normal mode draws lineImage as it stands; band mode first translates it into left edges and
// bottoms. Both then run through drawLevels, which differs only in image and height.
void TBaseRamulTree::PaintTreeLines(TCellPaintRecord& paintInfo, int32_t vAlign, int32_t count,
                                    const TLineImage& lineImage) {
    html::TGlimmetDrawingCanvas& canvas = *paintInfo.Canvas;
    const PRamulNode node = paintInfo.Node;
    const bool reversed = paintInfo.BiDiMode != TBiDiMode::bdLeftToRight;
    const auto indent = static_cast<int32_t>(indent_);
    // Reversed levels are laid out from the cell's right edge inwards: with Right 200 and indent
    // 18 they start at 182, 164 and so on.
    const int32_t start = reversed ? paintInfo.CellRect.Right - indent : paintInfo.CellRect.Left;
    const int32_t step = reversed ? -indent : indent;
    // Shifts the level number reported to the handler: without toShowRoot the first drawn level is
    // number 1.
    const int32_t levelBase = options_->PaintOptions().Contains(TRTPaintOption::toShowRoot) ? 0 : 1;
    // With toFixedIndent PaintCells passes a count of 1, so only the first entry is drawn however
    // deep the node is.
    const int32_t levels = std::min<int32_t>(count, static_cast<int32_t>(lineImage.size()));
    const auto drawLevels = [&](const TLineImage& image, int32_t height) {
        int32_t x = start;
        for (int32_t i = 0; i < levels; ++i) {
            // x goes by reference, so a position changed in the event moves this level's line and,
            // since step is added to it, those of the levels after it.
            RaiseBeforeDrawTreeLine(node, i + levelBase, x);
            DrawLineImage(paintInfo, x, paintInfo.CellRect.Top, height, vAlign - 1, image[i], reversed);
            x += step;
        }
    };
    if (lineMode_ == TRTLineMode::lmNormal) {
        canvas.Font.Color = GlimmetColorOf(colors_.TreeLineColor(), 255);
        drawLevels(lineImage, node->NodeHeight);
        return;
    }
    if (!paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfGridLines)) return;
    // Bands: each level's line derived from the right, a level continuing the band of the
    // level after it.
    TLineImage bands(lineImage.size(), ltNone);
    const bool expandedWithChildren = node->States.Contains(TRamulNodeState::vsExpanded) &&
                                      !node->States.Contains(TRamulNodeState::vsAllChildrenHidden);
    // Runs from the innermost level outwards because an entry may copy bands[i + 1], which must be
    // settled by then.
    for (int32_t i = levels - 1; i >= 0; --i) {
        const TRTLineType type = lineImage[i];
        const bool hasNext = i + 1 < static_cast<int32_t>(lineImage.size());
        // The bands of an open node go on into its children, so its row gets left edges only and
        // no closing line.
        if (expandedWithChildren) {
            bands[i] = ltLeft;
            continue;
        }
        switch (type) {
            case ltBottomRight:
            case ltTopDownRight:
            case ltRight:
            case ltTopRight: bands[i] = ltLeftBottom; break;
            case ltNone:
            case ltTopDown:
                // A band closes here only if the next level ends too: {ltTopDown, ltTopRight}
                // becomes ltLeftBottom twice, while {ltTopDown, ltTopDownRight} becomes ltLeft and
                // ltLeftBottom, as the outer band continues below.
                bands[i] = hasNext && (lineImage[i + 1] == ltNone || lineImage[i + 1] == ltTopRight) ? bands[i + 1]
                                                                                                  : ltLeft;
                break;
            case ltLeft:
            case ltLeftBottom: bands[i] = ltNone; break;
        }
    }
    canvas.Font.Color = GlimmetColorOf(colors_.GridLineColor(), 255);
    drawLevels(bands, node->NodeHeight - 1);
}

void TBaseRamulTree::PaintSelectionRectangle(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r) {
    // The dotted frame is used only without themes; with themes on, the blended rectangle is drawn
    // whatever the mode says.
    if (drawSelectionMode_ == TRTDrawSelectionMode::smDottedRectangle &&
        !HasTreeState(TRamulTreeState::tsUseThemes)) {
        FrameRectangle(canvas, r, {128, 128, 128, 255}, true);
        return;
    }
    // The blend factor becomes the fill's alpha, letting the rows show through. The opaque frame
    // follows the fill so that it is not tinted by it.
    html::TGlimmetWebColor fill = GlimmetColorOf(colors_.SelectionRectangleBlendColor(), selectionBlendFactor_);
    canvas.SetSolidBrush(fill);
    FillRectWithBrush(canvas, r);
    FrameRectangle(canvas, r, GlimmetColorOf(colors_.SelectionRectangleBorderColor(), 255), false);
}

}  // namespace quenvail::tree
