// Placeholders of the view's input entry points until the input handling lands; this file
// goes away with it.
#include "html/view/Glimmet.HtmlView.Core.h"

namespace quenvail::html {

// The pointer methods only hold the nesting scope for the length of the call.
void TGlimmetHtmlViewCore::MouseDown(bool, bool, float, float) { TNestingScope nesting(*this); }
void TGlimmetHtmlViewCore::MouseMove(float, float) { TNestingScope nesting(*this); }
void TGlimmetHtmlViewCore::MouseUp(bool, float, float) { TNestingScope nesting(*this); }
void TGlimmetHtmlViewCore::MouseLeave() { TNestingScope nesting(*this); }
// False tells the caller that the wheel was not used; the two key methods below give the same
// answer for every key.
bool TGlimmetHtmlViewCore::MouseWheel(int32_t, bool, float, float) {
    TNestingScope nesting(*this);
    return false;
}
bool TGlimmetHtmlViewCore::KeyDown(uint16_t, uint32_t, bool) {
    TNestingScope nesting(*this);
    return false;
}
bool TGlimmetHtmlViewCore::KeyPress(std::string_view) {
    TNestingScope nesting(*this);
    return false;
}
void TGlimmetHtmlViewCore::AutoscrollCheck(int32_t, float, int32_t) {}
// Stopping here keeps a running autoscroll from ticking on with nothing to scroll.
void TGlimmetHtmlViewCore::AutoscrollTick() { StopAutoscroll(); }
void TGlimmetHtmlViewCore::ShowScrollbar() {}
void TGlimmetHtmlViewCore::StartFade() {}
// The first tick ends the timer and leaves the bar's opacity as it is.
void TGlimmetHtmlViewCore::FadeTick() { FadeTimer.Stop(); }

}  // namespace quenvail::html
