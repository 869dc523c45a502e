// The paint box's two paths: through a bitmap of device pixels, or straight on the window.
// An exception of OnPaint still ends what the paint began (and copies what the buffer got);
// it then reaches the application's handler through the drawn control's guard.

#include "html/controls/Glimmet.PaintBox.h"

#include "html/base/Glimmet.ScopeExit.h"
#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::html {

TGlimmetPaintBox::TGlimmetPaintBox() {
    SetColor(widgets::clWhite);
    drawn_->SetSize(200, 150);
}

// The bitmap was built on the address of EngineCanvas(), so it goes while the base part is still
// whole.
TGlimmetPaintBox::~TGlimmetPaintBox() { bitmap_.reset(); }

// A set bitmap_ is itself the buffered state. The old bitmap goes before the canvas switch and the
// new one is made after it, so that it gets the address of the canvas now in use.
void TGlimmetPaintBox::SetBuffered(bool buffered) {
    if (buffered == Buffered()) return;
    bitmap_.reset();
    SetSharedCanvas(buffered);
    if (buffered) bitmap_ = std::make_unique<TGlimmetBitmap>(&EngineCanvas());
}

void TGlimmetPaintBox::Resize(int width, int height) {
    TGlimmetControlBase::Resize(width, height);
    Invalidate();
}

void TGlimmetPaintBox::Paint() {
    // PaintBuffered returns false only before OnPaint has run, so the fallback never raises the
    // event twice in one paint.
    if (Buffered() && PaintBuffered()) return;
    PaintDirect();
}

bool TGlimmetPaintBox::PaintBuffered() {
    const TGlimmetWebColor colour = GetBackgroundColor();
    const float scale = GetScale();
    const int width = ClientWidth(), height = ClientHeight();
    TGlimmetPaintTarget dc = GetDC();
    TGlimmetDrawingCanvas* canvas = bitmap_->BeginScaledDraw(dc, static_cast<float>(width),
                                                             static_cast<float>(height), colour, scale);
    if (canvas == nullptr) return false;
    // The last argument is true only for a background of alpha 255; 254 already gives false.
    const TOnScopeExit copy([&] { bitmap_->EndDrawToDC(dc, 0, 0, width, height, colour.alpha == 255); });
    if (OnPaint) OnPaint(*this, *canvas);
    return true;
}

void TGlimmetPaintBox::PaintDirect() {
    TGlimmetCanvas& canvas = EngineCanvas();
    const float scale = GetScale();
    const int width = ClientWidth(), height = ClientHeight();
    TGlimmetPaintTarget dc = GetDC();
    canvas.SetSize(width, height);
    const float savedScale = canvas.Scale();
    canvas.SetScale(scale);
    canvas.BeginPaint(dc);
    // Scope guards run in reverse order: drawing_ lets go of the canvas first, then the paint ends
    // and the earlier scale returns.
    const TOnScopeExit end([&] {
        canvas.EndPaint();
        canvas.SetScale(savedScale);
    });
    // At scale 1.5, 300 client pixels become 200 logical units.
    const float logicalWidth = static_cast<float>(width) / scale, logicalHeight = static_cast<float>(height) / scale;
    canvas.FillRect(GetBackgroundColor(), 0, 0, logicalWidth, logicalHeight);
    if (!OnPaint) return;
    // A control scale of 1.5 on a device scale of 2 passes 3.
    drawing_.SetTargetEx(&canvas, logicalWidth, logicalHeight, scale * canvas.GetDeviceScale(dc));
    const TOnScopeExit unbind([&] { drawing_.ClearTarget(); });
    OnPaint(*this, drawing_);
}

}  // namespace quenvail::html
