// The main window made in the test's own process on GTK, with a notification icon of the
// test's own: what closing does for each combination of the icon setting, a hidden start,
// a desktop with or without a notification area and a quit already under way; the icon as
// creation leaves it and its click; the completion step run from the queue; the window as
// the unknown-device alerts' side: its list, its pop-up, its status line's notice; failures
// of event handlers and queued calls in that notice until the user opens it or they are
// over; a catalog locked by another program told in a box at start and alerting no device;
// the sort order, row spacing, checker's language and the list's spoken name from the
// settings; the day of a check made by hand saved; the adapters the settings dialog offers;
// scans and a joiner's second probe under the catalog window and a message box; a device
// forgotten there staying forgotten while its row is shown; recognition without a service
// told once; a row's double click under a scan.

#include "app/GUI.MainView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/GUI.MainView.Actions.h"
#include "app/GUI.MainView.List.h"
#include "app/GUI.MainView.Status.h"
#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.MessageBox.h"
#include "app/views/GUI.NotifyPopup.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.Settings.h"
#include "app/tests/MainWindowRig.h"
#include "app/tests/NotifyPopups.h"
#include "app/views/tests/BoxesClosed.h"
#include "net/addr/Core.Formatter.h"
#include "net/system/tests/TestIfList.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/probe/Core.ScanDriver.h"
#include "tree/core/Ramulet.Core.MouseMessage.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.TrayIcon.h"
#include "platform/widgets/tests/AccessibleProbe.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using testing::Device;
using testing::TBoxesAnswered;
using testing::TLanguageStarted;
using testing::TScanningWindow;

class MainWindowTest : public testing::TMainWindowRig {};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

using testing::OpenPopups;

TEST_F(MainWindowTest, ClosingHidesOnlyWhileTheIconIsInUseAndOtherwiseQuits) {
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(false);
    struct TCase {
        bool minToTray, hiddenStart, trayOffered, quitting;
        bool hides;
    };
    const TCase cases[] = {
        {true, false, true, false, true},    // the icon setting
        {false, true, true, false, true},    // started by autostart: hides without the setting
        {false, false, true, false, false},  // neither: closing ends the program
        {true, true, false, false, false},   // no notification area: never hidden away
        {true, true, true, true, false},     // Quit under way: the window closes
    };
    for (const TCase& c : cases) {
        form->Settings().GenMinToTray = c.minToTray;
        form->SetHiddenStart(c.hiddenStart);
        trayOffered_ = c.trayOffered;
        form->ScanDriver().Quitting = c.quitting;
        widgets::TCloseAction action = widgets::TCloseAction::caFree;
        form->FormClose(*form, action);
        const std::string name = std::to_string(c.minToTray) + std::to_string(c.hiddenStart) +
                                 std::to_string(c.trayOffered) + std::to_string(c.quitting);
        EXPECT_EQ(action, widgets::TCloseAction::caHide) << name;
        EXPECT_EQ(form->IsQuitting(), !c.hides) << name;
    }
}

TEST_F(MainWindowTest, TheIconIsMadeWithTheWindowAndItsClickShowsTheWindow) {
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(false);
    ASSERT_NE(icon_, nullptr);
    EXPECT_EQ(icon_->Title, "Quenvail");
    EXPECT_EQ(icon_->ShowCaption, form->Actions().acShowApp->Caption());
    EXPECT_NE(icon_->ShowCaption.find("Quenvail"), std::string::npos) << "Show %s with the product's name";
    EXPECT_TRUE(icon_->Visible()) << "GenMinToTray";
    EXPECT_EQ(icon_->PopupMenu(), form->Actions().pmTrayIcon);
    const int32_t size = TfmQVLMain::TrayPictureSize(os::GetOSUtil().GetSmallIconSize().Width,
                                                     os::GetOSUtil().GetSmallIconSize().Height);
    EXPECT_EQ(icon_->Icon().Width, size);

    form->Hide();
    ASSERT_FALSE(form->Visible());
    icon_->OnClick(*icon_);
    EXPECT_TRUE(form->Visible());
}

