// The main window's actions on a stand-in window: the enabled rules (a selection, a scan, a
// pending stop until the last worker reports), the adapter check's throttle, MAC format and
// row spacing, the windows the actions open (answered as they are shown), the settings
// dialog's OK and Cancel (partial-MAC rules, the DHCP listener, a trusted server's pin in
// CONFIG), and Language and Dark Mode with the restart question and the translation of
// every later form.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "app/GUI.MainView.Actions.h"
#include "app/GUI.MainView.Scan.h"
#include "app/tests/AddressTexts.h"
#include "app/update/General.OnlineUpdate.h"
#include "app/views/GUI.About.h"
#include "app/views/GUI.Activity.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.DeviceManager.h"
#include "app/views/GUI.MessageBox.h"
#include "app/views/GUI.Properties.h"
#include "app/views/GUI.Settings.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/i18n/Core.Lang.h"
#include "net/addr/Core.Formatter.h"
#include "platform/widgets/Widgets.ToolBar.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextHas.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::app {
namespace {

using widgets::testing::PollUntil;
using widgets::testing::RunUntil;

using testing::Mac;

// The adapters as the system would list them: "lan0" on 10.77.3.5/30 while it is up.
class TStandInAdapters : public net::TIfList {
public:
    explicit TStandInAdapters(bool lanUp) {
        if (!lanUp) return;
        net::TIfItem& lan = FindOrAdd("lan0");
        lan.IPv4Addrs.push_back(net::StrToIPAddr("10.77.3.5").V4);
        lan.IPv4Masks.push_back(net::StrToIPAddr("255.255.255.252").V4);
        lan.Gateways.push_back(net::StrToIPAddr("10.77.3.6"));
    }

protected:
    // Adds nothing, so this class puts no DNS servers of the test machine into the list.
    void FillDnsServers() override {}
};

// The window's side of the actions, of the scan driver and of applying the settings, with
// a count of what the actions asked of it.
class TStandInWindow : public TMainActionsHost, public TScanListSide, public TProbeRunner, public TSettingsHost {
public:
    // The driver is real; what it needs from outside comes in through TScanSystem. It gets this
    // object twice, once as the list side and once as the probe runner, so its calls land in the
    // counters below.
    TStandInWindow() : adapters_(true), checker_("", "") {
        settings_.GenIfName = "lan0";
        TScanSystem system;
        // Every read builds a new list from the current lanUp, so a flipped flag shows at the next
        // read and not before. The count lets a test tell a fresh read from a remembered answer.
        system.ReadAdapters = [this]() -> std::unique_ptr<net::TIfList> {
            ++adapterReads;
            return std::make_unique<TStandInAdapters>(lanUp);
        };
        system.ReadDnsServers = [](net::TIfList&) { return core::TDnsTable{}; };
        system.ComputerName = [] { return std::string("standin"); };
        // The driver runs on the real clock, while the actions' throttle runs on the fixture's
        // clockMs. Moving clockMs does not move the time the driver sees.
        system.Now = [] { return rtl::Now(); };
        driver_ = std::make_unique<TMainScanDriver>(settings_, *this, *this, catalog_, core::GetPartialList(),
                                                    core::GetDatabase(), system);
        // Keeps the update checker's messages as text for the test to compare, in place of a
        // window that would wait for an answer.
        checker_.ShowMessageProc = [this](TUpdateMessageKind, const std::string& text) {
            updateMessages.push_back(text);
            return true;
        };
    }

    // ---- What the test sets and reads.
    widgets::TForm form;
    // Adding a row can move the others in memory, so a reference from AddRow or a pointer from
    // FirstSelectedItem is good only until the next AddRow.
    std::vector<TFoundDeviceItem> rows;
    // Index into rows, or -1 for no selection. FirstSelectedItem reads it with at(), so an index
    // past the end throws instead of reading stray memory.
    int selected = -1;
    // Steers only what the driver reads through ReadAdapters. Interfaces() hands out adapters_,
    // which is built with the adapter up and stays that way.
    bool lanUp = true;
    bool dhcpRunning = false;
    int adapterReads = 0, repaints = 0, densityChanges = 0, statusUpdates = 0, saves = 0, applies = 0,
        scansStarted = 0, stopsAsked = 0;
    std::vector<std::string> updateMessages;
    // Null unless a test sets it, and DeviceTree() then returns null. A test that sets it with a
    // host of its own must reset it before that host goes.
    std::unique_ptr<TRamulStringTree> tree;

    TFoundDeviceItem& AddRow(const char* address, const char* mac, uint16_t webPort) {
        TFoundDeviceItem& row = rows.emplace_back();
        row.Address = net::StrToIPAddr(address);
        row.HWAddr = Mac(mac);
        row.WebPort = webPort;
        row.Name = std::string("host-") + address;
        return row;
    }

