#pragma once
// The HTML view control: a focusable engine control that owns a view core, hands it the
// window's paint, size, pointer, wheel, key and typed text, and answers its host callbacks
// with the window (invalidation, cursors, focus, the clipboard, the caret's blink and the
// input method's place, the view's timers and the clock).
//
// Settings are plain setters that act at once: a changed base URL or user style sheet
// reloads the page, a changed zoom lays it out again. A view whose text was given before its
// window was built loads it with Loaded().
//
// Every view event gets the control as its sender. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "html/controls/Glimmet.CustomControl.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "platform/widgets/Widgets.Timers.h"

namespace quenvail::rtl {
class TStream;
}

namespace quenvail::html {

class TGlimmetDocument;

class TGlimmetHtmlViewBase : public TGlimmetCustomControl {
public:
    // How often the caret of a focused text field blinks.
    static constexpr uint32_t kCaretBlinkMs = 530;

    // White, 400 x 300, taking the Tab key's focus.
    TGlimmetHtmlViewBase();
    ~TGlimmetHtmlViewBase() override;

    // ---- Settings
    const std::string& BaseUrl() const { return core_->BaseUrl; }
    // Reloads when the URL differs.
    void SetBaseUrl(const std::string& url) { core_->SetBaseUrl(url); }
    const std::string& UserCss() const { return core_->UserCss; }
    // Reloads when the text differs.
    void SetUserCss(const std::string& css) { core_->SetUserCss(css); }
    double Zoom() const { return core_->Zoom; }
    // Clamped to 0.25..4.
    void SetZoom(double zoom) { core_->SetZoom(zoom); }
    TGlimmetColorScheme ColorScheme() const { return core_->GetColorScheme(); }
    void SetColorScheme(TGlimmetColorScheme scheme) { core_->SetColorScheme(scheme); }
    TGlimmetClickTrigger ClickTrigger() const { return core_->GetClickTrigger(); }
    void SetClickTrigger(TGlimmetClickTrigger trigger) { core_->SetClickTrigger(trigger); }

    // ---- Events (the control is the sender)
    void SetOnAnchorClick(TGlimmetAnchorClickEvent handler) { core_->OnAnchorClick = std::move(handler); }
    void SetOnElementClick(TGlimmetElementClickEvent handler) { core_->OnElementClick = std::move(handler); }
    void SetOnFetchUrl(TGlimmetViewFetchUrlEvent handler) { core_->OnFetchUrl = std::move(handler); }
    void SetOnBeforeParse(TGlimmetViewNotifyEvent handler) { core_->OnBeforeParse = std::move(handler); }
    void SetOnAfterParse(TGlimmetViewNotifyEvent handler) { core_->OnAfterParse = std::move(handler); }
    void SetOnBeforePaint(TGlimmetViewNotifyEvent handler) { core_->OnBeforePaint = std::move(handler); }
    void SetOnAfterPaint(TGlimmetViewNotifyEvent handler) { core_->OnAfterPaint = std::move(handler); }
    void SetOnScrollChanged(TGlimmetViewNotifyEvent handler) { core_->OnScrollChanged = std::move(handler); }

    // ---- Content
    // Raises EGlimmetBinaryContent for binary text (the view then shows nothing).
    void LoadHtml(std::string_view text, std::string_view baseUrl = {});
    // The picture is then found by a src of '#' and the name.
    void AddImage(const std::string& name, rtl::TStream& stream) { core_->AddImage(name, stream); }
    // Nullptr before the first load and for a standalone SVG.
    TGlimmetDocument* GetDocument() const { return core_->Document.get(); }
    // The window is built: a text given before is loaded now.
    void Loaded() { core_->ReloadIfLines(); }
    float ScrollTop() const { return core_->ScrollTop; }
    void SetScrollTop(float y) { core_->SetScrollTop(y); }
    TGlimmetHtmlViewCore& Core() const { return *core_; }

    // ---- Drawn control events
    using TGlimmetControlBase::Paint;
    void Paint() override;
    void Resize(int width, int height) override;
    void MouseDown(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseUp(widgets::TMouseButton button, widgets::TShiftState shift, int x, int y) override;
    void MouseMove(widgets::TShiftState shift, int x, int y) override;
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;
    bool KeyDown(uint16_t key, widgets::TShiftState shift) override;
    void KeyPress(const std::string& utf8) override;
    void FocusChanged(bool focused) override;
    void ShowingChanged(bool showing) override;
    void DoMouseLeave() override;

    // Places the input method's candidates at the caret of the focused text field.
    void UpdateImePosition();

private:
    void ConnectHost();

    // The view's timers end with the view; they outlive the core, which stops them as it ends.
    widgets::TTimerOwner timers_;
    std::unique_ptr<TGlimmetHtmlViewCore> core_;
    widgets::TTimer caretTimer_;
};

}  // namespace quenvail::html
