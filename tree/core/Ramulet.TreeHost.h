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
    // Suspends and resumes repainting of the window (balanced by the tree).
    virtual void RedrawOff() = 0;
    virtual void RedrawOn() = 0;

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
};

}  // namespace quenvail::tree
