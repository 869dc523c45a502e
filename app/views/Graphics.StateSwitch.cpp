#include "app/views/Graphics.StateSwitch.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Controls.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::app {

using widgets::TColor;

void TStateSwitchActionLink::ActionChanged(widgets::TActionChange what) {
    if (what == widgets::TActionChange::Checked && Action() != nullptr)
        owner_.SetItemIndex(Action()->Checked() ? 1 : 0);
}

TStateSwitch::TStateSwitch() {
    SetColor(widgets::clDefault);  // the parent's colour, like the other controls of a form
    drawn_->SetTabStop(false);
    OnPaint = [this](html::TGlimmetPaintBox&, html::TGlimmetDrawingCanvas& canvas) {
        PaintSwitch(canvas, canvas.Width, canvas.Height);
    };
}

TStateSwitch::~TStateSwitch() { actionLink_.SetAction(nullptr); }

void TStateSwitch::SetItemIndex(int32_t value) {
    if (value == itemIndex_) return;
    if (value < 0 || value >= static_cast<int32_t>(items_.size())) throw rtl::ERangeError("Invalid item index");
    itemIndex_ = value;
    Invalidate();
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
    itemRects_.clear();
    const int32_t count = static_cast<int32_t>(items_.size());
    // The area inside the border; segments share its width, the last one takes the remainder.
    const int32_t left = 1 + borderWidth_, top = 1 + borderWidth_;
    const int32_t right = w - borderWidth_, bottom = h - borderWidth_;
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
    }
    canvas.RestoreState();
}

void TStateSwitch::MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    if (!Enabled()) return;
    TGlimmetPaintBox::MouseDown(button, shift, x, y);
    if (button != widgets::TMouseButton::mbLeft) return;
    // The rectangles are in drawing units, the pointer in client pixels.
    const float scale = GetScale() > 0 ? GetScale() : 1.0f;
    const float px = static_cast<float>(x) / scale, py = static_cast<float>(y) / scale;
    for (size_t i = 0; i < itemRects_.size(); ++i) {
        if (static_cast<int32_t>(i) == itemIndex_ || !itemRects_[i].Contains(px, py)) continue;
        itemIndex_ = static_cast<int32_t>(i);
        if (OnClick)
            OnClick(*this);
        else
            actionLink_.ExecuteAction();
        Invalidate();
        return;
    }
}

void TStateSwitch::MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

}  // namespace quenvail::app
