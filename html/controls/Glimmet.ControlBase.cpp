// The engine control base: canvas choice, scale, colour resolution and the paint hand-over.

#include "html/controls/Glimmet.ControlBase.h"

#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/Glimmet.Engine.h"
#include "platform/widgets/Widgets.Palette.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::html {

using namespace widgets;

// Ties a drawn widget to an engine canvas: widget events arrive as virtual calls and go on to
// whichever handlers are set, while a paint records its target and clip and then runs the derived
// class's Paint(). The canvas is made before the drawn control, and because CreateCanvas is called
// during construction, the version here runs, not a derived override. engineCanvas_ points at
// either the owned canvas or the thread's shared one.
TGlimmetControlBase::TGlimmetControlBase() {
    CreateCanvas();
    drawn_ = std::make_unique<TDrawnControl>(*this);
    drawn_->SetTabStop(false);
}

TGlimmetControlBase::~TGlimmetControlBase() { drawn_.reset(); }

void TGlimmetControlBase::CreateCanvas() {
    ownedCanvas_ = CreateDefaultCanvas();
    engineCanvas_ = ownedCanvas_.get();
}

void TGlimmetControlBase::SetSharedCanvas(bool shared) {
    // A null ownedCanvas_ means shared mode, so asking for the current mode returns here, keeping
    // the canvas and skipping the repaint.
    if (shared == !OwnsCanvas()) return;
    ownedCanvas_.reset();
    if (shared)
        engineCanvas_ = &GetThreadCanvas();
    else
        CreateCanvas();
    Invalidate();
}

// 96 pixels per inch gives 1, 120 gives 1.25.
float TGlimmetControlBase::GetScale() const { return static_cast<float>(Screen().PixelsPerInch()) / 96.0f; }

TColor TGlimmetControlBase::ResolveColor() const {
    TColor colour = Color();
    if (IsDefaultColor(colour)) colour = drawn_->InheritedColor();
    if (IsDefaultColor(colour)) colour = clForm;
    return ColorToRGB(colour);
}

TGlimmetWebColor TGlimmetControlBase::GetBackgroundColor() const {
    const TColor rgb = ResolveColor();
    return TGlimmetWebColor{Red(rgb), Green(rgb), Blue(rgb), 255};
}

void TGlimmetControlBase::Paint(const TDrawnPaint& paint) {
    dc_ = paint.cairo;
    dirty_ = TGlimmetPosition{static_cast<float>(paint.clipX), static_cast<float>(paint.clipY),
                              static_cast<float>(paint.clipWidth), static_cast<float>(paint.clipHeight)};
    // Clears the target even when Paint() throws, so GetDC() returns no stale context between
    // paints; dirty_ keeps its last rectangle.
    const TOnScopeExit forget([this] { dc_ = nullptr; });
    Paint();
}

void TGlimmetControlBase::Resize(int, int) {
    if (OnResize) OnResize(*this);
}

void TGlimmetControlBase::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == TMouseButton::mbLeft) leftPressed_ = true;
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
    if (button == TMouseButton::mbLeft && (shift & ssDouble) != 0 && OnDblClick) OnDblClick(*this);
}

void TGlimmetControlBase::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Decided before leftPressed_ is cleared and OnMouseUp runs, so a handler that resizes the
    // control cannot change the outcome. At width 100, x = 99 can click and x = 100 cannot.
    const bool click = button == TMouseButton::mbLeft && leftPressed_ && x >= 0 && y >= 0 && x < ClientWidth() &&
                       y < ClientHeight();
    if (button == TMouseButton::mbLeft) leftPressed_ = false;
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
    if (click && OnClick) OnClick(*this);
}

void TGlimmetControlBase::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

void TGlimmetControlBase::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(*this);
}

void TGlimmetControlBase::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(*this);
}

bool TGlimmetControlBase::MouseWheel(TShiftState shift, int delta, int x, int y) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(*this, shift, delta, x, y, handled);
    return handled;
}

}  // namespace quenvail::html
