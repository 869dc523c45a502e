// The main window with a modal window open while the program goes on underneath: a scan
// that ends with an alert, a scheduled scan, the icon's menu. The file chooser of a list's
// save across a scan (the file holds the rows shown) and across the alert that frees its
// list's window; an alert's OK and keys over a message box; Properties OK after a scan
// identified the device; a refused import under the catalog window; the activity window
// when the dialog that opened it closes; the icon's Settings under the settings dialog.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Actions.h"
#include "app/GUI.MainView.List.h"
#include "app/tests/MainWindowRig.h"
#include "app/tests/NotifyPopups.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.Settings.h"
#include "core/catalog/Core.DeviceList.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/tests/LoopChild.h"
#include "platform/widgets/tests/HelperOutput.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/TextHas.h"

namespace quenvail::app {
namespace {

using testing::Device;
using testing::TLanguageStarted;
using testing::TScanningWindow;
using widgets::testing::RunUntil;

class MainWindowModalTest : public testing::TMainWindowRig {
protected:
    // A window that scans only when the test says so.
    std::unique_ptr<TScanningWindow> QuietWindow() {
        auto window =
            std::make_unique<TScanningWindow>([this](const auto& adjust) { return MakeWindow(true, adjust); });
        window->form->Settings().GenNextRescan = window->now + 1;
        return window;
    }
};

// Everything the main window's scan of one unknown device does, ended: its list, its alert.
void ScanFinding(TScanningWindow& window, const char* address, const char* mac) {
    window.form->Scanner().StartScan(true);
    window.Found(address, mac);
    window.form->Scanner().ScanDone();
}

void CloseOpenPopups() {
    for (TfmNotifyPopup* popup : testing::OpenPopups()) {
        popup->OnCloseNotify = nullptr;
        popup->Close();
    }
    RunUntil([] { return testing::OpenPopups().empty(); });
}

// Answers the next file chooser: once it shows, meanwhile() runs (what goes on while the
// user picks a name), then the name in folder is accepted. Cancels after a long wait.
void SaveThroughChooser(const std::string& folder, const std::string& name, std::function<void()> meanwhile) {
    struct TState {
        std::function<void()> meanwhile;
        bool named = false;
        gint64 giveUp = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    };
    auto state = std::make_shared<TState>();
    state->meanwhile = std::move(meanwhile);
    widgets::testing::PollUntil([state, folder, name] {
        GtkWidget* chooser = widgets::testing::ShownFileChooser();
        if (chooser == nullptr) return false;
        if (state->meanwhile) {
            std::exchange(state->meanwhile, nullptr)();
            return false;
        }
        if (g_get_monotonic_time() > state->giveUp) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return true;
        }
        if (!state->named) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
            state->named = true;
            return false;
        }
        // A name accepted before the chooser has loaded the folder is taken elsewhere.
        gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        const bool there = shown && folder == shown;
        g_free(shown);
        GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        if (!there || !gtk_widget_is_sensitive(accept)) return false;
        gtk_button_clicked(GTK_BUTTON(accept));
        return true;
    });
}