    // ---- TMainActionsHost
    widgets::TForm& MainForm() override { return form; }
    void ShowApp() override { form.Show(); }
    void QuitApp() override { form.Hide(); }
    void SetHiddenStart(bool hidden) override { hiddenStart_ = hidden; }
    TMainSettings& Settings() override { return settings_; }
    core::TDatabase& Database() override { return core::GetDatabase(); }
    core::TDeviceDict& Catalog() override { return catalog_; }
    // The pointer is built with an empty owner and merely points at adapters_: it counts no
    // references and frees nothing. It must not be used after this window is gone.
    std::shared_ptr<const net::TIfList> Interfaces() override {
        return std::shared_ptr<const net::TIfList>(std::shared_ptr<void>(), &adapters_);
    }
    // Counts the call and then runs the real save, so tests can read the result back from the
    // database. The app:: prefix is needed because this member hides the free function of the same
    // name.
    void SaveSettings() override {
        ++saves;
        app::SaveSettings(core::GetDatabase(), settings_, nullptr);
    }
    // Runs the real ApplySettings with this object as its host, which is how the DHCP choice
    // reaches dhcpRunning. The notice flag is a member, so its value carries over from one call to
    // the next.
    void ApplySettings() override {
        ++applies;
        app::ApplySettings(settings_, *this, dhcpNoticeGiven_);
    }
    TMainScanDriver& Scanner() override { return *driver_; }
    int32_t SelectedCount() override { return selected >= 0 ? 1 : 0; }
    const TFoundDeviceItem* FirstSelectedItem() override {
        return selected >= 0 ? &rows.at(static_cast<size_t>(selected)) : nullptr;
    }
    // Gives text for columns 0, 1, 3 and 6 and an empty string for the others. The MAC goes
    // through the shared formatter at each call, so a change of format shows in the very next cell
    // text.
    std::string CellText(const TFoundDeviceItem& item, int32_t column) override {
        switch (column) {
            case 0: return net::IPAddrToStr(item.Address);
            case 1: return net::GetFormatter().FormatMAC(item.HWAddr);
            case 3: return item.Name;
            case 6: return "Vendor Labs";
            default: return {};
        }
    }
    std::string DeviceWebPageURL(const TFoundDeviceItem& item) override {
        return "http://" + net::IPAddrToStr(item.Address) + ":" + std::to_string(item.WebPort);
    }
    void RepaintList() override { ++repaints; }
    void ApplyListDensity() override { ++densityChanges; }
    // Saving depends on there being rows, not on a selection.
    bool CanSaveList() override { return !rows.empty(); }
    void SaveListToFile() override {}
    void UpdateStatus() override { ++statusUpdates; }
    widgets::TCustomImageList* ListImages() override { return nullptr; }
    widgets::TCustomImageList* ClassImages() override { return nullptr; }
    TRamulStringTree* DeviceTree() override { return tree.get(); }
    TOnlineUpdate& UpdateChecker() override { return checker_; }
    bool DarkModeSupported() override { return true; }

    // ---- TScanListSide
    void ClearList() override {}
    const TFoundDeviceItem* FindByAddress(const net::TIPAddr&) const override { return nullptr; }
    void PutItem(std::unique_ptr<TFoundDeviceItem>) override {}
    void ShowScanRunning() override {}
    void ShowScanIdle() override {}
    void RefreshStatus() override { ++statusUpdates; }
    // No test here expects a scan error, so one that arrives is recorded as a failure while the
    // test runs on.
    void ShowError(const std::string& text) override { ADD_FAILURE() << text; }
    void Notice(TNoticeTopic, const std::string&) override {}
    void AlertUnknownDevices(const net::TIPAddrList&) override {}

    // ---- TProbeRunner: the workers never report by themselves; the test ends the scan.
    void Scan(const core::TScanTargets&, const core::TScanDriver::TSettings&,
              std::shared_ptr<const core::TDnsTable>) override {
        // Nothing is probed and nothing reports back, so the driver stays in its scanning state
        // until the test calls ScanDone().
        ++scansStarted;
    }
    void Add(const net::TIPAddr&) override {}
    // Counts the request without ending the scan, which holds open the time between asking for a
    // stop and the last report.
    void StopNow() override { ++stopsAsked; }

