// A tree's window on the widget set's custom-drawn control.

#include "tree/host/Ramulet.DrawnTreeHost.h"

#include <chrono>
#include <thread>

#include "platform/rtl/Rtl.Tick.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::tree {

namespace {

// Joins one tree to one drawn control in both directions. The tree calls the host through the
// TreeHost methods, which mostly pass on to the control or the timers. The control calls the
// host's event methods, and input runs through Deliver, which hands it to the tree's TInputEvents
// and then compares the tree with shown_ to announce new rows, selection or focus. Timer ticks
// reach the tree through sink_ and are followed by the same comparison, while painting goes
// straight to the tree. Attach sets where events and paints go, and Connect with null undoes it.
widgets::TDrawnBar BarOf(TScrollBarKind bar) {
    return bar == TScrollBarKind::sbHorizontal ? widgets::TDrawnBar::Horizontal : widgets::TDrawnBar::Vertical;
}

widgets::TCursor CursorOf(TTreeCursor cursor) {
    switch (cursor) {
        case TTreeCursor::crHSplit: return widgets::TCursor::crHSplit;
        case TTreeCursor::crVSplit: return widgets::TCursor::crVSplit;
        case TTreeCursor::crDrag: return widgets::TCursor::crDrag;
        case TTreeCursor::crHandPoint: return widgets::TCursor::crHandPoint;
        // Tree cursors without a case above show as the default pointer.
        default: return widgets::TCursor::crDefault;
    }
}

// The tree's input side; the host paints.
class TInputEvents final : public TTreeControlEvents {
public:
    using TTreeControlEvents::TTreeControlEvents;
    // The control is built with the host as its event receiver, so its paints arrive at
    // TDrawnTreeHost::Paint and leave nothing to do here.
    void Paint(const widgets::TDrawnPaint& /*paint*/) override {}
};

}  // namespace

TDrawnTreeHost::TDrawnTreeHost(widgets::TTimerList& timers)
    : timers_(timers), control_(std::make_unique<widgets::TDrawnControl>(static_cast<widgets::TDrawnControlEvents&>(*this),
                                                          widgets::TDrawnOptions{true})) {}

TDrawnTreeHost::~TDrawnTreeHost() {
    // Timers go first because their callbacks capture this host and use members that are about to
    // be destroyed.
    timers_.KillAll();
    hintWindow_.reset();
    control_->SetTableSource(nullptr);
}

void TDrawnTreeHost::Attach(TBaseRamulTree* tree) {
    tree_ = tree;
    events_ = tree ? std::make_unique<TInputEvents>(*tree) : nullptr;
    // With zeroed values the next event announces whatever the new tree has: five visible rows
    // differ from 0 and are announced, an empty tree's rows are not.
    shown_ = {};
    if (table_) table_->Invalidate();
    control_->Invalidate();
}

void TDrawnTreeHost::SetTable(TStringTreeTable* table) {
    // The host keeps a plain pointer and does not own the table, so the table must stay alive
    // until it is replaced or set to null.
    table_ = table;
    control_->SetTableSource(table);
}

// ---- TreeHost ----

void TDrawnTreeHost::Connect(TreeHostSink* sink) {
    sink_ = sink;
    if (sink) return;
    // The tree is going: nothing of it may run any more.
    timers_.KillAll();
    // The hint window is hidden, not destroyed, so a tree that connects later can use it again.
    if (hintWindow_) hintWindow_->Hide();
    hintAreaValid_ = false;
    // The table is dropped before Attach, which would otherwise call Invalidate on it while its
    // tree is ending.
    if (table_) SetTable(nullptr);
    Attach(nullptr);
}

bool TDrawnTreeHost::IsVisible() const { return control_->Control().Visible(); }

bool TDrawnTreeHost::IsFocused() const { return control_->Focused(); }

TTreeSize TDrawnTreeHost::ClientSize() const { return {control_->ClientWidth(), control_->ClientHeight()}; }

int TDrawnTreeHost::PixelsPerInch() const { return widgets::Screen().PixelsPerInch(); }

