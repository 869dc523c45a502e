#pragma once
// The main window's commands: the action list with every action's caption, hint, shortcut,
// picture and enabled rule, the main menu, the list's context menu and the icon's menu,
// the MAC format and row spacing, the Language menu and dark mode (both asking to restart),
// the windows the actions open, and the translation of every form before it is shown.
//
// The window owns one TMainActions and answers its questions through TMainActionsHost; the
// actions never reach into the window's controls themselves, so they are tested with a
// host of the test's own. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Settings.h"
#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Actions.Throttle.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.ImageList.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.ToolBar.h"

namespace quenvail::core {
class TDatabase;
class TDeviceDict;
class TPartialList;
}  // namespace quenvail::core
namespace quenvail::net {
class TIfList;
}  // namespace quenvail::net

namespace quenvail::app {

struct TFoundDeviceItem;
class TMainScanDriver;
class TOnlineUpdate;
class TRamulStringTree;

// Indices into the toolbar's image list (the "TOOLBAR_" pictures).
enum class TToolbarImage : int32_t { Scan = 0, Manual = 1, Settings = 2, Properties = 3, Stop = 4, Catalog = 5 };

// What the actions need of the main window.
class TMainActionsHost {
public:
    virtual ~TMainActionsHost() = default;

    // ---- The window.
    virtual widgets::TForm& MainForm() = 0;
    // Shows the window (or brings it to the front when it is visible).
    virtual void ShowApp() = 0;
    // Quitting: sets the window's quitting state, saves the settings and closes the window.
    virtual void QuitApp() = 0;
    // After OK in the settings dialog: whether the window counts as started hidden.
    virtual void SetHiddenStart(bool hidden) = 0;

    // ---- Settings, catalog and database.
    virtual TMainSettings& Settings() = 0;
    virtual core::TDatabase& Database() = 0;
    virtual core::TDeviceDict& Catalog() = 0;
    // The adapters the settings dialog offers, as the system has them now (one plugged in
    // or connected after start too); the caller keeps the reading for as long as it uses
    // it. Null: none read.
    virtual std::shared_ptr<const net::TIfList> Interfaces() = 0;
    virtual void SaveSettings() = 0;
    // Applies the settings (retention, icon, DHCP listener, window).
    virtual void ApplySettings() = 0;

    // ---- Scanning (the Scan action reads the chosen adapter's availability through it at
    // most once per throttle period, never per idle call).
    virtual TMainScanDriver& Scanner() = 0;

    // ---- The device list.
    virtual int32_t SelectedCount() = 0;
    // The first selected node's item; null without a selection.
    virtual const TFoundDeviceItem* FirstSelectedItem() = 0;
    // The text the list shows in a cell of that item (0 address, 1 MAC, 3 name, 6 vendor).
    virtual std::string CellText(const TFoundDeviceItem& item, int32_t column) = 0;
    // "http://host:port" of an item with a web port.
    virtual std::string DeviceWebPageURL(const TFoundDeviceItem& item) = 0;
    virtual void RepaintList() = 0;
    // The list takes the shared row density (0 compact, 1 standard, 2 expanded).
    virtual void ApplyListDensity() = 0;
    // The list's save-to-file and whether it has a node to save.
    virtual bool CanSaveList() = 0;
    virtual void SaveListToFile() = 0;
    // Rebuilds the status line.
    virtual void UpdateStatus() = 0;
    // The device list's pictures and the device-class pictures, for the catalog window
    // (null: none).
    virtual widgets::TCustomImageList* ListImages() = 0;
    virtual widgets::TCustomImageList* ClassImages() = 0;
    // The device list, whose column headings TranslateForm translates with the window's
    // texts (null: none yet).
    virtual TRamulStringTree* DeviceTree() = 0;

    // ---- Services.
    virtual TOnlineUpdate& UpdateChecker() = 0;
    virtual bool DarkModeSupported() = 0;
};

// After OK in the settings dialog: every catalog entry not yet known whose MAC matches a
// partial-MAC rule becomes known with the rule's comment, and is stored. A device the user
// already knows keeps its own comment.
void MarkPartialMatches(core::TDeviceDict& catalog, const core::TPartialList& rules, core::TDatabase& database);

class TMainActions {
public:
    // Makes the actions, the image list and the three menus, owned by the host's form, and
    // puts the main menu on the form. Nothing is translated yet (TranslateForm).
    explicit TMainActions(TMainActionsHost& host);
    ~TMainActions();
    TMainActions(const TMainActions&) = delete;
    TMainActions& operator=(const TMainActions&) = delete;

    // Adds the five toolbar buttons (Scan, Settings, Properties, User Manual, Device
    // Catalog), bound to their actions, with captions and the toolbar's pictures.
    void FillToolBar(widgets::TToolBar& bar);

    // ---- Start-up, in the window's creation order.
    // The radio items of the Language menu (the dictionary's languages, the current one
    // checked), then every form shown from now on is translated first (the forms' shown
    // hook), and the Quit action answers the end of the session (EndSession).
    void BuildLanguageMenu();
    // Checks the MAC format action and the row spacing item of the loaded settings, and
    // Dark Mode from the DarkMode setting.
    void ShowLoadedSettings();
    // The session ends (a signal): runs Quit.
    void EndSession();