    // ---- TSettingsHost: the DHCP listener as a flag.
    void Notice(const std::string&) override {}
    void CleanupData(int32_t) override {}
    bool HiddenStart() const override { return hiddenStart_; }
    void SetIconVisible(bool) override {}
    bool DhcpListenerRunning() const override { return dhcpRunning; }
    std::string StartDhcpListener(int32_t) override {
        dhcpRunning = true;
        return {};
    }
    void StopDhcpListener() override { dhcpRunning = false; }
    bool WindowVisible() const override { return true; }
    void ShowWindow() override {}

private:
    // settings_ and catalog_ stand before driver_, which is constructed with both. Members are
    // destroyed in reverse order, so the driver goes first; keep this order.
    TMainSettings settings_;
    core::TDeviceDict catalog_;
    TStandInAdapters adapters_;
    TOnlineUpdate checker_;
    std::unique_ptr<TMainScanDriver> driver_;
    bool hiddenStart_ = false;
    bool dhcpNoticeGiven_ = false;
};

// Gives every test a fresh window and fresh actions over a database in a temporary folder. Clock,
// restart and browser are replaced by members that the test sets or reads, and forms and message
// boxes can be answered from callbacks while they are shown.
class MainActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUENVAIL_REQUIRE_GTK();
        // Must be read before StartLanguage(), since it records whether the language object
        // existed already. TearDown stops the language only if this fixture started it.
        startedLanguage_ = core::Lang == nullptr;
        core::StartLanguage();
        // The tests compare captions as English text, so the language is set before the actions
        // and the language menu are made.
        core::Lang->SetLanguage("English");
        // Drops a database still open from earlier, so that this test works with one in its own
        // folder. The environment variables are set already, because the fixture's members are
        // constructed before SetUp runs.
        core::CloseDatabase();
        SetUpMessageBoxes();
        window = std::make_unique<TStandInWindow>();
        actions = std::make_unique<TMainActions>(*window);
        // The throttle sees time pass only when a test adds to clockMs, so no test has to wait for
        // a period to end.
        actions->NowMs = [this] { return clockMs; };
        // Counts the restart instead of carrying it out, as a real one would end the test run.
        actions->Restart = [this] { ++restarts; };
        actions->OpenUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Runs as a form is shown. typeid on the reference gives the form's real class, not TForm,
        // which is what WasShown compares. The answer set here is what lets a modal Execute()
        // return.
        actions->OnFormShown = [this](widgets::TForm& form) {
            shown.push_back(typeid(form).name());
            // answerForm is empty until a test sets it, and calling an empty std::function throws.
            if (answerForm) answerForm(form);
        };
        actions->BuildLanguageMenu();
        // The actions are updated only while their window shows.
        window->form.Show();
    }
    // The box handler captures this fixture but is stored outside it, so it is cleared first. The
    // actions were made with a reference to the window and therefore go before it.
    void TearDown() override {
        OnBoxShown = nullptr;
        actions.reset();
        window.reset();
        core::CloseDatabase();
        if (startedLanguage_) core::StopLanguage();
        else if (core::Lang) core::Lang->SetLanguage("English");
    }

    // Every message box is answered with the button of that index; its copy text is kept.
    void AnswerBoxesWith(int button) {
        // A later call replaces the handler, so a test can change its answer between two boxes.
        // Set it before the action that opens the box, or the box waits with nobody to press its
        // button.
        OnBoxShown = [this, button](TfmBox& box) {
            boxes.push_back(box.CopyText());
            // Pressed from the box's own loop; a box gone by then is left alone.
            PollUntil([shown = &box, button] {
                // The pointer may be stale by now, so it is first compared as a plain address with
                // the forms that still exist and is followed only when found there.
                const std::vector<widgets::TForm*> forms = widgets::TForm::Forms();
                if (std::find(forms.begin(), forms.end(), shown) != forms.end())
                    shown->Buttons().at(static_cast<size_t>(button))->Click();
                // One attempt is enough: the polling ends whether the box was found or not.
                return true;
            });
        };
    }
    bool Enabled(widgets::TAction* action) {
        // Enabled states are worked out during an update, so without this call the test would read
        // the answer of the last update and miss what it has just changed.
        actions->acMain->UpdateActions();
        return action->Enabled();
    }
    template <class TWindow>
    bool WasShown() const {
        // Matches the exact class only: a form derived from TWindow has another type name and is
        // not found.
        for (const std::string& name : shown)
            if (name == typeid(TWindow).name()) return true;
        return false;
    }

    // The folder must stay above data and config, which take its path when they are constructed.
    // In reverse order the variables are put back before the folder goes.
    testsupport::TempFolder folder{"main-actions"};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", folder.Path()};
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", folder.Path()};
    std::unique_ptr<TStandInWindow> window;
    std::unique_ptr<TMainActions> actions;
    // Milliseconds, moved by the tests alone. As the throttle test shows, 500 more brings no new
    // adapter read and 1000 more brings one.
    uint64_t clockMs = 1000;
    int restarts = 0;
    std::vector<std::string> opened, shown, boxes;
    std::function<void(widgets::TForm&)> answerForm;

