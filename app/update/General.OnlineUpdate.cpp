/*
 * Runs a version check on a worker thread and reports its outcome on the main thread. Check hands
 * a new thread copies of the settings; the thread fetches the reply, compares versions and leaves
 * a result code and the published version in itself. Its end handler passes it to Completed, which
 * records the day and then shows a message or offers the download. The pointer to the running
 * thread doubles as the busy flag and as the way to detach when the checker is destroyed.
 */
#include "app/update/General.OnlineUpdate.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/i18n/Core.Lang.h"
#include "net/http/Net.UrlClient.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/rtl/Rtl.Threads.h"
#include "platform/rtl/Rtl.Tick.h"
#include "app/GUI.ProductName.h"
#include "app/views/GUI.Common.h"

#ifndef QUENVAIL_PRODUCT_VERSION
#error "the build names the product version"
#endif

namespace quenvail::app {

namespace {


// Our own version is unknown.
class ECannotReadLocal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The published version could not be fetched or read.
class ECannotReadRemote : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts thread objects from constructor to destructor, so a thread that failed to start is taken
// off again when it is deleted.
std::atomic<int32_t> g_runningThreads{0};

}  // namespace

std::string GetProductVersion() { return QUENVAIL_PRODUCT_VERSION; }

// One check. It touches only its own fields and the URL client; the checker is reached
// only from the end-of-thread handler on the main thread, and only while Owner is set.
class TOnlineThread : public rtl::TThread {
public:
    // The settings are copied here, on the caller's side, so later changes to the checker, or its
    // destruction, do not reach the request in progress.
    TOnlineThread(TOnlineUpdate& owner, bool silent)
        : Owner(&owner),
          Silent(silent),
          LocalVersion(owner.ProductVersion),
          url_(owner.VersionUrl),
          caFile_(owner.CAFile),
          timeout_(owner.Timeout) {
        ++g_runningThreads;
    }
    ~TOnlineThread() override { --g_runningThreads; }

    TOnlineUpdate* Owner;   // main thread only
    bool Silent;            // main thread only
    const std::string LocalVersion;
    std::string RemoteVersion;   // written by the thread, read after its end

    TUpdateResult Result() const { return static_cast<TUpdateResult>(ReturnValue()); }

protected:
    // No exception leaves the thread: each one becomes a result code, which travels as the
    // thread's integer return value and is cast back by Result.
    void Execute() override {
        TUpdateResult result = TUpdateResult::Failure;
        try {
            result = Run();
        } catch (const ECannotReadLocal&) {
            result = TUpdateResult::NoLocalVersion;
        } catch (const ECannotReadRemote&) {
            result = TUpdateResult::NoRemoteVersion;
        } catch (...) {
            result = TUpdateResult::Failure;
        }
        SetReturnValue(static_cast<int>(result));
    }

private:
    const std::string url_;
    const std::string caFile_;
    const int32_t timeout_;

