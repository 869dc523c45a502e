/*
 * Answers the tree's queries from public fields that a test writes directly, and turns the tree's
 * requests into counters and lists that the test reads back; nothing is painted. Some state goes
 * both ways: SetScrollBar stores settings that ScrollBarPosition later returns, and SetFocus
 * changes what IsFocused answers. StartTimer files a due time against the private clock, and
 * Advance, or WaitUntil through it, moves that clock and calls the sink given to Connect. Timer
 * handlers therefore run inside the test's own call, on its thread.
 */
#pragma once
// A host for trees under test: a window whose answers the test sets, a record of what the
// tree asked of it, and a clock that only moves when the test advances it, firing the
// timers that fall due on the way in time order. Scroll bars keep what the tree set, their
// positions kept within the bar's range as a toolkit's would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree::testing {

class FakeTreeHost : public TreeHost {
public:
    // The sink is kept as a bare pointer and not owned, so it must stay valid while Advance can
    // still fire a timer. Without one, due timers are recorded but reported to nobody.
    void Connect(TreeHostSink* sink) override { sink_ = sink; }

    bool HasWindow() const override { return hasWindow; }
    bool IsVisible() const override { return visible; }
    bool IsFocused() const override { return focused; }
    TTreeSize ClientSize() const override { return clientSize; }
    int PixelsPerInch() const override { return pixelsPerInch; }

    void InvalidateRect(const TTreeRect& rect) override { invalidatedRects.push_back(rect); }
    void InvalidateAll() override { ++invalidateAllCount; }
    void InvalidateFrame() override { ++invalidateFrameCount; }
    void RedrawOff() override { ++redrawOffCount; }
    void RedrawOn() override { ++redrawOnCount; }

    void SetScrollBar(TScrollBarKind bar, const TScrollBarSettings& settings, bool repaint) override {
        TScrollBarSettings kept = settings;
        // The highest position is Max less one page: with Min 0, Max 300 and Page 100, a request
        // for 250 is kept as 200. When the page exceeds the range, the inner max lifts the upper
        // bound to Min, because std::clamp is undefined if its bounds are reversed.
        kept.Position = std::clamp(settings.Position, settings.Min, std::max(settings.Min, settings.Max - settings.Page));
        bars[Bar(bar)] = kept;
        // The record holds the clamped settings, so a test that compares positions must expect 200
        // in the case above, not 250.
        scrollBarCalls.push_back({bar, kept, repaint});
    }
    int32_t ScrollBarPosition(TScrollBarKind bar) const override { return bars[Bar(bar)].Position; }
    void ShowScrollBar(TScrollBarKind bar, bool show) override {
        barShown[Bar(bar)] = show;
        showBarCalls.push_back({bar, show});
    }
    int32_t HorizontalScrollBarHeight() const override { return horizontalBarHeight; }
    int32_t VerticalScrollBarWidth() const override { return verticalBarWidth; }
    void ScrollArea(const TTreeRect& area, int32_t dx, int32_t dy) override { scrolls.push_back({area, dx, dy}); }
    void UpdateNow() override { ++updateNowCount; }
    TTreePoint ClientToScreen(const TTreePoint& p) const override {
        return {p.X + windowOrigin.X, p.Y + windowOrigin.Y};
    }
    TTreePoint ScreenToClient(const TTreePoint& p) const override {
        return {p.X - windowOrigin.X, p.Y - windowOrigin.Y};
    }
    // The default pointer (-1, -1) with the window origin at (500, 300) gives (499, 299), just
    // outside the client area.
    TTreePoint MousePosition() const override { return ClientToScreen(mouse); }

    void StartTimer(uint32_t timerId, uint32_t intervalMs) override {
        // Starting an id that is already running replaces its entry, so the interval counts afresh
        // from the present clock.
        timers_[timerId] = {intervalMs, now_ + intervalMs};
    }
    void StopTimer(uint32_t timerId) override { timers_.erase(timerId); }
    bool TimerRunning(uint32_t timerId) const { return timers_.count(timerId) != 0; }

