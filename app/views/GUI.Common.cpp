/*
 * Shows the application's message boxes and hands pages and files to the desktop. Plain text is
 * turned into HTML by core::TextToHtml, while the functions taking HTML pass it on as it is; both
 * ways end in ShowMessageBox, the one caller of BoxMessage. Questions compare its result with 0,
 * the first button, so the agreeing caption has to come first.
 */
#include "app/views/GUI.Common.h"

#include "core/i18n/Core.Lang.h"
#include "core/probe/Core.Common.h"
#include "platform/os/OSUtil.h"

namespace quenvail::app {

// BoxSetup is shared by all boxes, so this belongs before the first one is shown.
void SetUpMessageBoxes() {
    BoxSetup.AppName = "Quenvail";
    BoxSetup.Translate = TranslateText;
}

std::string TranslateText(const std::string& text) { return core::Translate(text); }

int32_t ShowMessageBox(TBoxKind kind, std::string_view messageHtml, const TBoxStrings& captions) {
    return BoxMessage(kind, "", messageHtml, captions, -1, -1);
}

// Neither part is escaped here; callers must pass finished HTML.
std::string AppendDetail(std::string_view html, std::string_view detailHtml) {
    return std::string(html) + "<div class=\"detail\">" + std::string(detailHtml) + "</div>";
}

void ShowError(std::string_view text) { ShowMessageBox(TBoxKind::bkError, core::TextToHtml(text), {}); }

// False means either that no opener is installed or that ShellOpen failed; only the first case
// shows a box here.
bool OpenWithDesktop(const std::string& target) {
    // Otherwise every link, page and folder would silently open nothing.
    if (!os::ShellOpenerInstalled()) {
        ShowError(core::Translate(kNoShellOpenerText));
        return false;
    }
    return os::GetOSUtil().ShellOpen(target);
}

// The message is inserted as HTML but the detail is converted from plain text, so markup
// characters in the detail appear literally.
void ShowErrorHtml(std::string_view messageHtml, std::string_view detail) {
    if (detail.empty())
        ShowMessageBox(TBoxKind::bkError, messageHtml, {});
    else
        ShowMessageBox(TBoxKind::bkError, AppendDetail(messageHtml, core::TextToHtml(detail)), {});
}

// The pointer form of dynamic_cast gives null for other exception types instead of throwing, and
// their what() is then shown as plain text.
void ShowException(const std::exception& error) {
    if (const auto* formatted = dynamic_cast<const core::EFormattedError*>(&error))
        ShowMessageBox(TBoxKind::bkError, formatted->HtmlMessage, {});
    else
        ShowError(error.what());
}

void ShowSuccess(std::string_view text) { ShowMessageBox(TBoxKind::bkSuccess, core::TextToHtml(text), {}); }

void ShowInfo(std::string_view text) { ShowMessageBox(TBoxKind::bkInformation, core::TextToHtml(text), {}); }

// Any result other than 0 counts as a refusal.
bool AskQuestionHtml(TBoxKind kind, std::string_view messageHtml, const std::string& first, const std::string& second) {
    return ShowMessageBox(kind, messageHtml, {first, second}) == 0;
}

bool AskQuestion(std::string_view text, const std::string& first, const std::string& second) {
    return AskQuestionHtml(TBoxKind::bkQuestion, core::TextToHtml(text), first, second);
}

bool AskRestart() {
    return AskQuestion(TranslateText("Your changes have been saved and will take effect after the application is "
                                     "restarted. Do you want to restart now?"),
                       TranslateText("Restart Now"), TranslateText("Later"));
}

// The labels and versions are escaped one by one because the tags between them must remain markup.
// Versions 1.2 and 1.3 give "Your version: 1.2<br>New version: <b>1.3</b>" in English.
bool AskDownloadUpdate(const std::string& currentVersion, const std::string& newVersion) {
    const std::string detail = core::HtmlEscape(TranslateText("Your version")) + ": " +
                               core::HtmlEscape(currentVersion) + "<br>" +
                               core::HtmlEscape(TranslateText("New version")) + ": <b>" +
                               core::HtmlEscape(newVersion) + "</b>";
    const std::string message =
        AppendDetail(core::FormatHtml(TranslateText("New version of %s is available!"), "Quenvail"), detail);
    return ShowMessageBox(TBoxKind::bkUpdate, message,
                          {TranslateText("Download Now"), TranslateText("Later")}) == 0;
}

// Only kind 2 asks something, so only there can the result be false.
bool ShowUpdateMessage(uint8_t kind, std::string_view text) {
    switch (kind) {
    case 0:
        ShowInfo(text);
        return true;
    case 1:
        ShowError(text);
        return true;
    case 2:
        return AskQuestion(text, TranslateText("Check Automatically"), TranslateText("Not Now"));
    default:
        return true;
    }
}

}  // namespace quenvail::app
