#include "app/GUI.MainView.h"

#include <algorithm>
#include <cstdio>

#include "app/GUI.CommonTree.h"
#include "app/GUI.DatabaseWait.h"
#include "app/GUI.MainView.List.h"
#include "app/GUI.MainView.Status.h"
#include "app/Linux.DarkMode.h"
#include "app/Orbique.ImageList.h"
#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.FormHtmlView.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/identify/Orbique.Core.h"
#include "core/probe/Core.DHCP.h"
#include "net/system/NetUtil.Interfaces.h"
#include "tree/host/Ramulet.StringTreeTable.h"
#include "platform/os/OSUtil.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Pixels.h"
#include "platform/widgets/Widgets.Placement.h"
#include "platform/widgets/Widgets.ToolBar.h"
#include "platform/widgets/Widgets.TrayIcon.h"
#include "app/GUI.ProductName.h"

namespace quenvail::app {

namespace {

// Alert e-mails past this many in one clock hour are refused.
constexpr int32_t kEmailsPerHour = 12;

}  // namespace

bool HasScanSwitch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.size() == 5 && (argument[0] == '-' || argument[0] == '/') &&
               rtl::SameText(std::string_view(argument).substr(1), "scan");
    });
}

std::string IdentifyCacheFile(const std::string& databaseFile) {
    if (databaseFile.empty() || databaseFile == ":memory:") return {};
    const size_t slash = databaseFile.rfind('/');
    const size_t dot = databaseFile.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? databaseFile.substr(0, dot) : databaseFile) + ".DBM";
}

int32_t TfmQVLMain::TrayPictureSize(int32_t iconWidth, int32_t iconHeight) {
    const int32_t wanted = std::max(iconWidth, iconHeight);
    for (int32_t size = 16; size <= 64; size += 4)
        if (size >= wanted) return size;
    return 64;
}

TfmQVLMain::TfmQVLMain(TMainWindowOptions options)
    : options_(std::move(options)), catalog_(core::GetDeviceDict()), partial_(core::GetPartialList()) {
    FormCreate();
}

TfmQVLMain::~TfmQVLMain() { FormDestroy(); }

