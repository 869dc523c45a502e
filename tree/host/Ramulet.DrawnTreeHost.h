#pragma once
// A tree's window on the widget set: the custom-drawn control with its scroll bars, the
// tree's timers in a TTimerOwner (stopped when the tree disconnects or the host ends, so no
// tick reaches a destroyed tree), the control's events through the tree's one mapping
// (TTreeControlEvents) and the tree painting into the draw signal's context.
//
// After every event the host tells assistive technology what changed (rows, selection,
// focus) when a table source is set, so that the table a reader sees follows the tree.
//
//   TDrawnTreeHost host;
//   TRamulStringTree tree(host);
//   host.Attach(&tree);   // events and paints go to the tree from here on
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/widgets/Widgets.DrawnControl.h"
#include "platform/widgets/Widgets.Timers.h"
#include "tree/core/Ramulet.Core.ControlEvents.h"
#include "tree/host/Ramulet.HintWindow.h"
#include "tree/host/Ramulet.StringTreeTable.h"
#include "tree/paint/Ramulet.TreeHost.h"

namespace quenvail::tree {

class TDrawnTreeHost final : public TreeHost, private widgets::TDrawnControlEvents {
public:
    explicit TDrawnTreeHost(widgets::TTimerList& timers = widgets::Timers());
    ~TDrawnTreeHost() override;
    TDrawnTreeHost(const TDrawnTreeHost&) = delete;
    TDrawnTreeHost& operator=(const TDrawnTreeHost&) = delete;

    widgets::TDrawnControl& Control() const { return *control_; }
    // The tree the control's input and paints go to; null detaches (the tree's end does too).
    void Attach(TBaseRamulTree* tree);
    // What assistive technology reads (null: nothing); told of changes after each event.
    void SetTable(TStringTreeTable* table);
    // Shows the menu a tree names (OnGetPopupMenu) at a screen point.
    std::function<void(TPopupMenuHandle menu, TTreePoint screenPoint)> OnPopupMenu;
    // Shows the application's help for a context number.
    std::function<void(int32_t helpContext)> OnHelp;
    // How long the mouse rests before the tree is asked for a hint (milliseconds).
    uint32_t HintPause() const { return hintPause_; }
    void SetHintPause(uint32_t milliseconds) { hintPause_ = milliseconds; }
    // After each hint request: what the tree answered and, when a hint shows, where (screen)
    // and how big.
    std::function<void(const THintRequest& request, bool shown, const TTreeRect& screenBox)> OnHintAnswered;
    // The hint window once a hint was shown (nullptr before).
    const TRamulTreeHintWindow* HintWindow() const { return hintWindow_.get(); }

    // ---- TreeHost ----
    void Connect(TreeHostSink* sink) override;
    bool HasWindow() const override { return true; }
    bool IsVisible() const override;
    bool IsFocused() const override;
    TTreeSize ClientSize() const override;
    int PixelsPerInch() const override;
    void InvalidateRect(const TTreeRect& rect) override;
    void InvalidateAll() override;
    void RedrawOff() override { ++redrawOff_; }
    void RedrawOn() override;
    void SetScrollBar(TScrollBarKind bar, const TScrollBarSettings& settings, bool repaint) override;
    int32_t ScrollBarPosition(TScrollBarKind bar) const override;
    void ShowScrollBar(TScrollBarKind bar, bool show) override;
    int32_t HorizontalScrollBarHeight() const override;
    int32_t VerticalScrollBarWidth() const override;
    void ScrollArea(const TTreeRect& area, int32_t dx, int32_t dy) override;
    void UpdateNow() override;
    TTreePoint ClientToScreen(const TTreePoint& p) const override;
    TTreePoint ScreenToClient(const TTreePoint& p) const override;
    TTreePoint MousePosition() const override;
    void StartTimer(uint32_t timerId, uint32_t intervalMs) override;
    void StopTimer(uint32_t timerId) override;
    uint64_t Now() const override;
    void WaitUntil(uint64_t deadline) override;
    bool IsTerminating() const override;
    bool IsMainThread() const override;
    void SetCursor(TTreeCursor cursor) override;
    void SetCapture(bool capture) override;
    void SetFocus() override;
    void Beep() override;
    void ShowHelp(int32_t helpContext) override;
    int32_t DragThreshold() const override;
    void PopupMenuAt(TPopupMenuHandle menu, const TTreePoint& screenPoint) override;
    void CancelHint() override;
    bool IsFormActive() const override;
    bool MouseCaptured() const override;

private:
    // ---- TDrawnControlEvents: each one goes to the tree, then the changes are announced ----
    void Paint(const widgets::TDrawnPaint& paint) override;
    void Resize(int width, int height) override;
    void MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseMove(widgets::TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;
    bool KeyDown(uint16_t key, widgets::TShiftState shift) override;
    bool KeyUp(uint16_t key, widgets::TShiftState shift) override;
    void KeyPress(const std::string& utf8) override;
    void FocusChanged(bool focused) override;
    void ScrollBarRequest(widgets::TDrawnBar bar, widgets::TDrawnScroll scroll, int position) override;
    void CaptureLost() override;

    // Runs an event against the tree (nothing without one) and announces what it changed.
    template <typename F>
    auto Deliver(F event) -> decltype(event(std::declval<TTreeControlEvents&>()));
    void AnnounceChanges();

    // Hints (Ramulet.DrawnTreeHost.Hints.cpp): the mouse rests for the pause outside the area
    // of the last request, then the tree is asked and its answer shown.
    void RestHint(int x, int y);
    void HintPauseElapsed();
    std::unique_ptr<TRamulTreeHintWindow> hintWindow_;
    THintRequest hintRequest_;  // the shown hint's request (the tree's data points to it)
    TTreeRect hintArea_;
    bool hintAreaValid_ = false;
    TTreePoint hintPoint_;
    uint32_t hintPause_ = 500;

    widgets::TTimerOwner timers_;
    std::unique_ptr<widgets::TDrawnControl> control_;
    std::unique_ptr<TTreeControlEvents> events_;
    TBaseRamulTree* tree_ = nullptr;
    TreeHostSink* sink_ = nullptr;
    TStringTreeTable* table_ = nullptr;
    int redrawOff_ = 0;
    // What the table showed after the last event.
    struct TShown {
        uint32_t rows = 0;
        PRamulNode focused = nullptr;
        std::vector<uintptr_t> selection;  // the tree's selection entries
    } shown_;
};

}  // namespace quenvail::tree