// A click of the pointer on a button, delivered as the X server would deliver it (the
// toolkit's grabs apply).
void ClickButton(widgets::TButton& button) {
    GtkWidget* widget = button.Widget();
    GdkWindow* target = gtk_button_get_event_window(GTK_BUTTON(widget));
    ASSERT_NE(target, nullptr);
    GdkDisplay* display = gtk_widget_get_display(widget);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = 2;
        event->button.y = 2;
        event->button.button = 1;
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The file a save wrote (every row the list showed when the user chose Save), for the main
// window's list with a scan starting under the chooser, and for an alert's list with a scan
// under the chooser that ends with a new alert, which frees the old one's window.
TEST_F(MainWindowModalTest, ASaveWritesTheRowsShownWhateverHappensToTheListUnderTheChooser) {
    const TLanguageStarted language;
    const std::unique_ptr<TScanningWindow> window = QuietWindow();
    TfmQVLMain& form = *window->form;
    const std::string folder = folder_ / "saved";
    ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0);

    form.PutItem(Device("10.9.1.5", "00:00:5E:00:53:05"));
    form.PutItem(Device("10.9.1.6", "00:00:5E:00:53:06"));
    SaveThroughChooser(folder, "list.csv", [&] { form.Scanner().StartScan(true); });
    form.Actions().acSaveToFile->Execute();
    EXPECT_EQ(form.DeviceList().stMainView().RootNodeCount(), 0u) << "the scan cleared the list";
    const std::string list = widgets::gtktest::ReadFile(folder + "/list.csv");
    EXPECT_TRUE(testsupport::Has(list, "10.9.1.5")) << list;
    EXPECT_TRUE(testsupport::Has(list, "10.9.1.6")) << list;

    ScanFinding(*window, "10.9.1.7", "00:00:5E:00:53:07");
    ASSERT_EQ(testing::OpenPopups().size(), 1u);
    TfmNotifyPopup* first = testing::OpenPopups().front();
    SaveThroughChooser(folder, "alert.txt", [&] {
        ScanFinding(*window, "10.9.1.8", "00:00:5E:00:53:08");
        // The next alert closed the first; it is freed once the loop is idle.
        EXPECT_TRUE(RunUntil([&] {
            const std::vector<TfmNotifyPopup*> open = testing::OpenPopups();
            return std::find(open.begin(), open.end(), first) == open.end();
        }));
    });
    first->MainView().SaveToFile();
    const std::string alert = widgets::gtktest::ReadFile(folder + "/alert.txt");
    EXPECT_TRUE(testsupport::Has(alert, "10.9.1.7")) << alert;
    EXPECT_FALSE(testsupport::Has(alert, "10.9.1.8")) << alert;
    CloseOpenPopups();
}

// An alert shown over a message box takes its own keys and clicks: Enter closes the alert
// (its OK is its default button) and presses nothing in the box, nor does a click on the
// alert's OK; the box keeps the answer the user then gives it.
TEST_F(MainWindowModalTest, AnAlertOverAMessageBoxTakesItsOwnKeysAndClicks) {
    const TLanguageStarted language;
    const std::unique_ptr<TScanningWindow> window = QuietWindow();
    SetUpMessageBoxes();
    bool alertsClosed = false;
    OnBoxShown = [&](TfmBox& box) {
        rtl::MainDispatcher().Queue([&] {
            const auto alertShown = [&](const char* address, const char* mac) -> TfmNotifyPopup* {
                ScanFinding(*window, address, mac);
                if (testing::OpenPopups().size() != 1u) return nullptr;
                TfmNotifyPopup* popup = testing::OpenPopups().front();
                return RunUntil([popup] { return gtk_widget_get_mapped(GTK_WIDGET(popup->Window())); }) ? popup
                                                                                                        : nullptr;
            };
            const auto closed = [] { return RunUntil([] { return testing::OpenPopups().empty(); }); };
            TfmNotifyPopup* popup = alertShown("10.9.1.5", "00:00:5E:00:53:05");
            ASSERT_NE(popup, nullptr);
            widgets::testing::SendKeyToWindow(GTK_WIDGET(popup->Window()), GDK_KEY_Return, GdkModifierType(0));
            const bool keyClosed = closed();
            EXPECT_TRUE(keyClosed) << "Enter did not reach the alert";
            popup = alertShown("10.9.1.6", "00:00:5E:00:53:06");
            ASSERT_NE(popup, nullptr);
            ClickButton(popup->OkButton());
            const bool clickClosed = closed();
            EXPECT_TRUE(clickClosed) << "the click did not reach the alert's OK";
            alertsClosed = keyClosed && clickClosed;
            EXPECT_TRUE(box.Visible()) << "the box was answered by the alert's key or click";
            box.Buttons().at(1)->Click();
        });
    };
    const int32_t answer =
        BoxMessage(TBoxKind::bkDelete, "", "Forget 2 selected devices?", ToBoxStrings({"Forget", "Cancel"}), 0, 1);
    OnBoxShown = nullptr;
    EXPECT_TRUE(alertsClosed);
    EXPECT_EQ(answer, 1) << "the box's answer is the user's Cancel";
    CloseOpenPopups();
}

