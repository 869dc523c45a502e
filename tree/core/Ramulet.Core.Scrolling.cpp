// The scroll offsets and the scroll bars: moving the view within the ranges, the bars'
// figures and visibility, and the window layer's bar requests, wheel turns and resizes.

#include <algorithm>
#include <cmath>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;
using enum TScrollBarKind;
using enum TScrollRequestKind;
using enum TScrollUpdateOption;

// offsetX_ runs from 0 downwards, the effective offset counts the pixels hidden on the left.
// Reading left to right, -30 gives 30. Right to left, with a range of 1000 and a client width of
// 400, 0 gives 600 and -600 gives 0.
int32_t TBaseRamulTree::EffectiveFromOffsetX(int32_t offsetX) const {
    if (!UseRightToLeftReading()) return -offsetX;
    return std::max<int32_t>(0, static_cast<int32_t>(rangeX_) + offsetX - ClientWidth());
}

// The inverse of EffectiveFromOffsetX while the range is at least as wide as the client: with the
// same figures 600 gives 400 + 600 - 1000 = 0.
int32_t TBaseRamulTree::OffsetXFromEffective(int32_t effective) const {
    if (!UseRightToLeftReading()) return -effective;
    return ClientWidth() + effective - static_cast<int32_t>(rangeX_);
}

void TBaseRamulTree::SetOffsetX(int32_t value) { SetScrollOffsets({value, offsetY_}, kAllScrollUpdates); }

void TBaseRamulTree::SetOffsetY(int32_t value) { SetScrollOffsets({offsetX_, value}, kAllScrollUpdates); }

// Both offset setters end here, each passing the other axis unchanged. Values beyond the range are
// limited, so callers may overshoot. The result is true only when the view moved.
bool TBaseRamulTree::SetScrollOffsets(TTreePoint value, TScrollUpdateOptions options, const TTreeRect* clipRect) {
    const int32_t width = ClientWidth(), height = ClientHeight();
    const auto limit = [](int32_t v, int32_t client, uint32_t range) {
        // A range of 1000 in a client of 400 allows -600 to 0, so -1000 becomes -600 and 50
        // becomes 0. Content smaller than the client allows only 0. The subtraction is done in 64
        // bits because the range is unsigned.
        return std::clamp<int64_t>(v, std::min<int64_t>(0, int64_t{client} - range), 0);
    };
    const auto x = static_cast<int32_t>(limit(value.X, width, rangeX_));
    const auto y = static_cast<int32_t>(limit(value.Y, height, rangeY_));
    int32_t deltaX = x - offsetX_;
    // The delta is the way the pixels move. Right to left, an offset going from -600 to 0 raises
    // the effective offset by 600, so the content moves left.
    if (UseRightToLeftReading()) deltaX = -deltaX;
    const int32_t deltaY = y - offsetY_;
    // This return also ends the mutual calls with the bar updates, which set the offset to its own
    // value to have it limited.
    if (deltaX == 0 && deltaY == 0) return false;
    // Stored before the window is touched, so painting and the bar updates below already read the
    // new offsets.
    offsetX_ = x;
    offsetY_ = y;
    effectiveOffsetX_ = EffectiveFromOffsetX(offsetX_);
    CancelHint();
    if (HasTreeState(tsHint)) ChangeTreeState({}, tsHint);
    const int32_t header = HeaderHeightShown();
    // During an update the offsets still change, but neither pixels nor bars move.
    if (updateCount_ == 0 && host_.HasWindow()) {
        if (options.Contains(suoScrollClientArea) && !HasTreeState(tsToggling)) {
            // Without a column model there is no fixed area: the whole client area moves.
            TTreeRect area = clipRect ? *clipRect : TTreeRect{0, 0, width, height};
            // The area is given in coordinates that start below the header; the window's start
            // above it.
            area.Top += header;
            area.Bottom += header;
            host_.ScrollArea(area, deltaX, deltaY);
        }
        if (options.Contains(suoUpdateScrollBars)) {
            const bool repaint = options.Contains(suoRepaintScrollBars);
            if (deltaX != 0) {
                if (options.Contains(suoRepaintHeader) && header > 0) host_.InvalidateRect({0, 0, width, header});
                // While sizing, HandleResize updates the bars itself, so this is skipped.
                if (!HasTreeState(tsSizing) && scrollBarOptions_.HasHorizontal()) UpdateHorizontalScrollBar(repaint);
            }
            // While the thumb is dragged the bar's position is not written back; srEndScroll
            // brings the bars up to date.
            if (deltaY != 0 && !HasTreeState(tsSizing) && !HasTreeState(tsThumbTracking)) {
                UpdateVerticalScrollBar(repaint);
                // The widest row on the screen changed with the rows.
                if (!HasTreeState(tsDrawSelecting)) UpdateHorizontalScrollBar(repaint);
            }
        }
    }
    // Another row may now lie under a resting mouse, so the hot row is looked up again, but only
    // over the rows, not the header. Wheel turns skip this.
    if (!wheelScrolling_ && host_.HasWindow()) {
        const TTreePoint mouse = host_.ScreenToClient(host_.MousePosition());
        if (mouse.X >= 0 && mouse.X < width && mouse.Y >= header && mouse.Y < header + height) HotTrackAt(mouse);
    }
    // Raised during an update as well, with the deltas in window direction.
    RaiseScroll(deltaX, deltaY);
    return true;
}

