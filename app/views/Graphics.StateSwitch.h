#pragma once
// A segmented selector: a row of equally wide text segments of which exactly one is
// selected, painted on the engine's paint box through the drawing canvas in the palette's
// colours. The settings dialog uses it for the data retention choice and the device catalog
// window as its filter bar.
//
// OnClick (the control base's event) is raised only when the user presses a segment other
// than the selected one; the plain press-and-release click of the paint box is not raised.
// With an action linked and no OnClick, such a press runs the action; the action's Checked
// state selects segment 1 (checked) or 0.
//
// From the keyboard: the switch takes the focus (Tab), the arrow keys, Home and End move a
// focus frame over the segments, and Space selects the framed one, as a press on it does.
// Assistive technology reads the switch as a group of radio buttons, one per segment, the
// selected one checked; a radio button's action selects it.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "html/controls/Glimmet.PaintBox.h"
#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::app {

class TStateSwitch;

// Follows the linked action's Checked state into the switch's ItemIndex.
class TStateSwitchActionLink : public widgets::TActionLink {
public:
    explicit TStateSwitchActionLink(TStateSwitch& owner) : owner_(owner) {}

protected:
    void ActionChanged(widgets::TActionChange what) override;

private:
    TStateSwitch& owner_;
};

// A segment's rectangle in drawing units.
struct TSwitchRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    [[nodiscard]] bool Contains(float x, float y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

class TStateSwitch : public html::TGlimmetPaintBox, private widgets::TDrawnChoiceSource {
public:
    TStateSwitch();
    ~TStateSwitch() override;

    int32_t ItemIndex() const { return itemIndex_; }
    // A new value outside 0 .. the last item raises ERangeError "Invalid item index" and
    // keeps the selection; the current value changes nothing.
    void SetItemIndex(int32_t value);
    widgets::TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(widgets::TColor color);
    int32_t BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int32_t width);
    // The segments' captions; every change repaints.
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    void AddItem(std::string caption);
    // The captions' colour on a segment that is not selected.
    widgets::TColor FontColor = widgets::clWindowText;

    bool Enabled() const;
    void SetEnabled(bool enabled);

    // The linked action (nullptr unlinks).
    void SetAction(widgets::TAction* action) { actionLink_.SetAction(action); }
    widgets::TAction* Action() const { return actionLink_.Action(); }

    // The segments' rectangles of the last painting; empty before the first one.
    const std::vector<TSwitchRect>& ItemRects() const { return itemRects_; }

    // Paints border, segments and captions into a canvas of that size in drawing units.
    void PaintSwitch(html::TGlimmetDrawingCanvas& canvas, float width, float height);

    void MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    // Raises OnMouseUp only: a click here is a change of segment, raised by the press.
    void MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    bool KeyDown(uint16_t key, widgets::TShiftState shift) override;
    void FocusChanged(bool focused) override;

    // The segment the focus frame stands on (the selected one until a key moves it).
    int32_t FocusIndex() const { return focusIndex_; }

private:
    // Selects the segment as the user's choice: OnClick, or the linked action, unless it is
    // the selected one already.
    void Choose(int32_t index);

    // ---- What assistive technology reads.
    int ItemCount() override { return static_cast<int>(items_.size()); }
    std::string ItemText(int item) override { return items_.at(static_cast<size_t>(item)); }
    int ChosenItem() override { return itemIndex_; }
    int FocusedItem() override { return focusIndex_; }
    widgets::TDrawnBox ItemBox(int item) override;
    bool ItemsEnabled() override { return Enabled(); }
    bool ChooseItem(int item) override;

    int32_t focusIndex_ = 0;
    int32_t itemIndex_ = 0;
    widgets::TColor borderColor_ = widgets::clWindowText;
    int32_t borderWidth_ = 2;
    std::vector<std::string> items_;
    std::vector<TSwitchRect> itemRects_;
    TStateSwitchActionLink actionLink_{*this};
};

}  // namespace quenvail::app
