/*
 * Builds the main window's commands and keeps them in step with the program's state. Construction
 * makes the toolbar pictures, then the actions, then the menus that show those actions. An action
 * gets two callbacks: one runs its command, the other asks the host for current state and enables
 * or disables the action. The Scan action doubles as Stop and also depends on a throttled, cached
 * reading of the network adapter. The view commands write the user's choice into the host's
 * settings, then repaint, save or offer a restart.
 */
#include "app/GUI.MainView.Actions.h"

#include "app/GUI.CommonTree.h"
#include "app/GUI.MainView.List.h"
#include "app/GUI.MainView.Scan.h"
#include "app/views/GUI.Common.h"
#include "net/addr/Core.Formatter.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::app {

namespace {

// The toolbar's pictures, in the order of TToolbarImage.
constexpr const char* kToolbarPictures[] = {"TOOLBAR_SCAN_",  "TOOLBAR_HELP_", "TOOLBAR_SETTINGS_",
                                            "TOOLBAR_PROPERTIES_", "TOOLBAR_STOP_", "TOOLBAR_CATALOG_"};

// The enum value is itself the image index: Stop is 4 and so takes the fifth prefix,
// "TOOLBAR_STOP_". Reordering either list alone puts wrong pictures on the buttons.
int32_t Picture(TToolbarImage image) { return static_cast<int32_t>(image); }

}  // namespace

// The host is asked for its form during construction, so it must be able to answer by then. Only
// the reference is kept, and the action callbacks go on using it, so the host has to outlive this
// object.
TMainActions::TMainActions(TMainActionsHost& host) : host_(host) {
    Restart = [] { os::GetOSUtil().Restart(); };
    OpenUrl = [](const std::string& url) { return OpenWithDesktop(url); };
    CreateImages();
    CreateActions();
    CreateMenus();
}

TMainActions::~TMainActions() {
    // The hook is static and would outlive this object, so it is cleared first; a form shown later
    // must not call back into a destroyed one. The image list is a member and goes only after this
    // body has emptied owned_.
    widgets::TForm::SetShownHook({});
    // Menus go before the actions they show, each in the reverse order of making.
    while (!owned_.empty()) owned_.pop_back();
}

// NowMs is looked up at each call, so a clock set after construction takes effect at once.
uint64_t TMainActions::Now() const { return NowMs ? NowMs() : rtl::GetTickCount64(); }

void TMainActions::CreateImages() {
    toolbarImages_ = std::make_unique<widgets::TImageList>(24, 24);
    ilToolbar = toolbarImages_.get();
    ilToolbar->BeginUpdate();
    try {
        ilToolbar->RegisterResolutions({24, 32, 48, 64});
        ilToolbar->OnGetWidthForPPI = ilToolbarGetWidthForPPI;
        for (const char* prefix : kToolbarPictures) ilToolbar->AddFromResources(prefix);
    } catch (...) {
        // The update opened above is closed on the failure path too, before the error goes on to
        // the caller.
        ilToolbar->EndUpdate();
        throw;
    }
    ilToolbar->EndUpdate();
}