private:
    bool startedLanguage_ = false;
};

using testsupport::Has;

TEST_F(MainActionsTest, SelectionAndScanRulesEnableTheActions) {
    // No selection: nothing to show properties, activity or a web page of.
    EXPECT_FALSE(Enabled(actions->acProperties));
    EXPECT_FALSE(Enabled(actions->acActivity));
    EXPECT_FALSE(Enabled(actions->acWebPage));
    // Off because the list is empty; the two rows added next are what allow saving.
    EXPECT_FALSE(Enabled(actions->acSaveToFile));
    window->AddRow("10.77.3.6", "00:11:22:33:44:55", 0);
    window->AddRow("10.77.3.5", "00:11:22:33:44:66", 8080);
    window->selected = 0;
    EXPECT_TRUE(Enabled(actions->acProperties));
    EXPECT_TRUE(Enabled(actions->acActivity));
    EXPECT_TRUE(Enabled(actions->acSaveToFile));
    EXPECT_FALSE(Enabled(actions->acWebPage));  // no web port
    window->selected = 1;
    EXPECT_TRUE(Enabled(actions->acWebPage));
    actions->acWebPage->Execute();
    EXPECT_EQ(opened, std::vector<std::string>{"http://10.77.3.5:8080"});

    // While a scan runs the settings and the catalog wait; the others stay.
    EXPECT_TRUE(Enabled(actions->acSettings));
    EXPECT_TRUE(Enabled(actions->acDeviceManager));
    actions->acScanNow->Execute();
    ASSERT_TRUE(window->Scanner().IsScanning());
    EXPECT_FALSE(Enabled(actions->acSettings));
    EXPECT_FALSE(Enabled(actions->acDeviceManager));
    EXPECT_TRUE(Enabled(actions->acProperties));
    EXPECT_TRUE(Enabled(actions->acAbout));
    window->Scanner().ScanDone();
    EXPECT_TRUE(Enabled(actions->acSettings));
}

// Walks one action through its three states: ready to scan, scanning and offering to stop, and
// stopping, when it is disabled. The toolbar button is checked beside the action because it must
// follow it.
TEST_F(MainActionsTest, StopDisablesScanUntilTheLastWorkerReports) {
    widgets::TToolBar bar(&window->form);
    actions->FillToolBar(bar);
    ASSERT_EQ(bar.ButtonCount(), 5);
    widgets::TToolButton& scan = bar.Button(0);
    EXPECT_EQ(scan.Action(), actions->acScanNow);
    EXPECT_EQ(actions->ilToolbar->GetWidthForPPI(0, 144), 32);  // 150 %: the 32-pixel pictures
    EXPECT_TRUE(Enabled(actions->acScanNow));
    EXPECT_EQ(actions->acScanNow->Caption(), "Scan Now");
    actions->acScanNow->Execute();
    EXPECT_EQ(window->scansStarted, 1);
    EXPECT_EQ(actions->acScanNow->Caption(), "Stop Now");
    EXPECT_EQ(actions->acScanNow->Hint(), "Stop scanning the network");
    EXPECT_EQ(actions->acScanNow->ImageIndex(), static_cast<int32_t>(TToolbarImage::Stop));
    EXPECT_EQ(scan.ImageIndex(), static_cast<int32_t>(TToolbarImage::Stop));  // the button follows
    EXPECT_TRUE(Enabled(actions->acScanNow));

    // Taken just before the stop, because starting the scan may have updated the status as well.
    const int statusBefore = window->statusUpdates;
    actions->acScanNow->Execute();
    EXPECT_EQ(window->stopsAsked, 1);
    EXPECT_GT(window->statusUpdates, statusBefore);  // "Stopping scan..." at once
    // Each tick moves the clock by a full period, so the adapter, which is still up, falls due for
    // another read. The action must stay off all the same, as the pending stop outranks a usable
    // adapter.
    for (int tick = 0; tick < 5; ++tick) {
        clockMs += 1000;
        EXPECT_FALSE(Enabled(actions->acScanNow)) << "tick " << tick;
        EXPECT_FALSE(scan.Enabled());
    }
    // The last worker has reported: the scan has ended and may start again.
    window->Scanner().ScanDone();
    EXPECT_TRUE(Enabled(actions->acScanNow));
    EXPECT_EQ(actions->acScanNow->Caption(), "Scan Now");
    EXPECT_EQ(actions->acScanNow->ImageIndex(), static_cast<int32_t>(TToolbarImage::Scan));
}

