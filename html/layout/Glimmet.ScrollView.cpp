/*
 * Holds the scroll offsets of one box inside the range its content leaves. On each axis a step is
 * added to the current offset, the sum is clamped to between 0 and the content size less the view
 * size, and the result is compared with the old offset or stored over it. ClampOffset makes each
 * change to an offset, so none can pass the end of the content.
 */
#include "html/layout/Glimmet.ScrollView.h"

#include <algorithm>
#include <cmath>

namespace quenvail::html {

namespace {

// A non-finite step or size moves nothing.
float ClampOffset(float offset, float maximum) {
    if (!std::isfinite(offset)) return 0;
    return std::clamp(offset, 0.0f, std::isfinite(maximum) ? std::max(0.0f, maximum) : 0.0f);
}

float Finite(float value) { return std::isfinite(value) ? value : 0; }

}  // namespace

TGlimmetScrollView::TGlimmetScrollView(const TGlimmetPosition& view, float contentWidth, float contentHeight)
    : view_(view), contentWidth_(Finite(contentWidth)), contentHeight_(Finite(contentHeight)) {}

void TGlimmetScrollView::Update(const TGlimmetPosition& view, float contentWidth, float contentHeight) {
    view_ = view;
    contentWidth_ = Finite(contentWidth);
    contentHeight_ = Finite(contentHeight);
    // The new sizes must be stored first, because the maxima are computed from them: an offset of
    // 80 falls to 50 when the content shrinks to 150 in a view of 100.
    scrollX_ = ClampOffset(scrollX_, MaxScrollX());
    scrollY_ = ClampOffset(scrollY_, MaxScrollY());
}

float TGlimmetScrollView::MaxScrollX() const { return std::max(0.0f, contentWidth_ - view_.width); }
float TGlimmetScrollView::MaxScrollY() const { return std::max(0.0f, contentHeight_ - view_.height); }

bool TGlimmetScrollView::CanScrollX(float d) const {
    if (contentWidth_ == 0 || !std::isfinite(d)) return false;
    return ClampOffset(scrollX_ + d, MaxScrollX()) != scrollX_;
}

bool TGlimmetScrollView::CanScrollY(float d) const {
    if (contentHeight_ == 0 || !std::isfinite(d)) return false;
    return ClampOffset(scrollY_ + d, MaxScrollY()) != scrollY_;
}

float TGlimmetScrollView::ScrollByX(float d) {
    if (contentWidth_ == 0 || !std::isfinite(d)) return 0;
    const float before = scrollX_;
    // At offset 40 with a maximum of 50, a step of 30 stores 50 and answers 10.
    scrollX_ = ClampOffset(scrollX_ + d, MaxScrollX());
    return scrollX_ - before;
}

float TGlimmetScrollView::ScrollByY(float d) {
    if (contentHeight_ == 0 || !std::isfinite(d)) return 0;
    const float before = scrollY_;
    scrollY_ = ClampOffset(scrollY_ + d, MaxScrollY());
    return scrollY_ - before;
}

}  // namespace quenvail::html