TEST_F(MainWindowTest, TheCompletionStepRunsAfterTheCreation) {
    // Started hidden: no settings dialog although no adapter is chosen.
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
    EXPECT_FALSE(form->IsStartupComplete()) << "queued behind the creation";
    EXPECT_FALSE(form->Visible()) << "the icon is in use, so the window stays hidden";
    rtl::MainDispatcher().RunPending(0);
    EXPECT_TRUE(form->IsStartupComplete());
}

// What the window takes from the stored settings beyond their values: the list's sort
// order and row spacing, and the version check's language; the sort order the user gives
// the header goes back at the next save.
TEST_F(MainWindowTest, SortOrderRowSpacingAndTheCheckersLanguageComeFromTheSettings) {
    const TLanguageStarted language;
    core::TDatabase& db = core::GetDatabase();
    db.SetConfigInteger("GenSortColumn", 0);
    db.SetConfigBoolean("GenSortDesc", true);
    db.SetConfigInteger("ViewTreeDensity", 0);
    db.SetConfigText("Language", "German");
    {
        const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
        tree::TRTHeader& header = form->DeviceList().stMainView().Header();
        EXPECT_EQ(header.SortColumn(), 0);
        EXPECT_EQ(header.SortDirection(), tree::TSortDirection::sdDescending);
        EXPECT_EQ(form->DeviceList().stMainView().Density(), tree::TRTDensity::vdCompact);
        EXPECT_EQ(form->UpdateChecker().Language, "German");
        // The list was made before the language was chosen; a screen reader names it in German.
        EXPECT_EQ(widgets::testing::ReadAccessible(form->DeviceList().Control()).Name, "Geräte");
        // Rows put in later take their place in that order: the addresses descending.
        for (const char* address : {"192.168.1.2", "192.168.1.10", "192.168.1.3"})
            form->PutItem(Device(address, "00-11-22-33-44-02"));
        std::vector<std::string> order;
        for (tree::PRamulNode node : form->DeviceList().stMainView().WalkAllNodes())
            order.push_back(form->CellText(*form->DeviceList().GetFoundItem(node), 0));
        EXPECT_EQ(order, (std::vector<std::string>{"192.168.1.10", "192.168.1.3", "192.168.1.2"}));
        header.SetSortColumn(1);
        header.SetSortDirection(tree::TSortDirection::sdAscending);
        EXPECT_TRUE(form->SaveAllSettings());
        EXPECT_EQ(db.GetConfigInteger("GenSortColumn", -9), 1);
        EXPECT_FALSE(db.GetConfigBoolean("GenSortDesc", true));
    }
}

// The checker holds the automatic switch and the day: a check made by hand with automatic
// checks off sets the day, and the next save stores it, also after the settings were applied
// again.
TEST_F(MainWindowTest, TheDayOfACheckMadeByHandIsSavedWithAutomaticChecksOff) {
    core::TDatabase& db = core::GetDatabase();
    db.SetConfigBoolean("AutoUpdateEnabled", false);
    db.SetConfigDateTime("AutoUpdateChecked", 45000);
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
    TOnlineUpdate& checker = form->UpdateChecker();
    ASSERT_FALSE(checker.AutoUpdateEnabled);
    ASSERT_EQ(checker.AutoUpdateChecked, 45000);
    checker.AutoUpdateChecked = 46001;  // what a finished check leaves, whatever the switch
    form->ApplySettings();              // as after the settings dialog, confirmed or not
    EXPECT_EQ(checker.AutoUpdateChecked, 46001);
    EXPECT_TRUE(form->SaveAllSettings());
    EXPECT_EQ(db.GetConfigDateTime("AutoUpdateChecked", 0), 46001.0);
    EXPECT_FALSE(db.GetConfigBoolean("AutoUpdateEnabled", true));
}

