/*
 * Paints a row of text segments, one of them selected, and turns presses, keys and requests of
 * assistive technology into a selection. PaintSwitch records the segment rectangles, which
 * MouseDown and ItemBox read later, so neither finds a segment before the first painting. A user's
 * selection goes through Choose, which raises OnClick or runs the linked action; SetItemIndex
 * changes the selection without either. itemIndex_ is the selection and focusIndex_ the segment
 * the keys stand on, and the two may differ until Space is pressed or the focus returns.
 */
#include "app/views/Graphics.StateSwitch.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Controls.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::app {

using widgets::TColor;

void TStateSwitchActionLink::ActionChanged(widgets::TActionChange what) {
    // SetItemIndex runs no action, so following the action cannot start it again. A linked switch
    // needs two items before the action is checked, as index 1 is otherwise refused.
    if (what == widgets::TActionChange::Checked && Action() != nullptr)
        owner_.SetItemIndex(Action()->Checked() ? 1 : 0);
}

TStateSwitch::TStateSwitch() {
    SetColor(widgets::clDefault);  // the parent's colour, like the other controls of a form
    drawn_->SetTabStop(true);
    drawn_->SetChoiceSource(this);
    OnPaint = [this](html::TGlimmetPaintBox&, html::TGlimmetDrawingCanvas& canvas) {
        PaintSwitch(canvas, canvas.Width, canvas.Height);
    };
}

TStateSwitch::~TStateSwitch() {
    // drawn_ is inherited and so outlasts the members of this class; it has to stop asking this
    // object for items before they are gone.
    drawn_->SetChoiceSource(nullptr);
    actionLink_.SetAction(nullptr);
}

void TStateSwitch::SetItemIndex(int32_t value) {
    // Equality is tested before the range, so the initial index 0 is accepted while the list is
    // still empty; another index needs its items first.
    if (value == itemIndex_) return;
    if (value < 0 || value >= static_cast<int32_t>(items_.size())) throw rtl::ERangeError("Invalid item index");
    itemIndex_ = value;
    focusIndex_ = value;
    Invalidate();
    drawn_->AnnounceChoiceChange();
}

void TStateSwitch::SetBorderColor(TColor color) {
    if (color == borderColor_) return;
    borderColor_ = color;
    Invalidate();
}

void TStateSwitch::SetBorderWidth(int32_t width) {
    if (width == borderWidth_) return;
    borderWidth_ = width;
    Invalidate();
}

void TStateSwitch::SetItems(std::vector<std::string> items) {
    // The selection and the focus index stay as they are, and itemRects_ keeps the old segments
    // until the next painting.
    items_ = std::move(items);
    Invalidate();
}

void TStateSwitch::AddItem(std::string caption) {
    items_.push_back(std::move(caption));
    Invalidate();
}

bool TStateSwitch::Enabled() const { return Control().Enabled(); }

void TStateSwitch::SetEnabled(bool enabled) {
    if (enabled == Enabled()) return;
    Control().SetEnabled(enabled);
    Invalidate();
}

void TStateSwitch::PaintSwitch(html::TGlimmetDrawingCanvas& canvas, float width, float height) {
    const bool enabled = Enabled();
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    canvas.SaveState();
    canvas.SetOutlinePen(tree::GlimmetColorOf(enabled ? borderColor_ : widgets::clGrayText, 255),
                         html::TGlimmetPenStyle::psSolid, static_cast<float>(borderWidth_));
    canvas.Rectangle(1, 1, static_cast<float>(w - 1), static_cast<float>(h - 1));
    // Emptied even if no segment fits below, so that a press cannot hit rectangles of an earlier
    // painting.
    itemRects_.clear();
    const int32_t count = static_cast<int32_t>(items_.size());
    // The area inside the border; segments share its width, the last one takes the remainder.
    const int32_t left = 1 + borderWidth_, top = 1 + borderWidth_;
    const int32_t right = w - borderWidth_, bottom = h - borderWidth_;
    // With a width of 201, a border of 2 and three items, left is 3 and right 199, so a segment is
    // 196 / 3 = 65 wide. The segments run from 3 to 68, 68 to 133 and 133 to 199, the last one 66
    // wide. Without items the division is skipped and no segment is painted.
    const int32_t segment = count > 0 ? (right - left) / count : 0;
    if (segment > 0) {
        html::TGlimmetDrawingFont font;
        font.Family.clear();  // the desktop's interface font
        font.Size = 0;
        html::TGlimmetTextFormat format = html::InitTextFormat();
        format.WordWrap = 0;
        format.HorzAlign = html::kHorzAlignCenter;
        format.VertAlign = html::kVertAlignCenter;
        format.EndEllipsis = 1;
        format.Clip = 1;
        for (int32_t i = 0; i < count; ++i) {
            const bool selected = i == itemIndex_;
            TColor fill, text;
            if (enabled) {
                fill = selected ? widgets::clHighlight : ResolveColor();
                text = selected ? widgets::clHighlightText : FontColor;
            } else {
                fill = selected ? widgets::clBtnShadow : widgets::clBtnFace;
                text = selected ? widgets::clBtnHighlight : widgets::clGrayText;
            }
            const TSwitchRect r{static_cast<float>(left + i * segment), static_cast<float>(top),
                                static_cast<float>(i == count - 1 ? right : left + (i + 1) * segment),
                                static_cast<float>(bottom)};
            itemRects_.push_back(r);
            canvas.SetSolidBrush(tree::GlimmetColorOf(fill, 255));
            canvas.FillRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
            font.Color = tree::GlimmetColorOf(text, 255);
            tree::AssignCanvasFont(canvas, font);
            canvas.DrawText(items_[static_cast<size_t>(i)], format, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        }
        // The keyboard's place: a frame inside the segment the keys stand on.
        if (focusIndex_ >= 0 && focusIndex_ < count && drawn_->Focused()) {
            const TSwitchRect& r = itemRects_[static_cast<size_t>(focusIndex_)];
            canvas.Brush.Style = html::TGlimmetBrushStyle::bsClear;
            const TColor frame = focusIndex_ == itemIndex_ ? widgets::clHighlightText : FontColor;
            canvas.SetOutlinePen(tree::GlimmetColorOf(frame, 255), html::TGlimmetPenStyle::psDot, 1);
            canvas.Rectangle(r.Left + 3, r.Top + 3, r.Right - r.Left - 6, r.Bottom - r.Top - 6);
        }
    }
    canvas.RestoreState();
}

void TStateSwitch::MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    if (!Enabled()) return;
    TGlimmetPaintBox::MouseDown(button, shift, x, y);
    if (button != widgets::TMouseButton::mbLeft) return;
    // The rectangles are in drawing units, the pointer in client pixels.
    const float scale = GetScale() > 0 ? GetScale() : 1.0f;
    // At a scale of 1.5, client pixel 150 is tested as drawing unit 100.
    const float px = static_cast<float>(x) / scale, py = static_cast<float>(y) / scale;
    for (size_t i = 0; i < itemRects_.size(); ++i) {
        if (static_cast<int32_t>(i) == itemIndex_ || !itemRects_[i].Contains(px, py)) continue;
        Choose(static_cast<int32_t>(i));
        return;
    }
}

