#pragma once
// The main window: the device list with its status line below, the toolbar and menus above,
// the 500 ms timer that refreshes the status line and starts scheduled scans, the
// notification-area icon, and the program's start and end around it. Creating the window
// loads and applies the settings in a fixed order (FormCreate); a completion step queued
// behind the creation finishes the start (CompleteStartup); destroying it saves the
// settings and waits for the probing workers before anything they report to goes away.
//
// The list and the status line are TMainDeviceList and TMainStatusLine, the actions and
// menus TMainActions, the alerts at the end of each scan TUnknownDeviceAlerts; the window
// owns one of each and is the scan driver's list side, the settings' host and the alerts'
// window side.
//
// Main thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Actions.h"
#include "app/GUI.MainView.Alerts.h"
#include "app/GUI.MainView.Keyring.h"
#include "app/GUI.MainView.Notices.h"
#include "app/GUI.MainView.Scan.h"
#include "app/GUI.MainView.Settings.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Timers.h"

namespace quenvail::core {
class TDatabase;
class TDhcpThread;
}  // namespace quenvail::core

namespace quenvail::net {
class TIfList;
}  // namespace quenvail::net

namespace quenvail::widgets {
class TCustomTrayIcon;
class TToolBar;
}  // namespace quenvail::widgets

namespace quenvail::app {

class TAppInstance;
class TDarkMode;
class TMainDeviceList;
class TMainStatusLine;
class TOrbiqueImageList;

// Whether the arguments hold the "scan" switch: "scan" after "-" or "/", in any letter case.
[[nodiscard]] bool HasScanSwitch(const std::vector<std::string>& arguments);
// The identification client's cache file: the database's file with its extension changed to
// ".DBM" (added when it has none); empty for a database in memory.
[[nodiscard]] std::string IdentifyCacheFile(const std::string& databaseFile);

// What the window is made with; the program passes its own, tests replace parts.
struct TMainWindowOptions {
    // The program's arguments after its name (the "scan" switch is looked for here).
    std::vector<std::string> Arguments;
    // The window is not shown at start (autostart with a notification area).
    bool HiddenStart = false;
    // The adapters, DNS servers, clock and identification the scan driver reads.
    TScanSystem System = PlatformScanSystem();
    TSettingsEnvironment SettingsEnvironment;
    // The probing side; none: the workers of TThreadedProbeRunner.
    std::unique_ptr<TProbeRunner> Runner;
    // Makes the notification-area icon; none: the desktop's (widgets::NewTrayIcon).
    std::function<std::unique_ptr<widgets::TCustomTrayIcon>(widgets::TComponent* owner)> MakeTrayIcon;
    // Whether the desktop has a notification area; none: widgets::IsTraySupported.
    std::function<bool()> TraySupported;
    // What the unknown-device alerts reach: the player, the spawn, the e-mail sender.
    TAlertSystem AlertSystem = PlatformAlertSystem();
};

class TfmQVLMain final : public widgets::TForm, public TScanListSide, public TSettingsHost,
                         public TMainActionsHost, public TAlertWindowSide {
public:
    // Client size 1000 x 700, centred on the screen.
    static constexpr int kClientWidth = 1000;
    static constexpr int kClientHeight = 700;
    static constexpr int kToolButtonSize = 60;
    static constexpr int kStatusLineHeight = 30;
    static constexpr int kListBorder = 10;
    static constexpr uint32_t kTimerIntervalMs = 500;

    // Runs FormCreate: builds the window, loads and applies the settings and queues
    // CompleteStartup (and the command-line scan when asked for).
    explicit TfmQVLMain(TMainWindowOptions options);
    // Runs FormDestroy: saves the settings, stops the workers and waits for the last one.
    ~TfmQVLMain() override;

    // ---- start and end ----
    void FormCreate();
    void FormDestroy();
    void CompleteStartup();
    void FormClose(widgets::TForm& sender, widgets::TCloseAction& action);
    // Another start of the program: runs the Show action; the parameters are not used.
    void SecondInstanceHandler(TAppInstance& sender, const std::vector<std::string>& params);
    // The window brought to the front when visible; otherwise shown, its state normal.
    void ShowApp() override;
    // Quitting := true, the settings saved, the window closed.
    void QuitApp() override;

    // ---- what the actions and tests use ----
    TMainScanDriver& ScanDriver() { return *scanDriver_; }
    TMainDeviceList& DeviceList() { return *deviceList_; }
    TMainStatusLine& StatusLine() { return *statusLine_; }
    TMainActions& Actions() { return *actions_; }
    core::TPartialList& PartialRules() { return partial_; }
    TDarkMode& DarkModeSupport() { return *DarkModeSupport_; }
    TOrbiqueImageList& DeviceImages() { return *DeviceImages_; }
    widgets::TCustomTrayIcon& TrayIcon() { return *TrayIcon_; }
    widgets::TToolBar& ToolBar() { return *tbMain_; }
    bool IsStartupComplete() const { return scanDriver_->StartupComplete; }
    bool IsQuitting() const { return scanDriver_->Quitting; }
    // Saves all settings; a failure is told as a notice and answered false.
    bool SaveAllSettings();
    // The status line's notice: what it shows now (empty: none), and the user opening it,
    // which shows every failure in a box and takes them off the line.
    [[nodiscard]] std::string NoticeText() const { return notices_.Text(); }
    void OpenNotices();
    // Whether the catalog is the user's own: false while the database is one in memory that
    // stands in for a file that could not be opened. Unknown devices are then not alerted.
    [[nodiscard]] bool CatalogIsReal() const;
    // Whether the desktop offers a notification area.
    bool TraySupported() const;
    // The picture size of the icon for the system's small-icon size: the first of 16, 20,
    // ..., 64 not below the larger side, 64 when all are.
    [[nodiscard]] static int32_t TrayPictureSize(int32_t iconWidth, int32_t iconHeight);

    // ---- TMainActionsHost ----
    widgets::TForm& MainForm() override { return *this; }
    void SetHiddenStart(bool hidden) override { HiddenStart_ = hidden; }
    TMainSettings& Settings() override { return settings_; }
    core::TDatabase& Database() override { return *db_; }
    core::TDeviceDict& Catalog() override { return catalog_; }
    std::shared_ptr<const net::TIfList> Interfaces() override;
    void ApplySettings() override;
    TMainScanDriver& Scanner() override { return *scanDriver_; }
    int32_t SelectedCount() override;
    const TFoundDeviceItem* FirstSelectedItem() override;
    std::string CellText(const TFoundDeviceItem& item, int32_t column) override;
    std::string DeviceWebPageURL(const TFoundDeviceItem& item) override;
    void RepaintList() override;
    void ApplyListDensity() override;
    bool CanSaveList() override;
    void SaveListToFile() override;
    void UpdateStatus() override;
    widgets::TCustomImageList* ListImages() override;
    widgets::TCustomImageList* ClassImages() override;
    TRamulStringTree* DeviceTree() override;
    TOnlineUpdate& UpdateChecker() override { return *UpdateChecker_; }
    bool DarkModeSupported() override;

    // ---- TScanListSide ----
    void ClearList() override;
    const TFoundDeviceItem* FindByAddress(const net::TIPAddr& address) const override;
    void PutItem(std::unique_ptr<TFoundDeviceItem> item) override;
    void ShowScanRunning() override;
    void ShowScanIdle() override;
    void RefreshStatus() override;
    void ShowError(const std::string& text) override;
    // Said on standard error and shown in the status line when it is news (see
    // TMainNotices); an empty text clears the topic.
    void Notice(TNoticeTopic topic, const std::string& text) override;
    void AlertUnknownDevices(const net::TIPAddrList& seen) override;
    // Saves all settings with the column layout; a failure is told as a notice and the
    // database's error raised on (a later save that works takes the notice away).
    void SaveSettings() override;

    // ---- TAlertWindowSide ----
    std::vector<const TFoundDeviceItem*> ListedDevices() const override;
    widgets::TForm* AlertOwner() override { return this; }
    widgets::TCustomImageList* AlertImages() override;
    void RestoreAndShow() override;
    void SelectFirstUnknown() override;
    // Shown in the status line until an empty text clears it; also told on standard error.
    void SetAlertNotice(const std::string& text) override;
    TUnknownDeviceAlerts& Alerts() { return *alerts_; }

    // ---- TSettingsHost ----
    // The DHCP listener's trouble, as a notice.
    void Notice(const std::string& text) override;
    void CleanupData(int32_t retention) override;
    bool HiddenStart() const override { return HiddenStart_; }
    void SetIconVisible(bool visible) override;
    bool DhcpListenerRunning() const override;
    std::string StartDhcpListener(int32_t retryAttempts) override;
    void StopDhcpListener() override;
    bool WindowVisible() const override;
    void ShowWindow() override;

private:
    void BuildLayout();
    void LoadAllSettings();
    void CreateTrayIcon();
    void ConfigureUpdateChecker();
    // Runs call after the current message (dropped when the window goes first).
    void Queue(std::function<void()> call);
    // The status line's parts from the list, the settings and the scan now.
    void BuildStatus();
    // The application's handler of exceptions from event handlers and queued calls: each
    // becomes a notice, unless it was told already where it arose.
    void ExceptionNotice(std::exception_ptr failure);
    // At start: a damaged database set aside, or one this session cannot keep, in a box.
    void TellDatabaseOpen();
    // The keyring answered: the e-mails that waited for the password go, the database
    // follows where the password now lives, and the notice says what is true now.
    void KeyringChanged();
    void TellKeyring();
    // Online recognition is on but has no service to ask: said once a run, after the first
    // scan that found devices it would have named.
    void TellRecognitionUnconfigured(const net::TIPAddrList& seen);

    TMainWindowOptions options_;
    core::TDatabase* db_ = nullptr;  // opened by loading the settings
    core::TDeviceDict& catalog_;
    core::TPartialList& partial_;
    TMainSettings settings_;
    std::unique_ptr<TMailPasswordKeeper> keeper_;  // made by loading the settings
    bool dhcpNoticeGiven_ = false;
    bool recognitionNoticeGiven_ = false;
    bool HiddenStart_ = false;
    TMainNotices notices_;
    // The failure last told as a notice where it arose, raised on to its caller.
    std::exception_ptr toldFailure_;
    std::function<void(std::exception_ptr)> previousExceptionHandler_;
    // The probing side as the program makes it, when the options gave none.
    TThreadedProbeRunner* threadedRunner_ = nullptr;

    std::shared_ptr<const net::TIfList> Interfaces_;
    std::unique_ptr<TOnlineUpdate> UpdateChecker_;
    std::unique_ptr<TProbeRunner> runner_;
    std::unique_ptr<TOrbiqueImageList> DeviceImages_;
    std::unique_ptr<TMainDeviceList> deviceList_;
    std::unique_ptr<TMainStatusLine> statusLine_;
    std::unique_ptr<TMainScanDriver> scanDriver_;
    std::unique_ptr<TNotifyPopupAlerts> popups_;
    std::unique_ptr<TUnknownDeviceAlerts> alerts_;
    std::unique_ptr<TMainActions> actions_;
    std::unique_ptr<widgets::TToolBar> tbMain_;
    std::unique_ptr<core::TDhcpThread> DhcpThread_;
    std::unique_ptr<widgets::TCustomTrayIcon> TrayIcon_;
    std::unique_ptr<TDarkMode> DarkModeSupport_;
    widgets::TTimer tmMain_;
};

}  // namespace quenvail::app