// The captions a menu shows, its submenus' after their item's.
std::vector<std::string> MenuTexts(const widgets::TMenuItem& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.Count(); ++i) {
        const widgets::TMenuItem& item = menu.Item(i);
        texts.push_back(item.Action() != nullptr ? item.Action()->Caption() : item.Caption());
        for (std::string& text : MenuTexts(item)) texts.push_back(std::move(text));
    }
    return texts;
}

bool Lists(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The language chosen in the program, not the desktop's, names the list's headings and the
// items of its menus, made before the settings were read, and the notices of the reading.
TEST_F(MainWindowTest, TheListsHeadingsMenusAndNoticesSpeakTheChosenLanguageNotTheDesktops) {
    const TLanguageStarted language;
    const struct {
        const char* desktop;
        const char* chosen;
        const char* heading;  // the first column's
        const char* copyAll;
        const char* copyMenu;
        const char* notice;
    } cases[] = {
        {"German", "English", "IP address", "Copy All", "Copy...", "Part of the stored address ranges is not used"},
        {"English", "German", "IP-Adresse", "Alles kopieren", "Kopieren...",
         "Ein Teil der gespeicherten Adressbereiche wird nicht verwendet"},
    };
    core::GetDatabase().SetConfigText("AdvCustRange", "10.9.1.1-10.9.1.9, 10.9.1.x");
    for (const auto& c : cases) {
        core::Lang->SetLanguage(c.desktop);
        core::GetDatabase().SetConfigText("Language", c.chosen);
        const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
        ASSERT_EQ(core::Lang->LanguageName(), c.chosen);
        EXPECT_EQ(form->DeviceList().stMainView().Header().Columns()[0].Text(), c.heading) << c.chosen;
        const std::vector<std::string> rowMenu = MenuTexts(form->Actions().pmOperations->Items());
        EXPECT_TRUE(Lists(rowMenu, c.copyAll)) << c.chosen;
        EXPECT_TRUE(Lists(rowMenu, c.copyMenu)) << c.chosen;
        EXPECT_TRUE(Lists(rowMenu, c.heading)) << "the column's copy command, in " << c.chosen;
        EXPECT_EQ(MenuTexts(form->DeviceList().pmColumns().Items()).at(0), c.heading) << c.chosen;
        EXPECT_EQ(MenuTexts(*form->Actions().mmiVisibleColumns).at(0), c.heading) << c.chosen;
        EXPECT_NE(form->NoticeText().find(c.notice), std::string::npos) << form->NoticeText();
    }
}

// An adapter that comes after start (plugged in, or connected after login) is offered by
// the settings dialog, and the one chosen there is the one saved.
TEST_F(MainWindowTest, TheSettingsDialogOffersTheAdaptersThereAreWhenItOpens) {
    const TLanguageStarted language;
    std::vector<std::string> present = {"eth0"};
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true, [&present](TMainWindowOptions& options) {
        options.System.ReadAdapters = [&present] {
            auto list = std::make_unique<net::testing::TTestIfList>();
            for (const std::string& name : present) list->Adapter(name, nullptr, "10.9.1.2", "255.255.255.0");
            return list;
        };
    });
    present.push_back("usb0");
    std::vector<std::string> offered;
    form->Actions().OnFormShown = [&offered](widgets::TForm& shown) {
        auto* dialog = dynamic_cast<TfmSettings*>(&shown);
        ASSERT_NE(dialog, nullptr);
        // The list is filled as the dialog shows, after this hook.
        rtl::MainDispatcher().Queue([dialog, &offered] {
            offered = dialog->cmbIfList->Items();
            dialog->cmbIfList->SetItemIndex(static_cast<int>(offered.size()) - 1);
            dialog->SetModalResult(widgets::mrOk);
        });
    };
    form->Actions().acSettingsExecute();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_NE(offered[1].find("usb0"), std::string::npos) << offered[1];
    EXPECT_EQ(form->Settings().GenIfName, "usb0");
}

