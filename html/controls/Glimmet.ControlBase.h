#pragma once
// The base of the engine's controls: a custom-drawn control of the widget set that paints
// every pixel through an engine canvas (its own, or the thread's shared one), with a DPI
// scale and a background colour resolved through its parents. A parent's colour change or a
// switch of the palette repaints a control whose colour follows its parent.

#include <functional>
#include <memory>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "platform/widgets/Widgets.DrawnControl.h"

namespace quenvail::widgets {
class TControl;
}

namespace quenvail::html {

// The form colour that a colour following its parents ends at: the palette's unnamed
// system colour 31.
inline constexpr widgets::TColor clForm = widgets::SysColor(31);

class TGlimmetControlBase;
using TGlimmetNotifyEvent = std::function<void(TGlimmetControlBase& sender)>;
using TGlimmetMouseEvent = std::function<void(TGlimmetControlBase& sender, widgets::TMouseButton button,
                                              widgets::TShiftState shift, int x, int y)>;
using TGlimmetMouseMoveEvent =
    std::function<void(TGlimmetControlBase& sender, widgets::TShiftState shift, int x, int y)>;
// Sets handled to keep the control from acting on the wheel itself.
using TGlimmetMouseWheelEvent = std::function<void(TGlimmetControlBase& sender, widgets::TShiftState shift,
                                                   int delta, int x, int y, bool& handled)>;

class TGlimmetControlBase : public widgets::TDrawnControlEvents {
public:
    // The events the application's windows set. OnClick follows a left press and release on
    // the control; OnDblClick a left double press.
    TGlimmetNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave, OnResize;
    TGlimmetMouseEvent OnMouseDown, OnMouseUp;
    TGlimmetMouseMoveEvent OnMouseMove;
    TGlimmetMouseWheelEvent OnMouseWheel;

    TGlimmetControlBase();
    ~TGlimmetControlBase() override;
    TGlimmetControlBase(const TGlimmetControlBase&) = delete;
    TGlimmetControlBase& operator=(const TGlimmetControlBase&) = delete;

    // The widget-set control to place in a container, and the drawn control under it.
    widgets::TControl& Control() const { return drawn_->Control(); }
    widgets::TDrawnControl& Drawn() const { return *drawn_; }
    TGlimmetCanvas& EngineCanvas() const { return *engineCanvas_; }
    bool OwnsCanvas() const { return ownedCanvas_ != nullptr; }

    widgets::TColor Color() const { return drawn_->Color(); }
    void SetColor(widgets::TColor color) { drawn_->SetColor(color); }
    int ClientWidth() const { return drawn_->ClientWidth(); }
    int ClientHeight() const { return drawn_->ClientHeight(); }
    void Invalidate() { drawn_->Invalidate(); }

    // Switches between the thread's shared canvas (true) and a canvas of its own, and repaints.
    void SetSharedCanvas(bool shared);
    // The colour as red, green and blue: the control's own, else the first up its parents and
    // its form that is not a default colour, else clForm.
    widgets::TColor ResolveColor() const;

    virtual void CreateCanvas();
    // The DPI scale: pixels per inch / 96 (never the device scale, which the canvas gets from
    // the paint target).
    virtual float GetScale() const;
    virtual TGlimmetWebColor GetBackgroundColor() const;
    // The paint target of the paint in progress (the draw signal's context); nullptr outside
    // a paint.
    virtual TGlimmetPaintTarget GetDC() const { return dc_; }
    // The rectangle the paint in progress must cover, in client pixels.
    const TGlimmetPosition& DirtyRect() const { return dirty_; }
    virtual void Paint() = 0;

    // ---- Drawn control events: each raises the matching event above.
    void Paint(const widgets::TDrawnPaint& paint) override;
    void Resize(int width, int height) override;
    void MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseMove(widgets::TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;

private:
    std::unique_ptr<TGlimmetCanvas> ownedCanvas_;
    TGlimmetCanvas* engineCanvas_ = nullptr;
    TGlimmetPaintTarget dc_ = nullptr;
    TGlimmetPosition dirty_;
    // A left press on the control waits for its release to be a click.
    bool leftPressed_ = false;

protected:
    // Last: made after the canvas, freed before it.
    std::unique_ptr<widgets::TDrawnControl> drawn_;
};

}  // namespace quenvail::html
