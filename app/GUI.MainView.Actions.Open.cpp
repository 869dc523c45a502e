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

// Every setting the dialog edits beside its control, walked one way to fill the dialog and
// the other way to read it back. A choice list reads back only when a choice is made. The
// automatic version check's switch is the version checker's.
template <class TVisitor>
void VisitDialogFields(TfmSettings& d, TMainSettings& s, bool& autoUpdate, TVisitor&& visit) {
    visit(*d.seRescanFreq, s.GenRescanFreq);
    visit(*d.seMaxThreads, s.GenMaxThreads);
    visit(*d.seRetryAttempts, s.GenRetryAttempts);
    visit(*d.cbMinToTray, s.GenMinToTray);
    visit(*d.cbAutoUpdate, autoUpdate);
    visit(*d.edCustomRange, s.AdvCustRange);
    visit(*d.cbDhcpMonitor, s.AdvDhcpMonitor);
    visit(*d.cbOnlineRecog, s.AdvOnlineRecog);
    visit(*d.cbAutoKnownLaa, s.AdvAutoKnownLaa);
    visit(*d.fePlaySound, s.GenSoundAlert);
    visit(*d.feExecCommand, s.GenExecCommand);
    visit(*d.swRetention, s.AdvDataRetention);
    visit(*d.cbEnableEmail, s.AdvEnableMail);
    visit(*d.cbAutoSmtp, s.AdvAutoSmtp);
    visit(*d.cbEmailOnce, s.AdvEmailOnce);
    visit(*d.edMailServer, s.AdvMailServer);
    visit(*d.edRecipients, s.AdvRecipients);
    visit(*d.edUserName, s.AdvMailUserName);
    visit(*d.edPassword, s.AdvMailPassword);
    visit(*d.cmbConnType, s.AdvMailConnection);
}

struct TIntoDialog {
    void operator()(widgets::TSpinEdit& c, const int32_t& v) const { c.SetValue(v); }
    void operator()(widgets::TCheckBox& c, const bool& v) const { c.SetChecked(v); }
    void operator()(widgets::TEdit& c, const std::string& v) const { c.SetText(v); }
    void operator()(widgets::TFileNameEdit& c, const std::string& v) const { c.SetFileName(v); }
    void operator()(TStateSwitch& c, const int32_t& v) const { c.SetItemIndex(v); }
    void operator()(widgets::TComboBox& c, const int32_t& v) const { c.SetItemIndex(v); }
};

struct TFromDialog {
    void operator()(const widgets::TSpinEdit& c, int32_t& v) const { v = c.Value(); }
    void operator()(const widgets::TCheckBox& c, bool& v) const { v = c.Checked(); }
    void operator()(const widgets::TEdit& c, std::string& v) const { v = c.Text(); }
    void operator()(const widgets::TFileNameEdit& c, std::string& v) const { v = c.FileName(); }
    void operator()(const TStateSwitch& c, int32_t& v) const {
        if (c.ItemIndex() >= 0) v = c.ItemIndex();
    }
    void operator()(const widgets::TComboBox& c, int32_t& v) const {
        if (c.ItemIndex() >= 0) v = c.ItemIndex();
    }
};

void CopyIntoDialog(TfmSettings& dialog, TMainSettings& s, bool& autoUpdate) {
    VisitDialogFields(dialog, s, autoUpdate, TIntoDialog{});
    // The keyring has not given the password yet: an empty field would store or clear it.
    dialog.edPassword->SetReadOnly(s.MailPasswordPending);
    // The trust the test e-mail uses; a server trusted in the dialog joins the pins.
    dialog.CaFile = s.ExtraCaFile;
    dialog.CertificatePins = s.CertificatePins;
    dialog.RelayUrl = s.MailRelayUrl;
    dialog.RelaySender = s.MailRelaySender;
}

void CopyFromDialog(TfmSettings& dialog, TMainSettings& s, bool& autoUpdate, const net::TIfList* adapters) {
    const std::string password = s.AdvMailPassword;
    VisitDialogFields(dialog, s, autoUpdate, TFromDialog{});
    // Not editable while the keyring had not answered: the password it gave meanwhile stays.
    if (dialog.edPassword->ReadOnly()) s.AdvMailPassword = password;
    s.AutoUpdateEnabled = autoUpdate;
    // The dialog's check passed these ranges; parsing them again cannot refuse them.
    TLoadReport unused;
    ParseCustomRanges(s, unused);
    const std::vector<const net::TIfItem*> listed = ListedAdapters(adapters);
    const int index = dialog.cmbIfList->ItemIndex();
    if (index >= 0 && static_cast<size_t>(index) < listed.size())
        s.GenIfName = listed[static_cast<size_t>(index)]->GetDisplayName();
    s.CertificatePins = dialog.CertificatePins;
}

