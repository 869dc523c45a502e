#pragma once
// The scene the paint box demo and the paint box tests draw: edges on half pixels, a rounded
// box, text and a dashed outline. It sets the pen, brush and font it needs, which keep their
// values between paints.

#include "html/canvas/Glimmet.DrawingCanvas.h"

namespace quenvail::html::demo {

inline void DrawDemoScene(TGlimmetDrawingCanvas& canvas) {
    canvas.SetSolidBrush({0x20, 0x60, 0xC0, 255});
    canvas.FillRect(10, 10, 40.5f, 20.5f);
    canvas.Brush.Color = {0xC0, 0x30, 0x30, 255};
    canvas.Pen = TGlimmetPen{};
    canvas.RoundRect(60, 10, 50, 30, 8);
    canvas.SetFont("DejaVu Sans", 12, {0, 0, 0, 255}, true);
    canvas.TextOut("Paint box", 10, 50);
    canvas.SetOutlinePen({0x10, 0x80, 0x10, 255}, TGlimmetPenStyle::psDash, 1);
    canvas.Rectangle(120.5f, 60.5f, 60, 40);
}

}  // namespace quenvail::html::demo