TEST_F(MainActionsTest, TheAdapterIsReadOncePerPeriodNotPerUpdate) {
    // Measured from here because showing the window in SetUp may have read the adapters already.
    const int before = window->adapterReads;
    // The clock stands still at 1000, so fifty updates fall into one period and share a single
    // read.
    for (int i = 0; i < 50; ++i) actions->acMain->UpdateActions();
    EXPECT_EQ(window->adapterReads - before, 1);
    EXPECT_TRUE(actions->acScanNow->Enabled());

    // The adapter goes away: seen at the next period, not before.
    window->lanUp = false;
    // At 1500, only 500 after the read at 1000, the remembered answer still counts and the action
    // stays enabled with the adapter already gone.
    clockMs += 500;
    EXPECT_TRUE(Enabled(actions->acScanNow));
    // At 2000 the period is over and the second read finds no adapter. The total of two proves
    // that the update at 1500 read nothing.
    clockMs += 500;
    EXPECT_FALSE(Enabled(actions->acScanNow));
    EXPECT_EQ(window->adapterReads - before, 2);

    // And back again, at the period after.
    window->lanUp = true;
    clockMs += 1000;
    EXPECT_TRUE(Enabled(actions->acScanNow));
    EXPECT_EQ(window->adapterReads - before, 3);
}

TEST_F(MainActionsTest, MacFormatAndRowSpacingChangeTheList) {
    window->AddRow("10.77.3.6", "00:11:22:33:44:55", 0);
    const TFoundDeviceItem& row = window->rows[0];
    struct Case {
        widgets::TAction* action;
        const char* text;
        int32_t separator;
    } cases[] = {
        {actions->acMACDelimColon, "00:11:22:33:44:55", 2},
        {actions->acMACDelimNone, "001122334455", 0},
        {actions->acMACDelimDash, "00-11-22-33-44-55", 1},
    };
    // Each case differs from the one before it, so a format that failed to change would show up as
    // the previous text.
    for (const Case& c : cases) {
        const int repaints = window->repaints;
        c.action->Execute();
        EXPECT_EQ(window->CellText(row, 1), c.text);
        EXPECT_EQ(window->Settings().ViewMACSeparator, c.separator);
        EXPECT_EQ(window->repaints, repaints + 1);
        // One radio group: only the chosen format is checked.
        EXPECT_EQ(actions->acMACDelimNone->Checked() + actions->acMACDelimDash->Checked() +
                      actions->acMACDelimColon->Checked(), 1);
        // Together with the sum of one above, this proves that the checked format is the one just
        // chosen.
        EXPECT_TRUE(c.action->Checked());
    }
    EXPECT_EQ(window->saves, 0);  // saved with the next save of the settings

    // Standard comes last, so the shared TreeDensity and the stored value end on it; the check
    // after the loop relies on that order.
    const std::pair<widgets::TMenuItem*, tree::TRTDensity> spacing[] = {
        {actions->mmiRowSpacingCompact, tree::TRTDensity::vdCompact},
        {actions->mmiRowSpacingExpanded, tree::TRTDensity::vdExpanded},
        {actions->mmiRowSpacingStandard, tree::TRTDensity::vdStandard},
    };
    for (const auto& [item, density] : spacing) {
        // Unlike the MAC format, a new spacing is saved at once, so both counters are compared
        // with their values from before the click.
        const int changes = window->densityChanges, saves = window->saves;
        item->Click();
        EXPECT_EQ(TreeDensity, density);
        EXPECT_EQ(window->Settings().ViewTreeDensity, static_cast<int32_t>(density));
        EXPECT_EQ(window->densityChanges, changes + 1);
        EXPECT_EQ(window->saves, saves + 1);
        EXPECT_TRUE(item->Checked());
    }
    // The default of -1 could not pass for a stored value, so this also proves that the key was
    // written.
    EXPECT_EQ(core::GetDatabase().GetConfigInteger("ViewTreeDensity", -1), 1);
}