void TDrawnTreeHost::InvalidateRect(const TTreeRect& rect) {
    // Right and Bottom are exclusive: {10, 20, 110, 50} becomes a width of 100 and a height of 30.
    // A request made while redraw is off is dropped, not remembered.
    if (redrawOff_ == 0) control_->InvalidateRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void TDrawnTreeHost::InvalidateAll() {
    if (redrawOff_ == 0) control_->Invalidate();
}

void TDrawnTreeHost::RedrawOn() {
    // Suspensions nest: after two RedrawOff calls the first RedrawOn only counts down to 1, and
    // the second reaches 0. The whole control is then invalidated, because the rectangles asked
    // for in between were dropped. A surplus call leaves the count at 0.
    if (redrawOff_ > 0 && --redrawOff_ == 0) control_->Invalidate();
}

void TDrawnTreeHost::SetScrollBar(TScrollBarKind bar, const TScrollBarSettings& settings, bool /*repaint*/) {
    control_->SetScrollBar(BarOf(bar),
                           {settings.Min, settings.Max, settings.Page, settings.Position, settings.DisableNoScroll});
}

int32_t TDrawnTreeHost::ScrollBarPosition(TScrollBarKind bar) const { return control_->ScrollBarPosition(BarOf(bar)); }

void TDrawnTreeHost::ShowScrollBar(TScrollBarKind bar, bool show) {
    if (control_->ScrollBarShown(BarOf(bar)) != show) control_->ShowScrollBar(BarOf(bar), show);
}

int32_t TDrawnTreeHost::HorizontalScrollBarHeight() const {
    return control_->ScrollBarThickness(widgets::TDrawnBar::Horizontal);
}

int32_t TDrawnTreeHost::VerticalScrollBarWidth() const {
    return control_->ScrollBarThickness(widgets::TDrawnBar::Vertical);
}

void TDrawnTreeHost::ScrollArea(const TTreeRect& area, int32_t /*dx*/, int32_t /*dy*/) {
    // A drawing area keeps no pixels between paints: the moved area is painted anew.
    InvalidateRect(area);
}

void TDrawnTreeHost::UpdateNow() { control_->UpdateNow(); }

TTreePoint TDrawnTreeHost::ClientToScreen(const TTreePoint& p) const {
    // The control converts the coordinates in place, so it works on copies.
    int x = p.X, y = p.Y;
    control_->ClientToScreen(x, y);
    return {x, y};
}

TTreePoint TDrawnTreeHost::ScreenToClient(const TTreePoint& p) const {
    int x = p.X, y = p.Y;
    control_->ScreenToClient(x, y);
    return {x, y};
}

TTreePoint TDrawnTreeHost::MousePosition() const {
    int x = 0, y = 0;
    control_->PointerPosition(x, y);
    return {x, y};
}

void TDrawnTreeHost::StartTimer(uint32_t timerId, uint32_t intervalMs) {
    // These timers share timers_ with the hint timer, number 100, so the tree must not use that
    // number.
    timers_.SetTimer(timerId, intervalMs, [this](uintptr_t id) {
        widgets::RunEventHandler([&] {
            // The sink is looked up at each tick, not captured when the timer starts, so a tick
            // after a disconnect does nothing.
            if (!sink_) return;
            sink_->HostTimerFired(static_cast<uint32_t>(id));
            // A tick can change the tree with no control event following, so the changes are
            // announced here as well.
            AnnounceChanges();
        });
    });
}

void TDrawnTreeHost::StopTimer(uint32_t timerId) { timers_.KillTimer(timerId); }

uint64_t TDrawnTreeHost::Now() const { return rtl::GetTickCount64(); }

void TDrawnTreeHost::WaitUntil(uint64_t deadline) {
    // Loops because the tick clock may still read below the deadline after a sleep: with a
    // deadline of 1000 and now at 940 it sleeps 60, and if the clock then reads 995, 5 more. The
    // condition also keeps the unsigned subtraction from wrapping when the deadline has passed.
    // The calling thread is blocked meanwhile.
    for (uint64_t now = Now(); now < deadline; now = Now())
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
}

bool TDrawnTreeHost::IsTerminating() const { return widgets::Application().Terminated(); }

bool TDrawnTreeHost::IsMainThread() const { return widgets::IsMainThread(); }

void TDrawnTreeHost::SetCursor(TTreeCursor cursor) { control_->SetCursor(CursorOf(cursor)); }

void TDrawnTreeHost::SetCapture(bool capture) { control_->SetCapture(capture); }

void TDrawnTreeHost::SetFocus() { control_->SetFocus(); }

void TDrawnTreeHost::Beep() { control_->Beep(); }

void TDrawnTreeHost::ShowHelp(int32_t helpContext) {
    if (OnHelp) OnHelp(helpContext);
}

int32_t TDrawnTreeHost::DragThreshold() const { return control_->DragThreshold(); }

void TDrawnTreeHost::PopupMenuAt(TPopupMenuHandle menu, const TTreePoint& screenPoint) {
    if (OnPopupMenu) OnPopupMenu(menu, screenPoint);
}

// ---- The control's events ----

template <typename F>
auto TDrawnTreeHost::Deliver(F event) -> decltype(event(std::declval<TTreeControlEvents&>())) {
    using TResult = decltype(event(std::declval<TTreeControlEvents&>()));
    // Without a tree the answer is a value-initialised result, false for the wheel and key events.
    if (!events_) return TResult();
    if constexpr (std::is_void_v<TResult>) {
        event(*events_);
        AnnounceChanges();
    } else {
        // The answer is kept while the changes are announced; announcing has to come after the
        // event, since it compares the tree's new state with the old.
        const TResult result = event(*events_);
        AnnounceChanges();
        return result;
    }
}

void TDrawnTreeHost::AnnounceChanges() {
    if (!table_ || !tree_) return;
    // Done after every event, even when none of the three values below differs, and before the
    // announcements, so the table is already marked when one of them makes a reader ask it.
    table_->Invalidate();
    // Cheap enough for every mouse move: counts, a pointer and the selection's entries.
    if (tree_->VisibleCount() != shown_.rows) {
        // Stored before announcing: if the announcement leads back here, the value already matches
        // and is not announced twice.
        shown_.rows = tree_->VisibleCount();
        control_->AnnounceTableChange(widgets::TDrawnTableChange::Rows);
    }
    if (tree_->SelectionEntries() != shown_.selection) {
        shown_.selection = tree_->SelectionEntries();
        control_->AnnounceTableChange(widgets::TDrawnTableChange::Selection);
    }
    if (tree_->FocusedNode() != shown_.focused) {
        // The node pointer is only compared, never followed, so it does no harm if that node has
        // since been deleted.
        shown_.focused = tree_->FocusedNode();
        control_->AnnounceTableChange(widgets::TDrawnTableChange::Focus);
    }
}

void TDrawnTreeHost::Paint(const widgets::TDrawnPaint& paint) {
    // Turns the clip's origin and size into edges: 10, 20 with 100 by 30 gives {10, 20, 110, 50}.
    // Painting bypasses Deliver, so it announces nothing.
    if (tree_)
        tree_->Paint(paint.cairo, {paint.clipX, paint.clipY, paint.clipX + paint.clipWidth, paint.clipY + paint.clipHeight});
}

void TDrawnTreeHost::Resize(int width, int height) {
    Deliver([&](TTreeControlEvents& e) { e.Resize(width, height); });
}

void TDrawnTreeHost::MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    // The hint goes before the tree handles the press, so it does not stay over whatever the press
    // brings up.
    CancelHint();
    Deliver([&](TTreeControlEvents& e) { e.MouseDown(button, shift, x, y); });
}

