#pragma once
// The main window's alerts about unknown devices at the end of every scan: the devices seen
// in that scan that the catalog does not know, told in four ways in this order: a sound,
// the user's program, a pop-up window above all others and an e-mail. With "e-mail once" a
// device is e-mailed once, marked EMAILED when the send succeeded.
//
// Nothing here ever opens a modal box: the end of a scan runs while nobody may be at the
// machine, and a box per scan would pile up and let the next scan start under it. A
// program that cannot start and a failed e-mail become one notice in the status line,
// which later failures of the same kind replace and a later success takes away.
//
// The window owns one TUnknownDeviceAlerts and answers TAlertWindowSide; its scan driver's
// TScanListSide::AlertUnknownDevices hands over to AlertUnknownDevices. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Scan.h"
#include "app/GUI.MainView.Settings.h"
#include "app/email/General.Email.h"
#include "app/views/GUI.NotifyPopup.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.ImageList.h"

namespace quenvail::app {

// What the alerts need of the main window.
class TAlertWindowSide {
public:
    virtual ~TAlertWindowSide() = default;
    // The items of the device list, in list order.
    virtual std::vector<const TFoundDeviceItem*> ListedDevices() const = 0;
    // The main window (owner of the pop-ups) and its device pictures; null without them.
    virtual widgets::TForm* AlertOwner() = 0;
    virtual widgets::TCustomImageList* AlertImages() = 0;
    // A minimised window restored, then the Show action.
    virtual void RestoreAndShow() = 0;
    virtual void SelectFirstUnknown() = 0;
    // The status line's alert notice, replacing the one before; empty takes it away.
    virtual void SetAlertNotice(const std::string& text) = 0;
};

// One pop-up as an alert fills it.
struct TAlertPopupContent {
    std::string TitleFormat;  // translated; "%s" the product, "%d" the count
    std::string Product;
    int32_t Count = 0;
    std::vector<TDevicePair> Devices;  // in list order
};

// The notification pop-ups.
class TAlertPopupSide {
public:
    virtual ~TAlertPopupSide() = default;
    // Every pop-up still open closes without its close notification.
    virtual void CloseOpenPopups() = 0;
    // A new pop-up, shown without waiting; onClose is its close notification.
    virtual void ShowPopup(const TAlertPopupContent& content, std::function<void()> onClose) = 0;
};

// The pop-ups as TfmNotifyPopup windows owned by the main window, centred on it while it is
// visible and not minimised, with the manual address of the settings behind Help.
class TNotifyPopupAlerts final : public TAlertPopupSide {
public:
    TNotifyPopupAlerts(TAlertWindowSide& window, const TMainSettings& settings)
        : window_(window), settings_(settings) {}
    void CloseOpenPopups() override;
    void ShowPopup(const TAlertPopupContent& content, std::function<void()> onClose) override;

private:
    TAlertWindowSide& window_;
    const TMainSettings& settings_;
};

// What the alerts reach outside the program; tests give their own.
struct TAlertSystem {
    // Plays a sound file without waiting; false when it cannot.
    std::function<bool(const std::string& path)> PlaySound;
    // Starts argv without a shell and without waiting; false with the reason when it cannot.
    std::function<bool(const std::vector<std::string>& argv, std::string& error)> Spawn;
    // Sends on a thread of its own; the callback runs on the main thread.
    std::function<void(const TEmailSettings&, TEmailMessage, TEmailSendCallback, std::shared_ptr<void>)> SendEmail;
    std::function<std::string()> ComputerName;
    std::function<rtl::TDateTime()> Now;
    // Runs a call on the main thread after the current one; owner as in TDispatcher::Queue.
    std::function<void(std::function<void()>, const void* owner)> Queue;
    // Drops the owner's queued calls.
    std::function<void(const void* owner)> RemoveQueued;
};

// The player of the desktop services, the detached spawn, the global e-mail sender, the
// computer name, the clock and the main dispatcher.
TAlertSystem PlatformAlertSystem();

class TUnknownDeviceAlerts {
public:
    TUnknownDeviceAlerts(const TMainSettings& settings, core::TDeviceDict& catalog, core::TDatabase& db,
                         TAlertWindowSide& window, TAlertPopupSide& popups, TAlertSystem system);
    // Drops the queued selection; a pop-up closed or an e-mail result that comes later is
    // dropped too.
    ~TUnknownDeviceAlerts();
    TUnknownDeviceAlerts(const TUnknownDeviceAlerts&) = delete;
    TUnknownDeviceAlerts& operator=(const TUnknownDeviceAlerts&) = delete;

    // The end of a scan: the listed devices whose address was seen in it and whose catalog
    // entry is not known, in list order. None: nothing at all happens.
    void AlertUnknownDevices(const net::TIPAddrList& seen);

    void PlayAlertSound();
    // The program of the settings, given by its absolute path, with that path as its only
    // argument. A missing file is skipped; any other reason it cannot start is a notice.
    void RunAlertCommand();
    // The pop-up's close notification: the main window restored and shown, then the first
    // unknown device selected once the current call has returned.
    void NotifyPopupClose();
    // The keyring has answered the lookup of the mail password: the e-mails that waited
    // for it go now.
    void MailPasswordKnown();
    // The e-mail's completion, on the main thread.
    void EmailResult(bool success, const std::string& error, const std::vector<net::THWAddr>& macs);

    // The alert notice as it stands (empty: none).
    [[nodiscard]] std::string Notice() const;

private:
    enum class TProblem : uint8_t { Command = 0, Email = 1 };

    // An alert's e-mail: the devices and, in the same order, their lines.
    struct TAlertEmail {
        std::vector<net::THWAddr> Macs;
        std::string Body;  // one line per device, each ended by CR LF
    };

    [[nodiscard]] std::vector<const TFoundDeviceItem*> CountedDevices(const net::TIPAddrList& seen) const;
    bool EmailEnabled() const;
    // The e-mail the devices give under the settings; no MAC when none is to be e-mailed.
    [[nodiscard]] TAlertEmail BuildEmail(const std::vector<const TFoundDeviceItem*>& devices) const;
    // The e-mail's transport settings from the window's settings.
    [[nodiscard]] TEmailSettings EmailSettings() const;
    void ShowPopup(const std::vector<const TFoundDeviceItem*>& devices);
    void SendEmail(const std::vector<const TFoundDeviceItem*>& devices);
    void DispatchEmail(TEmailMessage message, std::shared_ptr<std::vector<net::THWAddr>> macs);
    void SetProblem(TProblem which, std::string text);

    const TMainSettings& settings_;
    core::TDeviceDict& catalog_;
    core::TDatabase& db_;
    TAlertWindowSide& window_;
    TAlertPopupSide& popups_;
    TAlertSystem system_;
    // E-mails due while the mail password was not known yet.
    struct TWaitingEmail {
        TEmailMessage Message;
        std::shared_ptr<std::vector<net::THWAddr>> Macs;
    };
    std::vector<TWaitingEmail> waitingEmails_;
    std::array<std::string, 2> problems_;  // by TProblem
    std::string shownNotice_;
    // E-mail results and pop-up closes check it: one that comes after the alerts are gone
    // is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenvail::app