TEST_F(MainActionsTest, EachWindowActionOpensItsWindow) {
    window->AddRow("10.77.3.6", "00:11:22:33:44:55", 80);
    window->selected = 0;
    // Cancels each form as it is shown; without an answer the first modal window would keep
    // Execute() from returning.
    answerForm = [](widgets::TForm& form) { form.SetModalResult(widgets::mrCancel); };
    actions->acProperties->Execute();
    EXPECT_TRUE(WasShown<TfmProperties>());
    actions->acSettings->Execute();
    EXPECT_TRUE(WasShown<TfmSettings>());
    const int repaints = window->repaints;
    actions->acDeviceManager->Execute();
    EXPECT_TRUE(WasShown<TfmDeviceManager>());
    EXPECT_EQ(window->repaints, repaints + 1);  // comments and marks may have changed
    actions->acAbout->Execute();
    EXPECT_TRUE(WasShown<TfmAbout>());

    // The activity window is not modal and frees itself when closed.
    actions->acActivity->Execute();
    EXPECT_TRUE(WasShown<TfmActivity>());
    TfmActivity* activity = nullptr;
    // The action hands back no pointer, so the window is looked for among the forms that exist.
    for (widgets::TForm* form : widgets::TForm::Forms())
        if (auto* found = dynamic_cast<TfmActivity*>(form)) activity = found;
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->Visible());
    activity->Close();
    // Closing does not free the window on the spot, so the event loop runs until no activity
    // window is left. The activity pointer must not be used after this.
    EXPECT_TRUE(RunUntil([] {
        for (widgets::TForm* form : widgets::TForm::Forms())
            if (dynamic_cast<TfmActivity*>(form)) return false;
        return true;
    }));

    // Without a version file the check says so; without a manual address a box says so.
    actions->acCheckForUpdates->Execute();
    EXPECT_EQ(window->updateMessages, std::vector<std::string>{"The version check is not configured"});
    // Has to be in place before acHelp runs, because the box is answered from inside that call.
    AnswerBoxesWith(0);
    actions->acHelp->Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0], "The address of this page is not configured")) << boxes[0];
    EXPECT_TRUE(opened.empty());
    // With an address set, help opens it directly: one address is opened and the count of boxes
    // stays at one.
    window->Settings().ManualPageUrl = "https://example.org/products/quenvail/manual/";
    actions->acHelp->Execute();
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/products/quenvail/manual/"});
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(MainActionsTest, CtrlPOpensPropertiesOnlyWithASelection) {
    window->AddRow("10.77.3.6", "00:11:22:33:44:55", 0);
    answerForm = [](widgets::TForm& form) { form.SetModalResult(widgets::mrCancel); };
    GtkWidget* main = GTK_WIDGET(window->form.Window());
    // The key is sent to the real GTK window, which has to be on screen to take it.
    ASSERT_TRUE(RunUntil([main] { return gtk_widget_get_mapped(main) != FALSE; }));
    actions->acMain->UpdateActions();
    widgets::testing::SendKeyToWindow(main, GDK_KEY_p, GDK_CONTROL_MASK);
    EXPECT_FALSE(WasShown<TfmProperties>());
    window->selected = 0;
    // Brings the enabled state in line with the new selection before the key is sent again; the
    // first press must have opened nothing.
    actions->acMain->UpdateActions();
    widgets::testing::SendKeyToWindow(main, GDK_KEY_p, GDK_CONTROL_MASK);
    EXPECT_TRUE(WasShown<TfmProperties>());
}

TEST_F(MainActionsTest, ACommentSetInPropertiesIsStoredAndShownAtOnce) {
    window->AddRow("10.77.3.6", "00:11:22:33:44:55", 0);
    window->selected = 0;
    answerForm = [](widgets::TForm& form) {
        auto* dialog = dynamic_cast<TfmProperties*>(&form);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Card().IPText, "10.77.3.6");
        dialog->mmComment->SetText("printer in the hall");
        dialog->cbKnownDevice->SetChecked(true);
        dialog->SetIconIndex(3);
        dialog->SetModalResult(widgets::mrOk);
    };
    const int repaints = window->repaints, status = window->statusUpdates;
    actions->acProperties->Execute();
    // The catalog starts empty, so the OK in the dialog must have created this entry. The pointer
    // is kept and read again after the Cancel further down.
    const core::TDeviceItem* entry = window->Catalog().Find(Mac("00:11:22:33:44:55"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Info, "printer in the hall");
    EXPECT_TRUE(entry->Known);
    EXPECT_EQ(entry->ImageIndex, 3);
    EXPECT_EQ(window->repaints, repaints + 1);
    EXPECT_EQ(window->statusUpdates, status + 1);
    // In the database too: a fresh catalog reads it back.
    core::TDeviceDict reloaded;
    reloaded.LoadFromDatabase(core::GetDatabase());
    ASSERT_NE(reloaded.Find(entry->HWAddr), nullptr);
    EXPECT_EQ(reloaded.Find(entry->HWAddr)->Info, "printer in the hall");

    // Cancel changes nothing.
    answerForm = [](widgets::TForm& form) {
        auto* dialog = dynamic_cast<TfmProperties*>(&form);
        dialog->mmComment->SetText("something else");
        dialog->SetModalResult(widgets::mrCancel);
    };
    // The entry is the one found earlier, so a Cancel that wrote through to the catalog would show
    // here at once.
    actions->acProperties->Execute();
    EXPECT_EQ(entry->Info, "printer in the hall");
}

