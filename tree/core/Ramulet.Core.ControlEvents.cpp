// The custom-drawn control's events turned into the tree's messages.

#include "tree/core/Ramulet.Core.ControlEvents.h"

#include <algorithm>

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::tree {

using enum TRTMessageKind;
using enum TShiftStateMember;

TShiftState TreeShiftState(widgets::TShiftState shift) {
    TShiftState keys;
    const auto map = [&](widgets::TShiftState flag, TShiftStateMember member) {
        if (shift & flag) keys.Include(member);
    };
    map(widgets::ssShift, ssShift);
    map(widgets::ssAlt, ssAlt);
    map(widgets::ssCtrl, ssCtrl);
    map(widgets::ssLeft, ssLeft);
    map(widgets::ssRight, ssRight);
    map(widgets::ssMiddle, ssMiddle);
    map(widgets::ssDouble, ssDouble);
    return keys;
}

namespace {

TShiftStateMember ButtonKey(widgets::TMouseButton button) {
    switch (button) {
        case widgets::TMouseButton::mbRight: return ssRight;
        case widgets::TMouseButton::mbMiddle: return ssMiddle;
        default: return ssLeft;
    }
}

TRTMessageKind ButtonMessage(widgets::TMouseButton button, bool down, bool dblClick) {
    switch (button) {
        case widgets::TMouseButton::mbRight: return dblClick ? RButtonDblClk : down ? RButtonDown : RButtonUp;
        case widgets::TMouseButton::mbMiddle: return dblClick ? MButtonDblClk : down ? MButtonDown : MButtonUp;
        default: return dblClick ? LButtonDblClk : down ? LButtonDown : LButtonUp;
    }
}

int16_t ClientCoordinate(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

void TTreeControlEvents::Send(TRTMessageKind kind, TShiftState keys, int x, int y) {
    TRTMouseMessage message;
    message.Kind = kind;
    message.Keys = keys;
    message.X = ClientCoordinate(x);
    message.Y = ClientCoordinate(y);
    tree_.HandleMouseMessage(message);
}

void TTreeControlEvents::Resize(int /*width*/, int /*height*/) {
    Send(Size, {}, 0, 0);
    tree_.HandleResize();
}

void TTreeControlEvents::MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    TShiftState keys = TreeShiftState(shift);
    keys.Include(ButtonKey(button));
    // A third press starts a new click.
    Send(ButtonMessage(button, true, keys.Contains(ssDouble)), keys, x, y);
}

void TTreeControlEvents::MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    TShiftState keys = TreeShiftState(shift);
    keys.Exclude(ButtonKey(button));
    Send(ButtonMessage(button, false, false), keys, x, y);
}

void TTreeControlEvents::MouseMove(widgets::TShiftState shift, int x, int y) {
    Send(TRTMessageKind::MouseMove, TreeShiftState(shift), x, y);
}

void TTreeControlEvents::MouseEnter() { tree_.MouseEntered(); }

void TTreeControlEvents::MouseLeave() { Send(TRTMessageKind::MouseLeave, {}, 0, 0); }

bool TTreeControlEvents::MouseWheel(widgets::TShiftState shift, int delta, int /*x*/, int /*y*/) {
    return tree_.HandleWheel({static_cast<double>(delta), (shift & widgets::ssShift) != 0, (shift & widgets::ssCtrl) != 0});
}

bool TTreeControlEvents::KeyDown(uint16_t key, widgets::TShiftState shift) {
    // While the header drags a column or an edge, a key is its own first: Escape calls the
    // drag off there, and a key it takes goes no further.
    if (!tree_.Header().States().Empty()) {
        TRTMouseMessage message;
        message.Kind = TRTMessageKind::KeyDown;
        message.Key = key;
        message.Keys = TreeShiftState(shift);
        if (tree_.Header().HandleHeaderMessage(message)) return true;
    }
    if (key == widgets::keys::VK_TAB && !tree_.WantTabs()) return false;
    tree_.KeyDownAt(key, TreeShiftState(shift));
    // Backspace is a typed character (8) to the tree's keyboard handling, and a running
    // search takes it to search back; the toolkit's input method commits nothing for it, so
    // the character follows its key from here (as without Ctrl or Alt it always would).
    if (key == widgets::keys::VK_BACK && (shift & (widgets::ssCtrl | widgets::ssAlt)) == 0) tree_.KeyPressAt(U'\b');
    return true;
}

bool TTreeControlEvents::KeyUp(uint16_t key, widgets::TShiftState shift) {
    // A Tab that brought the focus here is released here: the list then has a focused row,
    // though the toolkit, not the list, moved the focus.
    tree_.KeyUpAt(key, TreeShiftState(shift));
    return key != widgets::keys::VK_TAB || tree_.WantTabs();
}

void TTreeControlEvents::KeyPress(const std::string& utf8) {
    int64_t pos = 1;
    while (pos <= static_cast<int64_t>(utf8.size())) {
        const int64_t before = pos;
        const int32_t codePoint = html::DecodeUtf8(utf8, pos);
        if (pos == before) break;
        if (codePoint > 0) tree_.KeyPressAt(static_cast<char32_t>(codePoint));
    }
}

void TTreeControlEvents::FocusChanged(bool focused) {
    if (focused) {
        tree_.Host().InvalidateAll();
        tree_.EnsureNodeSelected();
    } else {
        Send(KillFocus, {}, 0, 0);
        tree_.Host().InvalidateAll();
    }
}

}  // namespace quenvail::tree

namespace quenvail::tree {

namespace {

TScrollRequestKind RequestKind(widgets::TDrawnScroll scroll) {
    switch (scroll) {
        case widgets::TDrawnScroll::LineBack: return TScrollRequestKind::srLineBack;
        case widgets::TDrawnScroll::LineForward: return TScrollRequestKind::srLineForward;
        case widgets::TDrawnScroll::PageBack: return TScrollRequestKind::srPageBack;
        case widgets::TDrawnScroll::PageForward: return TScrollRequestKind::srPageForward;
        case widgets::TDrawnScroll::Start: return TScrollRequestKind::srStart;
        case widgets::TDrawnScroll::End: return TScrollRequestKind::srEnd;
        default: return TScrollRequestKind::srThumbTrack;
    }
}

}  // namespace

void TTreeControlEvents::ScrollBarRequest(widgets::TDrawnBar bar, widgets::TDrawnScroll scroll, int position) {
    const TScrollBarKind kind = bar == widgets::TDrawnBar::Horizontal ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical;
    tree_.HandleScrollRequest(kind, {RequestKind(scroll), position});
    tree_.HandleScrollRequest(kind, {TScrollRequestKind::srEndScroll, 0});
}

void TTreeControlEvents::CaptureLost() { tree_.CancelMode(); }

}  // namespace quenvail::tree
