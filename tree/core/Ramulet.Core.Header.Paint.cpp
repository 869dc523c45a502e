// Header painting: the header composed in its own bitmap, section by section (background,
// group row, cells), each cell laid out (caption, image or check box, sort glyph) and drawn
// by default or by the application's owner-draw events.

#include <algorithm>
#include <cmath>
#include <optional>

#include "html/base/Glimmet.ScopeExit.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRTHeaderOption;
using enum TRTColumnOption;
using html::TGlimmetDrawingCanvas;

namespace {

// Inverted rectangles count as empty too, so a section or caption squeezed below zero width is
// skipped by the callers that test this.
bool Empty(const TTreeRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
int32_t Width(const TTreeRect& r) { return r.Right - r.Left; }
int32_t Height(const TTreeRect& r) { return r.Bottom - r.Top; }

// Only left and right swap; a centred caption stays centred.
TAlignment Mirrored(TAlignment alignment) {
    if (alignment == TAlignment::taLeftJustify) return TAlignment::taRightJustify;
    if (alignment == TAlignment::taRightJustify) return TAlignment::taLeftJustify;
    return alignment;
}

// The caption's alignment as drawn: mirrored for a right-to-left column.
TAlignment DrawnAlignment(const TRamulTreeColumn& column) {
    return column.BiDiMode() == TBiDiMode::bdLeftToRight ? column.CaptionAlignment() : Mirrored(column.CaptionAlignment());
}

// Measuring and drawing both start from this format, so the wrapping and alignment assumed in
// LayoutHeaderCell match what DrawHeaderText later draws.
html::TGlimmetTextFormat CaptionFormat(const TRamulTreeColumn& column) {
    return TextFormatFor(DrawnAlignment(column), column.BiDiMode(), column.Options().Contains(coWrapCaption));
}

// Positions and the text rectangle are in canvas coordinates, not relative to the cell. SortSize
// is set only when a sort glyph is shown, and serves to reduce the width left for the caption.
struct TCellLayout {
    TTreePoint ImagePos, SortPos;
    TTreeSize SortSize;
    TTreeRect TextRect;
};

// One section's painting: its canvas, image cache and image resolution, and the paint
// record handed to the owner-draw events.
class THeaderSectionPainter {
public:
    // checkSize: the glyph size of the tree's check boxes.
    THeaderSectionPainter(TRamulTreeColumns& columns, TGlimmetDrawingCanvas& canvas, TTreeImageCache& cache,
                          TTreeSize checkSize)
        : columns_(columns), header_(columns.Header()), tree_(header_.Tree()), canvas_(canvas), cache_(cache),
          checkSize_(checkSize) {
        // Owner drawing needs both the header option and a tree, because the events live on the
        // tree. Later code may therefore use tree_ without a null test whenever advanced_ or
        // ownerDraw_ is true.
        const bool ownerDrawOption = header_.Options().Contains(hoOwnerDraw) && tree_ != nullptr;
        // The advanced mode needs both handlers, the query and the draw. With both set it takes
        // precedence, and OnHeaderDraw is then not raised at all.
        advanced_ = ownerDrawOption && tree_->OnHeaderDrawQueryElements && tree_->OnAdvancedHeaderDraw;
        ownerDraw_ = ownerDrawOption && tree_->OnHeaderDraw && !advanced_;
        if (header_.Images() != nullptr)
            resolution_ = ImageResolutionFor(*header_.Images(), header_.ImagesWidth(), header_.FontPixelsPerInch(),
                                             canvas.Scale);
    }

    // r is the part of the header to show, in header coordinates, and target is where its top left
    // corner lands on the canvas. With r.Left 130 and target.X 100, a column whose Left is 150 is
    // drawn at 120 when rtl is 0.
    void PaintSection(const TTreeRect& r, TTreePoint target, int32_t rtl) {
        targetRect_ = {target.X, target.Y, target.X + Width(r), target.Y + Height(r)};
        canvas_.SaveState();
        // The restore runs on scope exit, so an exception from an event handler still leaves the
        // canvas state balanced.
        const html::TOnScopeExit restore([this] { canvas_.RestoreState(); });
        canvas_.ClipRect(static_cast<float>(targetRect_.Left), static_cast<float>(targetRect_.Top),
                         static_cast<float>(Width(targetRect_)), static_cast<float>(Height(targetRect_)));
        AssignCanvasFont(canvas_, header_.Font());
        info_ = {};
        info_.Canvas = &canvas_;
        // Everything is laid out at the full header height even if r covers only part of it. An
        // r.Top of 10 puts the header's top 10 pixels above the target, and the clip hides the
        // rest.
        const int32_t top = target.Y - r.Top;
        info_.PaintRect = {targetRect_.Left, top, targetRect_.Right, top + header_.Height()};
        THeaderPaintElements elements;
        // This first query concerns the section as a whole: info_.Column is left unset, and only
        // the background element of the answer is used. Each cell asks again for itself.
        if (advanced_) tree_->RaiseHeaderDrawQueryElements(info_, elements);
        if (elements.Contains(THeaderPaintElement::hpeBackground))
            RunAdvancedHeaderDraw(THeaderPaintElement::hpeBackground);
        else
            DrawHeaderBackground(info_.PaintRect, false, false, false);
        // The group row goes on top of the section background and before the cells, which then
        // keep to the lower half of the header.
        PaintGroupRow(r, target, rtl);
        const bool groupRow = header_.HasGroupRow();
        // Columns are visited in display order from left to right, so the first one starting at or
        // beyond the right edge ends the loop, while one lying wholly to the left is merely
        // skipped.
        for (TColumnIndex index = columns_.FirstVisibleColumn(); index >= 0; index = columns_.NextVisibleColumn(index)) {
            TRamulTreeColumn& column = columns_[index];
            TTreeRect cell{target.X - r.Left + column.Left() + rtl, top, 0, top + header_.Height()};
            cell.Right = cell.Left + column.Width();
            if (cell.Left >= targetRect_.Right) break;
            // The same integer half is used as the group row's bottom edge, so the two rows meet.
            // A header 41 high gives the groups 0 to 20 and the cells 20 to 41.
            if (groupRow) cell.Top += header_.Height() / 2;
            if (cell.Right <= targetRect_.Left) continue;
            canvas_.SaveState();
            const html::TOnScopeExit restoreCell([this] { canvas_.RestoreState(); });
            canvas_.ClipRect(static_cast<float>(cell.Left), static_cast<float>(cell.Top),
                             static_cast<float>(Width(cell)), static_cast<float>(Height(cell)));
            PaintColumnCell(column, cell);
        }
    }

private:
    // A header without a tree counts as enabled.
    bool TreeEnabled() const { return tree_ == nullptr || tree_->Enabled(); }
    const TTreeRenderer& Renderer() const {
        // One default renderer, created on first use, serves the headers that have no tree.
        static const TTreeRenderer standalone;
        return tree_ != nullptr ? tree_->Renderer() : standalone;
    }
    TTreeSize CheckSize() const { return checkSize_; }

    // The order matters: state flags first, then the element query, background, layout, default
    // parts, and last a single event for the parts the application claimed. Returning early for an
    // owner-drawn column skips all the default painting.
    void PaintColumnCell(TRamulTreeColumn& column, const TTreeRect& cell) {
        // Captions painted earlier leave their own colour, and group captions also bold, in the
        // canvas font, so each cell starts again from the header font.
        AssignCanvasFont(canvas_, header_.Font());
        info_ = {};
        info_.Canvas = &canvas_;
        info_.Column = &column;
        const TColumnIndex index = column.Index();
        info_.Enabled = column.Options().Contains(coEnabled) && TreeEnabled();
        // A disabled column is never hot, and hot tracking is suspended while a header drag is
        // active.
        info_.Hot = info_.Enabled && index == columns_.HoverColumn && header_.Options().Contains(hoHotTrack) &&
                    !header_.States().Contains(TRTHeaderState::DragActive);
        // A press that landed on the check box does not make the whole cell look pressed.
        info_.Pressed = index == columns_.PressedColumn && !columns_.CheckBoxHit;
        // The dragged column shows no drop mark on itself.
        if (column.Options().Contains(coShowDropMark) && index == columns_.DropColumn && index != columns_.DragColumn)
            info_.DropMark = columns_.DropOnLeft ? TRTDropMarkMode::dmmLeft : TRTDropMarkMode::dmmRight;
        // The border is left out only for the last visible column of an auto-resizing header whose
        // style is not hsThickButtons.
        info_.RightBorderShown = header_.Style() == TRTHeaderStyle::hsThickButtons ||
                                 !header_.Options().Contains(hoAutoResize) ||
                                 columns_.NextVisibleColumn(index) >= 0;
        widgets::TCustomImageList* images = header_.Images();
        // A check box needs no image list. An ordinary image needs a list and an index inside it,
        // so with 5 images index 5 or -1 shows nothing and takes no room in the layout.
        info_.ImageShown = header_.Options().Contains(hoShowImages) &&
                           (column.CheckBox() ||
                            (images != nullptr && column.ImageIndex() >= 0 && column.ImageIndex() < images->Count()));
        info_.SortGlyphShown = index == header_.SortColumn() && header_.SortDirection() != TSortDirection::sdNone &&
                               header_.Options().Contains(hoShowSortGlyphs);
        info_.PaintRect = cell;
        THeaderPaintElements elements;
        if (advanced_) tree_->RaiseHeaderDrawQueryElements(info_, elements);
        // Cleared before the owner-draw return, so a column drawn by the application does not keep
        // a stale true from an earlier paint. PaintCellImage sets it again when the glyph fits.
        column.CheckShown = false;
        // Only columns with the vsOwnerDraw style go through the simple event, and the handler
        // then draws the entire cell, background included.
        if (ownerDraw_ && column.Style() == TRamulTreeColumnStyle::vsOwnerDraw) {
            tree_->RaiseHeaderDraw(canvas_, &column, cell, info_.Hot, info_.Pressed, info_.DropMark);
            return;
        }
        if (elements.Contains(THeaderPaintElement::hpeBackground))
            RunAdvancedHeaderDraw(THeaderPaintElement::hpeBackground);
        else
            DrawHeaderBackground(cell, info_.Hot, info_.Pressed, info_.RightBorderShown);

        // This is a reference, so the assignment below also shrinks info_.PaintRect. The
        // background event has seen the full cell; the image test, the drop mark and the final
        // event work with the inset one.
        TTreeRect& inner = info_.PaintRect;
        inner = {cell.Left + kHeaderCellInset, cell.Top + kHeaderCellInset, cell.Right - kHeaderCellInset,
                 cell.Bottom - kHeaderCellInset};
        const TCellLayout layout = LayoutHeaderCell(column, inner, info_.ImageShown, info_.SortGlyphShown);
        info_.ImagePos = layout.ImagePos;
        info_.SortPos = layout.SortPos;
        info_.TextRect = layout.TextRect;
        // A pressed cell moves its content one pixel right and down. It happens before
        // PaintCellImage, so the check box rectangle recorded there moves as well.
        if (info_.Pressed) {
            info_.TextRect = {info_.TextRect.Left + 1, info_.TextRect.Top + 1, info_.TextRect.Right + 1,
                              info_.TextRect.Bottom + 1};
            info_.ImagePos = {info_.ImagePos.X + 1, info_.ImagePos.Y + 1};
            info_.SortPos = {info_.SortPos.X + 1, info_.SortPos.Y + 1};
        }
        // The claimed parts other than the background, which has already been raised. A part can
        // be claimed even when it is not shown in this cell, so a handler has to look at the flags
        // in info_.
        const THeaderPaintElements flags =
            elements & THeaderPaintElements{THeaderPaintElement::hpeDropMark, THeaderPaintElement::hpeHeaderGlyph,
                                            THeaderPaintElement::hpeSortGlyph, THeaderPaintElement::hpeText};
        // Called even when the application draws the glyph itself, because CheckRect and
        // CheckShown must still be updated.
        if (info_.ImageShown) PaintCellImage(column, elements.Contains(THeaderPaintElement::hpeHeaderGlyph));
        if (!elements.Contains(THeaderPaintElement::hpeText))
            DrawHeaderText(column.Text(), info_.TextRect, info_.Enabled, info_.Hot, CaptionFormat(column));
        if (info_.SortGlyphShown && !elements.Contains(THeaderPaintElement::hpeSortGlyph))
            Renderer().DrawSortGlyph(canvas_,
                                     {info_.SortPos.X, info_.SortPos.Y, info_.SortPos.X + kSortGlyphWidth,
                                      info_.SortPos.Y + kSortGlyphAreaHeight},
                                     header_.SortDirection() == TSortDirection::sdDescending);
        if (info_.DropMark != TRTDropMarkMode::dmmNone && !elements.Contains(THeaderPaintElement::hpeDropMark) &&
            tree_ != nullptr)
            tree_->PaintHeaderDropMark(canvas_, info_.PaintRect, info_.DropMark);
        // Raised once and last, so the application's parts lie over all the default ones.
        if (!flags.Empty()) RunAdvancedHeaderDraw(flags);
    }

    // The check box or image, when it fits between the inner edges clear of the sort glyph.
    void PaintCellImage(TRamulTreeColumn& column, bool claimed) {
        const TTreeSize size = column.CheckBox() ? CheckSize() : TTreeSize{resolution_.LogicalWidth, resolution_.LogicalHeight};
        const TTreePoint pos = info_.ImagePos;
        // The rectangle is recorded for plain images as well as for check boxes.
        column.CheckRect = {pos.X, pos.Y, pos.X + size.Width, pos.Y + size.Height};
        const TTreeRect& inner = info_.PaintRect;
        bool clearOfSort = true;
        // The sort glyph sits at the right in a left-to-right column and at the left otherwise, so
        // the side to compare changes with the direction.
        if (info_.SortGlyphShown)
            clearOfSort = column.BiDiMode() == TBiDiMode::bdLeftToRight
                              ? info_.SortPos.X >= column.CheckRect.Right
                              : info_.SortPos.X + kSortGlyphAreaWidth <= column.CheckRect.Left;
        // A glyph that does not fit is left out whole rather than cut. With an inner area of 12
        // pixels, a 16 pixel check box is not drawn and CheckShown stays false.
        column.CheckShown = inner.Left <= column.CheckRect.Left && column.CheckRect.Right <= inner.Right && clearOfSort;
        if (!column.CheckShown || claimed) return;
        if (column.CheckBox()) {
            const int32_t glyph = tree_ != nullptr
                                      ? tree_->GetCheckImageIndex(nullptr, column.CheckType(), column.CheckState(),
                                                                  info_.Enabled)
                                      : 0;
            Renderer().DrawCheckGlyph(canvas_, column.CheckRect, glyph);
        } else {
            cache_.Draw(canvas_, header_.Images(), resolution_, column.ImageIndex(), static_cast<float>(pos.X),
                        static_cast<float>(pos.Y),
                        info_.Enabled ? widgets::TGraphicsDrawEffect::gdeNormal : widgets::TGraphicsDrawEffect::gdeDisabled);
        }
    }

    // Works relative to r's corner and adds the corner at the end. Sizes come first, then vertical
    // positions, then horizontal ones by alignment, and finally limits that move the image and cut
    // the text where the cell is too narrow.
    TCellLayout LayoutHeaderCell(TRamulTreeColumn& column, const TTreeRect& r, bool showImage, bool showSort) {
        TCellLayout out;
        out.ImagePos = out.SortPos = {r.Left, r.Top};
        // A zero-sized text rectangle, which DrawHeaderText ignores.
        out.TextRect = {r.Left, r.Top, r.Left, r.Top};
        const std::string& text = column.Text();
        if (!showImage && !showSort && text.empty()) return out;
        const int32_t w = Width(r), h = Height(r), m = column.Margin(), s = column.Spacing();
        const bool ltr = column.BiDiMode() == TBiDiMode::bdLeftToRight;
        // The alignment is mirrored for right-to-left columns but the glyph layout is not:
        // blGlyphLeft puts the image left of the caption in both directions.
        const TAlignment a = DrawnAlignment(column);
        const TRTHeaderColumnLayout layout = column.Layout();
        const bool sideGlyph = layout == TRTHeaderColumnLayout::blGlyphLeft || layout == TRTHeaderColumnLayout::blGlyphRight;
        int32_t iw = 0, ih = 0;
        if (showImage) {
            const TTreeSize size = column.CheckBox() ? CheckSize() : TTreeSize{resolution_.LogicalWidth, resolution_.LogicalHeight};
            iw = size.Width;
            ih = size.Height;
        }
        int32_t sortY = 0;
        if (showSort) {
            out.SortSize = {kSortGlyphAreaWidth, kSortGlyphAreaHeight};
            sortY = (h - kSortGlyphAreaHeight) / 2;
        }
        int32_t tw = 0, th = 0, g = 0;
        if (!text.empty()) {
            column.SetCaptionText(text);
            html::TGlimmetTextFormat format = CaptionFormat(column);
            // Ellipsis is switched off for measuring only, to get the caption's full width.
            format.EndEllipsis = 0;
            // Width left for the caption. For a cell 100 wide with margin 4, spacing 4, a 16 pixel
            // side image and no sort glyph it is 100 - 8 - 20 = 72. The later subtractions can
            // take it below 1, hence the repeated max where it is used.
            int32_t avail = std::max(1, w - 2 * m - out.SortSize.Width);
            if (showSort) avail -= s;
            if (showImage && sideGlyph) avail -= iw + s;
            const bool wrap = column.Options().Contains(coWrapCaption);
            const html::TGlimmetTextLayoutResult measured =
                canvas_.MeasureText(text, format, wrap ? static_cast<float>(std::max(1, avail)) : 0.0f, 0);
            // Wrapped text takes the whole available width and is aligned inside it by the text
            // format. Unwrapped text takes its measured width rounded up plus 2 pixels, so 40.3
            // becomes 43.
            tw = wrap ? std::max(1, avail) : static_cast<int32_t>(std::ceil(measured.Width)) + 2;
            th = static_cast<int32_t>(std::ceil(measured.Height));
            // The gap between image and caption exists only when there is a caption, so an image
            // alone is centred exactly.
            g = s;
        }
        int32_t imageX = 0, imageY = 0, textX = 0, textY = 0;
        if (sideGlyph || !showImage) {
            imageY = (h - ih) / 2;
            // Image and caption are centred separately when they sit side by side.
            textY = std::max(-5, (h - th) / 2);
        } else if (layout == TRTHeaderColumnLayout::blGlyphTop) {
            // Stacked, they are centred as one block. With height 48, image 16, text 14 and gap 4,
            // the image starts at 7 and the text at 27, leaving 7 below.
            imageY = (h - ih - th - g) / 2;
            textY = imageY + ih + g;
        } else {
            textY = (h - ih - th - g) / 2;
            imageY = textY + th + g;
        }
        if (a == TAlignment::taLeftJustify) {
            int32_t x = m;
            // In a right-to-left column the sort glyph occupies the left end, so left-aligned
            // content starts after it.
            if (!ltr && showSort) x += kSortGlyphAreaWidth + s;
            if (layout == TRTHeaderColumnLayout::blGlyphLeft) {
                imageX = x;
                if (showImage) x += iw + s;
                textX = x;
            } else if (layout == TRTHeaderColumnLayout::blGlyphRight) {
                textX = x;
                imageX = x + tw + g;
            } else {
                textX = x;
                // Above or below the caption the image is centred in the cell, but not left of
                // where the content may start.
                imageX = std::max(x, (w - iw) / 2);
            }
        } else if (a == TAlignment::taRightJustify) {
            // x is the right end of the free space and moves left as parts are placed. With width
            // 100, margin 4, spacing 4, image 16 and text 40, blGlyphRight gives image 80 and text
            // 36; blGlyphLeft gives text 56 and image 36.
            int32_t x = w - m;
            if (ltr && showSort) x -= kSortGlyphAreaWidth + s;
            if (layout == TRTHeaderColumnLayout::blGlyphRight) {
                if (showImage) {
                    x -= iw;
                    imageX = x;
                    x -= s;
                }
                textX = x - tw;
            } else if (layout == TRTHeaderColumnLayout::blGlyphLeft) {
                textX = x - tw;
                imageX = textX - g - iw;
            } else {
                textX = x - tw;
                imageX = (w - iw) / 2;
                // The centred image gives way when it would come closer than the spacing to the
                // right end of the free space.
                if (x < imageX + iw + s) imageX = x - iw - s;
            }
        } else if (sideGlyph) {
            // Image, gap and caption are centred as a unit: 16 + 4 + 40 in a width of 100 starts
            // at 20, with the text at 40. The sort glyph is not counted here; the limits below
            // deal with it.
            const int32_t x = (w - iw - g - tw) / 2;
            if (layout == TRTHeaderColumnLayout::blGlyphLeft) {
                imageX = x;
                textX = x + g + iw;
            } else {
                textX = x;
                imageX = textX + tw + g;
            }
        } else {
            imageX = (w - iw) / 2;
            // The caption is moved left by half the sort area to balance it against the glyph.
            textX = (w - tw) / 2 - (showSort ? kSortGlyphAreaWidth / 2 : 0);
        }
        // Limits: the margins, the sort glyph's area and the image keep the text out.
        int32_t d = m, e = w - m;
        if (showSort) {
            int32_t sortX = m;
            if (ltr) {
                sortX = e - kSortGlyphAreaWidth;
                e = sortX - s;
            }
            // In a column too narrow for the glyph it stays at the left margin instead of leaving
            // the cell on that side.
            sortX = std::max(sortX, m);
            if (!ltr) d = sortX + kSortGlyphAreaWidth + s;
            out.SortPos = {r.Left + sortX, r.Top + sortY};
        }
        if (showImage) {
            if (imageX + iw > e) imageX = e - iw;
            if (layout == TRTHeaderColumnLayout::blGlyphRight) e = imageX - s;
            // The left limit is applied after the right one and so wins when both cannot be met.
            imageX = std::max(imageX, d);
            if (layout == TRTHeaderColumnLayout::blGlyphLeft) d = imageX + iw + s;
            const bool main = column.Index() == header_.MainColumn();
            // Shifts a check box in the main column, or a plain image in another column, 2 pixels
            // left. The text limit is already set from the unshifted position, so the caption does
            // not move.
            if (column.CheckBox() == main) imageX -= 2;
            out.ImagePos = {r.Left + imageX, r.Top + imageY};
        }
        textX = std::max(textX, d);
        TTreeRect textRect{textX, textY, textX + tw, textY + th};
        // Right may end up left of Left when nothing is free. Such a rectangle counts as empty and
        // the caption is not drawn.
        textRect.Right = std::min(textRect.Right, e);
        textRect = {textRect.Left + r.Left, textRect.Top + r.Top, textRect.Right + r.Left, textRect.Bottom + r.Top};
        // Text taller than the cell is held to the cell's height: 40 in a height of 20 runs from
        // -5 to 35 and is cut to 0 to 20.
        textRect.Top = std::max(textRect.Top, r.Top);
        textRect.Bottom = std::min(textRect.Bottom, r.Bottom);
        out.TextRect = textRect;
        return out;
    }

    void DrawHeaderBackground(const TTreeRect& rect, bool hot, bool pressed, bool rightBorder) {
        html::TGlimmetCanvas* engine = canvas_.Target;
        if (engine == nullptr) return;
        const auto fill = [engine](const html::TGlimmetWebColor& colour, int32_t x, int32_t y, int32_t w, int32_t h) {
            engine->FillRect(colour, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(h));
        };
        fill(GlimmetColorOf(header_.Background(), 255), rect.Left, rect.Top, Width(rect), Height(rect));
        // The tint is translucent, so the header's own background shows through. Pressed wins over
        // hot and has twice the alpha.
        if (hot || pressed)
            fill(GlimmetColorOf(widgets::clHighlight, pressed ? 32 : 16), rect.Left, rect.Top, Width(rect), Height(rect));
        const html::TGlimmetWebColor line = GlimmetColorOf(widgets::clBtnShadow, 100);
        // The bottom line is the last pixel row inside the rectangle, not below it.
        fill(line, rect.Left, rect.Bottom - 1, Width(rect), 1);
        // The border stops 4 pixels short at both ends: a height of 40 gives a line of 32. Under 8
        // pixels the length is held at 0 instead of going negative.
        if (rightBorder) fill(line, rect.Right - 1, rect.Top + 4, 1, Height(rect) < 8 ? 0 : Height(rect) - 8);
    }

    // Disabled overrides hot, and hot needs a tree to supply its colour. The colour is left in the
    // canvas font, so callers reassign the font before the next caption.
    void DrawHeaderText(const std::string& text, const TTreeRect& rect, bool enabled, bool hot,
                        const html::TGlimmetTextFormat& format) {
        if (text.empty() || Empty(rect)) return;
        html::TGlimmetWebColor colour;
        if (!enabled)
            colour = GlimmetColorOf(widgets::clGrayText, 255);
        else if (hot && tree_ != nullptr)
            colour = GlimmetColorOf(tree_->Colors().HeaderHotColor(), 255);
        else
            colour = html::TGlimmetWebColor::WithAlpha(header_.Font().Color, 255);
        canvas_.Font.Color = colour;
        canvas_.DrawText(text, format, static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                         static_cast<float>(Width(rect)), static_cast<float>(Height(rect)));
    }

    // A group can cross from the fixed columns into the scrolling ones, so both sections may paint
    // it. Each computes the group's whole rectangle and lets its clip show its own part, which
    // keeps the centred caption continuous across the boundary.
    void PaintGroupRow(const TTreeRect& r, TTreePoint target, int32_t rtl) {
        if (!header_.HasGroupRow()) return;
        const int32_t fixedWidth = columns_.FixedAreaWidth();
        const int32_t scroll = tree_ != nullptr ? tree_->EffectiveOffsetX() : 0;
        const bool inFixed = r.Left < fixedWidth;
        const int32_t shift = inFixed ? 0 : scroll;
        const TColumnsArray visible = columns_.CollectVisibleColumns();
        for (size_t first = 0; first < visible.size();) {
            // Only neighbouring visible columns with equal text merge. The same text on both sides
            // of a different one yields two groups.
            size_t last = first;
            while (last + 1 < visible.size() && visible[last + 1]->GroupText() == visible[first]->GroupText()) ++last;
            const std::string& groupText = visible[first]->GroupText();
            int32_t gl = visible[first]->Left();
            int32_t gr = visible[last]->Left() + visible[last]->Width();
            // Advanced before the tests below, because their continue would otherwise repeat the
            // same group forever.
            first = last + 1;
            if (groupText.empty() || (inFixed && gl >= fixedWidth) || (!inFixed && gr <= fixedWidth)) continue;
            if (gl >= fixedWidth) gl -= scroll;
            // Only the part beyond the fixed area scrolls. With a fixed width of 100 and a scroll
            // of 30, a group from 60 to 180 becomes 60 to 150; one ending at 120 is held at 100
            // and keeps its fixed part.
            if (gr > fixedWidth) gr = std::max(fixedWidth, gr - scroll);
            // The shift cancels the scroll already contained in r.Left. With target.X 100, r.Left
            // 130 and scroll 30 the origin is 0, the same as in the fixed section.
            const int32_t origin = target.X - r.Left + shift + rtl;
            const int32_t top = target.Y - r.Top;
            const TTreeRect group{origin + gl, top, origin + gr, top + header_.Height() / 2};
            if (group.Right <= targetRect_.Left || group.Left >= targetRect_.Right) continue;
            DrawHeaderBackground(group, false, false, true);
            AssignCanvasFont(canvas_, header_.Font());
            canvas_.Font.Style |= html::kFontBold;
            DrawHeaderText(groupText, {group.Left + 4, group.Top + 2, group.Right - 4, group.Bottom - 2}, TreeEnabled(),
                           false, TextFormatFor(TAlignment::taCenter, TBiDiMode::bdLeftToRight, false));
        }
    }

    void RunAdvancedHeaderDraw(THeaderPaintElements elements) {
        canvas_.SaveState();
        // The handler may change the clip or font. Both are put back even if it throws, because
        // default painting can follow on the same canvas.
        const html::TOnScopeExit restore([this] {
            canvas_.RestoreState();
            AssignCanvasFont(canvas_, header_.Font());
        });
        tree_->RaiseAdvancedHeaderDraw(info_, elements);
    }

    TRamulTreeColumns& columns_;
    // Must stay declared before tree_, which is initialised from it.
    TRTHeader& header_;
    TBaseRamulTree* tree_;
    TGlimmetDrawingCanvas& canvas_;
    TTreeImageCache& cache_;
    TTreeSize checkSize_;
    // Filled only when the header has an image list; check boxes use checkSize_ instead.
    TImageResolution resolution_;
    bool advanced_ = false;
    bool ownerDraw_ = false;
    // The section's rectangle on the canvas, set first in PaintSection and used to skip cells and
    // groups outside it.
    TTreeRect targetRect_;
    // Reset for the section and again for each cell. Handlers receive it by reference, so a change
    // they make to a flag carries into the default painting that follows.
    THeaderPaintInfo info_;
};

}  // namespace

// The bitmap starts at its own 0,0 whatever r's corner is; r.Left and r.Top matter only for the
// final copy.
void TRamulTreeColumns::PaintHeader(html::TGlimmetPaintTarget target, const TTreeRect& r, int32_t hOffset) {
    if (Empty(r)) return;
    const int32_t w = Width(r), h = Height(r);
    TGlimmetDrawingCanvas* canvas = headerBitmap_->BeginScaledDraw(
        target, static_cast<float>(w), static_cast<float>(h), GlimmetColorOf(header_.Background(), 255), 1.0f);
    // Without a canvas nothing is painted or copied.
    if (canvas == nullptr) return;
    {
        // An exception ends the drawing and copies nothing.
        const html::TOnScopeExit endDraw([this] { headerBitmap_->EndDraw(); });
        // Limited to the visible width, so a fixed area wider than the header leaves the scrolling
        // section empty, and PaintHeaderSection returns at once for it.
        const int32_t fixedWidth = std::min(w, FixedAreaWidth());
        TBaseRamulTree* tree = header_.Tree();
        const int32_t rtl = tree != nullptr && tree->UseRightToLeftAlignment() ? tree->RightToLeftOffset(false) : 0;
        // With w 500, a fixed width of 100 and hOffset -30, header pixels 130 to 530 land at 100
        // to 500. The fixed columns follow from 0, unaffected by the offset.
        PaintHeaderSection(*canvas, {fixedWidth - hOffset, 0, w - hOffset, h}, {fixedWidth, 0}, rtl);
        if (fixedWidth > 0) PaintHeaderSection(*canvas, {0, 0, fixedWidth, h}, {0, 0}, rtl);
    }
    // Copied only after the inner scope has ended the drawing.
    headerBitmap_->BlitToDC(target, r.Left, r.Top, w, h, true);
}

void TRamulTreeColumns::PaintHeaderSection(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, TTreePoint target,
                                           int32_t rtlOffset) {
    if (Empty(r) || canvas.Target == nullptr) return;
    // A canvas other than the header bitmap's gets images made on it, for this section only.
    std::optional<TTreeImageCache> foreign;
    TTreeImageCache* cache = imageCache_.get();
    // The cache made here lives in the optional until the function returns, which outlasts the
    // painter using it.
    if (canvas.Target != &headerBitmap_->Canvas()) cache = &foreign.emplace(canvas.Target);
    const int32_t checkSide = header_.Tree() != nullptr ? header_.Tree()->CheckImageWidth() : 16;
    THeaderSectionPainter(*this, canvas, *cache, {checkSide, checkSide}).PaintSection(r, target, rtlOffset);
}

// ---- The header's painting properties and the tree's header events ----------------------

void TRTHeader::SetBackground(widgets::TColor value) {
    // Setting the same value again causes no repaint.
    if (background_ == value) return;
    background_ = value;
    InvalidateHeaderCell(NoColumn, false);
}

void TRTHeader::SetImages(widgets::TCustomImageList* value) {
    if (images_ == value) return;
    // The one link object is reused for every list, so it must leave the old list before it is
    // registered with the new one.
    if (images_ != nullptr) images_->UnRegisterChanges(imagesLink_);
    images_ = value;
    if (images_ != nullptr) {
        imagesLink_.OnChange = [this](widgets::TCustomImageList&) { InvalidateHeaderCell(NoColumn, false); };
        // The header only borrows the list. When the list goes away first, the pointer is cleared
        // so that the next paint or SetImages does not touch it.
        imagesLink_.OnListDestroyed = [this](widgets::TCustomImageList&) {
            images_ = nullptr;
            InvalidateHeaderCell(NoColumn, false);
        };
        images_->RegisterChanges(imagesLink_);
    }
    InvalidateHeaderCell(NoColumn, false);
}

void TRTHeader::SetImagesWidth(int32_t value) {
    if (imagesWidth_ == value) return;
    // Each section painter works out the image resolution afresh from this width, so a repaint is
    // enough to apply it.
    imagesWidth_ = value;
    InvalidateHeaderCell(NoColumn, false);
}

void TBaseRamulTree::RaiseHeaderDraw(TGlimmetDrawingCanvas& canvas, TRamulTreeColumn* column, const TTreeRect& r,
                                     bool hover, bool pressed, TRTDropMarkMode dropMark) {
    if (OnHeaderDraw) OnHeaderDraw(header_.get(), canvas, column, r, hover, pressed, dropMark);
}

// With no handler the elements stay as passed in, and the painter passes an empty set, so
// everything is drawn by default.
void TBaseRamulTree::RaiseHeaderDrawQueryElements(THeaderPaintInfo& paintInfo, THeaderPaintElements& elements) {
    if (OnHeaderDrawQueryElements) OnHeaderDrawQueryElements(header_.get(), paintInfo, elements);
}

void TBaseRamulTree::RaiseAdvancedHeaderDraw(THeaderPaintInfo& paintInfo, const THeaderPaintElements& elements) {
    if (OnAdvancedHeaderDraw) OnAdvancedHeaderDraw(header_.get(), paintInfo, elements);
}

// r is the cell's inset rectangle. The badge is centred vertically and starts 4 pixels from the
// left edge or 28 before the right one: a right edge at 200 puts it at 172.
void TBaseRamulTree::PaintHeaderDropMark(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, TRTDropMarkMode mode) {
    if (mode == TRTDropMarkMode::dmmNone) return;
    const int32_t x = mode == TRTDropMarkMode::dmmLeft ? r.Left + 4 : r.Right - 28;
    const int32_t y = (r.Top + r.Bottom - kHeaderDropBadgeSize) / 2;
    renderer_.DrawDropArrowBadge(canvas, {x, y, x + kHeaderDropBadgeSize, y + kHeaderDropBadgeSize},
                                 mode == TRTDropMarkMode::dmmLeft);
}

}  // namespace quenvail::tree
