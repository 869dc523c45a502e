#pragma once
// A control that raises OnPaint with a bound drawing canvas in logical units (client pixels
// divided by the control's scale), over a background already filled with its colour: straight
// onto the window, or through a bitmap of the window's device pixels when Buffered.
// A new paint box is white, 200 x 150 and unbuffered.

#include <functional>
#include <memory>

#include "html/canvas/Glimmet.Bitmap.h"
#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "html/controls/Glimmet.ControlBase.h"

namespace quenvail::html {

class TGlimmetPaintBox;
using TGlimmetPaintEvent = std::function<void(TGlimmetPaintBox& sender, TGlimmetDrawingCanvas& canvas)>;

class TGlimmetPaintBox : public TGlimmetControlBase {
public:
    TGlimmetPaintBox();
    ~TGlimmetPaintBox() override;

    TGlimmetPaintEvent OnPaint;

    TGlimmetDrawingCanvas& DrawingCanvas() { return drawing_; }
    // Exactly while Buffered.
    TGlimmetBitmap* Bitmap() const { return bitmap_.get(); }
    bool Buffered() const { return bitmap_ != nullptr; }
    // Switches between the thread's shared canvas with a bitmap (true) and a canvas of its own.
    void SetBuffered(bool buffered);

    using TGlimmetControlBase::Paint;
    void Paint() override;
    // Every size change repaints the whole box.
    void Resize(int width, int height) override;

private:
    // The buffered path; false when no bitmap drawing could begin (the direct path follows).
    bool PaintBuffered();
    void PaintDirect();

    TGlimmetDrawingCanvas drawing_;
    std::unique_ptr<TGlimmetBitmap> bitmap_;
};

}  // namespace quenvail::html
