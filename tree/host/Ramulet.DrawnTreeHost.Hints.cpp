// The host's hint machinery: the rest before a hint, the tree's request and the hint window.
// The desktop has nothing that asks a control for a hint at a resting mouse and shows it over
// a given rectangle, so the host does both.

#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.Screen.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"

namespace quenvail::tree {

namespace {

// The host's own timer, apart from the tree's numbers.
constexpr uint32_t kHintTimer = 100;
// A plain hint goes below the pointer's shape.
constexpr int32_t kCursorHeight = 20;

bool Inside(const TTreeRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

void TDrawnTreeHost::RestHint(int x, int y) {
    if (!tree_) return;
    hintPoint_ = {x, y};
    // Within the area of the last request the hint stays as it is (shown or not).
    if (hintAreaValid_ && Inside(hintArea_, x, y)) return;
    if (hintWindow_ && hintWindow_->Showing()) hintWindow_->Hide();
    hintAreaValid_ = false;
    timers_.SetTimer(kHintTimer, hintPause_, [this](uintptr_t) {
        widgets::RunEventHandler([&] { HintPauseElapsed(); });
    });
}

void TDrawnTreeHost::HintPauseElapsed() {
    timers_.KillTimer(kHintTimer);
    if (!tree_) return;
    hintRequest_ = {};
    THintRequest& request = hintRequest_;
    request.CursorPos = hintPoint_;
    const TTreeSize client = ClientSize();
    request.CursorRect = {0, 0, client.Width, client.Height};
    const TTreePoint screen = ClientToScreen(hintPoint_);
    request.HintPos = {screen.X, screen.Y + kCursorHeight};
    request.HintMaxWidth = widgets::Screen().WorkAreaAt(screen.X, screen.Y).Width();
    const bool accepted = tree_->HandleHintShow(request);
    hintArea_ = request.CursorRect;
    hintAreaValid_ = true;
    const auto answered = [&](bool shown, const TTreeRect& box) {
        if (OnHintAnswered) OnHintAnswered(request, shown, box);
    };
    if (!accepted) return answered(false, {});
    if (!hintWindow_) hintWindow_ = std::make_unique<TRamulTreeHintWindow>();
    const TTreeRect size =
        request.HintData ? hintWindow_->CalcHintRect(request.HintMaxWidth, request.HintStr, request.HintData)
                         : hintWindow_->CalcPlainHintRect(request.HintMaxWidth, request.HintStr, tree_->DrawingCanvas());
    const bool ownerDrawn = request.HintData && request.HintData->HintKind == TRTHintKind::vhkOwnerDraw;
    if (size.Right <= size.Left || size.Bottom <= size.Top || (request.HintStr.empty() && !ownerDrawn))
        return answered(false, {});
    hintWindow_->ShowAt(request.HintPos, size);
    answered(true, {request.HintPos.X, request.HintPos.Y, request.HintPos.X + size.Right - size.Left,
                    request.HintPos.Y + size.Bottom - size.Top});
}

void TDrawnTreeHost::CancelHint() {
    timers_.KillTimer(kHintTimer);
    if (hintWindow_ && hintWindow_->Showing()) hintWindow_->Hide();
    hintAreaValid_ = false;
}

bool TDrawnTreeHost::IsFormActive() const { return control_->WindowActive(); }

bool TDrawnTreeHost::MouseCaptured() const { return control_->Captured(); }

}  // namespace quenvail::tree