// A catalog window or a message box left open (at a start nobody attends) must not stop
// the monitoring: the timer's scheduled scan and a joining device's second probe go on
// under them.
TEST_F(MainWindowTest, ScansAndJoinFollowUpsGoOnUnderTheCatalogWindowAndAMessageBox) {
    const TLanguageStarted language;
    TScanningWindow window([this](const auto& adjust) { return MakeWindow(true, adjust); });
    TfmQVLMain& form = *window.form;
    TMainScanDriver& scanner = form.Scanner();
    const net::THWAddr joinerMac = net::StrToHWAddrValue("00:00:5E:00:53:4D");

    SetUpMessageBoxes();
    bool scannedUnderCatalog = false, followedUpUnderBox = false;
    OnBoxShown = [&](TfmBox& box) {
        // The joiner's second probe is due now.
        followedUpUnderBox = window.TimerScanned(3);
        box.Close();
    };
    form.Actions().OnFormShown = [&](widgets::TForm& shown) {
        if (dynamic_cast<TfmDeviceManager*>(&shown) == nullptr) return;
        rtl::MainDispatcher().Queue([&, catalog = &shown] {
            scannedUnderCatalog = window.TimerScanned(1);
            if (scannedUnderCatalog) {
                EXPECT_EQ(window.runner->scans[0].size(), 254u) << "10.9.1.1 to .254";
                scanner.ScanDone();
                scanner.DhcpDeviceSeen(net::StrToIPAddr("10.9.1.77"), joinerMac);
                window.Found("10.9.1.77", "00:00:5E:00:53:4D");
                scanner.ScanDone();
                window.now += (TMainScanDriver::kJoinFollowUpSeconds + 1) / 86400.0;
                ShowInfo("Something the user has not read yet");
            }
            catalog->Close();
        });
    };
    form.Actions().acDeviceManagerExecute();
    OnBoxShown = nullptr;
    EXPECT_TRUE(scannedUnderCatalog) << "no scheduled scan while the catalog window was open";
    EXPECT_TRUE(followedUpUnderBox) << "no second probe of the joiner while a message box was open";
    ASSERT_GE(window.runner->scans.size(), 3u);
    EXPECT_EQ(window.runner->scans[2], std::vector<net::TIPAddr>{net::StrToIPAddr("10.9.1.77")});
    for (TfmNotifyPopup* popup : OpenPopups()) {  // the joiner's alert
        popup->OnCloseNotify = nullptr;
        popup->Close();
    }
}

// Online recognition is on by default; without a service to ask, the first scan that found
// devices says so in the status line, and later scans do not say it again.
TEST_F(MainWindowTest, RecognitionWithoutAServiceSaysSoOnceAfterTheFirstScanThatFoundDevices) {
    const TLanguageStarted language;
    const std::string notice = "Online device recognition is not configured";
    const auto scanFinding = [](TScanningWindow& window, const char* address, const char* mac) {
        window.form->Catalog().FindOrAdd(net::StrToHWAddrValue(mac)).Known = true;  // no alert
        window.form->Scanner().StartScan(true);
        window.Found(address, mac);
        window.form->Scanner().ScanDone();
    };
    {
        TScanningWindow window([this](const auto& adjust) { return MakeWindow(true, adjust); });
        TfmQVLMain& form = *window.form;
        ASSERT_TRUE(window.TimerScanned(1));
        form.Scanner().ScanDone();
        EXPECT_EQ(form.NoticeText().find(notice), std::string::npos) << "a scan that found nothing named nothing";

        scanFinding(window, "10.9.1.5", "00:00:5E:00:53:05");
        EXPECT_EQ(Occurrences(form.NoticeText(), notice), 1u) << form.NoticeText();
        EXPECT_NE(form.StatusLine().hvStatus().PlainText().find(notice), std::string::npos);
        const TBoxesAnswered boxes;
        form.StatusLine().hvStatusAnchorClick("qvl:notices");  // read by the user
        scanFinding(window, "10.9.1.6", "00:00:5E:00:53:06");
        EXPECT_EQ(form.NoticeText().find(notice), std::string::npos) << "said again";
    }
    // Switched off, nothing is said.
    core::GetDatabase().SetConfigBoolean("AdvOnlineRecog", false);
    TScanningWindow off([this](const auto& adjust) { return MakeWindow(true, adjust); });
    scanFinding(off, "10.9.1.5", "00:00:5E:00:53:05");
    EXPECT_EQ(off.form->NoticeText().find(notice), std::string::npos);
}