void TDrawnTreeHost::MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    Deliver([&](TTreeControlEvents& e) { e.MouseUp(button, shift, x, y); });
}

void TDrawnTreeHost::MouseMove(widgets::TShiftState shift, int x, int y) {
    Deliver([&](TTreeControlEvents& e) { e.MouseMove(shift, x, y); });
    // Comes after the tree has had the move; if handling it detached the tree, RestHint returns
    // without starting the pause.
    RestHint(x, y);
}

void TDrawnTreeHost::MouseEnter() {
    Deliver([&](TTreeControlEvents& e) { e.MouseEnter(); });
}

void TDrawnTreeHost::MouseLeave() {
    CancelHint();
    Deliver([&](TTreeControlEvents& e) { e.MouseLeave(); });
}

bool TDrawnTreeHost::MouseWheel(widgets::TShiftState shift, int delta, int x, int y) {
    return Deliver([&](TTreeControlEvents& e) { return e.MouseWheel(shift, delta, x, y); });
}

bool TDrawnTreeHost::KeyDown(uint16_t key, widgets::TShiftState shift) {
    // Only pressing a key ends a hint; KeyUp leaves it, so releasing a key held earlier does not
    // hide one.
    CancelHint();
    return Deliver([&](TTreeControlEvents& e) { return e.KeyDown(key, shift); });
}

bool TDrawnTreeHost::KeyUp(uint16_t key, widgets::TShiftState shift) {
    return Deliver([&](TTreeControlEvents& e) { return e.KeyUp(key, shift); });
}

void TDrawnTreeHost::KeyPress(const std::string& utf8) {
    Deliver([&](TTreeControlEvents& e) { e.KeyPress(utf8); });
}

void TDrawnTreeHost::FocusChanged(bool focused) {
    // Gaining focus leaves a hint alone; only losing it cancels.
    if (!focused) CancelHint();
    Deliver([&](TTreeControlEvents& e) { e.FocusChanged(focused); });
}

void TDrawnTreeHost::ScrollBarRequest(widgets::TDrawnBar bar, widgets::TDrawnScroll scroll, int position) {
    Deliver([&](TTreeControlEvents& e) { e.ScrollBarRequest(bar, scroll, position); });
}

void TDrawnTreeHost::CaptureLost() {
    Deliver([&](TTreeControlEvents& e) { e.CaptureLost(); });
}

}  // namespace quenvail::tree
