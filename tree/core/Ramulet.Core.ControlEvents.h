#pragma once
// The custom-drawn control's events turned into the tree's messages. The toolkit reports a
// double click as press, release, double press, release; the tree sees button down, up,
// double click, up, so a double click on an expand button toggles twice, never three times.
// The pressed button belongs to the keys of its down and double click, not to its up.

#include "platform/widgets/Widgets.DrawnControl.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

// The modifier keys and buttons of the control's shift state as the tree's.
TShiftState TreeShiftState(widgets::TShiftState shift);

// A window layer's event side for a tree; the host adds the painting.
class TTreeControlEvents : public widgets::TDrawnControlEvents {
public:
    explicit TTreeControlEvents(TBaseRamulTree& tree) : tree_(tree) {}

    void Resize(int width, int height) override;
    void MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseMove(widgets::TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;
    // While the header drags or resizes, its handler has the key first (Escape ends the
    // drag). Tab leaves the control unless the tree wants tabs; Backspace is followed by its
    // character, which the toolkit's input method never commits.
    bool KeyDown(uint16_t key, widgets::TShiftState shift) override;
    bool KeyUp(uint16_t key, widgets::TShiftState shift) override;
    void KeyPress(const std::string& utf8) override;
    void FocusChanged(bool focused) override;
    // A bar's request, then the end of the scroll, as a window's scroll messages come.
    void ScrollBarRequest(widgets::TDrawnBar bar, widgets::TDrawnScroll scroll, int position) override;
    // The mouse was taken away: the tree's cancel mode.
    void CaptureLost() override;

private:
    void Send(TRTMessageKind kind, TShiftState keys, int x, int y);
    TBaseRamulTree& tree_;
};

}  // namespace quenvail::tree