// OK in Properties writes only what the user changed: the comment and picture that online
// identification gave the device while the dialog was open stay, with or without an edit of
// the known mark.
TEST_F(MainWindowModalTest, PropertiesOkKeepsWhatAScanGaveTheDeviceMeanwhile) {
    const TLanguageStarted language;
    const std::unique_ptr<TScanningWindow> window = QuietWindow();
    TfmQVLMain& form = *window->form;
    const net::THWAddr mac = net::StrToHWAddrValue("00:00:5E:00:53:05");
    for (const bool markKnown : {false, true}) {
        SCOPED_TRACE(markKnown ? "marked known" : "no edit");
        form.Catalog().Clear();
        form.PutItem(Device("10.9.1.5", "00:00:5E:00:53:05"));
        tree::TBaseRamulTree& list = form.DeviceList().stMainView();
        list.SetNodeSelected(*list.WalkAllNodes().begin(), true);
        std::string identified;
        form.Actions().OnFormShown = [&](widgets::TForm& shown) {
            auto* dialog = dynamic_cast<TfmProperties*>(&shown);
            if (dialog == nullptr) return;
            rtl::MainDispatcher().Queue([&, dialog] {
                core::TScanResult result;
                result.Target = net::StrToIPAddr("10.9.1.5");
                result.HWAddr = mac;
                result.Flags = 3;
                result.Identified = true;
                result.DeviceId.DeviceType = "PRINTER";
                result.DeviceId.Brand = "Acme";
                form.Scanner().StartScan(true);
                form.Scanner().WorkerDone(result);
                identified = form.Catalog().Find(mac)->Info;
                if (markKnown) dialog->cbKnownDevice->SetChecked(true);
                dialog->SetModalResult(widgets::mrOk);
            });
        };
        form.Actions().acPropertiesExecute();
        form.Actions().OnFormShown = nullptr;
        const core::TDeviceItem* entry = form.Catalog().Find(mac);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(identified.empty());
        EXPECT_EQ(entry->Info, identified);
        EXPECT_EQ(entry->Known, markKnown);
        form.Scanner().ScanDone();
        CloseOpenPopups();
    }
}

// A database file the import refuses leaves the monitoring on: the scheduled scan starts
// while the catalog window stays open.
TEST_F(MainWindowModalTest, ARefusedImportLetsTheScheduledScanStartUnderTheCatalogWindow) {
    const TLanguageStarted language;
    TScanningWindow window([this](const auto& adjust) { return MakeWindow(true, adjust); });
    const std::string refused = folder_ / "not-a-catalog.db";
    ASSERT_TRUE(g_file_set_contents(refused.c_str(), "not a catalog", -1, nullptr));
    const testing::TBoxesAnswered boxes;
    bool scanned = false;
    window.form->Actions().OnFormShown = [&](widgets::TForm& shown) {
        auto* catalog = dynamic_cast<TfmDeviceManager*>(&shown);
        if (catalog == nullptr) return;
        rtl::MainDispatcher().Queue([&, catalog] {
            EXPECT_FALSE(catalog->ImportCatalogDatabase(refused));
            scanned = window.TimerScanned(1);
            catalog->Close();
        });
    };
    window.form->Actions().acDeviceManagerExecute();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(testsupport::Has(boxes.texts[0], "not-a-catalog.db")) << boxes.texts[0];
    EXPECT_TRUE(scanned) << "no scheduled scan after the refused import";
}

