// Auto-scrolling while the mouse is held near an edge: the edges at which it runs, the
// timer that starts it after a delay and steps it each interval, and the step, which grows
// with the distance once the mouse is past the edge.

#include <algorithm>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;
using enum TScrollDirection;

// The option alone is not enough: a button held, a selection band being drawn or a drag over the
// tree must also be under way.
bool TBaseRamulTree::CanAutoScroll() const {
    if (!options_->AutoOptions().Contains(TRTAutoOption::toAutoScroll)) return false;
    const TRamulTreeStates states = TreeStates();
    return states.Contains(tsLeftButtonDown) || states.Contains(tsDrawSelecting) || dragOver_;
}

// An edge counts only while there is content left to scroll to on that side. The vertical offset
// is zero or negative, so height minus offset is the content's depth at the bottom edge: 300 and
// -100 give 400, and down stays possible while the range is larger. The sums are 64-bit so that
// large ranges cannot overflow.
TScrollDirections TBaseRamulTree::ComputeScrollDirections(int32_t x, int32_t y) const {
    TScrollDirections result;
    if (!CanAutoScroll()) return result;
    const auto zone = static_cast<int32_t>(defaultNodeHeight_);
    const int32_t width = ClientWidth(), height = ClientHeight(), header = HeaderHeightShown();
    if (x < zone && effectiveOffsetX_ != 0) result.Include(sdLeft);
    if (int64_t{width} + effectiveOffsetX_ < int64_t{rangeX_} && x > width - zone) result.Include(sdRight);
    if (int64_t{height} - offsetY_ < int64_t{rangeY_} && y > header + height - zone) result.Include(sdDown);
    // With a header of 30 and a zone of 20, y from 31 to 49 scrolls up; a mouse over the header
    // does not.
    if (y - header > 0 && y - header < zone && offsetY_ != 0) result.Include(sdUp);
    return result;
}

void TBaseRamulTree::AutoScrollAt(int32_t x, int32_t y) {
    scrollDirections_ = ComputeScrollDirections(x, y);
    const bool running = HasTreeState(tsScrolling) || HasTreeState(tsScrollPending);
    if (!scrollDirections_.Empty()) {
        // The timer starts only when idle, so further mouse moves near the edge change the
        // directions without restarting the delay.
        if (!running) {
            ChangeTreeState(tsScrollPending, {});
            host_.StartTimer(ScrollTimer, autoScrollDelay_);
        }
    } else if (running) {
        StopAutoScroll();
    }
}

void TBaseRamulTree::StopAutoScroll() {
    host_.StopTimer(ScrollTimer);
    ChangeTreeState({}, TRamulTreeStates{tsScrolling, tsScrollPending});
}

void TBaseRamulTree::AutoScrollTimerFired() {
    // The first tick ends the delay: the timer goes on with the shorter-lived interval setting,
    // and this same tick already makes a step.
    if (HasTreeState(tsScrollPending)) {
        CancelHint();
        if (HasTreeState(tsHint)) ChangeTreeState({}, tsHint);
        host_.StartTimer(ScrollTimer, autoScrollInterval_);
        ChangeTreeState(tsScrolling, tsScrollPending);
    }
    AutoScrollStep();
}

void TBaseRamulTree::AutoScrollStep() {
    // The position is asked for afresh, since the timer also fires while the mouse rests.
    const TTreePoint mouse = host_.ScreenToClient(host_.MousePosition());
    const int32_t width = ClientWidth(), height = ClientHeight(), header = HeaderHeightShown();
    const TTreeRect area{0, header, width, header + height};
    const bool inside = mouse.X >= area.Left && mouse.X < area.Right && mouse.Y >= area.Top && mouse.Y < area.Bottom;
    const bool band = HasTreeState(tsDrawSelecting);
    // Without a band, a mouse outside only pauses the scrolling; the timer and the directions
    // stay.
    if (!inside && !band) return;
    // Inside: one increment; past an edge: one increment per pixel of distance.
    const auto distance = [inside](int32_t beforeStart, int32_t pastEnd) {
        // Bottom is exclusive: with Bottom at 330, a mouse at 334 is 334 - 329 = 5 pixels past. If
        // the mouse is outside on one axis only, the other axis gets 0 and does not move.
        return inside ? 1 : std::max({beforeStart, pastEnd, 0});
    };
    const int32_t stepY = std::min<int32_t>(static_cast<int32_t>(scrollBarOptions_.VerticalIncrement), height) *
                          distance(area.Top - mouse.Y, mouse.Y - (area.Bottom - 1));
    const int32_t stepX = static_cast<int32_t>(scrollBarOptions_.HorizontalIncrement) *
                          distance(area.Left - mouse.X, mouse.X - (area.Right - 1));
    const int32_t sideways = UseRightToLeftReading() ? -1 : 1;
    int32_t deltaX = 0, deltaY = 0;
    // Scrolling up raises the offset towards zero and down lowers it: a step of 20 takes -100 to
    // -120.
    if (scrollDirections_.Contains(sdUp)) deltaY += stepY;
    if (scrollDirections_.Contains(sdDown)) deltaY -= stepY;
    if (scrollDirections_.Contains(sdLeft)) deltaX += sideways * stepX;
    if (scrollDirections_.Contains(sdRight)) deltaX -= sideways * stepX;

    if (band) {
        const TTreeRect moved{deltaX, deltaY, width + deltaX, height + deltaY};
        SetScrollOffsets({offsetX_ + deltaX, offsetY_ + deltaY}, kAllScrollUpdates, &moved);
        // Read before the update, because the old band must be repainted as well as the new one.
        const TTreeRect before = OrderRect(SelectionRect());
        UpdateSelectionRect(mouse.X, mouse.Y);
        if (HandleDrawSelection()) {
            host_.InvalidateAll();
        } else if (host_.HasWindow()) {
            // The band's area, old and new, in window terms.
            const TTreeRect after = OrderRect(SelectionRect());
            const TTreeRect both{std::min(before.Left, after.Left), std::min(before.Top, after.Top),
                                 std::max(before.Right, after.Right), std::max(before.Bottom, after.Bottom)};
            // Content coordinates become window ones with the offsets as they are after the
            // scroll: y 500 at offset -420 under a header of 30 lands at 110.
            host_.InvalidateRect({both.Left - effectiveOffsetX_, both.Top + offsetY_ + header,
                                  both.Right - effectiveOffsetX_, both.Bottom + offsetY_ + header});
        }
    } else if (deltaX != 0 || deltaY != 0) {
        SetScrollOffsets({offsetX_ + deltaX, offsetY_ + deltaY}, kAllScrollUpdates);
    }
    // A direction whose end is reached stops.
    if (offsetY_ == 0) scrollDirections_.Exclude(sdUp);
    // The reverse of the test in ComputeScrollDirections: height 300 at offset -700 reaches a
    // range of 1000, so down is done.
    if (int64_t{height} - offsetY_ >= int64_t{rangeY_}) scrollDirections_.Exclude(sdDown);
    if (effectiveOffsetX_ == 0) scrollDirections_.Exclude(sdLeft);
    if (int64_t{effectiveOffsetX_} + width >= int64_t{rangeX_}) scrollDirections_.Exclude(sdRight);
    if (host_.HasWindow()) host_.UpdateNow();
    if (scrollDirections_.Empty()) StopAutoScroll();
}

}  // namespace quenvail::tree