void TfmQVLMain::FormCreate() {
    // 1. The caption.
    SetCaption(kProductName);
    SetSize(kClientWidth, kClientHeight);
    SetPosition(widgets::TPosition::poScreenCenter);
    OnClose = [this](widgets::TForm& sender, widgets::TCloseAction& action) { FormClose(sender, action); };
    // What fails in an event handler or a queued call from now on reaches the user.
    previousExceptionHandler_ = std::move(widgets::Application().OnException);
    widgets::Application().OnException = [this](std::exception_ptr failure) { ExceptionNotice(failure); };

    // 2.-5. The address lists, the queue and the workers live in the scan driver and its
    // probing side, made below once the settings they read are loaded.
    if (options_.Runner) {
        runner_ = std::move(options_.Runner);
    } else {
        auto threaded = std::make_unique<TThreadedProbeRunner>();
        threadedRunner_ = threaded.get();
        runner_ = std::move(threaded);
    }
    // 6. The version checker; its addresses are settings, given once they are loaded.
    UpdateChecker_ = std::make_unique<TOnlineUpdate>(std::string(), std::string());
    UpdateChecker_->ShowMessageProc = [](TUpdateMessageKind kind, const std::string& text) {
        return ShowUpdateMessage(static_cast<uint8_t>(kind), text);
    };
    UpdateChecker_->NewVersionProc = [](const std::string& current, const std::string& latest) {
        return AskDownloadUpdate(current, latest);
    };
    // 7. The adapters, read at once; the settings dialog reads them again when it opens, and
    // every full scan does.
    Interfaces();

    // 8.-9. The device list with the shared tree behaviour, the status line, the actions
    // (Save... bound to the list's save), the toolbar and the layout.
    BuildLayout();

    // 10. Every setting, the catalog and the partial-MAC rules, the column layout.
    LoadAllSettings();
    scanDriver_ =
        std::make_unique<TMainScanDriver>(settings_, *this, *runner_, catalog_, partial_, *db_, options_.System);
    if (threadedRunner_ != nullptr) threadedRunner_->Connect(*scanDriver_);
    // The listener takes on requests for the addresses a scan would probe, as they are now.
    scanDriver_->OnScanAreaRead = [this] {
        if (DhcpThread_) DhcpThread_->SetScope(scanDriver_->DhcpScope());
    };
    // The alerts at the end of each scan, and the e-mail sender's name and hourly limit.
    GetEmailSender().SenderName = kProductName;
    GetEmailSender().HourlyLimit = kEmailsPerHour;
    popups_ = std::make_unique<TNotifyPopupAlerts>(*this, settings_);
    alerts_ = std::make_unique<TUnknownDeviceAlerts>(settings_, catalog_, *db_, *this, *popups_,
                                                     std::move(options_.AlertSystem));
    ConfigureUpdateChecker();
    // From here on the checker holds the automatic switch and the day of the last check
    // (a check made by hand sets the day too); saving reads them from it.
    UpdateChecker_->AutoUpdateEnabled = settings_.AutoUpdateEnabled;
    UpdateChecker_->AutoUpdateChecked = static_cast<int32_t>(settings_.AutoUpdateChecked);
    actions_->ShowLoadedSettings();

    // 11. The Language menu, the translation of every later form, the end of the session.
    actions_->BuildLanguageMenu();

    // 12. The command-line scan, before the completion step.
    if (HasScanSwitch(options_.Arguments)) Queue([this] { scanDriver_->StartScanFromCommandLine(); });

    // 13. The notification-area icon.
    CreateTrayIcon();

    // 14. Whether the window was left hidden at start.
    HiddenStart_ = options_.HiddenStart;

    // 15. The identification client, its cache beside the database.
    core::OrbiqueInstance =
        std::make_unique<core::TOrbique>(IdentifyCacheFile(db_->FileName()), IdentifySettings(settings_));

    // 16. Dark mode, on at once when the setting asks for it.
    DarkModeSupport_ = std::make_unique<TDarkMode>();
    if (actions_->acDarkMode->Checked()) DarkModeSupport_->Enable();

    // 17. The device-type pictures (the list drew from the empty list until now), in the
    // variant of the look now in force.
    DeviceImages_->LoadImages(IsDarkColors());

    // 18. The window's texts in the interface language.
    actions_->TranslateForm(*this);
    deviceList_->CaptionColumnMenus();
    deviceList_->NameForAssistiveTechnology();
    TrayIcon_->SetShowCaption(actions_->acShowApp->Caption());

    // 19. The settings take effect (shows the window when nothing else would be seen).
    ApplySettings();

    // 20. The completion step.
    Queue([this] { CompleteStartup(); });

    // The status line from the start; the timer keeps it fresh once start-up completed.
    tmMain_.SetInterval(kTimerIntervalMs);
    tmMain_.SetOnTimer([this] { scanDriver_->TimerTick(); });
}

void TfmQVLMain::BuildLayout() {
    DeviceImages_ = std::make_unique<TOrbiqueImageList>();
    deviceList_ = std::make_unique<TMainDeviceList>(TMainListContext{catalog_, DeviceImages_.get()});
    statusLine_ = std::make_unique<TMainStatusLine>();
    actions_ = std::make_unique<TMainActions>(*this);

    tbMain_ = std::make_unique<widgets::TToolBar>(this);
    tbMain_->SetShowCaptions(true);
    tbMain_->SetButtonSize(kToolButtonSize, kToolButtonSize);
    tbMain_->SetImages(actions_->ilToolbar);
    actions_->FillToolBar(*tbMain_);
    SetToolBarWidget(tbMain_->Widget());

    deviceList_->Setup(this, actions_->pmOperations);
    // Run once the double click is handled: a scan under the dialog's loop may free the row
    // the tree is still handling.
    deviceList_->OnWebPageAction = [this] { Queue([this] { actions_->acWebPage->Execute(); }); };
    deviceList_->OnPropertiesAction = [this] { Queue([this] { actions_->acProperties->Execute(); }); };
    widgets::TControl& list = deviceList_->Control();
    list.Name = "stMainView";
    list.SetExpand(true);
    widgets::SetMargins(list, kListBorder, kListBorder, kListBorder, kListBorder);
    Client().Insert(list);

    statusLine_->OnSettingsClick = [this] { actions_->acSettings->Execute(); };
    statusLine_->OnNoticeClick = [this] { OpenNotices(); };
    TGlimmetHtmlView& status = statusLine_->hvStatus();
    status.SetHeight(kStatusLineHeight);
    status.Control().Name = "hvStatus";
    status.Control().SetExpand(true, false);
    Client().Insert(status.Control());
}

