/*
 * Holds the message box's shared settings and the calls that show one, together with the picture,
 * link and body-height helpers its window relies on. BoxMessage fills a spec and passes it to
 * ShowBox, which creates the form, waits for it to close and leaves the answer in the result.
 * BoxSetup is read while a box is built and used, so it has to be filled in before the call.
 */
#include "app/views/GUI.MessageBox.h"

#include <algorithm>
#include <cmath>

#include "core/probe/Core.HtmlText.h"
#include "html/dom/Glimmet.Document.h"
#include "app/views/GUI.Common.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.MainThread.h"
#include "platform/widgets/Widgets.Placement.h"

namespace quenvail::app {

// Indexed by the numeric value of TBoxKind, as is the resource table below, so a new kind needs an
// entry at the same position in both.
const std::array<const char*, kBoxKindCount> BoxIconNames{
    "msgbox-information", "msgbox-warning", "msgbox-error",  "msgbox-question",     "msgbox-success",
    "msgbox-security",    "msgbox-password", "msgbox-delete", "msgbox-update",       "msgbox-stop",
    "msgbox-tip",         "msgbox-notification", "msgbox-save", "msgbox-settings",   "msgbox-add",
    ""};

const std::array<const char*, kBoxKindCount> BoxIconResources{
    "MSGBOX_INFORMATION_SVG", "MSGBOX_WARNING_SVG",  "MSGBOX_ERROR_SVG",        "MSGBOX_QUESTION_SVG",
    "MSGBOX_SUCCESS_SVG",     "MSGBOX_SECURITY_SVG", "MSGBOX_PASSWORD_SVG",     "MSGBOX_DELETE_SVG",
    "MSGBOX_UPDATE_SVG",      "MSGBOX_STOP_SVG",     "MSGBOX_TIP_SVG",          "MSGBOX_NOTIFICATION_SVG",
    "MSGBOX_SAVE_SVG",        "MSGBOX_SETTINGS_SVG", "MSGBOX_ADD_SVG",          ""};

TBoxSetup BoxSetup;
std::string ApplicationTitle;
std::function<void(TfmBox&)> OnBoxShown;

void InitBoxSpec(TBoxSpec& spec, TBoxKind kind, std::string_view title, std::string_view message) {
    // Starts from a fresh spec, so buttons, fields or options from an earlier use do not carry
    // over.
    spec = TBoxSpec{};
    spec.Kind = kind;
    spec.Title = title;
    spec.Message = message;
}

TBoxStrings ToBoxStrings(std::initializer_list<std::string> captions) { return TBoxStrings(captions); }

std::string BoxTranslate(const std::string& text) {
    return BoxSetup.Translate ? BoxSetup.Translate(text) : text;
}

std::string BoxIconHtml(TBoxKind kind, std::string_view source) {
    const size_t k = static_cast<size_t>(kind);
    if (k >= kBoxKindCount || BoxIconNames[k][0] == '\0') return {};
    std::string src(source);
    // The caller's source comes first, then the entry in BoxSetup, then the built-in picture: a
    // warning with neither gives "#msgbox-warning". A kind without a name has already returned,
    // even if a source was given.
    if (src.empty()) src = BoxSetup.Icons[k];
    if (src.empty()) src = std::string("#") + BoxIconNames[k];
    return "<img src=\"" + core::HtmlEscape(src) + "\" alt=\"\">";
}

bool OpenBoxLink(const std::string& url) {
    // The system's handler would open a local file or another program's scheme as well;
    // a link in a message may carry a name from the network, so only these go through.
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view scheme(url.data(), colon);
    if (!rtl::SameText(scheme, "http") && !rtl::SameText(scheme, "https") && !rtl::SameText(scheme, "mailto"))
        return false;
    return OpenWithDesktop(url);
}

void ShowBox(TBoxResult& result, const TBoxSpec& spec, const TBoxValidateEvent& validate) {
    if (!widgets::IsMainThread()) throw EInvalidOperation("A message box can be shown from the main thread only");
    // The form is destroyed when this scope ends, also on an exception; ShowAndWait has copied the
    // result out by then.
    const auto box = std::make_unique<TfmBox>(spec, validate, widgets::ActiveOrMainForm());
    box->ShowAndWait(result);
}

int32_t BoxMessage(TBoxKind kind, std::string_view title, std::string_view messageHtml, const TBoxStrings& captions,
                   int32_t defaultIndex, int32_t cancelIndex) {
    TBoxSpec spec;
    InitBoxSpec(spec, kind, title, messageHtml);
    spec.Buttons = captions;
    spec.DefaultButton = defaultIndex;
    spec.CancelButton = cancelIndex;
    TBoxResult result;
    ShowBox(result, spec);
    return result.Button;
}

void TBoxView::FitHeight() {
    html::TGlimmetDocument* document = GetDocument();
    if (!document) return;
    const double scale = GetScale();
    // Uses the requested width, not the allocated one, so LayOut can measure a new width straight
    // after SetWidth.
    document->Render(static_cast<float>(std::lround(RequestedWidth() / scale)));
    NaturalHeight = static_cast<int32_t>(std::ceil(document->ContentHeight() * scale));
    Scrollable = MaxHeight > 0 && MaxHeight < NaturalHeight;
    // Content of 500 under a limit of 300 gives 300 and scrolls; content of 120 with a floor of
    // 200 gives 200. A MaxHeight of 0 means no limit.
    SetHeight(std::max(Scrollable ? MaxHeight : NaturalHeight, MinHeight));
}

bool TBoxView::MouseWheel(widgets::TShiftState shift, int delta, int x, int y) {
    if (!Scrollable || (shift & widgets::ssCtrl)) return true;
    // Names the engine's class on purpose: the direct base's override returns true without
    // scrolling.
    return html::TGlimmetHtmlView::MouseWheel(shift, delta, x, y);
}

}  // namespace quenvail::app