// A double click on a row opens its properties once the click is handled: a scan under the
// dialog frees every row, and the tree must be done with the one clicked by then.
TEST_F(MainWindowTest, ARowsPropertiesOpenAfterItsDoubleClickSoAScanUnderThemFreesNoRowInUse) {
    const TLanguageStarted language;
    TScanningWindow window([this](const auto& adjust) { return MakeWindow(true, adjust); });
    TfmQVLMain& form = *window.form;
    window.form->Settings().GenNextRescan = window.now + 1;  // no scan of the timer's own
    form.PutItem(Device("10.9.1.5", "00:00:5E:00:53:05"));
    tree::TBaseRamulTree& list = form.DeviceList().stMainView();
    form.Show();  // its rows get their place on the screen
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return list.ClientWidth() > 0; }));
    ASSERT_EQ(list.RootNodeCount(), 1u);
    const tree::PRamulNode row = *list.WalkAllNodes().begin();
    const tree::TTreeRect text = list.GetDisplayRect(row, 0, true);
    bool shown = false;
    form.Actions().OnFormShown = [&](widgets::TForm& dialog) {
        if (dynamic_cast<TfmProperties*>(&dialog) == nullptr) return;
        shown = true;
        rtl::MainDispatcher().Queue([&form, &dialog] {
            form.Scanner().StartScan(true);
            dialog.Close();
        });
    };
    const auto send = [&](tree::TRTMessageKind kind, tree::TShiftState keys) {
        tree::TRTMouseMessage message;
        message.Kind = kind;
        message.X = static_cast<int16_t>((text.Left + text.Right) / 2);
        message.Y = static_cast<int16_t>((text.Top + text.Bottom) / 2);
        message.Keys = keys;
        list.HandleMouseMessage(message);
    };
    // The order the window layer delivers a double click in.
    send(tree::TRTMessageKind::LButtonDown, tree::TShiftState{tree::TShiftStateMember::ssLeft});
    send(tree::TRTMessageKind::LButtonUp, {});
    send(tree::TRTMessageKind::LButtonDblClk, tree::TShiftState{tree::TShiftStateMember::ssLeft, tree::TShiftStateMember::ssDouble});
    send(tree::TRTMessageKind::LButtonUp, {});
    EXPECT_TRUE(widgets::testing::RunUntil([&] { return shown; }, std::chrono::seconds(5)));
    EXPECT_TRUE(
        widgets::testing::RunUntil([&] { return widgets::Application().ModalLevel() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(window.runner->scans.size(), 1u);
    EXPECT_EQ(list.RootNodeCount(), 0u) << "the scan cleared the list";
}

// A device forgotten in the catalog window while its row stays in the main list: the list's
// repaints and the status line's ticks read the row, and must not bring the entry back.
TEST_F(MainWindowTest, ADeviceForgottenInTheCatalogStaysForgottenWhileItsRowIsShown) {
    const TLanguageStarted language;
    int clockReads = 0;
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true, [&clockReads](TMainWindowOptions& options) {
        options.System.Now = [&clockReads] {
            ++clockReads;
            return rtl::Now();
        };
    });
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return form->IsStartupComplete(); }));
    const net::THWAddr mac = net::StrToHWAddrValue("00:00:5E:00:53:2A");
    core::TDeviceItem& entry = form->Catalog().FindOrAdd(mac);
    entry.Info = "guest phone";
    form->Database().SaveDevice(entry);
    form->PutItem(Device("10.9.1.42", "00:00:5E:00:53:2A"));
    form->Show();
    tree::TBaseRamulTree& list = form->DeviceList().stMainView();
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return list.ClientWidth() > 0; }));
    // The main window's timer has ticked twice more (each tick reads the clock).
    const auto ticked = [&] {
        const int from = clockReads;
        return widgets::testing::RunUntil([&] { return clockReads >= from + 2; }, std::chrono::seconds(5));
    };

    SetUpMessageBoxes();
    std::vector<std::string> asked;
    OnBoxShown = [&asked](TfmBox& box) {
        asked.push_back(box.BodyText());
        widgets::testing::PollUntil([&box] {
            box.Buttons().at(0)->Click();  // "Forget"
            return true;
        });
    };
    bool forgotten = false, stayed = false;
    form->Actions().OnFormShown = [&](widgets::TForm& shown) {
        auto* catalog = dynamic_cast<TfmDeviceManager*>(&shown);
        if (catalog == nullptr) return;
        rtl::MainDispatcher().Queue([&, catalog] {
            tree::TBaseRamulTree& rows = catalog->stDevices();
            // The keys start in the catalog's list: Home there selects its one row.
            widgets::testing::SendKeyToWindow(GTK_WIDGET(catalog->Window()), GDK_KEY_Home, GdkModifierType(0));
            if (widgets::testing::RunUntil([&rows] { return rows.SelectedCount() == 1; }, std::chrono::seconds(5))) {
                catalog->acForget->Execute();
                forgotten = form->Catalog().Find(mac) == nullptr;
                // Repaints and ticks of the window under the catalog.
                list.RepaintNode(*list.WalkAllNodes().begin());
                stayed = ticked() && form->Catalog().Find(mac) == nullptr;
            }
            catalog->Close();
        });
    };
    form->Actions().acDeviceManagerExecute();
    OnBoxShown = nullptr;
    EXPECT_EQ(asked, std::vector<std::string>{"Forget 1 selected device?"});
    EXPECT_TRUE(forgotten);
    EXPECT_TRUE(stayed) << "the main list's reads brought the entry back under the catalog";
    // The row is still shown, read as an unknown device without a comment; the entry stays
    // out of the catalog and the database.
    EXPECT_EQ(list.RootNodeCount(), 1u);
    EXPECT_TRUE(ticked());
    EXPECT_EQ(form->CellText(*form->DeviceList().GetFoundItem(*list.WalkAllNodes().begin()),
                             static_cast<tree::TColumnIndex>(TMainColumn::mcComment)),
              "");
    EXPECT_EQ(form->Catalog().Find(mac), nullptr);
    // The row's properties cancelled and its activity looked at add no entry either.
    list.SetNodeSelected(*list.WalkAllNodes().begin(), true);
    bool propertiesShown = false;
    form->Actions().OnFormShown = [&propertiesShown](widgets::TForm& shown) {
        if (dynamic_cast<TfmProperties*>(&shown) == nullptr) return;
        propertiesShown = true;
        rtl::MainDispatcher().Queue([&shown] { shown.Close(); });
    };
    form->Actions().acPropertiesExecute();
    EXPECT_TRUE(propertiesShown);
    form->Actions().acActivityExecute();
    for (widgets::TForm* open : widgets::TForm::Forms())
        if (dynamic_cast<TfmActivity*>(open) != nullptr) open->Close();
    EXPECT_EQ(form->Catalog().Find(mac), nullptr);
    EXPECT_TRUE(form->SaveAllSettings());
    core::TDeviceDict reloaded;
    reloaded.LoadFromDatabase(form->Database());
    EXPECT_EQ(reloaded.Find(mac), nullptr) << "the next opening of the catalog shows the device again";
}