void TfmQVLMain::LoadAllSettings() {
    db_ = &OpenDatabaseShowingWait();
    // How the file was opened is said here and shown in a box once the window is up.
    if (const core::TDatabaseOpenReport& open = core::GetDatabaseOpenReport(); !open.Reason.empty())
        std::fprintf(stderr, "Quenvail: %s\n", open.Reason.c_str());
    TLoadReport report;
    settings_ = LoadSettings(*db_, options_.SettingsEnvironment, report);
    // What was not taken from the stored settings stays told until the user opens it.
    for (const std::string& notice : report.Notices) Notice(TNoticeTopic::ntOther, notice);
    keeper_ = std::make_unique<TMailPasswordKeeper>(settings_, options_.SettingsEnvironment.Keyring, db_->FileName());
    keeper_->OnChange = [this] { widgets::GuardEvent([this] { KeyringChanged(); }); };
    keeper_->Start();
    catalog_.LoadFromDatabase();
    partial_.LoadFromDatabase();
    deviceList_->LoadColumnLayout(settings_.ColumnLayout);
    // The order the user sorted the list by last, and the row spacing: the list was built
    // before the settings were read.
    tree::TRTHeader& header = deviceList_->stMainView().Header();
    header.SetSortColumn(settings_.GenSortColumn);
    header.SetSortDirection(settings_.GenSortDesc ? tree::TSortDirection::sdDescending
                                                  : tree::TSortDirection::sdAscending);
    ApplyListDensity();
    deviceList_->FitColumnSamples();
    deviceList_->BuildVisibleColumnsMenu(*actions_->mmiVisibleColumns);
}

void TfmQVLMain::ConfigureUpdateChecker() {
    TOnlineUpdate& checker = *UpdateChecker_;
    checker.VersionUrl = settings_.VersionFileUrl;
    checker.DownloadUrl = settings_.DownloadPageUrl;
    checker.CAFile = settings_.ExtraCaFile;
    // Its answers come in the interface's language.
    checker.Language = settings_.Language;
}

void TfmQVLMain::CreateTrayIcon() {
    TrayIcon_ = options_.MakeTrayIcon ? options_.MakeTrayIcon(this) : widgets::NewTrayIcon(this);
    TrayIcon_->SetPopupMenu(actions_->pmTrayIcon);
    TrayIcon_->SetTitle(kProductName);
    const os::TIconSize small = os::GetOSUtil().GetSmallIconSize();
    const int32_t size = TrayPictureSize(small.Width, small.Height);
    TrayIcon_->SetIcon(widgets::LoadPngResource("MAIN_TRAY_ICON_WINDOWS_" + std::to_string(size)));
    TrayIcon_->OnClick = [this](widgets::TCustomTrayIcon&) { actions_->acShowApp->Execute(); };
    TrayIcon_->SetVisible(settings_.GenMinToTray && TraySupported());
}

void TfmQVLMain::CompleteStartup() {
    // 1. Every visible column fits, within the monitor's work area.
    deviceList_->stMainView().FitFormWidth(*this);
    // A database set aside or not kept is told before anything else is asked.
    TellDatabaseOpen();
    if (scanDriver_->Quitting) return;
    // 2. The first start asks for the adapter.
    if (settings_.GenIfName.empty() && !HiddenStart_) actions_->acSettings->Execute();
    // The window may have been closed from inside the dialog (a signal, the session's end).
    if (scanDriver_->Quitting) return;
    // 3. The automatic version check when it is due.
    UpdateChecker_->CheckIfDue();
    // 4. From now on the timer refreshes the status line and starts scheduled scans.
    scanDriver_->StartupComplete = true;
    BuildStatus();
}

