// The actions that open a window or a web page: Settings, Properties, Activity, Device
// Catalog, About, Check for Updates, User Manual and a device's web page.

#include "app/GUI.MainView.Actions.h"

#include "app/GUI.MainView.Scan.h"
#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.About.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.Settings.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/i18n/Core.Lang.h"
#include "platform/os/Core.AutoRun.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::app {

namespace {

// Device list columns whose texts the windows show.
constexpr int32_t kColumnAddress = 0;
constexpr int32_t kColumnMAC = 1;
constexpr int32_t kColumnName = 3;
constexpr int32_t kColumnVendor = 6;

void CopyIntoDialog(TfmSettings& dialog, const TMainSettings& s, bool autoUpdate) {
    dialog.seRescanFreq->SetValue(s.GenRescanFreq);
    dialog.seMaxThreads->SetValue(s.GenMaxThreads);
    dialog.seRetryAttempts->SetValue(s.GenRetryAttempts);
    dialog.cbMinToTray->SetChecked(s.GenMinToTray);
    dialog.cbAutoUpdate->SetChecked(autoUpdate);
    dialog.edCustomRange->SetText(s.AdvCustRange);
    dialog.cbDhcpMonitor->SetChecked(s.AdvDhcpMonitor);
    dialog.cbOnlineRecog->SetChecked(s.AdvOnlineRecog);
    dialog.cbAutoKnownLaa->SetChecked(s.AdvAutoKnownLaa);
    dialog.fePlaySound->SetFileName(s.GenSoundAlert);
    dialog.feExecCommand->SetFileName(s.GenExecCommand);
    dialog.swRetention->SetItemIndex(s.AdvDataRetention);
    dialog.cbEnableEmail->SetChecked(s.AdvEnableMail);
    dialog.cbAutoSmtp->SetChecked(s.AdvAutoSmtp);
    dialog.cbEmailOnce->SetChecked(s.AdvEmailOnce);
    dialog.edMailServer->SetText(s.AdvMailServer);
    dialog.edRecipients->SetText(s.AdvRecipients);
    dialog.edUserName->SetText(s.AdvMailUserName);
    dialog.edPassword->SetText(s.AdvMailPassword);
    dialog.cmbConnType->SetItemIndex(s.AdvMailConnection);
    // The trust the test e-mail uses; a server trusted in the dialog joins the pins.
    dialog.CaFile = s.ExtraCaFile;
    dialog.CertificatePins = s.CertificatePins;
}

void CopyFromDialog(const TfmSettings& dialog, TMainSettings& s, const net::TIfList* adapters) {
    s.GenRescanFreq = dialog.seRescanFreq->Value();
    s.GenMaxThreads = dialog.seMaxThreads->Value();
    s.GenRetryAttempts = dialog.seRetryAttempts->Value();
    s.GenMinToTray = dialog.cbMinToTray->Checked();
    s.AutoUpdateEnabled = dialog.cbAutoUpdate->Checked();
    s.AdvCustRange = dialog.edCustomRange->Text();
    // The dialog's check passed these ranges; parsing them again cannot refuse them.
    TLoadReport unused;
    ParseCustomRanges(s, unused);
    s.AdvDhcpMonitor = dialog.cbDhcpMonitor->Checked();
    s.AdvOnlineRecog = dialog.cbOnlineRecog->Checked();
    s.AdvAutoKnownLaa = dialog.cbAutoKnownLaa->Checked();
    s.GenSoundAlert = dialog.fePlaySound->FileName();
    s.GenExecCommand = dialog.feExecCommand->FileName();
    if (dialog.swRetention->ItemIndex() >= 0) s.AdvDataRetention = dialog.swRetention->ItemIndex();
    s.AdvEnableMail = dialog.cbEnableEmail->Checked();
    s.AdvAutoSmtp = dialog.cbAutoSmtp->Checked();
    s.AdvEmailOnce = dialog.cbEmailOnce->Checked();
    s.AdvMailServer = dialog.edMailServer->Text();
    s.AdvRecipients = dialog.edRecipients->Text();
    s.AdvMailUserName = dialog.edUserName->Text();
    s.AdvMailPassword = dialog.edPassword->Text();
    if (dialog.cmbConnType->ItemIndex() >= 0) s.AdvMailConnection = dialog.cmbConnType->ItemIndex();
    const std::vector<const net::TIfItem*> listed = ListedAdapters(adapters);
    const int index = dialog.cmbIfList->ItemIndex();
    if (index >= 0 && static_cast<size_t>(index) < listed.size())
        s.GenIfName = listed[static_cast<size_t>(index)]->GetDisplayName();
    s.CertificatePins = dialog.CertificatePins;
}

}  // namespace

void MarkPartialMatches(core::TDeviceDict& catalog, const core::TPartialList& rules, core::TDatabase& database) {
    std::string comment;
    for (const auto& [mac, entry] : catalog) {
        // A device the user knows keeps the comment the user gave it.
        if (entry->Known || !rules.FindByHWAddr(mac, comment)) continue;
        entry->Known = true;
        entry->Info = comment;
        database.SaveDevice(*entry);
    }
}