// The activity window opened from Properties closes with it.
TEST_F(MainWindowModalTest, TheActivityWindowClosesWithTheDialogThatOpenedIt) {
    const TLanguageStarted language;
    const std::unique_ptr<TScanningWindow> window = QuietWindow();
    TfmQVLMain& form = *window->form;
    form.PutItem(Device("10.9.1.5", "00:00:5E:00:53:05"));
    tree::TBaseRamulTree& list = form.DeviceList().stMainView();
    list.SetNodeSelected(*list.WalkAllNodes().begin(), true);
    const auto activityWindows = [] {
        int count = 0;
        for (widgets::TForm* open : widgets::TForm::Forms()) count += dynamic_cast<TfmActivity*>(open) != nullptr;
        return count;
    };
    int openUnderDialog = 0;
    form.Actions().OnFormShown = [&](widgets::TForm& shown) {
        auto* dialog = dynamic_cast<TfmProperties*>(&shown);
        if (dialog == nullptr) return;
        rtl::MainDispatcher().Queue([&, dialog] {
            dialog->btActivityClick();
            openUnderDialog = activityWindows();
            dialog->Close();
        });
    };
    form.Actions().acPropertiesExecute();
    EXPECT_EQ(openUnderDialog, 1);
    EXPECT_EQ(activityWindows(), 0) << "the activity window outlived its dialog";
    for (widgets::TForm* open : widgets::TForm::Forms())
        if (dynamic_cast<TfmActivity*>(open) != nullptr) delete open;
}

// The icon's menu works while a modal window is open: its Settings under an open settings
// dialog brings that one to the front and opens no second one, whose closing would take
// the adapter list the first still shows; the first then saves its choice.
TEST_F(MainWindowModalTest, TheIconsSettingsUnderTheSettingsDialogOpensNoSecondOne) {
    const TLanguageStarted language;
    testsupport::BackgroundProcess watcher({testsupport::kPython3,
                                            std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/sni_watcher.py",
                                            "--click-on-signal", "Settings"});
    ASSERT_EQ(watcher.ReadLine(), "READY") << watcher.RestOfOutput(std::chrono::seconds(1));
    desktopTrayIcon_ = true;
    TScanningWindow window([this](const auto& adjust) { return MakeWindow(true, adjust); });
    TfmQVLMain& form = *window.form;
    form.Settings().GenNextRescan = window.now + 1;
    form.Settings().GenIfName.clear();
    EXPECT_EQ(widgets::testing::PumpForLine(watcher).rfind("REGISTERED ", 0), 0u);
    const std::string menu = widgets::testing::PumpForLine(watcher);
    ASSERT_TRUE(testsupport::Has(menu, "|Settings|")) << menu;

    // The icon's item, seen once its click has been handled.
    widgets::TMenuItem* item = nullptr;
    for (int i = 0; i < form.Actions().pmTrayIcon->Items().Count(); ++i)
        if (form.Actions().pmTrayIcon->Items().Item(i).Action() == form.Actions().acSettings)
            item = &form.Actions().pmTrayIcon->Items().Item(i);
    ASSERT_NE(item, nullptr);
    int handled = 0;
    const gulong counted =
        g_signal_connect_swapped(item->Widget(), "activate", G_CALLBACK(+[](int* count) { ++*count; }), &handled);
    std::vector<TfmSettings*> opened;
    form.Actions().OnFormShown = [&](widgets::TForm& shown) {
        auto* dialog = dynamic_cast<TfmSettings*>(&shown);
        if (dialog == nullptr) return;
        opened.push_back(dialog);
        if (opened.size() > 1) {  // a second dialog: closed at once, as the user might
            rtl::MainDispatcher().Queue([dialog] { dialog->SetModalResult(widgets::mrCancel); });
            return;
        }
        rtl::MainDispatcher().Queue([&, dialog] {
            watcher.Signal(SIGUSR1);
            EXPECT_EQ(widgets::testing::PumpForLine(watcher), "CLICKED Settings");
            EXPECT_TRUE(RunUntil([&] { return handled > 0 || opened.size() > 1; }));
            EXPECT_TRUE(RunUntil([&] { return handled > 0; })) << "the icon's click was not handled";
            dialog->cmbIfList->SetItemIndex(0);
            dialog->SetModalResult(widgets::mrOk);
        });
    };
    form.Actions().acSettingsExecute();
    g_signal_handler_disconnect(item->Widget(), counted);
    EXPECT_EQ(opened.size(), 1u) << "a second settings dialog opened";
    EXPECT_EQ(form.Settings().GenIfName, "eth0");
}

}  // namespace
}  // namespace quenvail::app
