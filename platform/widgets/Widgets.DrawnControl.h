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
//   a key the owner does not handle goes back to GTK (Tab then moves the focus); the owner
//   sees a key before the input method makes text of it, committed as UTF-8 (while the
//   method composes, it has the keys first); releases come as KeyUp;
// - scroll bars (made with the control when asked for): the user's moves come as requests
//   and the bar stays where it was until the owner sets it, so what the owner sets never
//   comes back as a request;
// - capture: while a button is held GTK already sends every pointer event to the control
//   (its implicit grab); SetCapture adds a grab of the control's own for drags that outlive
//   it, and a broken grab comes as CaptureLost;
// - accessibility: a table source makes the accessible object a table with selection whose
//   cells are the source's rows and columns (a cell with a check box is checkable, checked
//   or mixed); a choice source makes it a group of radio buttons, the chosen one checked.
// Handlers run through GuardEvent: an exception reaches the application's handler, never GTK.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
                          VK_DELETE = 46, VK_APPS = 93, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109,
                          VK_DIVIDE = 111, VK_F1 = 112, VK_F12 = 123,
                          // a key that types a character without a code of its own
                          VK_PACKET = 231;
}  // namespace keys

// The engine key code of a GDK key value, 0 for none; shift is set for ISO_Left_Tab.
// A key that types "*", "+", "-" or "/" is the keypad's key of that character (VK_MULTIPLY,
// VK_ADD, VK_SUBTRACT, VK_DIVIDE); other keys that type a character and have no code of
// their own are VK_PACKET.
uint16_t KeyCodeOfKeyval(uint32_t keyval, bool& shift);

enum class TDrawnBar : uint8_t { Horizontal, Vertical };

// What a scroll bar shows: content from Min up to (not including) Max, a page of Page at
// Position; DisableNoScroll keeps a bar with nothing to scroll shown, insensitive.
struct TDrawnBarRange {
    int Min = 0, Max = 0, Page = 0, Position = 0;
    bool DisableNoScroll = false;
};

// What the user did to a scroll bar; Track carries the position the thumb was dragged to.
enum class TDrawnScroll : uint8_t { LineBack, LineForward, PageBack, PageForward, Track, Start, End };

// A row and column box in client pixels; empty when the cell is not in view.
struct TDrawnBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The check box a cell shows, read by assistive technology as the cell's checkable state.
enum class TDrawnCheck : uint8_t { None, Unchecked, Checked, Mixed };

// What the accessible object of a drawn control reads as a table: rows of cells under a
// header, a selection of whole rows and one focused row. Rows and columns count from 0.
class TDrawnTableSource {
public:
    virtual ~TDrawnTableSource() = default;
    virtual int RowCount() = 0;
    virtual int ColumnCount() = 0;
    virtual std::string HeaderText(int column) = 0;
    virtual std::string CellText(int row, int column) = 0;
    virtual bool RowSelected(int row) = 0;
    // The selected rows in ascending order.
    virtual std::vector<int> SelectedRows() = 0;
    // -1 when no row has the focus.
    virtual int FocusedRow() = 0;
    // The first row in view (-1: none).
    virtual int FirstShownRow() = 0;
    virtual TDrawnBox CellBox(int row, int column) = 0;
    virtual TDrawnCheck CellCheck(int /*row*/, int /*column*/) { return TDrawnCheck::None; }
    // Selection changes asked for by assistive technology; false when refused.
    virtual bool SelectRow(int /*row*/, bool /*select*/) { return false; }
    virtual bool ClearSelection() { return false; }
};

// What the owner announces to assistive technology.
enum class TDrawnTableChange : uint8_t { Rows, Selection, Focus };