// The dialog's Test e-mail goes the way the alerts go: it is handed the relay's address and
// sender, the CA file and the trusted keys of the settings.
TEST_F(MainActionsTest, TheSettingsDialogGetsTheRelayAndTheTrustItsTestEmailSendsWith) {
    TMainSettings& settings = window->Settings();
    settings.MailRelayUrl = "https://relay.lab.example/send";
    settings.MailRelaySender = "alerts@relay.lab.example";
    settings.ExtraCaFile = "/etc/lab-ca.pem";
    settings.CertificatePins = "mail.lan:465=" + std::string(64, 'a');
    std::vector<std::string> handed;
    answerForm = [&handed](widgets::TForm& form) {
        auto* dialog = dynamic_cast<TfmSettings*>(&form);
        ASSERT_NE(dialog, nullptr);
        // Copied while the dialog is on screen, since the comparison takes place after Execute()
        // has returned.
        handed = {dialog->RelayUrl, dialog->RelaySender, dialog->CaFile, dialog->CertificatePins};
        dialog->SetModalResult(widgets::mrCancel);
    };
    actions->acSettings->Execute();
    EXPECT_EQ(handed, (std::vector<std::string>{settings.MailRelayUrl, settings.MailRelaySender, settings.ExtraCaFile,
                                                settings.CertificatePins}));
}

// Three devices cover the rule: one matches but is known already, one matches and is unknown, one
// does not match. Only the second may be changed by the OK.
TEST_F(MainActionsTest, SettingsOkMarksOnlyUnknownPartialMatchesAndStoresATrustedPin) {
    core::TDeviceDict& catalog = window->Catalog();
    // This reference is read again after two more FindOrAdd calls, so the test needs a catalog
    // that leaves its items where they are.
    core::TDeviceItem& mine = catalog.FindOrAdd(Mac("AA:BB:CC:00:00:01"));
    mine.Known = true;
    mine.Info = "my laptop";
    catalog.FindOrAdd(Mac("AA:BB:CC:00:00:02"));
    catalog.FindOrAdd(Mac("11:22:33:00:00:03"));
    auto rule = std::make_unique<core::TPartialItem>();
    // Covers addresses that begin with AA:BB:CC, so the devices ending in 01 and 02 match and
    // 11:22:33:00:00:03 does not.
    rule->ParsePrefix("AA:BB:CC");
    rule->Info = "printers";
    core::GetPartialList().AddItem(core::GetDatabase(), std::move(rule));

    const std::string pin = "mail.lan:465=" + std::string(64, 'a');
    answerForm = [&pin](widgets::TForm& form) {
        auto* dialog = dynamic_cast<TfmSettings*>(&form);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->seRescanFreq->Value(), 30);
        dialog->seRescanFreq->SetValue(60);
        // What "Trust" on a refused server's certificate leaves behind.
        dialog->CertificatePins = pin;
        dialog->SetModalResult(widgets::mrOk);
        // Setting the modal result does not press the button, so the OK handler is called by hand.
        dialog->btOKClick();
    };
    actions->acSettings->Execute();
    ASSERT_TRUE(WasShown<TfmSettings>());
    EXPECT_EQ(mine.Info, "my laptop");  // the user's own comment stays
    const core::TDeviceItem* printer = catalog.Find(Mac("AA:BB:CC:00:00:02"));
    EXPECT_TRUE(printer->Known);
    EXPECT_EQ(printer->Info, "printers");
    EXPECT_FALSE(catalog.Find(Mac("11:22:33:00:00:03"))->Known);
    // A second catalog filled from the database proves that the mark was stored and not just set
    // in memory.
    core::TDeviceDict stored;
    stored.LoadFromDatabase(core::GetDatabase());
    ASSERT_NE(stored.Find(printer->HWAddr), nullptr);
    EXPECT_TRUE(stored.Find(printer->HWAddr)->Known);

    core::TDatabase& db = core::GetDatabase();
    EXPECT_EQ(db.GetConfigText("CertificatePins", ""), pin);
    EXPECT_EQ(db.GetConfigInteger("GenRescanFreq", 0), 60);
    EXPECT_GT(window->Settings().GenNextRescan, rtl::Now());  // scheduled from now
    EXPECT_EQ(window->applies, 1);
    // The partial list is shared by the whole process, so the rule is taken out again. Index 0 is
    // this rule only as long as the list was empty when the test began.
    core::GetPartialList().DeleteItem(core::GetDatabase(), &core::GetPartialList()[0]);
}