void TfmQVLMain::FormDestroy() {
    tmMain_.SetEnabled(false);
    rtl::MainDispatcher().RemoveQueued(this);
    // 1. Save while the database and the MAC formatter are still there. A failure is told
    // and the window still goes: the workers must be drained before what they report to is
    // freed.
    if (db_ != nullptr && scanDriver_ != nullptr) {
        try {
            SaveSettings();
        } catch (const std::exception&) {
            // Told on standard error by the save.
        }
    }
    if (scanDriver_ != nullptr) {
        // 2.-4. Every worker asked to stop; their reports are served (and not merged) until
        // the last one is in.
        scanDriver_->Destroying = true;
        runner_->StopNow();
        if (threadedRunner_ != nullptr)
            while (threadedRunner_->Busy()) rtl::MainDispatcher().RunPending(10);
    }
    // 5. The listener, then the lists and the checker.
    DhcpThread_.reset();
    alerts_.reset();
    scanDriver_.reset();
    runner_.reset();
    UpdateChecker_.reset();
    Interfaces_.reset();
    core::OrbiqueInstance.reset();
    widgets::Application().OnException = std::move(previousExceptionHandler_);
}

void TfmQVLMain::FormClose(widgets::TForm&, widgets::TCloseAction& action) {
    if ((settings_.GenMinToTray || HiddenStart_) && !scanDriver_->Quitting && TraySupported()) {
        SaveAllSettings();
        action = widgets::TCloseAction::caHide;
        return;
    }
    scanDriver_->Quitting = true;
    action = widgets::TCloseAction::caHide;
    widgets::Application().Terminate();
}

void TfmQVLMain::SecondInstanceHandler(TAppInstance&, const std::vector<std::string>&) {
    actions_->acShowApp->Execute();
}

void TfmQVLMain::ShowApp() {
    if (Visible())
        BringToFront();
    else
        BringForward();
}

void TfmQVLMain::QuitApp() {
    scanDriver_->Quitting = true;
    SaveAllSettings();
    Close();
}

bool TfmQVLMain::SaveAllSettings() {
    try {
        SaveSettings();
        return true;
    } catch (const std::exception&) {
        return false;  // told by the save
    }
}

void TfmQVLMain::SaveSettings() {
    // An import has put another catalog in the file and the program is about to end: the
    // settings there are the import's, not to be replaced by this session's.
    if (db_->RefusesWrites()) return;
    settings_.ColumnLayout = deviceList_->SaveColumnLayout();
    const tree::TRTHeader& header = deviceList_->stMainView().Header();
    settings_.GenSortColumn = header.SortColumn();
    settings_.GenSortDesc = header.SortDirection() == tree::TSortDirection::sdDescending;
    settings_.AutoUpdateEnabled = UpdateChecker_->AutoUpdateEnabled;
    settings_.AutoUpdateChecked = UpdateChecker_->AutoUpdateChecked;
    try {
        app::SaveSettings(*db_, settings_, keeper_.get());
        TellKeyring();
    } catch (const std::exception& error) {
        Notice(TNoticeTopic::ntSettings,
               rtl::Format(core::Translate("The settings could not be saved: %s"), error.what()));
        // The caller still learns of it; the application's handler need not tell it again.
        toldFailure_ = std::current_exception();
        throw;
    }
    toldFailure_ = nullptr;
    Notice(TNoticeTopic::ntSettings, {});
}

void TfmQVLMain::ApplySettings() {
    ConfigureUpdateChecker();
    app::ApplySettings(settings_, *this, dhcpNoticeGiven_);
    // The user's ranges may have changed.
    if (DhcpThread_) DhcpThread_->SetScope(scanDriver_->DhcpScope());
}

bool TfmQVLMain::TraySupported() const {
    return options_.TraySupported ? options_.TraySupported() : widgets::IsTraySupported();
}

void TfmQVLMain::Queue(std::function<void()> call) {
    rtl::MainDispatcher().Queue([call = std::move(call)] { widgets::GuardEvent(call); }, this);
}

// ---- The status line -------------------------------------------------------------------

void TfmQVLMain::BuildStatus() {
    int64_t queued = 0, running = 0;
    if (threadedRunner_ != nullptr) {
        queued = static_cast<int64_t>(threadedRunner_->QueuedCount());
        running = static_cast<int64_t>(threadedRunner_->RunningCount());
    }
    const rtl::TDateTime now = options_.System.Now ? options_.System.Now() : rtl::Now();
    // The refresh runs twice a second: the adapters are read through the Scan action's
    // throttled check rather than on every refresh.
    const bool adapterAvailable = actions_ ? actions_->AdapterAvailable() : scanDriver_->IsAdapterAvailable();
    TStatusInput input = ReadStatusInput(*deviceList_, settings_, *scanDriver_, adapterAvailable, queued, running, now);
    input.Notice = notices_.Text();
    statusLine_->UpdateStatus(input);
}