void TBaseRamulTree::RaiseScroll(int32_t deltaX, int32_t deltaY) {
    if (OnScroll) OnScroll(this, deltaX, deltaY);
}

// ---- Scroll bars --------------------------------------------------------------------------------

void TBaseRamulTree::ShowScrollBar(TScrollBarKind bar, bool show) {
    host_.ShowScrollBar(bar, show);
    if (OnShowScrollBar) OnShowScrollBar(this, bar, show);
}

// Bars are updated on nearly every scroll; the remembered state lets the window and
// OnShowScrollBar hear only of real changes. Calling ShowScrollBar directly would leave that
// memory out of date.
void TBaseRamulTree::SetBarVisible(TScrollBarKind bar, bool show) {
    TBarVisibility& remembered = barVisibility_[static_cast<int>(bar)];
    const TBarVisibility wanted = show ? TBarVisibility::Shown : TBarVisibility::Hidden;
    if (remembered == wanted) return;
    remembered = wanted;
    ShowScrollBar(bar, show);
}

int32_t TBaseRamulTree::SetBarFigures(TScrollBarKind bar, uint32_t range, int32_t client, int32_t position,
                                      bool repaint) {
    const auto content = static_cast<int32_t>(std::min<uint32_t>(range, INT32_MAX));
    // Content exactly as large as the client needs no bar.
    if (client < content || scrollBarOptions_.AlwaysVisible()) {
        SetBarVisible(bar, true);
        host_.SetScrollBar(bar, {0, content, std::max(client, 0), position, scrollBarOptions_.AlwaysVisible()}, repaint);
    } else {
        // Nothing to scroll: hidden, with an empty range.
        SetBarVisible(bar, false);
        host_.SetScrollBar(bar, {}, false);
    }
    // Callers take over the position the window's bar reports, which may differ from the one asked
    // for.
    return host_.ScrollBarPosition(bar);
}

void TBaseRamulTree::UpdateScrollBars(bool repaint) {
    if (!host_.HasWindow()) return;
    // The vertical bar comes first, as showing or hiding it can change the client width the
    // horizontal figures are based on.
    UpdateVerticalScrollBar(repaint);
    UpdateHorizontalScrollBar(repaint);
}

void TBaseRamulTree::UpdateHorizontalScrollBar(bool repaint) {
    if (!host_.HasWindow()) return;
    // The range is kept current even during an update; the bar and the offset are left alone then.
    UpdateHorizontalRange();
    if (updateCount_ > 0) return;
    effectiveOffsetX_ = EffectiveFromOffsetX(offsetX_);
    if (!scrollBarOptions_.HasHorizontal()) {
        SetBarVisible(sbHorizontal, false);
        // Without a bar to limit the position, setting the offset to itself does it: if the range
        // shrinks to 700 in a client of 400, -600 becomes -300.
        SetOffsetX(offsetX_);
        return;
    }
    effectiveOffsetX_ = SetBarFigures(sbHorizontal, rangeX_, ClientWidth(), effectiveOffsetX_, repaint);
    offsetX_ = OffsetXFromEffective(effectiveOffsetX_);
}

