#pragma once
// The one seam between a tree and its window. The tree never touches a widget toolkit: it
// asks its host about the window, tells it what to repaint and runs its timers through it.
// The host delivers a fired timer to the sink the tree connects.

#include <cstdint>

namespace quenvail::tree {

struct TTreeRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TTreeRect&) const = default;
};

struct TTreeSize {
    int32_t Width = 0, Height = 0;
    bool operator==(const TTreeSize&) const = default;
};

// A point in window (client) or screen coordinates, as the call says.
struct TTreePoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TTreePoint&) const = default;
};

enum class TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// What a scroll bar shows: the content from Min up to (not including) Max, a page of Page
// pixels at Position. DisableNoScroll keeps a bar that has nothing to scroll on the screen,
// disabled, instead of hiding it.
struct TScrollBarSettings {
    int32_t Min = 0, Max = 0, Page = 0, Position = 0;
    bool DisableNoScroll = false;
    bool operator==(const TScrollBarSettings&) const = default;
};

// What the host calls back into: the tree, once connected.
class TreeHostSink {
public:
    virtual void HostTimerFired(uint32_t timerId) = 0;

protected:
    ~TreeHostSink() = default;
};

// Timer identifiers of a tree's window.
enum TTreeTimerId : uint32_t {
    DropExpandTimer = 1,
    ScrollTimer = 4,
    ChangeTimer = 5,
    StructureChangeTimer = 6,
    SearchTimer = 7,
};

// A menu of the window layer; None is no menu.
enum class TPopupMenuHandle : uintptr_t { None = 0 };

// The pointer shapes the tree asks for.
enum class TTreeCursor : uint8_t { crDefault, crHSplit, crVSplit, crDrag, crHandPoint };

class TreeHost {
public:
    virtual ~TreeHost() = default;

    // The tree connects itself when it is made and disconnects (nullptr) when it goes; a
    // host delivers timers only to a connected sink.
    virtual void Connect(TreeHostSink* sink) = 0;

    virtual bool HasWindow() const = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsFocused() const = 0;
    virtual TTreeSize ClientSize() const = 0;
    virtual int PixelsPerInch() const = 0;

    virtual void InvalidateRect(const TTreeRect& rect) = 0;
    virtual void InvalidateAll() = 0;
    // Repaints the window's frame (its border), not the client area; a host whose window has
    // no frame of its own ignores it.
    virtual void InvalidateFrame() {}
    // Suspends and resumes repainting of the window (balanced by the tree).
    virtual void RedrawOff() = 0;
    virtual void RedrawOn() = 0;

    // Scroll bars: the tree sets a bar's figures and reads back the position the bar
    // settled on (a host keeps it within Min .. Max - Page); it shows or hides a bar only
    // when that changes. The horizontal bar's height and the vertical bar's width are the
    // room a shown bar takes from the client area.
    virtual void SetScrollBar(TScrollBarKind bar, const TScrollBarSettings& settings, bool repaint) = 0;
    virtual int32_t ScrollBarPosition(TScrollBarKind bar) const = 0;
    virtual void ShowScrollBar(TScrollBarKind bar, bool show) = 0;
    virtual int32_t HorizontalScrollBarHeight() const = 0;
    virtual int32_t VerticalScrollBarWidth() const = 0;
    // Moves the pixels of the area (window coordinates) by (dx, dy) and invalidates what the
    // move uncovers.
    virtual void ScrollArea(const TTreeRect& area, int32_t dx, int32_t dy) = 0;
    // Paints what is invalid now instead of on the next pass of the main loop.
    virtual void UpdateNow() = 0;
    virtual TTreePoint ClientToScreen(const TTreePoint& p) const = 0;
    virtual TTreePoint ScreenToClient(const TTreePoint& p) const = 0;
    // The mouse pointer in screen coordinates.
    virtual TTreePoint MousePosition() const = 0;

    // A timer fires every intervalMs until stopped; starting a running timer restarts it.
    // Stopping a timer that does not run does nothing.
    virtual void StartTimer(uint32_t timerId, uint32_t intervalMs) = 0;
    virtual void StopTimer(uint32_t timerId) = 0;

    // Monotonic milliseconds.
    virtual uint64_t Now() const = 0;
    // Blocks the calling thread until Now() reaches deadline (an animation's step).
    virtual void WaitUntil(uint64_t deadline) = 0;
    // The application is shutting down: long loops on the main thread stop.
    virtual bool IsTerminating() const = 0;
    virtual bool IsMainThread() const = 0;
    // The pointer's shape over the window (col-resize, row-resize, grabbing), the mouse
    // capture while the header tracks a drag, and how far the pointer moves before a press
    // becomes a drag (the desktop's drag threshold).
    virtual void SetCursor(TTreeCursor /*cursor*/) {}
    virtual void SetCapture(bool /*capture*/) {}
    // Moves the keyboard focus to the control when it can take it.
    virtual void SetFocus() {}
    // Sounds the desktop's alert beep.
    virtual void Beep() {}
    // Shows the application's help for a context number.
    virtual void ShowHelp(int32_t /*helpContext*/) {}
    virtual int32_t DragThreshold() const { return 8; }
    // Hints: the hint on the screen (or the rest before one) goes away; whether the form the
    // window sits in is the active one (or the application is); whether some window holds
    // the mouse.
    virtual void CancelHint() {}
    virtual bool IsFormActive() const { return IsFocused(); }
    virtual bool MouseCaptured() const { return false; }
    // Shows a menu at a point in screen coordinates.
    virtual void PopupMenuAt(TPopupMenuHandle /*menu*/, const TTreePoint& /*screenPoint*/) {}
};

}  // namespace quenvail::tree