void TMainActions::CreateActions() {
    auto list = std::make_unique<widgets::TActionList>(&host_.MainForm());
    list->SetName("acMain");
    acMain = list.get();
    // Moving the unique_ptr does not move the list, so acMain stays valid until the destructor
    // empties owned_.
    owned_.push_back(std::move(list));

    // Texts are stored untranslated, to serve later as translation keys. The rule is a member
    // pointer so that several actions can share one. It is called without a null check, so every
    // action needs a rule, even one that is always enabled.
    const auto make = [this](const char* name, const char* caption, const char* hint, int32_t picture,
                             const char* category, std::function<void()> execute,
                             void (TMainActions::*update)(widgets::TAction&)) -> widgets::TAction* {
        widgets::TAction& action = acMain->NewAction(name);
        action.SetCaption(caption);
        action.SetHint(hint);
        action.SetImageIndex(picture);
        action.SetCategory(category);
        action.OnExecute = [execute = std::move(execute)](widgets::TAction&) { execute(); };
        action.OnUpdate = [this, update](widgets::TAction& self) { (this->*update)(self); };
        return &action;
    };
    using T = TMainActions;
    const int32_t none = -1;

    acScanNow = make("acScanNow", "Scan Now", "Scan the network (refresh the display)", Picture(TToolbarImage::Scan),
                     "", [this] { acScanNowExecute(); }, &T::acScanNowUpdate);
    acSettings = make("acSettings", "Settings", "Change settings", Picture(TToolbarImage::Settings), "",
                      [this] { acSettingsExecute(); }, &T::ActionEnabledWhenNotScanning);
    acProperties = make("acProperties", "Properties", "View device properties", Picture(TToolbarImage::Properties),
                        "", [this] { acPropertiesExecute(); }, &T::ActionEnabledWhenSelected);
    acProperties->SetShortCut(widgets::ShortCut(GDK_KEY_p, GDK_CONTROL_MASK));
    acHelp = make("acHelp", "User Manual", "User Manual", Picture(TToolbarImage::Manual), "",
                  [this] { acHelpExecute(); }, &T::ActionEnabledAnyTime);
    // The raw %s stays in the caption and hint until TranslateForm replaces both with the
    // translated pattern and the product name.
    acShowApp = make("acShowApp", "Show %s", "Show %s", none, "", [this] { host_.ShowApp(); }, &T::ActionEnabledAnyTime);
    acQuitApp = make("acQuitApp", "Quit", "", none, "", [this] { host_.QuitApp(); }, &T::ActionEnabledAnyTime);
    acSaveToFile = make("acSaveToFile", "Save...", "Save to file", none, "File", [this] { host_.SaveListToFile(); },
                        &T::acSaveToFileUpdate);
    acAbout = make("acAbout", "About %s", "Show information about %s", none, "Help", [this] { acAboutExecute(); },
                   &T::ActionEnabledAnyTime);
    // The numbers 0, 1 and 2 are stored in ViewMACSeparator and used as array positions in
    // ShowLoadedSettings, so both places must keep the same order.
    acMACDelimNone = make("acMACDelimNone", "AABBCCDDEEFF", "", none, "View", [this] { SetMACSeparator(0); },
                          &T::ActionEnabledAnyTime);
    acMACDelimDash = make("acMACDelimDash", "AA-BB-CC-DD-EE-FF", "", none, "View", [this] { SetMACSeparator(1); },
                          &T::ActionEnabledAnyTime);
    acMACDelimColon = make("acMACDelimColon", "AA:BB:CC:DD:EE:FF", "", none, "View", [this] { SetMACSeparator(2); },
                           &T::ActionEnabledAnyTime);
    // The shared group makes these a radio set. ShowLoadedSettings relies on it: it checks one of
    // them and never unchecks the others.
    for (widgets::TAction* mac : {acMACDelimNone, acMACDelimDash, acMACDelimColon}) {
        mac->SetAutoCheck(true);
        mac->SetGroupIndex(1);
    }
    acDeviceManager = make("acDeviceManager", "Device Catalog", "Open the device catalog",
                           Picture(TToolbarImage::Catalog), "File", [this] { acDeviceManagerExecute(); },
                           &T::ActionEnabledWhenNotScanning);
    acActivity = make("acActivity", "Activity", "", none, "", [this] { acActivityExecute(); },
                      &T::ActionEnabledWhenSelected);
    acActivity->SetShortCut(widgets::ShortCut(GDK_KEY_a, GDK_CONTROL_MASK));
    acDarkMode = make("acDarkMode", "Dark Mode", "", none, "View", [this] { acDarkModeExecute(); },
                      &T::acDarkModeUpdate);
    // acDarkModeExecute reads the new state from the action; without the automatic toggle it would
    // store the old value again.
    acDarkMode->SetAutoCheck(true);
    acWebPage = make("acWebPage", "Web page", "", none, "", [this] { acWebPageExecute(); }, &T::acWebPageUpdate);
    acCheckForUpdates = make("acCheckForUpdates", "Check for Updates", "", none, "Help",
                             [this] { acCheckForUpdatesExecute(); }, &T::ActionEnabledAnyTime);
}

void TMainActions::ActionEnabledWhenNotScanning(widgets::TAction& action) {
    action.SetEnabled(!host_.Scanner().IsScanning());
}

void TMainActions::ActionEnabledWhenSelected(widgets::TAction& action) { action.SetEnabled(host_.SelectedCount() > 0); }

void TMainActions::ActionEnabledAnyTime(widgets::TAction& action) { action.SetEnabled(true); }

void TMainActions::acSaveToFileUpdate(widgets::TAction& action) { action.SetEnabled(host_.CanSaveList()); }

void TMainActions::acDarkModeUpdate(widgets::TAction& action) { action.SetEnabled(host_.DarkModeSupported()); }

// The same test as in acWebPageExecute, so the command is offered just when it would open
// something. A WebPort of 0 means the device has no page.
void TMainActions::acWebPageUpdate(widgets::TAction& action) {
    const TFoundDeviceItem* item = host_.SelectedCount() > 0 ? host_.FirstSelectedItem() : nullptr;
    action.SetEnabled(item != nullptr && item->WebPort != 0);
}

void TMainActions::FillToolBar(widgets::TToolBar& bar) {
    bar.SetImages(ilToolbar);
    bar.SetShowCaptions(true);
    bar.SetButtonSize(60, 60);
    // Button names do not follow the actions: tbWebSite runs acHelp, the User Manual.
    const std::pair<const char*, widgets::TAction*> buttons[] = {
        {"tbScanNow", acScanNow},   {"tbSettings", acSettings},           {"tbProperties", acProperties},
        {"tbWebSite", acHelp},      {"tbDeviceManager", acDeviceManager},
    };
    for (const auto& [name, action] : buttons) bar.Add(widgets::TToolButtonStyle::tbsButton, name).SetAction(action);
}