void TStateSwitch::Choose(int32_t index) {
    focusIndex_ = index;
    if (index != itemIndex_) {
        // The index is set before the event so that the handler reads the new ItemIndex. Members
        // are used again after the handler returns, so it must not destroy the switch.
        itemIndex_ = index;
        if (OnClick)
            OnClick(*this);
        else
            actionLink_.ExecuteAction();
    }
    Invalidate();
    drawn_->AnnounceChoiceChange();
}

bool TStateSwitch::KeyDown(uint16_t key, widgets::TShiftState shift) {
    using namespace widgets::keys;
    const int32_t count = static_cast<int32_t>(items_.size());
    if (count == 0 || !Enabled() || (shift & (widgets::ssCtrl | widgets::ssAlt)) != 0) return false;
    int32_t next = focusIndex_;
    switch (key) {
        case VK_LEFT:
        case VK_UP: next = std::max(focusIndex_ - 1, 0); break;
        case VK_RIGHT:
        case VK_DOWN: next = std::min(focusIndex_ + 1, count - 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = count - 1; break;
        case VK_SPACE:
            // The item list can have become shorter since the focus index was set: with index 4
            // and three items the clamp selects 2.
            Choose(std::clamp(focusIndex_, 0, count - 1));
            return true;
        default: return false;
    }
    if (next != focusIndex_) {
        focusIndex_ = next;
        Invalidate();
        drawn_->AnnounceChoiceChange();
    }
    return true;
}

void TStateSwitch::FocusChanged(bool focused) {
    // The frame starts on the selected segment each time the switch is entered.
    if (focused) focusIndex_ = itemIndex_;
    TGlimmetPaintBox::FocusChanged(focused);
    Invalidate();
    drawn_->AnnounceChoiceChange();
}

widgets::TDrawnBox TStateSwitch::ItemBox(int item) {
    if (item < 0 || static_cast<size_t>(item) >= itemRects_.size()) return {};
    const float scale = GetScale() > 0 ? GetScale() : 1.0f;
    const TSwitchRect& r = itemRects_[static_cast<size_t>(item)];
    const auto pixels = [scale](float units) { return static_cast<int>(std::lround(units * scale)); };
    // The edges are rounded and the size is their difference, so that neighbouring boxes meet. At
    // a scale of 1.25 a segment from 3 to 53 gives 4 and 66, a width of 62, and the next box
    // starts at 66; rounding the width of 62.5 by itself would give 63 and overlap by one pixel.
    return {pixels(r.Left), pixels(r.Top), pixels(r.Right) - pixels(r.Left), pixels(r.Bottom) - pixels(r.Top)};
}

bool TStateSwitch::ChooseItem(int item) {
    // The range is tested against the items, not the painted rectangles, so a segment can be
    // chosen before the first painting.
    if (item < 0 || item >= static_cast<int>(items_.size()) || !Enabled()) return false;
    Choose(item);
    return true;
}

void TStateSwitch::MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    // Unlike a press, the event does not depend on Enabled.
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

}  // namespace quenvail::app
