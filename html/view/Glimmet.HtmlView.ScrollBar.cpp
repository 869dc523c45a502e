// The overlay scroll bar under the pointer: presses on the thumb grab it, presses above or
// below it page by one view height, a grabbed thumb follows the pointer, and in the
// auto-hiding mode the bar shows on a scroll or while hovered and fades out afterwards.
// Also the limits of scrolling and the user's scroll that the wheel and the keys share.

#include <algorithm>
#include <cmath>

#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.HtmlView.Input.h"

namespace quenvail::html {

namespace {

// The pointer zone of the auto-hiding bar is at least this wide, so that a thin bar can
// still be found.
constexpr float kMinHoverZone = 16;
constexpr float kFadeStep = 0.1f;

bool AutoHides(const TGlimmetHtmlViewCore& core) {
    return core.ScrollbarSettings->Mode == TGlimmetScrollbarMode::smAutoHide;
}

int32_t ToCssPixels(const TGlimmetHtmlViewCore& core, float device) {
    return static_cast<int32_t>(std::lround(device / core.Scale()));
}

}  // namespace

float MaxScrollTop(const TGlimmetHtmlViewCore& core) {
    return std::max(0.0f, core.DocumentHeight - core.ViewHeight());
}

float LimitScrollTop(const TGlimmetHtmlViewCore& core, float y) {
    return std::clamp(y, 0.0f, MaxScrollTop(core));
}

void ScrollByUser(TGlimmetHtmlViewCore& core, float target) {
    if (target != core.ScrollTop) {
        if (AutoHides(core)) core.ShowScrollbar();
        core.SetScrollTop(target);
        core.Invalidate();
    }
    if (AutoHides(core)) core.StartFade();
}

bool PressScrollbar(TGlimmetHtmlViewCore& core, int32_t x, int32_t y) {
    const float vw = core.ViewWidth();
    const float vh = core.ViewHeight();
    const TGlimmetScrollbarSettings& s = *core.ScrollbarSettings;
    if (!core.ScrollbarVisible() || core.DocumentHeight <= vh ||
        static_cast<float>(x) < std::round(vw) - static_cast<float>(s.Width + 2 * s.Margin))
        return false;
    const TGlimmetScrollbarGeometry g = core.ScrollbarGeometry(vw, vh);
    const auto py = static_cast<float>(y);
    if (g.ThumbTop <= py && py < g.ThumbTop + g.ThumbLength) {
        core.ThumbDragging = true;
        core.ThumbGrabOffset = py - g.ThumbTop;
    } else {
        core.SetScrollTop(LimitScrollTop(core, py < g.ThumbTop ? core.ScrollTop - vh : core.ScrollTop + vh));
    }
    core.Invalidate();
    return true;
}

void DragThumb(TGlimmetHtmlViewCore& core, float deviceY) {
    const float vh = core.ViewHeight();
    if (core.DocumentHeight <= vh) {
        core.ThumbDragging = false;
        return;
    }
    const TGlimmetScrollbarGeometry g = core.ScrollbarGeometry(core.ViewWidth(), vh);
    const auto m = static_cast<float>(core.ScrollbarSettings->Margin);
    const float travel = g.TrackLength - g.ThumbLength;
    float top = static_cast<float>(ToCssPixels(core, deviceY)) - core.ThumbGrabOffset;
    top = std::min(std::max(top, m), m + travel);
    const float range = core.DocumentHeight - vh;
    // At the end of the track the thumb shows exactly the last view height of the document.
    const float target = std::clamp(travel > 0 ? (top - m) / travel * range : 0.0f, 0.0f, range);
    if (target == core.ScrollTop) return;
    core.SetScrollTop(target);
    core.Invalidate();
}

void TrackScrollbarHover(TGlimmetHtmlViewCore& core, int32_t x) {
    const TGlimmetScrollbarSettings& s = *core.ScrollbarSettings;
    const float zone = std::max(static_cast<float>(2 * s.Margin + s.Width), kMinHoverZone);
    const bool over =
        core.DocumentHeight > core.ViewHeight() && static_cast<float>(x) >= std::round(core.ViewWidth()) - zone;
    if (over == core.ScrollbarHover) return;
    core.ScrollbarHover = over;
    if (over)
        core.ShowScrollbar();
    else
        core.StartFade();
}

void TGlimmetHtmlViewCore::ShowScrollbar() {
    FadeTimer.Stop();
    if (ScrollbarOpacity >= 1) return;
    ScrollbarOpacity = 1;
    InvalidateBarArea();
}

void TGlimmetHtmlViewCore::StartFade() {
    if (ScrollbarOpacity > 0 && !ScrollbarHover && !ThumbDragging) FadeTimer.Start();
}

void TGlimmetHtmlViewCore::FadeTick() {
    // The bar stays while the pointer rests on it or drags its thumb.
    if (ScrollbarHover || ThumbDragging) {
        FadeTimer.Stop();
        return;
    }
    ScrollbarOpacity -= kFadeStep;
    if (ScrollbarOpacity <= 0) {
        ScrollbarOpacity = 0;
        FadeTimer.Stop();
    }
    InvalidateBarArea();
}

}  // namespace quenvail::html
