// The tree's hint window: measuring from the tree's prepared data and painting.

#include "tree/host/Ramulet.HintWindow.h"

#include <algorithm>
#include <cmath>

#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

namespace {

// Room around a hint's text inside its frame, and the frame.
constexpr int32_t kHintPaddingX = 3, kHintPaddingY = 2, kHintFrame = 1;

// Rounds up, so a measured width of 40.2 becomes 41 and the last glyph still fits.
int32_t Ceil(float value) { return static_cast<int32_t>(std::ceil(value)); }

}  // namespace

// The paint callback keeps this object's address, so the object must stay where it was built; the
// deleted copy operations guard that.
TRamulTreeHintWindow::TRamulTreeHintWindow() : window_([this](const widgets::TDrawnPaint& paint) { Paint(paint); }) {
    window_.SetName("tree hint");
}

bool TRamulTreeHintWindow::OwnerDrawn() const {
    return data_.Tree && data_.Node && data_.HintKind == TRTHintKind::vhkOwnerDraw;
}

TTreeRect TRamulTreeHintWindow::CalcPlainHintRect(int32_t maxWidth, const std::string& hint,
                                                  html::TGlimmetDrawingCanvas& canvas) {
    // Forgetting the last tree hint keeps Paint off the owner-draw path, which would otherwise
    // draw for the old node.
    data_ = {};
    text_ = hint;
    font_ = {};
    font_.Family.clear();  // the desktop's interface font
    font_.Size = 0;
    format_ = html::InitTextFormat();
    format_.WordWrap = 1;
    textLeft_ = kHintFrame + kHintPaddingX;
    AssignCanvasFont(canvas, font_);
    // With 1 of frame and 3 of padding a side, a maxWidth of 200 wraps at 192. The floor of 1
    // matters because CalcHintRect passes 0 for text that must not wrap.
    const int32_t inner = std::max(1, maxWidth - 2 * textLeft_);
    const html::TGlimmetTextLayoutResult measured = canvas.MeasureText(text_, format_, static_cast<float>(inner), 0);
    // Text measuring 50.3 x 14.2 gives a window of 51 + 8 = 59 by 15 + 6 = 21.
    size_ = {Ceil(measured.Width) + 2 * textLeft_, Ceil(measured.Height) + 2 * (kHintFrame + kHintPaddingY)};
    return {0, 0, size_.Width, size_.Height};
}

