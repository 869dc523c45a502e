#pragma once
// The window side of a view core for tests: a client size and DPI scale the test sets, a
// clock it advances by hand, timers that tick on that clock, and a record of what the core
// asked of the window (invalidations, cursors, clipboard text, focus, caret and input-method
// calls).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "html/view/Glimmet.HtmlView.Core.h"

namespace quenvail::html::viewtest {

class FakeViewHost {
public:
    struct Timer {
        int32_t interval = 0;
        uint64_t due = 0;
    };

    float clientWidth = 400;   // device pixels
    float clientHeight = 300;  // device pixels
    float dpiScale = 1;
    bool focused = true;
    TGlimmetWebColor background = WhiteColor;
    uint64_t now = 1000;  // never 0: the core reads 0 as "never"

    int invalidations = 0;
    std::vector<TGlimmetPosition> invalidatedRects;
    std::vector<TGlimmetViewCursorKind> cursorKinds;
    std::vector<std::string> clipboard;
    int focusRequests = 0;
    int caretRestarts = 0;
    int imeUpdates = 0;
    std::map<TGlimmetViewTimerKind, Timer> timers;  // the running ones
    std::vector<TGlimmetViewTimerKind> ticks;       // every tick delivered, in order

    // Connects every callback of the core to this host; the core must not outlive it.
    void Attach(TGlimmetHtmlViewCore& core) {
        core_ = &core;
        TGlimmetHtmlViewHost& h = core.Host;
        h.Invalidate = [this] { ++invalidations; };
        h.InvalidateRect = [this](const TGlimmetPosition& box) { invalidatedRects.push_back(box); };
        h.SetCursorKind = [this](TGlimmetViewCursorKind kind) { cursorKinds.push_back(kind); };
        h.SetFocus = [this] { ++focusRequests; };
        h.GetClientWidth = [this] { return clientWidth; };
        h.GetClientHeight = [this] { return clientHeight; };
        h.GetDpiScale = [this] { return dpiScale; };
        h.GetBackgroundColor = [this] { return background; };
        h.CopyToClipboard = [this](const std::string& text) { clipboard.push_back(text); };
        h.IsFocused = [this] { return focused; };
        h.RestartCaretBlink = [this] { ++caretRestarts; };
        h.UpdateImePosition = [this] { ++imeUpdates; };
        h.StartTimer = [this](TGlimmetViewTimerKind kind, int32_t interval) { timers[kind] = {interval, now + interval}; };
        h.StopTimer = [this](TGlimmetViewTimerKind kind) { timers.erase(kind); };
        h.Now = [this] { return now; };
    }
    bool Running(TGlimmetViewTimerKind kind) const { return timers.contains(kind); }
    int32_t Interval(TGlimmetViewTimerKind kind) const {
        const auto found = timers.find(kind);
        return found == timers.end() ? -1 : found->second.interval;
    }

    // Moves the clock on by ms, delivering every tick that falls due on the way in time
    // order (a timer restarted by a tick counts its new period from that tick).
    void Advance(uint64_t ms) {
        const uint64_t end = now + ms;
        for (;;) {
            TGlimmetViewTimerKind next{};
            uint64_t due = ~uint64_t{0};
            for (const auto& [kind, timer] : timers)
                if (timer.due < due) {
                    due = timer.due;
                    next = kind;
                }
            if (due > end) break;
            now = due;
            timers[next].due = due + static_cast<uint64_t>(timers[next].interval);
            ticks.push_back(next);
            core_->TimerTick(next);
        }
        now = end;
    }

    void ResetRecords() {
        invalidations = 0;
        invalidatedRects.clear();
        cursorKinds.clear();
        clipboard.clear();
        ticks.clear();
    }

private:
    TGlimmetHtmlViewCore* core_ = nullptr;
};

}  // namespace quenvail::html::viewtest
