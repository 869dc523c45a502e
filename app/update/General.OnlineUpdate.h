#pragma once
// The version check: a small text file on the maker's web site names the published
// version; a background thread fetches it and the outcome is reported on the main thread.
// The main window owns one checker, starts a check when the user asks and, at start-up,
// when the automatic check is due.
//
// The version file and the download page are settings that are empty until configured:
// without a version file a manual check says the check is not configured and an automatic
// one does nothing. Prompts go through two functions the main window points at its message
// boxes; a check never raises to its caller.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::app {

// The outcome of one check, the check thread's return value.
enum class TUpdateResult : int32_t {
    SameVersion = 0,       // the published version is ours
    NewVersion = 1,        // the published version differs
    NoLocalVersion = 2,    // our own version is unknown
    NoRemoteVersion = 3,   // the published version could not be fetched or read
    Failure = 4,           // anything else
};

enum class TUpdateMessageKind : uint8_t {
    Information = 0,
    Error = 1,
    Question = 2,   // Yes and No
};

// Why a reply is not a version text.
enum class TVersionReplyKind : uint8_t {
    Ok = 0,
    Empty = 1,        // nothing but blanks and control characters
    TooLong = 2,      // longer than kMaxVersionLength after trimming
    NotVersion = 3,   // a character outside digits, ASCII letters, '.' and '-'
};
using TVersionReplyResult = rtl::TParseResultOf<TVersionReplyKind>;

// The longest text taken for a version.
inline constexpr size_t kMaxVersionLength = 32;

// The version in the body of the version file's reply: the body without leading and
// trailing blanks and control characters, taken only when it looks like a version (at most
// kMaxVersionLength digits, ASCII letters, dots and dashes). A login page of a captive
// portal or a proxy's error page is refused, so it never counts as a new version.
[[nodiscard]] TVersionReplyResult ParseVersionReply(std::span<const uint8_t> body, std::string& version);

// The program's own version, the project version of the build.
std::string GetProductVersion();

class TOnlineThread;

class TOnlineUpdate {
public:
    // (kind, text) -> true for Yes.
    using TShowMessageProc = std::function<bool(TUpdateMessageKind kind, const std::string& text)>;
    // (our version, published version) -> true to open the download page.
    using TNewVersionProc = std::function<bool(const std::string& current, const std::string& latest)>;

    TOnlineUpdate(std::string versionUrl, std::string downloadUrl);
    // A running check is left to finish on its own and reports nothing.
    ~TOnlineUpdate();
    TOnlineUpdate(const TOnlineUpdate&) = delete;
    TOnlineUpdate& operator=(const TOnlineUpdate&) = delete;

    // The English name of the interface language ("Russian", "Chinese (Simplified)").
    std::string Language = "English";
    bool AutoUpdateEnabled = true;
    // The day of the last check, as a whole day number.
    int32_t AutoUpdateChecked = 0;
    std::string VersionUrl;
    std::string DownloadUrl;
    // A PEM file of trust anchors beside the system store, for an https version file.
    std::string CAFile;
    // Seconds the request may go without progress.
    int32_t Timeout = 15;
    // The version the request names and the reply is compared with.
    std::string ProductVersion = GetProductVersion();
    // The local date and time; tests set it.
    std::function<rtl::TDateTime()> Clock = rtl::Now;

    // Raised after each check while automatic checking is on.
    std::function<void(TOnlineUpdate&)> OnChecked;
    // Every message of the checker goes through it; unset, nothing is shown.
    TShowMessageProc ShowMessageProc;
    // The update prompt. Unset, the update is offered as a question through ShowMessageProc.
    TNewVersionProc NewVersionProc;

    // Main thread. Starts a check; while one runs, a manual request makes the running one
    // report its outcome and starts nothing.
    void Check(bool silent);
    // A silent check when automatic checking is on and more than 7 whole days have passed
    // since the last one.
    void CheckIfDue();
    // The text in Language from the program's dictionary; the text itself when the
    // dictionary, the language or the text is missing.
    std::string Translate(std::string_view text) const;
    // Opens the download page in the user's browser; false when it is not configured or
    // cannot be opened.
    bool OpenDownloadPage();

    bool Checking() const { return thread_ != nullptr; }
    // Check threads alive in the process, also those their checker left behind.
    static int32_t RunningThreads();

private:
    friend class TOnlineThread;
    // The end of a check, on the main thread.
    void Completed(TOnlineThread& thread);
    bool ShowMessage(TUpdateMessageKind kind, const std::string& text);
    void OfferUpdate(const std::string& current, const std::string& latest);

    TOnlineThread* thread_ = nullptr;
};

}  // namespace quenvail::app