// Stores the text, font, format and size that Paint later reads, so it has to run before ShowAt.
// Null data returns early and leaves the previous hint's state as it was.
TTreeRect TRamulTreeHintWindow::CalcHintRect(int32_t maxWidth, const std::string& hint, const TRTHintData* data) {
    if (!data) return {};
    data_ = *data;
    text_ = hint;
    // The owner's rectangle is returned as given, offset included, and the request's position is
    // left alone.
    if (OwnerDrawn()) {
        size_ = {data_.HintRect.Right - data_.HintRect.Left, data_.HintRect.Bottom - data_.HintRect.Top};
        return data_.HintRect;
    }
    // From here on the tree is used unchecked: data for a hint that is not owner-drawn must carry
    // one.
    TBaseRamulTree& tree = *data_.Tree;
    THintRequest* info = data_.HintInfo;
    // Without a node, as for a column's hint, tooltip mode still gets the interface font and the
    // normal padding.
    const bool tooltip = data_.Node && tree.HintMode() == TRTHintMode::hmTooltip;
    const TRamulTreeColumns& columns = tree.Header().Columns();
    const bool column = columns.ColumnExists(data_.Column);
    const TBiDiMode biDiMode = column ? columns[data_.Column].BiDiMode() : tree.BiDiMode();
    const TAlignment alignment = column ? columns[data_.Column].Alignment() : tree.Alignment();
    const bool multiLine = info && info->MultiLine;
    format_ = TextFormatFor(alignment, biDiMode, multiLine);
    format_.EndEllipsis = 0;
    // Reading direction replaces the column's alignment here, so a centred column's hint still
    // starts at its reading edge.
    format_.HorzAlign = biDiMode == TBiDiMode::bdLeftToRight ? html::kHorzAlignLeft : html::kHorzAlignRight;
    html::TGlimmetDrawingCanvas& canvas = tree.DrawingCanvas();
    if (tooltip) {
        // The cell's own font, as its painting would set it, in the hint's text colour.
        font_ = tree.HintFont(data_.Node, data_.Column);
    } else {
        font_ = {};
        font_.Family.clear();
        font_.Size = 0;
    }
    font_.Color = GlimmetColorOf(widgets::clInfoText, 255);
    AssignCanvasFont(canvas, font_);
    // A tooltip's text sits where the cell's text sits: the text margin in from the box.
    textLeft_ = tooltip ? tree.TextMargin() : kHintFrame + kHintPaddingX;
    const float wrapWidth = multiLine ? static_cast<float>(std::max(1, maxWidth - 2 * textLeft_)) : 0.0f;
    const html::TGlimmetTextLayoutResult measured = canvas.MeasureText(text_, format_, wrapWidth, 0);
    size_.Width = Ceil(measured.Width) + 2 * textLeft_;
    size_.Height = Ceil(measured.Height) + 2 * (kHintFrame + kHintPaddingY);
    // A tooltip is at least as high as the cell area it covers: 21 of text over a 24 pixel
    // CursorRect gives 24.
    if (tooltip && info) size_.Height = std::max(size_.Height, info->CursorRect.Bottom - info->CursorRect.Top);

    // Keep the hint on the tree's side of the screen.
    if (info) {
        // A tooltip as wide as the client area or wider stays where the request put it, since no
        // shift would make it fit.
        const bool wideTooltip =
            tree.HintMode() == TRTHintMode::hmTooltip && size_.Width >= tree.Host().ClientSize().Width;
        if (!wideTooltip) {
            if (biDiMode == TBiDiMode::bdLeftToRight) {
                info->HintPos.X = std::max(info->HintPos.X, tree.Host().ClientToScreen({0, 0}).X);
            } else if (tooltip) {
                // Lines the tooltip's right edge up with the cell's, cut off at the client area.
                // If that edge is at 500 on screen and the tooltip is 120 wide, X becomes 380,
                // unless the request was already further right.
                const int32_t right = std::min(tree.Host().ClientSize().Width, info->CursorRect.Right);
                info->HintPos.X = std::max(info->HintPos.X, tree.Host().ClientToScreen({right, 0}).X - size_.Width);
            } else {
                // Opens leftwards, ending 20 pixels right of the requested point: X 400 with width
                // 120 becomes 300, so the right edge is at 420.
                info->HintPos.X -= size_.Width - 20;
            }
        }
    }
    return {0, 0, size_.Width, size_.Height};
}

// Only the extent of the rectangle counts, not its origin. It should be the one the last measuring
// call returned, because Paint lays out by the stored size.
void TRamulTreeHintWindow::ShowAt(TTreePoint screen, const TTreeRect& size) {
    window_.ShowAt(screen.X, screen.Y, size.Right - size.Left, size.Bottom - size.Top);
}

void TRamulTreeHintWindow::Hide() {
    window_.Hide();
    data_ = {};
}

void TRamulTreeHintWindow::Paint(const widgets::TDrawnPaint& paint) {
    const auto width = static_cast<float>(size_.Width), height = static_cast<float>(size_.Height);
    html::TGlimmetDrawingCanvas* canvas =
        bitmap_.BeginScaledDraw(paint.cairo, width, height, GlimmetColorOf(widgets::clInfoBk, 255), 1.0f);
    // No drawing was begun, so EndDraw and the blit are skipped too.
    if (!canvas) return;
    if (OwnerDrawn()) {
        data_.Tree->RaiseDrawHint(*canvas, data_.Node, {0, 0, size_.Width - 2, size_.Height - 2}, data_.Column);
    } else {
        FrameRectangle(*canvas, {0, 0, size_.Width, size_.Height}, GlimmetColorOf(widgets::clWindowFrame, 255), false);
        AssignCanvasFont(*canvas, font_);
        // Set again here because CalcPlainHintRect leaves the font's colour at its default.
        canvas->Font.Color = GlimmetColorOf(widgets::clInfoText, 255);
        // Centring goes on a copy, so the stored format stays as it was measured; it shows when a
        // tooltip was raised to its cell's height.
        html::TGlimmetTextFormat format = format_;
        format.VertAlign = html::kVertAlignCenter;
        canvas->DrawText(text_, format, static_cast<float>(textLeft_), 0, width - 2 * static_cast<float>(textLeft_),
                         height);
    }
    bitmap_.EndDraw();
    bitmap_.BlitToDC(paint.cairo, 0, 0, size_.Width, size_.Height, true);
}

}  // namespace quenvail::tree