    // The local version is tested last, so when both versions are unavailable the outcome is
    // NoRemoteVersion. The query is appended with its own "?", so VersionUrl must not carry one.
    TUpdateResult Run() {
        net::TUrlClient client;
        client.CAFile = caFile_;
        client.Timeout = timeout_;
        // The tick keeps caches between here and the server from answering an old file.
        const std::string request = rtl::Format("%s?ver=%s&random=%u", url_, LocalVersion, rtl::GetTickCount64());
        std::string body;
        if (!client.Get(request, body)) throw ECannotReadRemote("transport error");
        if (client.StatusCode < 200 || client.StatusCode > 299)
            throw ECannotReadRemote(rtl::Format("HTTP %d", client.StatusCode));
        const auto bytes = std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        if (!ParseVersionReply(bytes, RemoteVersion)) throw ECannotReadRemote("no version in the reply");
        if (LocalVersion.empty()) throw ECannotReadLocal("no product version");
        // This tests for a difference, not an order: with 2.1 here and 2.0 published the result is
        // still NewVersion.
        return rtl::SameText(LocalVersion, RemoteVersion) ? TUpdateResult::SameVersion : TUpdateResult::NewVersion;
    }
};

TOnlineUpdate::TOnlineUpdate(std::string versionUrl, std::string downloadUrl)
    : VersionUrl(std::move(versionUrl)), DownloadUrl(std::move(downloadUrl)) {}

TOnlineUpdate::~TOnlineUpdate() {
    // The end handler skips Completed once Owner is null, so the thread can outlive the checker
    // without calling into it. Owner has no lock, hence the checker must be destroyed on the main
    // thread.
    if (thread_) thread_->Owner = nullptr;
}

int32_t TOnlineUpdate::RunningThreads() { return g_runningThreads.load(); }

void TOnlineUpdate::Check(bool silent) {
    if (thread_) {
        // The switch goes one way: a silent request never mutes a manual check. Completed reads
        // the flag at the end, so the change still takes effect.
        if (!silent) thread_->Silent = false;
        return;
    }
    // This path never reaches Completed, so AutoUpdateChecked keeps its old day.
    if (VersionUrl.empty()) {
        if (!silent) ShowMessage(TUpdateMessageKind::Information, Translate("The version check is not configured"));
        return;
    }
    auto* thread = new TOnlineThread(*this, silent);
    thread->FreeOnTerminate = true;
    // Both the handler and FreeOnTerminate are set before Start, because the thread may end at any
    // moment after it.
    thread->OnTerminate = [](rtl::TThread* ended) {
        auto& check = static_cast<TOnlineThread&>(*ended);
        if (check.Owner) check.Owner->Completed(check);
    };
    try {
        thread->Start();
    } catch (...) {
        delete thread;   // never started: nothing else holds it
        if (!silent) ShowMessage(TUpdateMessageKind::Error, Translate("Unexpected exception occurred"));
        return;
    }
    // Set only after a successful Start, so a failed one leaves the checker free for another try.
    // A thread that ends at once is not missed, since its handler needs the main thread, which is
    // still busy here.
    thread_ = thread;
}

void TOnlineUpdate::CheckIfDue() {
    if (!AutoUpdateEnabled) return;
    // Whole days are compared, so the hour does not matter: last checked on day 100, a check is
    // not due on day 107 but is on day 108. A clock set back before the last check gives a
    // negative difference and no check.
    const double today = std::trunc(Clock());
    if (today - AutoUpdateChecked > 7) Check(true);
}

void TOnlineUpdate::Completed(TOnlineThread& thread) {
    // Cleared before any callback, so Checking is already false and a new check can start while a
    // prompt is open.
    if (thread_ == &thread) thread_ = nullptr;
    // A failed check counts as well, so an unreachable server is not asked again every start.
    AutoUpdateChecked = static_cast<int32_t>(std::trunc(Clock()));
    // Raised ahead of the messages, so the new day is announced without waiting for the user's
    // answer. Neither this callback nor a prompt may destroy the checker, as its fields are read
    // afterwards.
    if (AutoUpdateEnabled && OnChecked) OnChecked(*this);
    const bool silent = thread.Silent;
    switch (thread.Result()) {
        case TUpdateResult::SameVersion:
            if (!silent)
                ShowMessage(TUpdateMessageKind::Information,
                            Translate("No new version is available at this time. You are using the latest version."));
            break;
        case TUpdateResult::NewVersion:
            // The one outcome that ignores silent: an automatic check speaks up only for a
            // different version.
            OfferUpdate(thread.LocalVersion, thread.RemoteVersion);
            break;
        case TUpdateResult::NoLocalVersion:
            if (!silent) ShowMessage(TUpdateMessageKind::Error, Translate("Unable to read local version information"));
            break;
        case TUpdateResult::NoRemoteVersion:
            if (!silent)
                ShowMessage(TUpdateMessageKind::Error, Translate("Unable to get version information from the server"));
            break;
        case TUpdateResult::Failure:
            if (!silent) ShowMessage(TUpdateMessageKind::Error, Translate("Unexpected exception occurred"));
            break;
    }
}

void TOnlineUpdate::OfferUpdate(const std::string& current, const std::string& latest) {
    bool download = false;
    if (NewVersionProc) {
        download = NewVersionProc(current, latest);
    } else {
        // The labels are translated one by one and joined in a fixed order, so each needs its own
        // dictionary entry.
        const std::string text = rtl::Format(Translate("New version of %s is available!"), kProductName) + "\n" +
                                 Translate("New version") + ": " + latest + "\n" + Translate("Your version") + ": " +
                                 current + "\n\n" + Translate("Download Now") + "?";
        download = ShowMessage(TUpdateMessageKind::Question, text);
    }
    if (!download) return;
    // Nothing is built in: without the setting the user is told rather than left waiting.
    if (DownloadUrl.empty())
        ShowMessage(TUpdateMessageKind::Information, Translate("The address of this page is not configured"));
    else if (!os::ShellOpenerInstalled())
        ShowMessage(TUpdateMessageKind::Error, Translate(kNoShellOpenerText));
    else
        OpenDownloadPage();
}

bool TOnlineUpdate::ShowMessage(TUpdateMessageKind kind, const std::string& text) {
    // Without a handler the answer is false, which OfferUpdate takes as No.
    return ShowMessageProc ? ShowMessageProc(kind, text) : false;
}

std::string TOnlineUpdate::Translate(std::string_view text) const {
    if (core::Lang) {
        // The English text is itself the key, so rewording a message in the code without its
        // dictionary entry makes it appear in English.
        if (const core::TLanguage::TTable* table = core::Lang->Table(Language)) {
            if (const auto it = table->find(text); it != table->end()) return it->second;
        }
    }
    return std::string(text);
}

// An empty address returns false before the system is asked to open anything.
bool TOnlineUpdate::OpenDownloadPage() { return !DownloadUrl.empty() && os::GetOSUtil().ShellOpen(DownloadUrl); }

}  // namespace quenvail::app