// What a row's dialog shows of its catalog entry: a copy, or a new unknown entry for a device
// forgotten since it was listed. Looking never adds to the catalog; only OK does.
core::TDeviceItem ShownEntryOf(const core::TDeviceDict& catalog, const net::THWAddr& mac) {
    const core::TDeviceItem* entry = catalog.Find(mac);
    return entry != nullptr ? *entry : core::TDeviceItem(mac);
}

}  // namespace

void MarkPartialMatches(core::TDeviceDict& catalog, const core::TPartialList& rules, core::TDatabase& database) {
    std::string comment;
    std::vector<core::TDeviceItem*> matching;
    for (const auto& [mac, entry] : catalog)
        // A device the user knows keeps the comment the user gave it.
        if (!entry->Known && rules.FindByHWAddr(mac, comment)) matching.push_back(entry.get());
    // All marks or none, in the catalog as in the database.
    core::ChangeEntries(
        matching,
        [&rules](core::TDeviceItem& entry) {
            std::string ruleComment;
            if (!rules.FindByHWAddr(entry.HWAddr, ruleComment)) return;
            entry.Known = true;
            entry.Info = ruleComment;
        },
        database);
}

void TMainActions::acSettingsExecute() {
    // The icon's menu still works under a modal window: a second request brings the open
    // dialog to the front.
    if (openSettings_ != nullptr) {
        openSettings_->BringToFront();
        return;
    }
    TMainSettings& settings = host_.Settings();
    TOnlineUpdate& checker = host_.UpdateChecker();
    try {
        // One reading for the dialog's list and for the choice made in it, kept while the
        // dialog lives.
        const std::shared_ptr<const net::TIfList> adapters = host_.Interfaces();
        TfmSettings dialog(&host_.MainForm());
        struct TOpenMark {
            widgets::TForm*& open;
            ~TOpenMark() { open = nullptr; }
        };
        openSettings_ = &dialog;
        const TOpenMark mark{openSettings_};
        dialog.SetAdapters(settings.GenIfName, adapters.get());
        CopyIntoDialog(dialog, settings, checker.AutoUpdateEnabled);
        if (dialog.ShowModal() == widgets::mrOk) {
            CopyFromDialog(dialog, settings, checker.AutoUpdateEnabled, adapters.get());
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
    const core::TDeviceItem entry = ShownEntryOf(host_.Catalog(), mac);
    TfmProperties dialog(&host_.MainForm(), mac, host_.CellText(*item, kColumnAddress), host_.CellText(*item, kColumnMAC),
                         host_.CellText(*item, kColumnVendor), host_.CellText(*item, kColumnName), entry.FirstSeen,
                         entry.LastSeen, item->WebPort != 0 ? host_.DeviceWebPageURL(*item) : std::string());
    dialog.ShowEntry(entry);
    core::TDatabase* database = &host_.Database();
    dialog.OnShowActivity = [database](TfmProperties& shown) { ShowActivityOf(shown, {database, 0}); };
    if (dialog.ShowModal() != widgets::mrOk) return;
    // The entry changes only once the database has it: the list shows what is stored. A
    // scan under the dialog may have changed it meanwhile; only the user's edits go in.
    if (dialog.Edited())
        core::ChangeEntries({&host_.Catalog().FindOrAdd(mac)},
                            [&dialog](core::TDeviceItem& entry) { dialog.ApplyEdits(entry); }, host_.Database());
    host_.RepaintList();
    host_.UpdateStatus();
}

void TMainActions::acActivityExecute() {
    const TFoundDeviceItem* item = host_.SelectedCount() > 0 ? host_.FirstSelectedItem() : nullptr;
    if (item == nullptr) return;
    const core::TDeviceItem entry = ShownEntryOf(host_.Catalog(), item->HWAddr);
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
        // A database import stops the scans and holds them through its restart notice; the
        // process then ends. An import that failed leaves the scans to go on.
        dialog.OnStopScans = [this] { host_.Scanner().HoldScans(); };
        dialog.OnResumeScans = [this] { host_.Scanner().ResumeScans(); };
        dialog.ShowModal();
        host_.Scanner().ResumeScans();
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
