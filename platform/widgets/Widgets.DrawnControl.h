#pragma once
// A custom-drawn control: a focusable drawing area whose owner paints every pixel and gets
// pointer and key input as the engine's codes, behind an interface that names nothing of
// the toolkit, so that the HTML engine's controls and the tree's host sit on it without
// including GTK.
//
// What the toolkit gives is turned into what the owner expects:
// - paint: the draw signal's cairo context (as an opaque pointer) and its clip rectangle;
// - a double (triple) click: GTK reports press, press, double press; the owner sees down, up,
//   then one down carrying ssDouble (ssTriple), up;
// - the wheel: smooth-scroll deltas summed into units of 120 per notch (up positive);
// - keys: GDK key values as the engine's key codes from one table (ISO_Left_Tab is Shift+Tab);
//   a key the owner does not handle goes back to GTK (Tab then moves the focus); an input
//   method filters every key first and commits text as UTF-8.
// Handlers run through GuardEvent: an exception reaches the application's handler, never GTK.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/widgets/Widgets.Cursors.h"
#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::widgets {

class TControl;

enum class TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Modifier keys, held buttons and the click count of a button press.
using TShiftState = uint16_t;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                             ssDouble = 64, ssTriple = 128;

// One notch of a mouse wheel.
inline constexpr int kWheelDelta = 120;

// The engine's key codes (the virtual-key numbers its handlers were written with).
namespace keys {
inline constexpr uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                          VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
                          VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
                          VK_DELETE = 46, VK_APPS = 93, VK_F1 = 112, VK_F12 = 123;
}  // namespace keys

// The engine key code of a GDK key value, 0 for none; shift is set for ISO_Left_Tab.
uint16_t KeyCodeOfKeyval(uint32_t keyval, bool& shift);

struct TDrawnPaint {
    void* cairo = nullptr;  // the draw signal's cairo_t
    int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
};

// What the owner of a drawn control answers; every slot but Paint has a default.
class TDrawnControlEvents {
public:
    virtual ~TDrawnControlEvents() = default;
    virtual void Paint(const TDrawnPaint& paint) = 0;
    virtual void Resize(int /*width*/, int /*height*/) {}
    virtual void MouseDown(TMouseButton, TShiftState, int /*x*/, int /*y*/) {}
    virtual void MouseUp(TMouseButton, TShiftState, int /*x*/, int /*y*/) {}
    virtual void MouseMove(TShiftState, int /*x*/, int /*y*/) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // True when handled.
    virtual bool MouseWheel(TShiftState, int /*delta*/, int /*x*/, int /*y*/) { return false; }
    // True when handled; an unhandled key goes on to the toolkit.
    virtual bool KeyDown(uint16_t /*key*/, TShiftState) { return false; }
    virtual void KeyPress(const std::string& /*utf8*/) {}
    virtual void FocusChanged(bool /*focused*/) {}
    // The inherited colour changed, or the palette switched, while the control's colour
    // follows its parent.
    virtual void ParentColorChanged() {}
};

class TDrawnControl {
public:
    explicit TDrawnControl(TDrawnControlEvents& events);
    ~TDrawnControl();
    TDrawnControl(const TDrawnControl&) = delete;
    TDrawnControl& operator=(const TDrawnControl&) = delete;

    // The widget-set control to place in a container or form.
    TControl& Control() const;

    int ClientWidth() const;
    int ClientHeight() const;
    // The requested size in logical pixels.
    void SetSize(int width, int height);
    // Device pixels per logical pixel where the control is shown (at least 1).
    int DeviceScale() const;

    TColor Color() const;
    void SetColor(TColor color);
    // See TControl::InheritedColor.
    TColor InheritedColor() const;

    // Draws the control as it paints itself into a cairo context (cairo_t) of the caller's:
    // the headless rendering that screenshots are compared with.
    void RenderTo(void* cairo);
    void Invalidate();
    void InvalidateRect(int x, int y, int width, int height);
    void SetCursor(TCursor cursor);
    TCursor Cursor() const;
    // Takes the Tab key's focus (true at creation).
    void SetTabStop(bool tabStop);
    bool TabStop() const;
    void SetFocus();
    bool Focused() const;
    // Where the input method shows its candidates: the caret's box in client pixels.
    void SetImeCursor(int x, int y, int height);
    // What assistive technology reads for the control.
    void SetAccessibleName(const std::string& name);
    void SetAccessibleDescription(const std::string& description);
    // Timers that end with the control; a tick runs through GuardEvent.
    void SetTimer(uintptr_t id, uint32_t intervalMs, std::function<void()> onTimer);
    bool KillTimer(uintptr_t id);

private:
    class TWidget;
    std::unique_ptr<TWidget> widget_;
};

}  // namespace quenvail::widgets
