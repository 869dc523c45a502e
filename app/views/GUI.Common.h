#pragma once
// The one-line message boxes the rest of the application calls: errors, successes,
// information, questions, warnings, the restart prompt and the two prompts of the version
// check. Texts are plain unless the name says HTML; captions come translated by the caller.
// Each returns after its box has closed; main thread only (EInvalidOperation otherwise).

#include <exception>
#include <string>
#include <string_view>

#include "app/views/GUI.MessageBox.h"
#include "core/probe/Core.HtmlText.h"

namespace quenvail::app {

// The boxes' set-up of the program: the application's name as every box's caption and the
// interface language's dictionary for their own texts.
void SetUpMessageBoxes();
// The dictionary's translation (the English text while there is no dictionary).
[[nodiscard]] std::string TranslateText(const std::string& text);

int32_t ShowMessageBox(TBoxKind kind, std::string_view messageHtml, const TBoxStrings& captions);
// html + "<div class=\"detail\">" + detail + "</div>".
[[nodiscard]] std::string AppendDetail(std::string_view html, std::string_view detailHtml);

void ShowError(std::string_view text);
// A formatted error with its values in bold and, when detail is not empty, the detail text
// dimmed under it (C++ takes the values last, so the detail comes before them).
void ShowErrorHtml(std::string_view messageHtml, std::string_view detail);
template <class... Args>
void ShowErrorFmt(std::string_view pattern, std::string_view detail, const Args&... args) {
    ShowErrorHtml(core::FormatHtml(pattern, args...), detail);
}
// A formatted error shows its HTML copy; any other exception its message.
void ShowException(const std::exception& error);
void ShowSuccess(std::string_view text);
void ShowInfo(std::string_view text);
// True when the first button was pressed.
bool AskQuestion(std::string_view text, const std::string& first, const std::string& second);
bool AskQuestionHtml(TBoxKind kind, std::string_view messageHtml, const std::string& first, const std::string& second);
template <class... Args>
bool AskQuestionFmt(std::string_view pattern, const std::string& first, const std::string& second,
                    const Args&... args) {
    return AskQuestionHtml(TBoxKind::bkQuestion, core::FormatHtml(pattern, args...), first, second);
}
template <class... Args>
bool ConfirmWarningFmt(std::string_view pattern, const std::string& first, const std::string& second,
                       const Args&... args) {
    return AskQuestionHtml(TBoxKind::bkWarning, core::FormatHtml(pattern, args...), first, second);
}
// Opens a page or file with the desktop (TOSUtil::ShellOpen); without the desktop's opener
// an error box says so. True when the opener was started.
bool OpenWithDesktop(const std::string& target);
// What that box says, in English.
inline constexpr const char* kNoShellOpenerText =
    "Pages and files cannot be opened: xdg-open is not installed (package xdg-utils)";
// True for "Restart Now".
bool AskRestart();
// The version check's question; true for "Download Now".
bool AskDownloadUpdate(const std::string& currentVersion, const std::string& newVersion);
// The version check's outcome: 0 information, 1 error, 2 whether to check automatically
// (its answer is returned); any other kind shows nothing. True unless kind 2 was declined.
bool ShowUpdateMessage(uint8_t kind, std::string_view text);

}  // namespace quenvail::app
