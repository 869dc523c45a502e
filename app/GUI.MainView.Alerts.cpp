/*
 * Turns the end of a scan into alerts about listed devices that the catalog does not mark as
 * known. One filtered device list drives a sound, a user program, a pop-up and an e-mail, in that
 * order, and a failure in one step does not stop the next. Sound, spawning, mail, clock and queue
 * are reached through the function table TAlertSystem. E-mail results and pop-up closes arrive
 * later on the main thread, so they check a shared alive flag before touching the object. Command
 * and e-mail troubles are kept in separate slots and joined into one status notice.
 */
#include "app/GUI.MainView.Alerts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "core/i18n/Core.Lang.h"
#include "net/addr/Core.Formatter.h"
#include "platform/os/OSUtil.h"
#include "platform/os/OSUtil.ShortTime.h"
#include "platform/os/OSUtil.Spawn.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/widgets/Widgets.Placement.h"
#include "app/GUI.ProductName.h"

namespace quenvail::app {

namespace {


// The pop-up's title and the e-mail's subject: "%s" the product, "%d" the count.
std::string TitleFormat(int64_t count) {
    // The count only picks the plural form here; both placeholders stay in the result. The pop-up
    // receives the raw format with its values, while SendEmail fills it in itself.
    return core::TranslatePlural("%s has found %d unrecognised device!", "%s has found %d unrecognised devices!",
                                 count);
}

bool Contains(const net::TIPAddrList& list, const net::TIPAddr& address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

std::string MacText(const net::THWAddr& mac) { return net::GetFormatter().FormatMAC(mac); }

// A notice line: the translated headline and the detail after it.
std::string WithDetail(const std::string& headline, const std::string& detail) {
    // "Email sending failed" with detail "timeout" gives "Email sending failed: timeout"; an empty
    // detail leaves no dangling colon.
    return detail.empty() ? headline : headline + ": " + detail;
}

// Why the program file cannot be started, or nothing; missing is set when it does not exist.
std::string CommandProblem(const std::string& path, bool& missing) {
    // The path must not be empty, since front() is undefined on an empty string; StartCommand
    // returns before calling with one.
    missing = false;
    // A bare name would be looked up in PATH: only the file the user named may run.
    if (path.front() != '/') return core::Translate("The program must be given by its full path");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // ENOTDIR means a parent in the path is not a directory, so the file cannot exist either.
        // stat follows symbolic links, so a link whose target is gone also counts as missing.
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::strerror(errno);
    }
    // Directories usually carry the execute bit and would pass the access check below, so the file
    // type is settled first.
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::strerror(EACCES);
    if (access(path.c_str(), X_OK) != 0) return std::strerror(errno);
    return {};
}

// Starts the program file with itself as the only argument; the notice when it cannot,
// nothing when it started, none is set or the file is missing.
std::string StartCommand(const std::string& path,
                         const std::function<bool(const std::vector<std::string>&, std::string&)>& spawn) {
    if (path.empty()) return {};
    bool missing = false;
    std::string problem = CommandProblem(path, missing);
    // Tested before the problem text, which is also filled for a missing file and is dropped here.
    if (missing) return {};
    // The spawn is tried only after the checks found nothing; on failure it writes its reason into
    // the same string.
    if (problem.empty() && spawn({path}, problem)) return {};
    // An empty result means success to the caller, and a failed spawn may have left no reason, so
    // a general one is put in.
    if (problem.empty()) problem = std::strerror(EINVAL);
    return WithDetail(rtl::Format(core::Translate("Unable to run %s"), path), problem);
}

// The e-mail line of a device: address, MAC text, date and short time, comment, separated
// by tabs and ended by CR LF.
std::string AlertEmailLine(const TFoundDeviceItem& device, const std::string& comment, rtl::TDateTime now) {
    // The caller passes one time for the whole e-mail, so its lines cannot differ by a minute.
    const rtl::TDateTimeParts at = rtl::DecodeDateTime(now);
    return net::IPAddrToStr(device.Address) + "\t" + MacText(device.HWAddr) + "\t" +
           os::FormatLocaleDateShortTime(at.Year, at.Month, at.Day, at.Hour, at.Minute) + "\t" + comment + "\r\n";
}

}  // namespace

// ---- The pop-up windows ----

void TNotifyPopupAlerts::CloseOpenPopups() {
    for (widgets::TForm* form : widgets::TForm::Forms()) {
        auto* popup = dynamic_cast<TfmNotifyPopup*>(form);
        if (popup == nullptr) continue;
        // Cleared before Close, so replacing an old pop-up does not bring up the main window as a
        // close by the user does.
        popup->OnCloseNotify = nullptr;
        popup->Close();
    }
}

void TNotifyPopupAlerts::ShowPopup(const TAlertPopupContent& content, std::function<void()> onClose) {
    widgets::TForm* owner = window_.AlertOwner();
    auto* popup = new TfmNotifyPopup(owner);  // frees itself once closed
    popup->OnCloseNotify = std::move(onClose);
    // Without a usable owner there is nothing to centre on, and the pop-up keeps its own default
    // position.
    if (widgets::FormUsable(owner)) popup->SetPosition(widgets::TPosition::poOwnerFormCenter);
    popup->SetDeviceImages(window_.AlertImages());
    popup->SetManualAddress(settings_.ManualPageUrl);
    popup->SetTitle(content.TitleFormat, content.Product, content.Count);
    for (const TDevicePair& device : content.Devices) popup->AddDevice(device.Ip, device.Mac);
    popup->Show();
}

// ---- The system ----

TAlertSystem PlatformAlertSystem() {
    TAlertSystem system;
    system.PlaySound = [](const std::string& path) { return os::GetOSUtil().PlaySoundFile(path); };
    system.Spawn = [](const std::vector<std::string>& argv, std::string& error) {
        if (os::SpawnDetached(argv)) return true;
        // errno is read straight after the failed spawn, before another call can overwrite it.
        error = std::strerror(errno);
        return false;
    };
    system.SendEmail = [](const TEmailSettings& settings, TEmailMessage message, TEmailSendCallback callback,
                          std::shared_ptr<void> tag) {
        GetEmailSender().SendAsync(settings, std::move(message), std::move(callback), std::move(tag));
    };
    system.ComputerName = [] { return os::GetOSUtil().ComputerName(); };
    system.Now = [] { return rtl::Now(); };
    system.Queue = [](std::function<void()> call, const void* owner) {
        rtl::MainDispatcher().Queue(std::move(call), owner);
    };
    system.RemoveQueued = [](const void* owner) { rtl::MainDispatcher().RemoveQueued(owner); };
    return system;
}

// ---- TUnknownDeviceAlerts ----

TUnknownDeviceAlerts::TUnknownDeviceAlerts(const TMainSettings& settings, core::TDeviceDict& catalog,
                                           core::TDatabase& db, TAlertWindowSide& window, TAlertPopupSide& popups,
                                           TAlertSystem system)
    : settings_(settings),
      catalog_(catalog),
      db_(db),
      window_(window),
      popups_(popups),
      system_(std::move(system)) {}

// The selection queued by NotifyPopupClose holds a bare this and has no alive check, so it must be
// removed here. The test allows a TAlertSystem without RemoveQueued, as calling an empty
// std::function throws.
TUnknownDeviceAlerts::~TUnknownDeviceAlerts() {
    if (system_.RemoveQueued) system_.RemoveQueued(this);
}

// The pointers refer to the window's own items, so they are used within the current call and not
// kept. What outlives it, such as the MACs of an e-mail, is copied.
std::vector<const TFoundDeviceItem*> TUnknownDeviceAlerts::CountedDevices(const net::TIPAddrList& seen) const {
    std::vector<const TFoundDeviceItem*> counted;
    for (const TFoundDeviceItem* device : window_.ListedDevices()) {
        const core::TDeviceItem* entry = catalog_.Find(device->HWAddr);
        // The catalog is asked by hardware address, the scan by IP address. A device with no entry
        // counts like one whose entry is not marked known; a listed device that this scan did not
        // see is left out.
        if ((entry == nullptr || !entry->Known) && Contains(seen, device->Address)) counted.push_back(device);
    }
    return counted;
}

void TUnknownDeviceAlerts::AlertUnknownDevices(const net::TIPAddrList& seen) {
    const std::vector<const TFoundDeviceItem*> devices = CountedDevices(seen);
    if (devices.empty()) return;
    PlayAlertSound();
    RunAlertCommand();
    ShowPopup(devices);
    SendEmail(devices);
}

void TUnknownDeviceAlerts::PlayAlertSound() {
    // The player checks that the file exists and is a regular file; one that does not
    // play is no reason to stop the alert.
    if (!settings_.GenSoundAlert.empty()) static_cast<void>(system_.PlaySound(settings_.GenSoundAlert));
}

void TUnknownDeviceAlerts::RunAlertCommand() {
    // An empty result also goes through SetProblem, so a successful start, or a program no longer
    // set, takes away the earlier notice.
    SetProblem(TProblem::Command, StartCommand(settings_.GenExecCommand, system_.Spawn));
}

void TUnknownDeviceAlerts::ShowPopup(const std::vector<const TFoundDeviceItem*>& devices) {
    // Old pop-ups go first, so repeated scans leave one window with the latest devices instead of
    // a pile.
    popups_.CloseOpenPopups();
    TAlertPopupContent content;
    content.Count = static_cast<int32_t>(devices.size());
    content.TitleFormat = TitleFormat(content.Count);
    content.Product = kProductName;
    for (const TFoundDeviceItem* device : devices)
        content.Devices.push_back({MacText(device->HWAddr), net::IPAddrToStr(device->Address)});
    // The pop-up may outlive the alerts (its owner is the window).
    popups_.ShowPopup(content, [this, alive = std::weak_ptr<bool>(alive_)] {
        // The flag dies with the alerts, so an expired one means this must not be used. Checking
        // and calling both happen on the main thread, so nothing can destroy the object in
        // between.
        if (!alive.expired()) NotifyPopupClose();
    });
}

void TUnknownDeviceAlerts::NotifyPopupClose() {
    window_.RestoreAndShow();
    // Queued with this as owner, the key by which the destructor finds and drops it.
    system_.Queue([this] { window_.SelectFirstUnknown(); }, this);
}

bool TUnknownDeviceAlerts::EmailEnabled() const {
    // Needs the switch, a recipient and a way out: with automatic SMTP off and no server named, no
    // e-mail is built.
    return settings_.AdvEnableMail && !settings_.AdvRecipients.empty() &&
           (settings_.AdvAutoSmtp || !settings_.AdvMailServer.empty());
}

TEmailSettings TUnknownDeviceAlerts::EmailSettings() const {
    // The values are matched by position, so their order must follow the fields of the parameter
    // type.
    return EmailSettingsFor({settings_.AdvAutoSmtp, settings_.AdvMailServer, settings_.AdvMailConnection,
                             settings_.AdvMailUserName, settings_.AdvMailPassword, settings_.ExtraCaFile,
                             settings_.CertificatePins, settings_.MailRelayUrl, settings_.MailRelaySender});
}

TUnknownDeviceAlerts::TAlertEmail TUnknownDeviceAlerts::BuildEmail(
    const std::vector<const TFoundDeviceItem*>& devices) const {
    TAlertEmail email;
    const rtl::TDateTime now = system_.Now();
    for (const TFoundDeviceItem* device : devices) {
        const core::TDeviceItem* entry = catalog_.Find(device->HWAddr);
        // A device without a catalog entry has no mark to check, so it is included even with
        // "e-mail once".
        if (settings_.AdvEmailOnce && entry != nullptr && entry->Emailed) continue;
        email.Macs.push_back(device->HWAddr);
        email.Body += AlertEmailLine(*device, entry ? entry->Info : std::string(), now);
    }
    return email;
}

void TUnknownDeviceAlerts::SendEmail(const std::vector<const TFoundDeviceItem*>& devices) {
    if (!EmailEnabled()) return;
    TAlertEmail email = BuildEmail(devices);
    if (email.Macs.empty()) return;
    // This may be lower than the pop-up's count: of three unknown devices with one already
    // e-mailed, the pop-up says 3 and the subject 2.
    const auto lines = static_cast<int64_t>(email.Macs.size());
    TEmailMessage message;
    message.Recipients = settings_.AdvRecipients;
    // The title is filled in first and then passed as an argument, so a percent sign in the
    // computer name is not read as a placeholder.
    message.Subject = rtl::Format("[%s] %s", system_.ComputerName(),
                                  rtl::Format(TitleFormat(lines), kProductName, lines));
    message.Body = std::move(email.Body);
    auto macs = std::make_shared<std::vector<net::THWAddr>>(std::move(email.Macs));
    // Signing in needs the password, which the keyring has not given yet: never sent
    // without it, the e-mail waits for the answer.
    if (settings_.MailPasswordPending && !settings_.AdvMailUserName.empty()) {
        // The finished message is stored, so its lines keep the time of the scan even when it
        // leaves later.
        waitingEmails_.push_back({std::move(message), std::move(macs)});
        SetProblem(TProblem::Email, MailPasswordPendingNotice());
        return;
    }
    DispatchEmail(std::move(message), std::move(macs));
}

void TUnknownDeviceAlerts::MailPasswordKnown() {
    if (waitingEmails_.empty() || settings_.MailPasswordPending) return;
    // The waiting notice is cleared before the sends, so that it cannot wipe out a failure they
    // report.
    SetProblem(TProblem::Email, {});
    std::vector<TWaitingEmail> waiting = std::move(waitingEmails_);
    // A moved-from vector has an unspecified content, so it is emptied explicitly before new
    // e-mails can wait in it.
    waitingEmails_.clear();
    for (TWaitingEmail& email : waiting) DispatchEmail(std::move(email.Message), std::move(email.Macs));
}

void TUnknownDeviceAlerts::DispatchEmail(TEmailMessage message, std::shared_ptr<std::vector<net::THWAddr>> macs) {
    const std::weak_ptr<bool> alive = alive_;
    system_.SendEmail(
        EmailSettings(), std::move(message),
        [this, alive](bool success, const std::string& error, std::shared_ptr<void> tag) {
            if (alive.expired()) return;
            // The tag travels as void and must be cast back to exactly the type SendEmail wrapped;
            // a null tag becomes an empty list.
            const auto sent = std::static_pointer_cast<std::vector<net::THWAddr>>(tag);
            EmailResult(success, error, sent ? *sent : std::vector<net::THWAddr>{});
        },
        std::move(macs));
}

void TUnknownDeviceAlerts::EmailResult(bool success, const std::string& error,
                                       const std::vector<net::THWAddr>& macs) {
    // On failure no device is marked, so those still unknown at the next scan are e-mailed again.
    if (!success) {
        SetProblem(TProblem::Email, WithDetail(core::Translate("Email sending failed"), error));
        return;
    }
    SetProblem(TProblem::Email, {});
    if (!settings_.AdvEmailOnce) return;
    try {
        for (const net::THWAddr& mac : macs) {
            // Looked up afresh by MAC, because the catalog may have changed while the send was
            // under way.
            core::TDeviceItem* entry = catalog_.Find(mac);
            // Forgotten since the send: it stays forgotten. Marked known since: the user has
            // seen to it.
            if (entry == nullptr || entry->Known || entry->Emailed) continue;
            // Set in memory before saving, so even if the save throws, this session does not
            // e-mail the device again.
            entry->Emailed = true;
            db_.SaveDevice(*entry);
        }
    } catch (const std::exception& failure) {
        // The send went well; an entry whose mark was not stored is e-mailed again after the
        // next start.
        SetProblem(TProblem::Email, failure.what());
    }
}

void TUnknownDeviceAlerts::SetProblem(TProblem which, std::string text) {
    // Each kind has its own slot, so an e-mail success cannot clear a command failure; an empty
    // text clears the slot.
    problems_[static_cast<size_t>(which)] = std::move(text);
    const std::string notice = Notice();
    // The same trouble at every scan stays one notice.
    if (notice == shownNotice_) return;
    // Remembered to compare with the next notice, so the window is called only on a change,
    // including the change to empty.
    shownNotice_ = notice;
    window_.SetAlertNotice(notice);
}

std::string TUnknownDeviceAlerts::Notice() const {
    std::string notice;
    for (const std::string& problem : problems_) {
        if (problem.empty()) continue;
        // The separator goes only between two texts, command first: "Unable to run /opt/a:
        // Permission denied; Email sending failed: timeout".
        if (!notice.empty()) notice += "; ";
        notice += problem;
    }
    return notice;
}

}  // namespace quenvail::app
