#pragma once
// The tree's hint window on the widget set's hint pop-up: it sizes a hint from what the tree
// prepared (a cell's tooltip in the cell's font, exactly the text's box; a node's or a
// column's hint; an owner-drawn hint of the size the owner asked for) and paints it in the
// palette's hint colours, through the drawing canvas. A plain hint (the control's own) is
// shown in the desktop's interface font.
//
// Main thread only.

#include <string>

#include "html/canvas/Glimmet.Bitmap.h"
#include "platform/widgets/Widgets.HintWindow.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

class TRamulTreeHintWindow {
public:
    TRamulTreeHintWindow();
    TRamulTreeHintWindow(const TRamulTreeHintWindow&) = delete;
    TRamulTreeHintWindow& operator=(const TRamulTreeHintWindow&) = delete;

    // The window's size for a hint the tree prepared: data is copied into the window (nil:
    // the empty rectangle). The request's position is corrected for the tree's edge.
    TTreeRect CalcHintRect(int32_t maxWidth, const std::string& hint, const TRTHintData* data);
    // The size of a plain hint, wrapped at maxWidth, measured on a canvas bound for measuring.
    TTreeRect CalcPlainHintRect(int32_t maxWidth, const std::string& hint, html::TGlimmetDrawingCanvas& canvas);
    // Shows the hint measured last at a screen point.
    void ShowAt(TTreePoint screen, const TTreeRect& size);
    // Hides the window; the copy of the tree's data goes with it.
    void Hide();
    bool Showing() const { return window_.Showing(); }
    const TRTHintData& Data() const { return data_; }

private:
    void Paint(const widgets::TDrawnPaint& paint);
    bool OwnerDrawn() const;

    widgets::THintWindow window_;
    html::TGlimmetBitmap bitmap_;
    TRTHintData data_;
    std::string text_;
    html::TGlimmetDrawingFont font_;
    html::TGlimmetTextFormat format_;
    TTreeSize size_;
    int32_t textLeft_ = 0;  // where the text starts inside the window
};

}  // namespace quenvail::tree
