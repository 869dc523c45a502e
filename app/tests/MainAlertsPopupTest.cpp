// The alerts' pop-ups as real windows: owned by the main window and centred on it while it
// is shown, a second alert closing the first without its close notification, and closing
// one bringing the main window back with the first unknown device selected afterwards.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/tests/MainAlertsRig.h"
#include "app/tests/NotifyPopups.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::app {
namespace {

using widgets::testing::RunUntil;

using testing::OpenPopups;

bool Registered(const widgets::TForm* form) {
    const std::vector<widgets::TForm*> forms = widgets::TForm::Forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST(MainAlertsPopup, ASecondAlertReplacesThePopupAndClosingItBringsTheWindowBack) {
    QUENVAIL_REQUIRE_GTK();
    testing::TAlertRig rig;
    TNotifyPopupAlerts popups(rig, rig.settings);
    rig.popupSide = &popups;
    widgets::TForm mainForm;
    rig.ownerForm = &mainForm;
    mainForm.Show();
    ASSERT_TRUE(RunUntil([&] { return mainForm.Visible(); }));

    rig.FullScan({{"192.168.7.20", "00:00:5E:00:00:01"}});
    std::vector<TfmNotifyPopup*> open = OpenPopups();
    ASSERT_EQ(open.size(), 1u);
    TfmNotifyPopup* first = open[0];
    EXPECT_EQ(first->Position(), widgets::TPosition::poOwnerFormCenter) << "centred on the shown main window";
    ASSERT_TRUE(RunUntil([&] { return first->Visible(); }));

    // The main window hidden: the next pop-up keeps its own place.
    mainForm.Hide();
    rig.FullScan({{"192.168.7.20", "00:00:5E:00:00:01"}, {"192.168.7.30", "00:00:5E:00:00:02"}});
    ASSERT_TRUE(RunUntil([&] { return !Registered(first); }));
    open = OpenPopups();
    ASSERT_EQ(open.size(), 1u);
    TfmNotifyPopup* second = open[0];
    EXPECT_EQ(second->Position(), widgets::TPosition::poScreenCenter);
    EXPECT_NE(second->TitleView().PlainText().find("Quenvail has found 2 unrecognised devices!"), std::string::npos)
        << second->TitleView().PlainText();
    EXPECT_EQ(second->DevicePairs(), (std::vector<TDevicePair>{{"00-00-5E-00-00-01", "192.168.7.20"},
                                                               {"00-00-5E-00-00-02", "192.168.7.30"}}));
    EXPECT_TRUE(rig.events.empty()) << "the first pop-up closed without its notification";

    ASSERT_TRUE(RunUntil([&] { return second->Visible(); }));
    second->OkButton().Click();
    ASSERT_TRUE(RunUntil([&] { return !Registered(second); }));
    EXPECT_EQ(rig.events, std::vector<std::string>{"restore and show"});
    rig.RunQueued();
    EXPECT_EQ(rig.events, (std::vector<std::string>{"restore and show", "select first unknown"}));
}

}  // namespace
}  // namespace quenvail::app
