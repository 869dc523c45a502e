#pragma once
// The scroll state of one box whose overflow scrolls: its view (the content box), the
// extent of its content measured from the content-box origin, and the offsets. Layout
// keeps the object from layout to layout so that the offsets survive; each update clamps
// them to what the new sizes allow.

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetScrollView {
public:
    // Offsets start at 0.
    TGlimmetScrollView(const TGlimmetPosition& view, float contentWidth, float contentHeight);

    // New sizes; the offsets are clamped to [0, the new maximum].
    void Update(const TGlimmetPosition& view, float contentWidth, float contentHeight);

    // Whether scrolling by d would move the view; false without content on that axis.
    bool CanScrollX(float d) const;
    bool CanScrollY(float d) const;
    // Scrolls by d within [0, maximum] and answers the change that was applied (0 without
    // content on that axis or at the end).
    float ScrollByX(float d);
    float ScrollByY(float d);

    float MaxScrollX() const;
    float MaxScrollY() const;

    const TGlimmetPosition& View() const { return view_; }
    float ContentWidth() const { return contentWidth_; }
    float ContentHeight() const { return contentHeight_; }
    float ScrollX() const { return scrollX_; }
    float ScrollY() const { return scrollY_; }

private:
    TGlimmetPosition view_;
    float contentWidth_ = 0, contentHeight_ = 0;
    float scrollX_ = 0, scrollY_ = 0;
};

}  // namespace quenvail::html