// ---- Failures told to the user --------------------------------------------------------------

void TfmQVLMain::Notice(TNoticeTopic topic, const std::string& text) {
    if (text.empty()) {
        if (notices_.Clear(topic) && scanDriver_ != nullptr) BuildStatus();
        return;
    }
    // News only: the same failure at every scan is said once.
    if (!notices_.Add(topic, text)) return;
    std::fprintf(stderr, "Quenvail: %s\n", text.c_str());
    // Loading the settings tells before the parts of the line exist.
    if (scanDriver_ != nullptr) BuildStatus();
}

void TfmQVLMain::Notice(const std::string& text) { Notice(TNoticeTopic::ntListener, text); }

void TfmQVLMain::OpenNotices() {
    const std::vector<std::string> shown = notices_.Open();
    if (shown.empty()) return;
    BuildStatus();
    std::string html;
    for (const std::string& text : shown) html += (html.empty() ? "" : "<br>") + core::HtmlEscape(text);
    ShowMessageBox(TBoxKind::bkError, html, {});
}

void TfmQVLMain::ExceptionNotice(std::exception_ptr failure) {
    if (failure == nullptr || failure == toldFailure_) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        Notice(TNoticeTopic::ntOther, error.what());
    } catch (...) {
        Notice(TNoticeTopic::ntOther, core::Translate("An unknown error occurred"));
    }
}

void TfmQVLMain::TellDatabaseOpen() {
    const core::TDatabaseOpenReport& open = core::GetDatabaseOpenReport();
    if (open.Reason.empty()) return;
    ShowMessageBox(TBoxKind::bkWarning, core::TextToHtml(open.Text(core::Translate)), {});
}

void TfmQVLMain::KeyringChanged() {
    if (alerts_ != nullptr) alerts_->MailPasswordKnown();
    if (keeper_->SaveDue() && scanDriver_ != nullptr)
        static_cast<void>(SaveAllSettings());
    else
        TellKeyring();
}

void TfmQVLMain::TellKeyring() {
    // The same text again is no news; one no longer true leaves the line.
    Notice(TNoticeTopic::ntKeyring, keeper_->NoticeText());
}

void TfmQVLMain::TellRecognitionUnconfigured(const net::TIPAddrList& seen) {
    if (recognitionNoticeGiven_ || seen.empty() || !settings_.AdvOnlineRecog) return;
    if (core::OrbiqueInstance != nullptr && core::OrbiqueInstance->Configured()) return;
    recognitionNoticeGiven_ = true;
    Notice(TNoticeTopic::ntOther, core::Translate("Online device recognition is not configured"));
}

std::shared_ptr<const net::TIfList> TfmQVLMain::Interfaces() {
    Interfaces_ = options_.System.ReadAdapters ? options_.System.ReadAdapters() : net::NewPlatformIfList();
    return Interfaces_;
}

bool TfmQVLMain::CatalogIsReal() const { return !core::GetDatabaseOpenReport().StandIn(); }

void TfmQVLMain::UpdateStatus() { BuildStatus(); }
void TfmQVLMain::RefreshStatus() { BuildStatus(); }

// ---- The scan driver's list side ---------------------------------------------------------

void TfmQVLMain::ClearList() { deviceList_->Clear(); }

const TFoundDeviceItem* TfmQVLMain::FindByAddress(const net::TIPAddr& address) const {
    const tree::PRamulNode node = deviceList_->FindNodeByAddress(address);
    return node == nullptr ? nullptr : deviceList_->GetFoundItem(node);
}

void TfmQVLMain::PutItem(std::unique_ptr<TFoundDeviceItem> item) { deviceList_->PutItem(std::move(item)); }

void TfmQVLMain::ShowScanRunning() {
    actions_->ShowScanState();
    BuildStatus();
}

void TfmQVLMain::ShowScanIdle() {
    actions_->ShowScanState();
    BuildStatus();
}

void TfmQVLMain::ShowError(const std::string& text) { app::ShowError(text); }