void TBaseRamulTree::UpdateVerticalScrollBar(bool repaint) {
    if (!host_.HasWindow()) return;
    UpdateVerticalRange();
    if (updateCount_ > 0) return;
    if (!scrollBarOptions_.HasVertical()) {
        SetBarVisible(sbVertical, false);
        SetOffsetY(offsetY_);
        return;
    }
    // The bar counts up from 0 and the offset down, hence both signs: an offset of -120 is
    // position 120 and comes back as -120.
    offsetY_ = -SetBarFigures(sbVertical, rangeY_, ClientHeight(), -offsetY_, repaint);
}

// ---- Requests from the window layer ---------------------------------------------------------------

void TBaseRamulTree::HandleScrollRequest(TScrollBarKind bar, const TScrollRequest& request) {
    const int32_t track = request.TrackPosition;
    if (bar == sbHorizontal) {
        // Lines and pages need no limits here, since SetScrollOffsets applies them.
        const int32_t direction = UseRightToLeftReading() ? -1 : 1;
        const auto line = static_cast<int32_t>(scrollBarOptions_.HorizontalIncrement);
        // A page is what scrolls beside the fixed columns.
        const int32_t page = ClientWidth() - Header().Columns().FixedAreaWidth();
        switch (request.Kind) {
            case srLineBack: SetOffsetX(offsetX_ + direction * line); break;
            case srLineForward: SetOffsetX(offsetX_ - direction * line); break;
            case srPageBack: SetOffsetX(offsetX_ + direction * page); break;
            case srPageForward: SetOffsetX(offsetX_ - direction * page); break;
            case srThumbPosition:
            case srThumbTrack:
                ChangeTreeState(tsThumbTracking, {});
                // The track position is an effective offset, so this is the conversion of
                // OffsetXFromEffective.
                SetOffsetX(UseRightToLeftReading() ? ClientWidth() + track - static_cast<int32_t>(rangeX_) : -track);
                break;
            case srStart: SetOffsetX(0); break;
            case srEnd: SetOffsetX(-static_cast<int32_t>(rangeX_)); break;
            case srEndScroll:
                ChangeTreeState({}, tsThumbTracking);
                UpdateHorizontalScrollBar(false);
                break;
        }
        return;
    }
    const auto line = static_cast<int32_t>(scrollBarOptions_.VerticalIncrement);
    const int32_t page = ClientHeight();
    switch (request.Kind) {
        case srLineBack: SetOffsetY(offsetY_ + line); break;
        case srLineForward: SetOffsetY(offsetY_ - line); break;
        case srPageBack: SetOffsetY(offsetY_ + page); break;
        case srPageForward: SetOffsetY(offsetY_ - page); break;
        case srThumbPosition:
        case srThumbTrack:
            ChangeTreeState(tsThumbTracking, {});
            SetOffsetY(-track);
            break;
        case srStart: SetOffsetY(0); break;
        // Overshoots on purpose; the limit in SetScrollOffsets stops at the last full view.
        case srEnd: SetOffsetY(-static_cast<int32_t>(std::min<uint32_t>(root_->TotalHeight, INT32_MAX))); break;
        case srEndScroll:
            ChangeTreeState({}, tsThumbTracking);
            UpdateScrollBars(true);
            break;
    }
}

// A wheel that moves the view asks for a new hint wherever the mouse rests.
void TBaseRamulTree::ForgetHintAfterWheel(double amount) {
    // A turn worth less than one pixel moves nothing, so the hint's rectangle is kept.
    if (showHint_ && std::trunc(amount) != 0) lastHintRect_ = {};
}

