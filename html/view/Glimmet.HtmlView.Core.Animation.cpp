// The view's animations (picture frames and SVG timelines), its timer ticks and the caret.
#include <algorithm>
#include <cmath>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.NativeContainer.h"

namespace quenvail::html {

// Keeps the view's running animations, picture frames and SVG timelines alike, in one list of
// cursors served by a single timer. Starting one adds a cursor and sets the timer for the earliest
// due time; each tick advances the cursors, asks for repaints where a frame changed and sets the
// timer again. The view owns the cursors, and callers hold plain pointers that end with
// StopAnimation. Timer ticks arrive through TimerTick, which also serves autoscroll and fading,
// and the caret's blink state is kept in the container.
TGlimmetAnimationCursorBase* TGlimmetHtmlViewCore::StartImageAnimation(TGlimmetElement* element,
                                                                       TGlimmetAnimatedImage* image) {
    const uint64_t now = Now();
    AnimationCursors.push_back(std::make_unique<TGlimmetAnimationCursor>(image, element, now));
    TGlimmetAnimationCursorBase* cursor = AnimationCursors.back().get();
    RescheduleAnimations(now);
    return cursor;
}

// The cursor takes over the timeline. The returned pointer stays good while the list grows, since
// the vector moves only the owning pointers.
TGlimmetAnimationCursorBase* TGlimmetHtmlViewCore::StartSvgAnimation(
    TGlimmetElement* element, std::unique_ptr<TGlimmetSvgAnimTimeline> timeline) {
    const uint64_t now = Now();
    AnimationCursors.push_back(std::make_unique<TGlimmetTimedAnimationCursor>(element, now, std::move(timeline)));
    TGlimmetAnimationCursorBase* cursor = AnimationCursors.back().get();
    RescheduleAnimations(now);
    return cursor;
}

// An unknown or null cursor is ignored. Erasing destroys the cursor, so SvgAnimation is cleared if
// it pointed there.
void TGlimmetHtmlViewCore::StopAnimation(TGlimmetAnimationCursorBase* cursor) {
    const auto found = std::find_if(AnimationCursors.begin(), AnimationCursors.end(),
                                    [cursor](const auto& item) { return item.get() == cursor; });
    if (found == AnimationCursors.end()) return;
    AnimationCursors.erase(found);
    if (cursor == SvgAnimation) SvgAnimation = nullptr;
    if (AnimationCursors.empty()) AnimationTimer.Stop();
}

bool TGlimmetHtmlViewCore::AnimationInUse(const TGlimmetAnimatedImage& image) const {
    return std::any_of(AnimationCursors.begin(), AnimationCursors.end(), [&image](const auto& cursor) {
        // Timeline cursors fail the cast and are passed over; pictures match by address, not by
        // content.
        const auto* frames = dynamic_cast<const TGlimmetAnimationCursor*>(cursor.get());
        return frames != nullptr && frames->Animation() == &image;
    });
}

void TGlimmetHtmlViewCore::RescheduleAnimations(uint64_t now) {
    // kNothingDue doubles as the starting maximum: cursors due at 140 and 90 give 90, and if none
    // is due the timer stops.
    uint64_t due = kNothingDue;
    for (const auto& cursor : AnimationCursors) due = std::min(due, cursor->NextDueTime());
    if (due == kNothingDue) {
        AnimationTimer.Stop();
        return;
    }
    AnimationTimer.SetInterval(AnimationTimerInterval(now, due));
    AnimationTimer.Start();
}

void TGlimmetHtmlViewCore::AnimationTick() {
    TNestingScope nesting(*this);
    if (AnimationCursors.empty()) {
        AnimationTimer.Stop();
        return;
    }
    // The visible box is in document units: a client width of 800 at scale 1.25 gives 640.
    const double scale = Scale();
    const TGlimmetPosition visible = MakePosition(0, ScrollTop, static_cast<float>(std::round(ClientWidth() / scale)),
                                                  static_cast<float>(std::round(ClientHeight() / scale)));
    const uint64_t now = Now();
    // A cursor may be stopped by what a repaint request sets off; walk a snapshot.
    std::vector<TGlimmetAnimationCursorBase*> cursors;
    cursors.reserve(AnimationCursors.size());
    for (const auto& cursor : AnimationCursors) cursors.push_back(cursor.get());
    for (TGlimmetAnimationCursorBase* cursor : cursors) {
        if (!cursor->Advance(now)) continue;
        TGlimmetElement* owner = cursor->Owner();
        // Without an owner there is no box to narrow the repaint to, so the whole view is
        // invalidated.
        if (owner == nullptr) {
            Invalidate();
            continue;
        }
        const TGlimmetRenderItem* item = owner->FirstRenderItem();
        // The cursor has already advanced, so an element without a render item still keeps time.
        if (item == nullptr) continue;
        const TGlimmetPosition box = item->GetBorderBoxPlacement();
        if (box.width > 0 && box.height > 0 && TGlimmetPosition::Intersects(box, visible)) InvalidateDocumentBox(box);
    }
    RescheduleAnimations(now);
}

void TGlimmetHtmlViewCore::PauseAnimations() {
    // With the timer already stopped, the cursors are left untouched.
    if (!AnimationTimer.Enabled()) return;
    const uint64_t now = Now();
    for (const auto& cursor : AnimationCursors) cursor->Pause(now);
    AnimationTimer.Stop();
}

void TGlimmetHtmlViewCore::ResumeAnimations() {
    if (AnimationCursors.empty()) return;
    const uint64_t now = Now();
    for (const auto& cursor : AnimationCursors) cursor->Resume(now);
    RescheduleAnimations(now);
}

void TGlimmetHtmlViewCore::TimerTick(TGlimmetViewTimerKind kind) {
    switch (kind) {
        case TGlimmetViewTimerKind::vtAutoscroll: AutoscrollTick(); break;
        case TGlimmetViewTimerKind::vtFade: FadeTick(); break;
        case TGlimmetViewTimerKind::vtAnimation: AnimationTick(); break;
    }
}

// ---- Caret

bool TGlimmetHtmlViewCore::FocusedTakesCaret() const {
    // The rectangle is thrown away; only whether the document can give one matters.
    float x = 0, y = 0, height = 0;
    return Document && Document->GetCaretRect(x, y, height);
}

void TGlimmetHtmlViewCore::CaretBlink() {
    Container->CaretVisible = !Container->CaretVisible;
    // The flag flips even when nothing is repainted. A host without IsFocused counts as focused.
    if (FocusedTakesCaret() && (!Host.IsFocused || Host.IsFocused())) Invalidate();
}

void TGlimmetHtmlViewCore::ShowCaret() {
    // Set at once, so the caret need not wait for the next blink to show.
    Container->CaretVisible = true;
    if (Host.RestartCaretBlink) Host.RestartCaretBlink();
}

void TGlimmetHtmlViewCore::StopAutoscroll() {
    AutoscrollTimer.Stop();
    AutoscrollStep = 0;
    AutoscrollLevel = 0;
}

}  // namespace quenvail::html
