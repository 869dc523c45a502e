#pragma once
// A window for a tree painted without a display: a client size and a focus the caller sets,
// scroll bars that keep what the tree sets, and no timers, repaints or mouse.

#include <algorithm>
#include <cstdint>

#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree::render {

class THeadlessTreeHost : public TreeHost {
public:
    TTreeSize clientSize{240, 160};
    bool focused = true;
    int pixelsPerInch = 96;

    void Connect(TreeHostSink* /*sink*/) override {}
    bool HasWindow() const override { return true; }
    bool IsVisible() const override { return true; }
    bool IsFocused() const override { return focused; }
    TTreeSize ClientSize() const override { return clientSize; }
    int PixelsPerInch() const override { return pixelsPerInch; }
    void InvalidateRect(const TTreeRect& /*rect*/) override {}
    void InvalidateAll() override {}
    void RedrawOff() override {}
    void RedrawOn() override {}
    void SetScrollBar(TScrollBarKind bar, const TScrollBarSettings& settings, bool /*repaint*/) override {
        TScrollBarSettings& kept = bars_[bar == TScrollBarKind::sbHorizontal ? 0 : 1];
        kept = settings;
        kept.Position = std::clamp(settings.Position, settings.Min, std::max(settings.Min, settings.Max - settings.Page));
    }
    int32_t ScrollBarPosition(TScrollBarKind bar) const override {
        return bars_[bar == TScrollBarKind::sbHorizontal ? 0 : 1].Position;
    }
    void ShowScrollBar(TScrollBarKind /*bar*/, bool /*show*/) override {}
    int32_t HorizontalScrollBarHeight() const override { return 0; }
    int32_t VerticalScrollBarWidth() const override { return 0; }
    void ScrollArea(const TTreeRect& /*area*/, int32_t /*dx*/, int32_t /*dy*/) override {}
    void UpdateNow() override {}
    TTreePoint ClientToScreen(const TTreePoint& p) const override { return p; }
    TTreePoint ScreenToClient(const TTreePoint& p) const override { return p; }
    TTreePoint MousePosition() const override { return {-1, -1}; }
    void StartTimer(uint32_t /*timerId*/, uint32_t /*intervalMs*/) override {}
    void StopTimer(uint32_t /*timerId*/) override {}
    uint64_t Now() const override { return 0; }
    void WaitUntil(uint64_t /*deadline*/) override {}
    bool IsTerminating() const override { return false; }
    bool IsMainThread() const override { return true; }

private:
    TScrollBarSettings bars_[2];
};

}  // namespace quenvail::tree::render