// What the accessible object of a drawn control reads as a group of radio buttons, one of
// which is chosen: a segmented selector. Items count from 0.
class TDrawnChoiceSource {
public:
    virtual ~TDrawnChoiceSource() = default;
    virtual int ItemCount() = 0;
    virtual std::string ItemText(int item) = 0;
    // -1 when none is chosen.
    virtual int ChosenItem() = 0;
    // The item the keys stand on while the control has the focus.
    virtual int FocusedItem() { return ChosenItem(); }
    // The item's box in client pixels; empty while it is not laid out.
    virtual TDrawnBox ItemBox(int item) = 0;
    virtual bool ItemsEnabled() = 0;
    // A choice asked for by assistive technology (the item's "click"); false when refused.
    virtual bool ChooseItem(int /*item*/) { return false; }
};

// The role a drawn control that reads neither a table nor a choice has for assistive
// technology.
enum class TDrawnRole : uint8_t { DrawingArea, StatusBar };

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
    virtual bool KeyUp(uint16_t /*key*/, TShiftState) { return false; }
    virtual void KeyPress(const std::string& /*utf8*/) {}
    virtual void FocusChanged(bool /*focused*/) {}
    // The control became shown on the screen (its window and every parent mapped), or stopped
    // being shown.
    virtual void ShowingChanged(bool /*showing*/) {}
    // The inherited colour changed, or the palette switched, while the control's colour
    // follows its parent.
    virtual void ParentColorChanged() {}
    // The user moved a scroll bar (see TDrawnControl::SetScrollBar).
    virtual void ScrollBarRequest(TDrawnBar, TDrawnScroll, int /*position*/) {}
    // The grab of SetCapture or of a held button was taken away (another window grabbed).
    virtual void CaptureLost() {}
};

struct TDrawnOptions {
    // A horizontal and a vertical scroll bar beside the drawing area, hidden until shown.
    bool scrollBars = false;
};

class TDrawnControl {
public:
    explicit TDrawnControl(TDrawnControlEvents& events, TDrawnOptions options = {});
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
    // The window the control sits in is the active one.
    bool WindowActive() const;
    // Where the input method shows its candidates: the caret's box in client pixels.
    void SetImeCursor(int x, int y, int height);
    // What assistive technology reads for the control.
    void SetAccessibleName(const std::string& name);
    void SetAccessibleDescription(const std::string& description);
    void SetAccessibleRole(TDrawnRole role);
    // Timers that end with the control; a tick runs through GuardEvent.
    void SetTimer(uintptr_t id, uint32_t intervalMs, std::function<void()> onTimer);
    bool KillTimer(uintptr_t id);

    // Scroll bars (with TDrawnOptions::scrollBars; without, these do nothing and answer 0).
    // Setting never raises ScrollBarRequest; the position is kept within Min .. Max - Page.
    void SetScrollBar(TDrawnBar bar, const TDrawnBarRange& range);
    int ScrollBarPosition(TDrawnBar bar) const;
    void ShowScrollBar(TDrawnBar bar, bool show);
    bool ScrollBarShown(TDrawnBar bar) const;
    // The room a shown bar takes: the horizontal bar's height, the vertical bar's width.
    int ScrollBarThickness(TDrawnBar bar) const;

    void SetCapture(bool capture);
    bool Captured() const;
    // Client pixels to screen pixels and back; unchanged while the control has no window.
    void ClientToScreen(int& x, int& y) const;
    void ScreenToClient(int& x, int& y) const;
    // The pointer on the screen.
    void PointerPosition(int& x, int& y) const;
    // How far the pointer moves with a button held before a press becomes a drag.
    int DragThreshold() const;
    void Beep() const;
    // Paints what is invalid now instead of on the next pass of the main loop.
    void UpdateNow();

    // The table assistive technology reads (null: none); the source outlives its use.
    void SetTableSource(TDrawnTableSource* source);
    void AnnounceTableChange(TDrawnTableChange change);
    // The radio group assistive technology reads (null: none); the source outlives its use.
    // A new chosen or focused item is announced with AnnounceChoiceChange.
    void SetChoiceSource(TDrawnChoiceSource* source);
    void AnnounceChoiceChange();

private:
    class TWidget;
    std::unique_ptr<TWidget> widget_;
};

}  // namespace quenvail::widgets