    uint64_t Now() const override { return now_; }
    // Waiting moves the clock (firing timers on the way), so a wait is instant.
    void WaitUntil(uint64_t deadline) override {
        ++waitCount;
        // A deadline already passed leaves the clock alone; the unsigned subtraction would
        // otherwise wrap to an enormous wait.
        if (deadline > now_) Advance(deadline - now_);
    }
    bool IsTerminating() const override { return terminating; }
    bool IsMainThread() const override { return mainThread; }
    void SetCursor(TTreeCursor shape) override { cursor = shape; }
    void SetCapture(bool capture) override { captured = capture; }
    void SetFocus() override { focused = true; }
    void Beep() override { ++beepCount; }
    void ShowHelp(int32_t helpContext) override { helpShown.push_back(helpContext); }
    void PopupMenuAt(TPopupMenuHandle menu, const TTreePoint& screenPoint) override {
        popups.push_back({menu, screenPoint});
    }
    int32_t DragThreshold() const override { return dragThreshold; }
    void CancelHint() override { ++cancelHintCount; }
    bool IsFormActive() const override { return formActive; }
    bool MouseCaptured() const override { return mouseCaptured; }

    // Moves the clock forward, firing every timer that falls due (a repeating timer again
    // each interval) at its own time.
    void Advance(uint64_t milliseconds) {
        const uint64_t end = now_ + milliseconds;
        for (;;) {
            // The search is repeated for each firing because a handler may start or stop timers.
            // Among equal due times min_element takes the first, which in this map is the lowest
            // id.
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a.second.due < b.second.due;
            });
            if (next == timers_.end() || next->second.due > end) break;
            const uint32_t id = next->first;
            // The clock stands at the due time while the handler runs, so a timer started there
            // counts from that moment. From 1000 with an interval of 300, Advance(700) fires at
            // 1300 and 1600 and ends at 1700.
            now_ = next->second.due;
            // Rescheduling comes before the sink is called, so a handler can stop or restart its
            // own timer without that being undone. At least 1 is added, since an interval of 0
            // would stay due and keep the loop from ending.
            next->second.due += std::max<uint32_t>(next->second.interval, 1);
            firedTimers.push_back({id, now_});
            if (sink_) sink_->HostTimerFired(id);
        }
        now_ = end;
    }

    static size_t Bar(TScrollBarKind bar) { return bar == TScrollBarKind::sbVertical ? 1 : 0; }
    const TScrollBarSettings& BarSettings(TScrollBarKind bar) const { return bars[Bar(bar)]; }

    struct TFired {
        uint32_t id;
        uint64_t at;
    };

    bool hasWindow = true;
    TTreeCursor cursor = TTreeCursor::crDefault;
    // Records what the tree last asked through SetCapture. MouseCaptured answers from
    // mouseCaptured instead, which only the test sets.
    bool captured = false;
    int32_t dragThreshold = 8;
    bool visible = true;
    bool focused = false;
    TTreeSize clientSize{200, 100};
    int pixelsPerInch = 96;
    bool terminating = false;
    bool mainThread = true;
    int waitCount = 0;
    int beepCount = 0;
    int cancelHintCount = 0;
    bool formActive = true;
    bool mouseCaptured = false;
    std::vector<int32_t> helpShown;

    int32_t horizontalBarHeight = 16;
    int32_t verticalBarWidth = 16;
    TTreePoint windowOrigin{500, 300};  // where the client area sits on the screen
    TTreePoint mouse{-1, -1};           // the pointer, in client coordinates

    struct TScrollBarCall {
        TScrollBarKind bar;
        TScrollBarSettings settings;
        bool repaint;
    };
    struct TShowBarCall {
        TScrollBarKind bar;
        bool show;
    };
    struct TScroll {
        TTreeRect area;
        int32_t dx, dy;
    };
    TScrollBarSettings bars[2];
    bool barShown[2] = {false, false};
    std::vector<TScrollBarCall> scrollBarCalls;
    std::vector<TShowBarCall> showBarCalls;
    std::vector<TScroll> scrolls;
    struct TPopup {
        TPopupMenuHandle menu;
        TTreePoint screenPoint;
    };
    std::vector<TPopup> popups;
    int updateNowCount = 0;
    std::vector<TTreeRect> invalidatedRects;
    int invalidateAllCount = 0;
    int invalidateFrameCount = 0;
    int redrawOffCount = 0;
    int redrawOnCount = 0;
    std::vector<TFired> firedTimers;

private:
    struct TTimer {
        uint32_t interval;
        uint64_t due;
    };
    TreeHostSink* sink_ = nullptr;
    uint64_t now_ = 1000;
    std::map<uint32_t, TTimer> timers_;
};

}  // namespace quenvail::tree::testing
