// The HTML view control: the core's host callbacks answered by the window, and the window's
// events handed to the core. The drawn control already runs every handler through
// GuardEvent; the view's own timers do the same.

#include "html/controls/Glimmet.HtmlView.Base.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.EventGuard.h"

namespace quenvail::html {

using namespace widgets;

namespace {

// The engine's start-up, before the first view loads a page: the layout's render classes,
// the picture decoders and the generated-content factory.
void StartEngine() {
    static const bool started = [] {
        RegisterLayoutClasses();
        RegisterEngineDecoders();
        RegisterGeneratedContent();
        return true;
    }();
    (void)started;
}

}  // namespace

TGlimmetHtmlViewBase::TGlimmetHtmlViewBase() {
    StartEngine();
    SetColor(clWhite);
    drawn_->SetSize(400, 300);
    core_ = std::make_unique<TGlimmetHtmlViewCore>(&EngineCanvas());
    core_->Sender = this;
    ConnectHost();
    caretTimer_.SetEnabled(false);
    caretTimer_.SetInterval(kCaretBlinkMs);
    caretTimer_.SetOnTimer([this] { GuardEvent([this] { core_->CaretBlink(); }); });
    caretTimer_.SetEnabled(true);
}

// The caret timer goes first, then the core (which may still stop its timers and invalidate),
// then the timers it left: the members' reverse order.
TGlimmetHtmlViewBase::~TGlimmetHtmlViewBase() = default;

void TGlimmetHtmlViewBase::ConnectHost() {
    TGlimmetHtmlViewHost& host = core_->Host;
    host.Invalidate = [this] { Invalidate(); };
    // Whole pixels that cover the box: floor of its start, ceiling of its end.
    host.InvalidateRect = [this](const TGlimmetPosition& box) {
        const int left = static_cast<int>(std::floor(box.x)), top = static_cast<int>(std::floor(box.y));
        const int right = static_cast<int>(std::ceil(box.x + box.width));
        const int bottom = static_cast<int>(std::ceil(box.y + box.height));
        drawn_->InvalidateRect(left, top, right - left, bottom - top);
    };
    host.SetCursorKind = [this](TGlimmetViewCursorKind kind) { SetCursorKind(static_cast<int32_t>(kind)); };
    host.SetFocus = [this] { drawn_->SetFocus(); };
    host.GetClientWidth = [this] { return static_cast<float>(ClientWidth()); };
    host.GetClientHeight = [this] { return static_cast<float>(ClientHeight()); };
    host.GetDpiScale = [this] { return GetScale(); };
    host.GetBackgroundColor = [this] { return GetBackgroundColor(); };
    host.CopyToClipboard = [](const std::string& text) { Clipboard().SetAsText(text); };
    host.PasteFromClipboard = [] { return Clipboard().AsText(); };
    host.IsFocused = [this] { return drawn_->Focused(); };
    // A new blink period starts, so that the caret stays shown while the user types.
    host.RestartCaretBlink = [this] {
        caretTimer_.SetEnabled(false);
        caretTimer_.SetEnabled(true);
    };
    host.UpdateImePosition = [this] { UpdateImePosition(); };
    host.StartTimer = [this](TGlimmetViewTimerKind kind, int32_t intervalMs) {
        timers_.SetTimer(static_cast<uintptr_t>(kind), static_cast<uint32_t>(std::max(intervalMs, 1)),
                         [this](uintptr_t id) {
                             GuardEvent([&] { core_->TimerTick(static_cast<TGlimmetViewTimerKind>(id)); });
                         });
    };
    host.StopTimer = [this](TGlimmetViewTimerKind kind) { timers_.KillTimer(static_cast<uintptr_t>(kind)); };
    // The clock the animations' cursors count in.
    host.Now = [] { return GetPreciseTickMs(); };
}

void TGlimmetHtmlViewBase::LoadHtml(std::string_view text, std::string_view baseUrl) {
    core_->LoadHtml(text, baseUrl);
}

void TGlimmetHtmlViewBase::Paint() {
    EngineCanvas().SetSize(ClientWidth(), ClientHeight());
    core_->Paint(GetDC(), DirtyRect());
}

void TGlimmetHtmlViewBase::Resize(int width, int height) {
    TGlimmetCustomControl::Resize(width, height);
    core_->Resize();
}

void TGlimmetHtmlViewBase::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGlimmetCustomControl::MouseDown(button, shift, x, y);
    // A press that follows a double click quickly counts as a double click again when the
    // click comes on the press.
    const bool doubleClick = (shift & ssDouble) != 0 ||
                             (ClickTrigger() == TGlimmetClickTrigger::pctMouseDown && (shift & ssTriple) != 0);
    core_->MouseDown(button == TMouseButton::mbLeft, doubleClick, static_cast<float>(x), static_cast<float>(y));
}

void TGlimmetHtmlViewBase::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGlimmetCustomControl::MouseUp(button, shift, x, y);
    core_->MouseUp(button == TMouseButton::mbLeft, static_cast<float>(x), static_cast<float>(y));
}

void TGlimmetHtmlViewBase::MouseMove(TShiftState shift, int x, int y) {
    TGlimmetCustomControl::MouseMove(shift, x, y);
    core_->MouseMove(static_cast<float>(x), static_cast<float>(y));
}

bool TGlimmetHtmlViewBase::MouseWheel(TShiftState shift, int delta, int x, int y) {
    // The application's wheel handler may take the wheel first.
    if (TGlimmetCustomControl::MouseWheel(shift, delta, x, y)) return true;
    return core_->MouseWheel(delta, (shift & ssCtrl) != 0, static_cast<float>(x), static_cast<float>(y));
}

bool TGlimmetHtmlViewBase::KeyDown(uint16_t key, TShiftState shift) {
    return core_->KeyDown(key, shift, (shift & ssCtrl) != 0);
}

void TGlimmetHtmlViewBase::KeyPress(const std::string& utf8) { (void)core_->KeyPress(utf8); }

void TGlimmetHtmlViewBase::FocusChanged(bool focused) {
    // The input method starts composing where the caret stands.
    if (focused) UpdateImePosition();
}

void TGlimmetHtmlViewBase::ShowingChanged(bool showing) {
    if (showing)
        core_->ResumeAnimations();
    else
        core_->PauseAnimations();
}

void TGlimmetHtmlViewBase::DoMouseLeave() { core_->MouseLeave(); }

void TGlimmetHtmlViewBase::UpdateImePosition() {
    const TGlimmetDocument* document = GetDocument();
    float x = 0, y = 0, height = 0;
    if (document == nullptr || !document->GetCaretRect(x, y, height)) return;
    const double scale = core_->Zoom * GetScale();
    drawn_->SetImeCursor(static_cast<int>(std::lround(x * scale)),
                         static_cast<int>(std::lround((y - core_->ScrollTop) * scale)),
                         static_cast<int>(std::lround(height * scale)));
}

}  // namespace quenvail::html