void TMainActions::acSettingsExecute() {
    TMainSettings& settings = host_.Settings();
    TOnlineUpdate& checker = host_.UpdateChecker();
    try {
        TfmSettings dialog(&host_.MainForm());
        dialog.SetAdapters(settings.GenIfName, host_.Interfaces());
        CopyIntoDialog(dialog, settings, checker.AutoUpdateEnabled);
        if (dialog.ShowModal() == widgets::mrOk) {
            CopyFromDialog(dialog, settings, host_.Interfaces());
            checker.AutoUpdateEnabled = settings.AutoUpdateEnabled;
            host_.SetHiddenStart(os::AutoRunStatus().IsEnabled());
            MarkPartialMatches(host_.Catalog(), core::GetPartialList(), host_.Database());
            host_.Scanner().ScheduleNextScan();
            host_.SaveSettings();
        }
    } catch (...) {
        // Whatever happened, the settings in force take effect and the status line follows.
        host_.ApplySettings();
        host_.UpdateStatus();
        throw;
    }
    host_.ApplySettings();
    host_.UpdateStatus();
    AdapterCheckDue();
}

void TMainActions::acPropertiesExecute() {
    const TFoundDeviceItem* item = host_.SelectedCount() > 0 ? host_.FirstSelectedItem() : nullptr;
    if (item == nullptr) return;
    // The node may be replaced while the dialog is open: keep what is needed of it.
    const net::THWAddr mac = item->HWAddr;
    const core::TDeviceItem& entry = host_.Catalog().FindOrAdd(mac);
    TfmProperties dialog(&host_.MainForm(), mac, host_.CellText(*item, kColumnAddress), host_.CellText(*item, kColumnMAC),
                         host_.CellText(*item, kColumnVendor), host_.CellText(*item, kColumnName), entry.FirstSeen,
                         entry.LastSeen, item->WebPort != 0 ? host_.DeviceWebPageURL(*item) : std::string());
    dialog.cbKnownDevice->SetChecked(entry.Known);
    dialog.mmComment->SetText(entry.Info);
    dialog.SetIconIndex(entry.ImageIndex);
    core::TDatabase* database = &host_.Database();
    dialog.OnShowActivity = [database](TfmProperties& shown) { ShowActivityOf(shown, {database, 0}); };
    if (dialog.ShowModal() != widgets::mrOk) return;
    core::TDeviceItem& edited = host_.Catalog().FindOrAdd(mac);
    edited.Known = dialog.cbKnownDevice->Checked();
    edited.Info = dialog.mmComment->Text();
    edited.ImageIndex = dialog.IconIndex();
    host_.Database().SaveDevice(edited);
    host_.RepaintList();
    host_.UpdateStatus();
}

void TMainActions::acActivityExecute() {
    const TFoundDeviceItem* item = host_.SelectedCount() > 0 ? host_.FirstSelectedItem() : nullptr;
    if (item == nullptr) return;
    const core::TDeviceItem& entry = host_.Catalog().FindOrAdd(item->HWAddr);
    // Not modal; the window frees itself when it is closed.
    auto* window = new TfmActivity(&host_.MainForm(), item->HWAddr, host_.CellText(*item, kColumnMAC),
                                   host_.CellText(*item, kColumnVendor), host_.CellText(*item, kColumnName),
                                   entry.ImageIndex, entry.Known, {&host_.Database(), 0});
    window->Show();
}

void TMainActions::acDeviceManagerExecute() {
    {
        TfmDeviceManager dialog(&host_.MainForm(), {&host_.Database(), &host_.Catalog()});
        dialog.SetImages(host_.ListImages(), host_.ClassImages());
        dialog.ShowModal();
    }
    // Comments and marks may have changed.
    host_.RepaintList();
    host_.UpdateStatus();
}

void TMainActions::acAboutExecute() {
    const TMainSettings& settings = host_.Settings();
    TfmAbout dialog(&host_.MainForm(), ReadAboutStats(host_.Database()),
                    TAboutLinks{settings.WebPageUrl, settings.SupportPageUrl}, rtl::Now());
    dialog.ShowModal();
}

void TMainActions::acCheckForUpdatesExecute() { host_.UpdateChecker().Check(false); }

void TMainActions::acHelpExecute() { OpenConfiguredPage(host_.Settings().ManualPageUrl); }

void TMainActions::acWebPageExecute() {
    const TFoundDeviceItem* item = host_.SelectedCount() > 0 ? host_.FirstSelectedItem() : nullptr;
    if (item == nullptr || item->WebPort == 0) return;
    OpenUrl(host_.DeviceWebPageURL(*item));
}

void TMainActions::OpenConfiguredPage(const std::string& url) {
    // Nothing about the maker's site is built in: without an address the user hears why.
    if (url.empty()) {
        ShowInfo(core::Translate("The address of this page is not configured"));
        return;
    }
    OpenUrl(url);
}

}  // namespace quenvail::app