// ---- Scanning ---------------------------------------------------------------------------

void TMainActions::AdapterCheckDue() { adapterThrottle_.Input(Now()); }

// Between reads the last answer is returned, which is false until the first read. Ran is called
// after the read, so if the read throws, the next call tries again.
bool TMainActions::AdapterAvailable() {
    const uint64_t now = Now();
    if (adapterThrottle_.DueIn(now) == 0) {
        adapterAvailable_ = host_.Scanner().IsAdapterAvailable();
        ++adapterChecks_;
        adapterThrottle_.Ran(now);
    }
    return adapterAvailable_;
}

void TMainActions::acScanNowUpdate(widgets::TAction&) {
    ShowScanState();
    // While a stop is pending the adapter is not asked at all. During a scan the action stays
    // enabled if the adapter is there, because it then serves as Stop.
    acScanNow->SetEnabled(!host_.Scanner().Stopping() && AdapterAvailable());
}

void TMainActions::ShowScanState() {
    // Read once, so that caption, hint and picture agree even if the scan ends meanwhile.
    const bool scanning = host_.Scanner().IsScanning();
    acScanNow->SetCaption(scanning ? scanTexts_.StopCaption : scanTexts_.ScanCaption);
    acScanNow->SetHint(scanning ? scanTexts_.StopHint : scanTexts_.ScanHint);
    acScanNow->SetImageIndex(Picture(scanning ? TToolbarImage::Stop : TToolbarImage::Scan));
}

void TMainActions::acScanNowExecute() {
    TMainScanDriver& scanner = host_.Scanner();
    if (!scanner.IsScanning()) {
        scanner.StartScan(false);
    } else {
        // The driver marks itself stopping and tells every worker; the status line shows it.
        scanner.StopScan();
        host_.UpdateStatus();
    }
    ShowScanState();
    // The request for a fresh adapter reading goes in before UpdateActions, whose rules consult
    // the throttle. Updating here also lets Settings and Device Catalog follow the new scan state
    // without waiting for the next idle update.
    AdapterCheckDue();
    acMain->UpdateActions();
}

// ---- View -------------------------------------------------------------------------------

void TMainActions::SetMACSeparator(int32_t separator) {
    // The formatter is shared, so a repaint is enough to show the new format. The three actions
    // pass 0 to 2, which the narrowing cast keeps intact.
    net::GetFormatter().MACSeparator = static_cast<uint8_t>(separator);
    // Saved with the next save of the settings.
    host_.Settings().ViewMACSeparator = separator;
    host_.RepaintList();
}

void TMainActions::RowSpacingMenuItemClick(widgets::TMenuItem& item) {
    // Items are told apart by address, so translated captions do not matter. Anything other than
    // Compact or Standard counts as 2, expanded.
    const int32_t density = &item == mmiRowSpacingCompact ? 0 : &item == mmiRowSpacingStandard ? 1 : 2;
    // Set before ApplyListDensity, which takes the density from this shared variable and not from
    // the settings.
    TreeDensity = static_cast<tree::TRTDensity>(density);
    host_.Settings().ViewTreeDensity = density;
    host_.ApplyListDensity();
    host_.SaveSettings();
}

void TMainActions::ShowLoadedSettings() {
    const TMainSettings& settings = host_.Settings();
    widgets::TAction* mac[] = {acMACDelimNone, acMACDelimDash, acMACDelimColon};
    const int32_t separator = settings.ViewMACSeparator;
    // A stored value outside the range, such as 3, leaves the checks as they are instead of
    // reading past the array.
    if (separator >= 0 && separator <= 2) mac[separator]->SetChecked(true);
    widgets::TMenuItem* spacing[] = {mmiRowSpacingCompact, mmiRowSpacingStandard, mmiRowSpacingExpanded};
    // Taken from TreeDensity, the density in force, not from ViewTreeDensity; it must already hold
    // the loaded value when this runs.
    const int32_t density = static_cast<int32_t>(TreeDensity);
    if (density >= 0 && density <= 2) spacing[density]->SetChecked(true);
    acDarkMode->SetChecked(settings.DarkMode);
}

void TMainActions::acDarkModeExecute() {
    // The action has toggled itself already: its state is the setting.
    host_.Settings().DarkMode = acDarkMode->Checked();
    SaveAndOfferRestart();
}

void TMainActions::SaveAndOfferRestart() {
    // Saved before the question, so a restarted program finds the new choice, and a user who
    // declines gets it at the next start.
    host_.SaveSettings();
    // An empty Restart is skipped, since calling an empty std::function throws; the question is
    // still asked.
    if (AskRestart() && Restart) Restart();
}

}  // namespace quenvail::app