    // ---- Translation.
    // Translates the form's own texts and those of every component it owns, then the
    // product name into Show and About.
    void TranslateForm(widgets::TForm& form);
    // Translates one component's texts (not those of the components it owns).
    void TranslateComponent(widgets::TComponent& component);
    // Every column heading of a list, then the columns' least widths fitted to them.
    static void TranslateTree(TRamulStringTree& tree);
    // Runs after a form shown for the first time has been translated (tests answer the
    // windows the actions open here).
    std::function<void(widgets::TForm&)> OnFormShown;

    // Scan Now or Stop Now, with its hint and picture, as the scan state asks; the update
    // handler keeps it in step, the window may call it when a scan starts or ends.
    void ShowScanState();

    // ---- Restarting after a change of language or dark mode. By default the program's
    // executable again with "/restart" (TOSUtil::Restart); tests set their own.
    std::function<void()> Restart;
    // The clock of the adapter check's throttle, in milliseconds (default: the monotonic
    // tick); tests move their own.
    std::function<uint64_t()> NowMs;
    // Opens a web address (default: the desktop's handler through TOSUtil::ShellOpen).
    std::function<bool(const std::string&)> OpenUrl;

    // ---- Components (owned by the host's form).
    widgets::TActionList* acMain = nullptr;
    widgets::TAction* acScanNow = nullptr;
    widgets::TAction* acSettings = nullptr;
    widgets::TAction* acProperties = nullptr;
    widgets::TAction* acHelp = nullptr;
    widgets::TAction* acShowApp = nullptr;
    widgets::TAction* acQuitApp = nullptr;
    widgets::TAction* acSaveToFile = nullptr;
    widgets::TAction* acAbout = nullptr;
    widgets::TAction* acMACDelimNone = nullptr;
    widgets::TAction* acMACDelimDash = nullptr;
    widgets::TAction* acMACDelimColon = nullptr;
    widgets::TAction* acDeviceManager = nullptr;
    widgets::TAction* acActivity = nullptr;
    widgets::TAction* acDarkMode = nullptr;
    widgets::TAction* acWebPage = nullptr;
    widgets::TAction* acCheckForUpdates = nullptr;

    widgets::TMainMenu* mmMain = nullptr;
    widgets::TMenuItem* mmiVisibleColumns = nullptr;  // filled by the device list
    widgets::TMenuItem* mmiLanguage = nullptr;
    widgets::TMenuItem* mmiRowSpacingCompact = nullptr;
    widgets::TMenuItem* mmiRowSpacingStandard = nullptr;
    widgets::TMenuItem* mmiRowSpacingExpanded = nullptr;
    widgets::TPopupMenu* pmOperations = nullptr;  // the list's context menu
    widgets::TPopupMenu* pmTrayIcon = nullptr;    // the notification-area icon's menu
    widgets::TImageList* ilToolbar = nullptr;

    // ---- Handlers (also run by the list's clicks and the status line's link).
    void acScanNowExecute();
    // Enabled while no stop is pending and the chosen adapter is available.
    void acScanNowUpdate(widgets::TAction& action);
    void acSettingsExecute();
    void acPropertiesExecute();
    void acHelpExecute();
    void acAboutExecute();
    void acDeviceManagerExecute();
    void acActivityExecute();
    void acDarkModeExecute();
    void acWebPageExecute();
    void acWebPageUpdate(widgets::TAction& action);
    void acDarkModeUpdate(widgets::TAction& action);
    void acSaveToFileUpdate(widgets::TAction& action);
    // The shared enabled rules.
    void ActionEnabledWhenNotScanning(widgets::TAction& action);
    void ActionEnabledWhenSelected(widgets::TAction& action);
    void ActionEnabledAnyTime(widgets::TAction& action);
    void acCheckForUpdatesExecute();
    void SetMACSeparator(int32_t separator);
    void RowSpacingMenuItemClick(widgets::TMenuItem& item);
    void LanguageMenuClick(widgets::TMenuItem& item);

    // Whether the chosen adapter is there, read at most once per period (the Scan action's
    // enabled state and the status line share it).
    bool AdapterAvailable();
    // How many times the adapter was read for the Scan action's enabled state. A Scan,
    // Stop or settings change asks for a read within the throttle's gap; otherwise the
    // adapter is read once per period however often the actions are updated.
    uint64_t AdapterChecks() const { return adapterChecks_; }

private:
    void CreateActions();
    void CreateMenus();
    void CreateImages();
    // Opens url, or says in a box that the page's address (what) is not configured.
    void OpenConfiguredPage(const std::string& url);
    // Saves the settings, asks to restart and restarts on "Restart Now".
    void SaveAndOfferRestart();
    void AdapterCheckDue();
    uint64_t Now() const;

    TMainActionsHost& host_;
    std::vector<std::unique_ptr<widgets::TComponent>> owned_;
    std::unique_ptr<widgets::TImageList> toolbarImages_;
    // The Language items' names, by the items' Tag (captions may change in translation).
    std::vector<std::string> languageNames_;
    struct TScanTexts {
        std::string ScanCaption, ScanHint, StopCaption, StopHint;
    };
    TScanTexts scanTexts_{"Scan Now", "Scan the network (refresh the display)", "Stop Now", "Stop scanning the network"};
    widgets::TUpdateThrottle adapterThrottle_{250, 1000};
    bool adapterAvailable_ = false;
    uint64_t adapterChecks_ = 0;
    // The settings dialog while it is open: there is one at a time.
    widgets::TForm* openSettings_ = nullptr;
};

}  // namespace quenvail::app