void TfmQVLMain::AlertUnknownDevices(const net::TIPAddrList& seen) {
    TellRecognitionUnconfigured(seen);
    if (alerts_ == nullptr) return;
    // A stand-in catalog knows none of the user's devices: every one would be alerted.
    if (!CatalogIsReal()) {
        Notice(TNoticeTopic::ntDatabase,
               core::Translate("No unknown devices are alerted while the device catalog cannot be read"));
        return;
    }
    alerts_->AlertUnknownDevices(seen);
}

// ---- The alerts' side ------------------------------------------------------------------

std::vector<const TFoundDeviceItem*> TfmQVLMain::ListedDevices() const {
    std::vector<const TFoundDeviceItem*> listed;
    for (tree::PRamulNode node : deviceList_->stMainView().WalkAllNodes())
        if (const TFoundDeviceItem* item = deviceList_->GetFoundItem(node)) listed.push_back(item);
    return listed;
}

widgets::TCustomImageList* TfmQVLMain::AlertImages() { return &deviceList_->ilDevices(); }

void TfmQVLMain::RestoreAndShow() {
    if (Visible() && !widgets::FormUsable(this)) BringForward();  // minimised: restored
    actions_->acShowApp->Execute();
}

void TfmQVLMain::SelectFirstUnknown() { deviceList_->SelectFirstUnknown(); }

void TfmQVLMain::SetAlertNotice(const std::string& text) {
    // The alerts' notice replaces their last one.
    notices_.Clear(TNoticeTopic::ntAlerts);
    Notice(TNoticeTopic::ntAlerts, text);
    BuildStatus();
}

// ---- The settings' host -------------------------------------------------------------------

void TfmQVLMain::CleanupData(int32_t retention) { db_->Cleanup(retention); }

void TfmQVLMain::SetIconVisible(bool visible) { TrayIcon_->SetVisible(visible && TraySupported()); }

bool TfmQVLMain::DhcpListenerRunning() const { return DhcpThread_ != nullptr; }

std::string TfmQVLMain::StartDhcpListener(int32_t retryAttempts) {
    DhcpThread_ = std::make_unique<core::TDhcpThread>(
        [this](const net::TIPAddr& ip, const net::THWAddr& mac) { scanDriver_->DhcpDeviceSeen(ip, mac); },
        retryAttempts);
    DhcpThread_->SetScope(scanDriver_->DhcpScope());
    DhcpThread_->Start();
    return DhcpThread_->Listening() ? std::string() : DhcpThread_->NotListeningReason();
}

void TfmQVLMain::StopDhcpListener() { DhcpThread_.reset(); }

bool TfmQVLMain::WindowVisible() const { return Visible(); }

void TfmQVLMain::ShowWindow() { Show(); }

// ---- The actions' host ---------------------------------------------------------------------

int32_t TfmQVLMain::SelectedCount() { return static_cast<int32_t>(deviceList_->stMainView().SelectedCount()); }

const TFoundDeviceItem* TfmQVLMain::FirstSelectedItem() {
    const tree::PRamulNode node = deviceList_->stMainView().FirstSelectedNode();
    return node == nullptr ? nullptr : deviceList_->GetFoundItem(node);
}

std::string TfmQVLMain::CellText(const TFoundDeviceItem& item, int32_t column) {
    return deviceList_->CellText(item, column);
}

std::string TfmQVLMain::DeviceWebPageURL(const TFoundDeviceItem& item) { return app::DeviceWebPageURL(item); }

void TfmQVLMain::RepaintList() {
    // The MAC addresses' form may have changed.
    deviceList_->FitColumnSamples();
    deviceList_->stMainView().InvalidateToBottom(nullptr);
    deviceList_->Table().Invalidate();
}

void TfmQVLMain::ApplyListDensity() { deviceList_->stMainView().SetDensity(TreeDensity); }

bool TfmQVLMain::CanSaveList() { return deviceList_->stMainView().SaveEnabled(); }

void TfmQVLMain::SaveListToFile() { deviceList_->stMainView().SaveToFile(); }

widgets::TCustomImageList* TfmQVLMain::ListImages() { return &deviceList_->ilDevices(); }

TRamulStringTree* TfmQVLMain::DeviceTree() { return deviceList_ ? &deviceList_->stMainView() : nullptr; }

widgets::TCustomImageList* TfmQVLMain::ClassImages() { return DeviceImages_.get(); }

bool TfmQVLMain::DarkModeSupported() { return DarkModeSupport_ != nullptr && DarkModeSupport_->IsSupported(); }

}  // namespace quenvail::app