TEST_F(MainWindowTest, TheAlertsReadTheListAndTellProblemsInTheStatusLineUntilTheyAreGone) {
    // Started hidden: the completion step opens no settings dialog.
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
    form->Catalog().FindOrAdd(net::StrToHWAddrValue("00:00:5E:00:00:0A")).Known = true;
    form->PutItem(Device("192.168.7.10", "00:00:5E:00:00:0A"));
    form->PutItem(Device("192.168.7.20", "00:00:5E:00:00:14"));
    form->PutItem(Device("192.168.7.30", "00:00:5E:00:00:1E"));
    form->Settings().GenSoundAlert = "/sounds/alert.wav";
    form->Settings().GenExecCommand = folder_.Path();  // a folder: cannot run

    // Seen in the scan: the known .10 and the unknown .20; .30 was not seen.
    net::TIPAddrList seen;
    seen.push_back(net::StrToIPAddr("192.168.7.10"));
    seen.push_back(net::StrToIPAddr("192.168.7.20"));
    form->AlertUnknownDevices(seen);
    EXPECT_EQ(sounds_, (std::vector<std::string>{"/sounds/alert.wav"}));
    EXPECT_TRUE(spawned_.empty());
    std::vector<TfmNotifyPopup*> open = OpenPopups();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->Owner(), form.get());
    ASSERT_EQ(open[0]->DevicePairs().size(), 1u);
    EXPECT_EQ(open[0]->DevicePairs()[0].Ip, "192.168.7.20");
    const std::string line = form->StatusLine().hvStatus().PlainText();
    EXPECT_NE(line.find("Unable to run " + folder_.Path()), std::string::npos) << line;

    // The same problem at the next scan stays; the hidden window comes back when the
    // pop-up closes, with the first unknown device selected after the close.
    ASSERT_FALSE(form->Visible());
    form->AlertUnknownDevices(seen);
    EXPECT_NE(form->StatusLine().hvStatus().PlainText().find("Unable to run"), std::string::npos);
    open = OpenPopups();
    ASSERT_FALSE(open.empty());
    open.back()->Close();
    EXPECT_TRUE(form->Visible());
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return !form->DeviceList().stMainView().SelectedNodes().empty(); }));
    const std::vector<tree::PRamulNode> selected = form->DeviceList().stMainView().SelectedNodes();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(form->DeviceList().GetFoundItem(selected[0])->Address, net::StrToIPAddr("192.168.7.20"));

    // A program that starts takes the notice away.
    form->Settings().GenExecCommand = "/bin/true";
    form->AlertUnknownDevices(seen);
    EXPECT_EQ(spawned_, (std::vector<std::vector<std::string>>{{"/bin/true"}}));
    EXPECT_EQ(form->StatusLine().hvStatus().PlainText().find("Unable to run"), std::string::npos);
    for (TfmNotifyPopup* popup : OpenPopups()) {
        popup->OnCloseNotify = nullptr;
        popup->Close();
    }
}

