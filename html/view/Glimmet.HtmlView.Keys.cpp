// The keyboard in the view: Tab moves the focus between the page's controls (and leaves the
// view after the last one), the focused control gets keys and typed characters first, then
// the view's own keys: select all, copy, zoom back to 1, and scrolling by Home, End, the
// page keys and the arrows.

#include <string_view>

#include "html/dom/Glimmet.Document.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.HtmlView.Input.h"

namespace quenvail::html {

namespace {

// Virtual-key codes.
constexpr uint16_t kKeyTab = 9;
constexpr uint16_t kKeyPageUp = 33;
constexpr uint16_t kKeyPageDown = 34;
constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyHome = 36;
constexpr uint16_t kKeyUp = 38;
constexpr uint16_t kKeyDown = 40;
constexpr uint16_t kKeyZero = '0';
constexpr uint16_t kKeyA = 'A';
constexpr uint16_t kKeyC = 'C';

// An arrow key moves as far as one wheel notch.
constexpr float kArrowStep = 40;

}  // namespace

bool TGlimmetHtmlViewCore::KeyDown(uint16_t key, uint32_t shift, bool control) {
    TNestingScope nesting(*this);
    if (key == kKeyTab && Document) {
        // No wrapping: after the last control the window moves the focus on.
        const bool moved = (shift & kViewShiftKey) != 0 ? Document->FocusPrevious(false) : Document->FocusNext(false);
        if (!moved) return false;
        ShowCaret();
        Invalidate();
        return true;
    }
    if (Document && Document->OnKeyDown(key, shift)) {
        ShowCaret();
        if (Host.UpdateImePosition) Host.UpdateImePosition();
        Invalidate();
        return true;
    }
    if (control && key == kKeyA) {
        if (Document) Document->SelectAll();
        Invalidate();
        return true;
    }
    if (control && key == kKeyC) {
        // Nothing selected: nothing copied, but the key is still the view's.
        if (Document && Document->HasSelection() && Host.CopyToClipboard)
            Host.CopyToClipboard(Document->GetSelectedText());
        return true;
    }
    if (control && key == kKeyZero) {
        SetZoom(1.0);
        return true;
    }
    const float vh = ViewHeight();
    float target = 0;
    switch (key) {
        case kKeyEnd: target = MaxScrollTop(*this); break;
        case kKeyHome: target = 0; break;
        case kKeyPageUp: target = ScrollTop - vh; break;
        case kKeyPageDown: target = ScrollTop + vh; break;
        case kKeyUp: target = ScrollTop - kArrowStep; break;
        case kKeyDown: target = ScrollTop + kArrowStep; break;
        default: return false;
    }
    ScrollByUser(*this, LimitScrollTop(*this, target));
    return true;
}

bool TGlimmetHtmlViewCore::KeyPress(std::string_view text) {
    TNestingScope nesting(*this);
    if (text.empty() || !Document || !Document->OnKeyPress(text)) return false;
    ShowCaret();
    if (Host.UpdateImePosition) Host.UpdateImePosition();
    Invalidate();
    return true;
}

}  // namespace quenvail::html