// Both cases use one window, and their order matters: Cancel has to leave the listener running, or
// the OK after it would have nothing to switch off.
TEST_F(MainActionsTest, CancelInSettingsLeavesTheDhcpListenerAndOkTakesTheChoice) {
    window->Settings().AdvDhcpMonitor = true;
    window->ApplySettings();
    ASSERT_TRUE(window->dhcpRunning);
    struct Case {
        widgets::TModalResult result;
        bool running;
    } cases[] = {{widgets::mrCancel, true}, {widgets::mrOk, false}};
    for (const Case& c : cases) {
        answerForm = [&c](widgets::TForm& form) {
            auto* dialog = dynamic_cast<TfmSettings*>(&form);
            // Both cases make the same edits, so the way the dialog is closed is the only
            // difference between them.
            dialog->cbDhcpMonitor->SetChecked(false);
            dialog->edCustomRange->SetText("10.77.3.1-10.77.3.2");
            dialog->SetModalResult(c.result);
            if (c.result == widgets::mrOk) dialog->btOKClick();
        };
        const int applies = window->applies, status = window->statusUpdates;
        actions->acSettings->Execute();
        EXPECT_EQ(window->dhcpRunning, c.running);
        EXPECT_EQ(window->Settings().AdvDhcpMonitor, c.running);
        // Here running also stands for "cancelled": after Cancel the list of ranges is still
        // empty, after OK it holds the one range that was typed in.
        EXPECT_EQ(window->Settings().CustomRanges.size(), c.running ? 0u : 1u);
        // Applied and shown either way.
        EXPECT_EQ(window->applies, applies + 1);
        EXPECT_GT(window->statusUpdates, status);
    }
}

TEST_F(MainActionsTest, LanguageAsksToRestartAndLaterFormsAreTranslated) {
    const std::vector<std::string> languages = core::Lang->GetLanguages();
    ASSERT_EQ(actions->mmiLanguage->Count(), static_cast<int>(languages.size()));
    widgets::TMenuItem* german = nullptr;
    for (int i = 0; i < actions->mmiLanguage->Count(); ++i) {
        widgets::TMenuItem& item = actions->mmiLanguage->Item(i);
        EXPECT_EQ(item.Checked(), item.Caption() == "English") << item.Caption();
        if (item.Caption() == "German") german = &item;
    }
    ASSERT_NE(german, nullptr);

    // "Later": saved, no restart; the new language is stored for the next start.
    AnswerBoxesWith(1);
    // Button 1 declines the restart. The question itself already comes in German, so the language
    // is switched before the box is shown.
    german->Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0], "Jetzt neu starten")) << boxes[0];
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(core::GetDatabase().GetConfigText("Language", ""), "German");
    // Texts already shown keep their language, also those that change with the scan.
    EXPECT_EQ(actions->acSettings->Caption(), "Settings");
    // Enabled() updates the action first, so this reads the caption as the update leaves it. A
    // disabled action yields an empty text, which fails the comparison.
    EXPECT_EQ(Enabled(actions->acScanNow) ? actions->acScanNow->Caption() : "", "Scan Now");

    AnswerBoxesWith(0);
    // Choosing the language that is already stored asks once more, and button 0 now leads to the
    // restart.
    german->Click();
    EXPECT_EQ(restarts, 1);

    // A window shown from now on comes in the new language.
    widgets::TForm later;
    later.SetCaption("Settings");
    later.Show();
    EXPECT_EQ(later.Caption(), "Einstellungen");

    // So does the main window when it is translated, its list headings included.
    tree::testing::FakeTreeHost host;
    // The tree belongs to the window, which outlives this test body, while its host is a local
    // variable here.
    window->tree = std::make_unique<TRamulStringTree>(host, true);
    // Headings are set in English, since that is the text the translation is looked up by.
    window->tree->Header().Columns().Add().SetText("IP address");
    actions->TranslateForm(window->form);
    EXPECT_EQ(actions->acSettings->Caption(), "Einstellungen");
    EXPECT_EQ(actions->mmMain->Items().Item(0).Caption(), "Datei");
    EXPECT_EQ(actions->acAbout->Caption(), "Über Quenvail");
    EXPECT_EQ(actions->acShowApp->Caption(), "Quenvail anzeigen");
    EXPECT_EQ(actions->acScanNow->Caption(), "Jetzt scannen");
    EXPECT_EQ(window->tree->Header().Columns()[0].Text(), "IP-Adresse");
    window->tree.reset();  // before its host
}

// A single Execute() must reach the check mark, the settings and the database. The database is
// read with false as the default, so a missing key would fail the test.
TEST_F(MainActionsTest, DarkModeIsSavedAndAsksToRestart) {
    AnswerBoxesWith(0);
    EXPECT_TRUE(Enabled(actions->acDarkMode));
    actions->acDarkMode->Execute();
    EXPECT_TRUE(actions->acDarkMode->Checked());
    EXPECT_TRUE(window->Settings().DarkMode);
    EXPECT_TRUE(core::GetDatabase().GetConfigBoolean("DarkMode", false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0], "Do you want to restart now?")) << boxes[0];
    EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace quenvail::app