TEST_F(MainWindowTest, FailuresShowInTheStatusLineOnceUntilTheUserOpensThemOrTheyAreOver) {
    const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
    rtl::MainDispatcher().RunPending(0);  // the completion step
    TBoxesAnswered boxes;
    core::TDatabase& db = form->Database();
    const auto refuse = [&] {
        db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON CONFIG BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
                "END");
    };
    const std::string saveFailed = "The settings could not be saved: ";
    refuse();

    // A menu command that saves, run as the toolkit runs it: the failure reaches the line
    // once, with what failed, although its exception also reached the application's handler.
    widgets::GuardEvent([&] { form->Actions().mmiRowSpacingCompact->Click(); });
    std::string line = form->StatusLine().hvStatus().PlainText();
    EXPECT_NE(line.find(saveFailed), std::string::npos) << line;
    EXPECT_EQ(Occurrences(line, "database or disk is full"), 1u) << line;
    // The end of a scan saves again: the same failure is no news.
    EXPECT_FALSE(form->SaveAllSettings());
    EXPECT_EQ(Occurrences(form->NoticeText(), "database or disk is full"), 1u) << form->NoticeText();

    // A queued call that fails joins it.
    rtl::MainDispatcher().Queue([] { throw rtl::Exception("the queued call failed"); });
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return form->NoticeText().find("queued") != std::string::npos; }));
    line = form->StatusLine().hvStatus().PlainText();
    EXPECT_NE(line.find("the queued call failed"), std::string::npos) << line;
    EXPECT_NE(line.find(saveFailed), std::string::npos) << line;

    // Opened through its link: one box with both, and the line shows neither any more.
    form->StatusLine().hvStatusAnchorClick("qvl:notices");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(saveFailed), std::string::npos) << boxes.texts[0];
    EXPECT_NE(boxes.texts[0].find("the queued call failed"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(form->NoticeText(), "");
    EXPECT_EQ(form->StatusLine().hvStatus().PlainText().find("failed"), std::string::npos);

    // The same failure once more is not news for a user who has read it...
    EXPECT_FALSE(form->SaveAllSettings());
    EXPECT_EQ(form->NoticeText(), "");
    // ... until a save works again: then the next failure is news.
    db.Exec("DROP TRIGGER refuse");
    EXPECT_TRUE(form->SaveAllSettings());
    refuse();
    EXPECT_FALSE(form->SaveAllSettings());
    EXPECT_NE(form->NoticeText().find(saveFailed), std::string::npos);
    // A save that works takes it off the line.
    db.Exec("DROP TRIGGER refuse");
    EXPECT_TRUE(form->SaveAllSettings());
    EXPECT_EQ(form->NoticeText(), "");
    EXPECT_EQ(boxes.texts.size(), 1u) << "never a box unasked";
}

TEST_F(MainWindowTest, ACatalogLockedLongerThanTheWaitIsToldAtStartAndItsDevicesAreNotAlerted) {
    // A catalog file that knows the printer, held locked by another program for longer than
    // the program waits (shortened here): the program works on a database in memory.
    core::CloseDatabase();
    testsupport::TempFolder other("qv-main-window-locked");
    testsupport::ScopedEnv data("XDG_DATA_HOME", other / "data");
    const std::string file = core::TDatabase::DefaultFileName();
    const net::THWAddr printer = net::StrToHWAddrValue("00:00:5E:00:00:14");
    {
        core::TDatabase db(file);
        core::TDeviceItem known(printer);
        known.Known = true;
        db.SaveDevice(known);
    }
    core::TDatabase holder(file);
    holder.Exec("BEGIN EXCLUSIVE");
    core::TDatabaseOpenOptions shortWait;
    shortWait.LockWaitMs = 200;
    core::SetDatabaseOpenOptions(shortWait);
    core::TDatabase& standIn = core::GetDatabase();
    ASSERT_TRUE(core::GetDatabaseOpenReport().StandIn());
    // No listener in the test's process, an alert sound to hear.
    standIn.SetConfigBoolean("GenMinToTray", true);
    standIn.SetConfigBoolean("AdvDhcpMonitor", false);
    standIn.SetConfigText("GenSoundAlert", "/sounds/alert.wav");

    TBoxesAnswered boxes;
    {
        const std::unique_ptr<TfmQVLMain> form = MakeWindow(true);
        EXPECT_TRUE(boxes.texts.empty()) << "not before the window is up";
        rtl::MainDispatcher().RunPending(0);  // the completion step
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("locked"), std::string::npos) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find("nothing changed in this session will be saved"), std::string::npos)
            << boxes.texts[0];
        EXPECT_FALSE(form->CatalogIsReal());

        // The printer, known in the file, seen in a scan: this catalog does not know it, so
        // nothing is alerted at all, and the line says why.
        form->PutItem(Device("192.168.7.20", "00:00:5E:00:00:14"));
        net::TIPAddrList seen;
        seen.push_back(net::StrToIPAddr("192.168.7.20"));
        form->AlertUnknownDevices(seen);
        EXPECT_TRUE(sounds_.empty());
        EXPECT_TRUE(OpenPopups().empty());
        EXPECT_NE(form->NoticeText().find("No unknown devices are alerted"), std::string::npos) << form->NoticeText();
    }
    holder.Exec("COMMIT");
    // The next test opens its own database again, waiting as the program does.
    core::CloseDatabase();
    core::SetDatabaseOpenOptions({});
}

}  // namespace
}  // namespace quenvail::app
