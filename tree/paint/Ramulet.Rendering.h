#pragma once
// The tree's vector glyphs: expand buttons, check boxes and radio buttons, the drop mark
// between rows, the header's sort triangle and its drop badge, each in a light and a dark
// variant. They are drawn as shapes on the drawing canvas at any scale, so no glyph bitmaps
// exist. Every glyph leaves the canvas's pen, brush and state as it found them.

#include <cstdint>

#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

enum class TRTButtonStyle : uint8_t { bsRectangle, bsTriangle };

// Check-glyph indexes: four variants (normal, hot, pressed, disabled) of each group.
inline constexpr int32_t kCheckRadioUnchecked = 1, kCheckRadioChecked = 5, kCheckBoxUnchecked = 9,
                         kCheckBoxChecked = 13, kCheckMixed = 17, kCheckLastIndex = 24;

class TTreeRenderer {
public:
    explicit TTreeRenderer(TRTButtonStyle buttonStyle = TRTButtonStyle::bsRectangle) : ButtonStyle(buttonStyle) {}

    TRTButtonStyle ButtonStyle;
    // Set from IsDarkBackground at the start of each tree paint; a check glyph may override
    // it for one drawing.
    bool DarkBackground = false;

    // A minus (expanded) or plus in a rounded square, or a filled triangle pointing down or
    // right, centred in the largest square of r.
    void DrawButton(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool expanded, bool hot) const;
    // Radio buttons 1..8, boxes 9..24 (see the kCheck constants); other indexes draw nothing.
    void DrawCheckGlyph(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, int32_t index) const;
    // A bar along the top (above) or bottom edge of r with deeper ends pointing into the row.
    void DrawDropMark(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool above,
                      const html::TGlimmetWebColor& colour) const;
    // A triangle centred in r, apex up for ascending.
    void DrawSortGlyph(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool descending) const;
    // A rounded badge with an accent arrow pointing left or right.
    void DrawDropArrowBadge(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool pointLeft) const;

    // Whether the window colour in force is dark (luminance below one half).
    static bool IsDarkBackground();
};

}  // namespace quenvail::tree