bool TBaseRamulTree::HandleWheel(const TWheelTurn& turn) {
    ChangeTreeState(tsWheelScrolling, {});
    // SetScrollOffsets looks at this flag to skip hot tracking. It and the tree state must both be
    // reset on each way out, also when a handler throws.
    wheelScrolling_ = true;
    const auto leave = [this] {
        wheelScrolling_ = false;
        ChangeTreeState({}, tsWheelScrolling);
    };
    try {
        // One notch is 120 units, so a delta of -240 is two notches back and fine wheels give
        // fractions.
        const double notches = turn.Delta / 120.0;
        // The wheel scrolls sideways when all rows fit, or on request with Shift.
        if (ClientHeight() >= static_cast<int64_t>(rangeY_) || turn.Shift) {
            // Sideways: a page beside the fixed columns, or lines as wide as the mean scrolling
            // column (the indent without such columns).
            const TRamulTreeColumns& columns = Header().Columns();
            // With Ctrl, one notch in a client of 400 with 100 of fixed columns moves 300 pixels.
            const double amount = turn.Ctrl ? notches * (ClientWidth() - columns.FixedAreaWidth())
                                            : notches * kWheelScrollLines * columns.MeanVisibleWidth();
            const int32_t direction = UseRightToLeftReading() ? -1 : 1;
            ForgetHintAfterWheel(amount);
            SetOffsetX(static_cast<int32_t>(offsetX_ + direction * std::trunc(amount)));
        } else {
            const double amount = turn.Ctrl ? notches * ClientHeight() : notches * kWheelScrollLines * defaultNodeHeight_;
            ForgetHintAfterWheel(amount);
            // A positive turn raises the offset towards 0, so earlier rows appear. Fractions are
            // cut towards zero, 150.5 to 150, the same in both directions.
            SetOffsetY(static_cast<int32_t>(offsetY_ + std::trunc(amount)));
        }
    } catch (...) {
        leave();
        throw;
    }
    leave();
    return true;
}

void TBaseRamulTree::HandleResize() {
    // Changing the bars can resize the client area and lead back here; the sizing state makes the
    // nested call return.
    if (HasTreeState(tsSizing) || !host_.HasWindow()) return;
    ChangeTreeState(tsSizing, {});
    try {
        // Spring columns share the change of the width.
        Header().ApplySpring();
        if (ClientHeight() > 0) UpdateScrollBars(true);
        Resized();
    } catch (...) {
        // Left set, this state would make every later resize return at once.
        ChangeTreeState({}, tsSizing);
        throw;
    }
    ChangeTreeState({}, tsSizing);
}

void TBaseRamulTree::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    RepaintUnlessLoading();
}

void TBaseRamulTree::SetBiDiMode(TBiDiMode value) {
    if (value == biDiMode_) return;
    biDiMode_ = value;
    // The offset keeps its value but means another distance from the left in the new direction.
    effectiveOffsetX_ = EffectiveFromOffsetX(offsetX_);
    // The columns that follow the tree's reading direction take the new one, shown header or
    // not, and with automatic ordering the columns read from the side the text starts on.
    TRamulTreeColumns& columns = Header().Columns();
    for (TColumnIndex i = 0; i < columns.Count(); ++i) columns[i].AdoptTreeBiDiMode();
    if (options_->AutoOptions().Contains(TRTAutoOption::toAutoBidiColumnOrdering))
        columns.ResetPositionTable(UseRightToLeftReading());
    if (host_.HasWindow() && HeaderHeightShown() > 0) host_.InvalidateRect({0, 0, ClientWidth(), HeaderHeightShown()});
}

int32_t TBaseRamulTree::RightToLeftOffset(bool excludeScrollBar) const {
    const bool barShown = scrollBarOptions_.HasVertical() && ClientHeight() < static_cast<int64_t>(rangeY_);
    const int32_t barWidth = barShown ? host_.VerticalScrollBarWidth() : 0;
    const int32_t width = ClientWidth();
    // With a width of 400 and a bar of 17, a range of 300 gives 100, or 83 without the bar. A
    // range of 390 no longer fits beside the bar and gives 17, or 0 without it.
    int32_t result = int64_t{width} >= int64_t{rangeX_} + barWidth ? width - static_cast<int32_t>(rangeX_) : barWidth;
    if (excludeScrollBar && barShown) result -= barWidth;
    return result;
}

}  // namespace quenvail::tree
