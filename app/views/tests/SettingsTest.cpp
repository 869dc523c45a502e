// The settings dialog: page keys and links, the server port rewrite, the e-mail and Test
// rules, the OK checks with their pages and focus, the adapter lines and preselection, the
// navigation and header pages, and on a private desktop the dialog itself (keys through its
// window, an OK check's box, autostart written with close-to-tray).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/views/GUI.Common.h"
#include "app/views/GUI.PartialEdit.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/i18n/Core.Lang.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/sockets/tests/LabPki.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Text.h"
#include "app/views/GUI.Settings.h"
#include "platform/os/Core.AutoRun.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextHas.h"

namespace quenvail::app {
namespace {

using widgets::testing::PollUntil;
using widgets::testing::RunUntil;
using widgets::testing::SendKeyToWindow;

using testsupport::Has;

// Expected pages follow a ring of five, 0 to 4: Ctrl+Tab on 4 gives 0 and Ctrl+Shift+Tab on 0
// gives 4. The rows also fix which modifiers count: Shift reverses Tab but turns Ctrl+Page Up into
// a chord that is left alone, and Alt beside Ctrl disqualifies both kinds of key.
TEST(SettingsKeys, PageKeysWrapAndOtherChordsAreIgnored) {
    const auto ctrl = GDK_CONTROL_MASK;
    // GTK reports Shift+Tab as ISO_Left_Tab on X11, so the table holds both that key and a plain
    // Tab with the Shift bit; both must step backwards.
    const auto ctrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const auto ctrlAlt = GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK);
    struct Case {
        int32_t from;
        guint key;
        GdkModifierType shift;
        // The page to switch to, or -1 when the chord is not a page key and must be left to the
        // focused control.
        int32_t to;
    } cases[] = {
        {4, GDK_KEY_Tab, ctrl, 0},
        {1, GDK_KEY_Tab, ctrl, 2},
        {0, GDK_KEY_ISO_Left_Tab, ctrlShift, 4},
        {0, GDK_KEY_Tab, ctrlShift, 4},
        {4, GDK_KEY_Page_Down, ctrl, 0},
        {0, GDK_KEY_Page_Up, ctrl, 4},
        {3, GDK_KEY_Page_Up, ctrl, 2},
        {2, GDK_KEY_Tab, ctrlAlt, -1},
        {2, GDK_KEY_Tab, GdkModifierType(0), -1},
        {2, GDK_KEY_Page_Up, ctrlShift, -1},
        {2, GDK_KEY_Page_Down, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK), -1},
        // Lock and pointer-button bits are not chords.
        {2, GDK_KEY_Tab, GdkModifierType(GDK_CONTROL_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageForKey(c.from, c.key, c.shift), c.to) << c.from << " key " << c.key << " mods " << c.shift;
}

TEST(SettingsKeys, OnlyPageLinksWithAPageNumberSwitch) {
    const std::pair<const char*, int32_t> cases[] = {
        {"page:0", 0}, {"page:4", 4},   {"page:5", -1}, {"page:-1", -1}, {"page:", -1},
        {"page:2x", -1}, {"page:x", -1}, {"qvl:settings", -1}, {"http://page:1", -1},
    };
    for (const auto& [link, page] : cases) EXPECT_EQ(PageFromLink(link), page) << link;
}

// Type 0 means port 25, type 1 port 587 and type 2 port 465. The text is cut at its first colon
// before the port is appended, so "a:b:c" with type 1 becomes "a:587", and a missing or empty port
// is filled in. An empty host stays empty and yields ":465".
TEST(SettingsEmail, ConnectionTypeRewritesThePort) {
    struct Case {
        const char* server;
        int32_t type;
        const char* result;
    } cases[] = {
        {"mail.lan:25", 2, "mail.lan:465"}, {"", 2, ":465"},         {"mail.lan", 1, "mail.lan:587"},
        {"mail.lan:", 0, "mail.lan:25"},     {"a:b:c", 1, "a:587"},    {"mail.lan:465", 0, "mail.lan:25"},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerWithPort(c.server, c.type), c.result) << c.server << " " << c.type;
}

TEST(SettingsEmail, TestNeedsEmailOnAServerOrAutomaticSettingsAndAnAtSign) {
    // Automatic settings stand in for the server, so its empty name does not matter here.
    EXPECT_TRUE(CanTestEmail(true, true, "", "me@lan"));
    // Same input without the "@": the recipient rule holds with automatic settings too.
    EXPECT_FALSE(CanTestEmail(true, true, "", "me"));
    EXPECT_TRUE(CanTestEmail(true, false, "mail.lan", "me@lan"));
    // With automatic settings off, an empty server is enough to refuse, even though the recipient
    // is fine.
    EXPECT_FALSE(CanTestEmail(true, false, "", "me@lan"));
    // The e-mail switch overrides the rest: everything else here would allow a test.
    EXPECT_FALSE(CanTestEmail(false, true, "mail.lan", "me@lan"));
}

// The first failing check decides the field, the page and the message. The order is adapter,
// recipient, mail server, then custom ranges, which is why several rows carry more than one
// mistake: the row with no recipient and the range "x" must report the recipient. Input that
// passes gives field None, page -1 and an empty text.
TEST(SettingsChecks, InOrderWithTheirPageAndField) {
    struct Case {
        TSettingsInput input;
        TSettingsField field;
        int32_t page;
        const char* text;
        // Filled in for messages with a %s; rows that leave it out expect an empty argument.
        const char* argument = "";
    };
    // Arguments are positional and must keep the order of the members of TSettingsInput: adapter
    // name, list index (-1 for no selection), e-mail on, automatic settings, recipient, server,
    // ranges.
    const auto input = [](std::string adapter, int32_t index, bool email, bool autoSmtp, std::string to,
                          std::string server, std::string ranges) {
        return TSettingsInput{std::move(adapter), index, email, autoSmtp, std::move(to), std::move(server),
                              std::move(ranges)};
    };
    const Case cases[] = {
        // The adapter check comes first, even with every other input wrong.
        {input("", -1, true, false, "", "", "x"), TSettingsField::IfList, 0, "You must select a network adapter"},
        // An adapter named at opening passes without a selection.
        {input("eth0", -1, false, false, "", "", ""), TSettingsField::None, -1, ""},
        {input("", 0, false, false, "", "", ""), TSettingsField::None, -1, ""},
        {input("eth0", -1, true, false, "", "mail.lan", "x"), TSettingsField::Recipients, 3,
         "Please enter your SMTP server and a recipient"},
        {input("eth0", -1, true, false, "me@lan", "", ""), TSettingsField::MailServer, 3,
         "Please enter your SMTP server and a recipient"},
        {input("eth0", -1, true, true, "me@lan", "", ""), TSettingsField::None, -1, ""},
        // A recipient without "@" passes OK; only Test needs it.
        {input("eth0", -1, true, true, "me", "", ""), TSettingsField::None, -1, ""},
        {input("eth0", -1, false, false, "", "", "10.0.0.0/16"), TSettingsField::CustomRange, 1,
         "The IP address range is too large"},
        {input("eth0", -1, false, false, "", "", "10.0.0.1-10.0.255.255"), TSettingsField::None, -1, ""},
        {input("eth0", -1, false, false, "", "", "10.0.0.0/24, 10.1.0.0/16"), TSettingsField::CustomRange, 1,
         "The IP address range is too large"},
        {input("eth0", -1, false, false, "", "", " , ,"), TSettingsField::CustomRange, 1,
         "No valid custom IP address ranges were found"},
        // A part that is not a range is named, also after valid ones: the window would scan
        // less than the text says.
        {input("eth0", -1, false, false, "", "", "nonsense"), TSettingsField::CustomRange, 1, "%s is not a valid range",
         "nonsense"},
        {input("eth0", -1, false, false, "", "", "10.0.0.9-10.0.0.1"), TSettingsField::CustomRange, 1,
         "%s is not a valid range", "10.0.0.9-10.0.0.1"},
        {input("eth0", -1, false, false, "", "", "198.18.0.1-198.18.0.20,  198.18.0.x , 10.0.0.0/24"),
         TSettingsField::CustomRange, 1, "%s is not a valid range", "198.18.0.x"},
    };
    for (const Case& c : cases) {
        const TSettingsCheck check = CheckSettingsInput(c.input);
        EXPECT_EQ(check.Field, c.field) << c.input.CustomRange << " / " << c.input.AdapterName;
        EXPECT_EQ(check.Page, c.page) << c.input.CustomRange;
        EXPECT_EQ(check.Text, c.text) << c.input.CustomRange;
        // The message keeps its %s in Text and the offending part travels separately, so the
        // expected text is the unfilled pattern. For the last row the argument is "198.18.0.x",
        // without the blanks that surround it in the input.
        EXPECT_EQ(check.Argument, c.argument) << c.input.CustomRange;
    }
}

// An adapter list filled by hand, so that the results do not depend on the network of the machine
// that runs the tests. The empty override adds no DNS servers to it.
class TTestIfList : public net::TIfList {
public:
    // Adds an adapter, or extends the one already stored under this name, and returns it so that
    // the caller can set more fields. A null address leaves the adapter without one; an address
    // needs a mask with it, since both are converted together.
    net::TIfItem& Adapter(const std::string& name, const char* address, const char* mask, const char* gateway) {
        net::TIfItem& item = FindOrAdd(name);
        if (address) {
            // Address and mask are pushed as a pair, so the same index in the two vectors belongs
            // together.
            item.IPv4Addrs.push_back(net::StrToIPAddr(address).V4);
            item.IPv4Masks.push_back(net::StrToIPAddr(mask).V4);
        }
        if (gateway) item.Gateways.push_back(net::StrToIPAddr(gateway));
        return item;
    }

protected:
    void FillDnsServers() override {}
};

// Five adapters go in and three come out: "noaddr" has no address and "zero" has the unspecified
// one, which counts as none although its gateway is valid. Indices from the preselection refer to
// this filtered list, so "Wi-Fi" is 1 here although it was the fourth one added.
TEST(SettingsAdapters, LinesOnlyForAddressedAdaptersAndThePreselection) {
    TTestIfList list;
    list.Adapter("eth0", "192.168.1.5", "255.255.255.0", "192.168.1.1");
    list.Adapter("noaddr", nullptr, nullptr, nullptr);
    list.Adapter("zero", "0.0.0.0", "0.0.0.0", "10.0.0.1");
    list.Adapter("wlan0", "10.0.0.7", "255.255.0.0", "10.0.0.1").FriendlyName = "Wi-Fi";
    list.Adapter("tun0", "10.8.0.2", "255.255.255.255", "0.0.0.0");
    // The elements are pointers to adapters, so the list has to stay alive while they are used.
    const auto listed = ListedAdapters(&list);
    std::vector<std::string> lines;
    for (const net::TIfItem* item : listed) lines.push_back(AdapterLine(*item));
    // An adapter with a friendly name is shown under it; the others appear under the name they
    // were added with.
    EXPECT_EQ(lines, (std::vector<std::string>{"eth0 (192.168.1.5 / 255.255.255.0)", "Wi-Fi (10.0.0.7 / 255.255.0.0)",
                                               "tun0 (10.8.0.2 / 255.255.255.255)"}));
    // No name: the last with a specified gateway (tun0's is unspecified).
    EXPECT_EQ(PreselectedAdapter(listed, ""), 1);
    // Names are compared without regard to case.
    EXPECT_EQ(PreselectedAdapter(listed, "ETH0"), 0);
    EXPECT_EQ(PreselectedAdapter(listed, "wi-fi"), 1);
    EXPECT_EQ(PreselectedAdapter(listed, "wlan0"), -1);  // the display name counts
    // A name that matches nothing gives -1 and does not fall back to the adapter with a gateway,
    // unlike the empty name above.
    EXPECT_EQ(PreselectedAdapter(listed, "missing"), -1);
    EXPECT_TRUE(ListedAdapters(nullptr).empty());
}

// Checks the fixed ends of both fragments and the joints between links, and leaves the icon markup
// in between open.
TEST(SettingsPages, NavigationAndHeaderHtml) {
    const std::string nav = BuildSettingsNavHtml(4);
    EXPECT_TRUE(nav.starts_with("<div class=\"nav\"><a href=\"page:0\"><svg")) << nav;
    EXPECT_TRUE(Has(nav, "<span>General</span></a><a href=\"page:1\"><svg"));
    EXPECT_TRUE(Has(nav, "<a href=\"page:4\" class=\"on\"><svg"));
    // The first and the last match are at the same place, so exactly one link is marked as
    // current. The check above has already shown that it is page 4.
    EXPECT_EQ(nav.find("class=\"on\""), nav.rfind("class=\"on\""));
    EXPECT_TRUE(nav.ends_with("<span>Whitelisting</span></a></div>"));
    const std::string head = BuildSettingsHeaderHtml(3);
    EXPECT_TRUE(head.starts_with("<div class=\"head\"><div class=\"tile\"><svg")) << head;
    EXPECT_TRUE(head.ends_with("</div><div><div class=\"title\">Email</div><div class=\"dim\">An email when an "
                               "unknown device is detected</div></div></div>"))
        << head;
}

// ---- The dialog on a private desktop ------------------------------------------------------

// Whether the window's focus is on the control or inside it (a drop-down list passes the
// focus to its button).
bool FocusIn(const widgets::TForm& form, const widgets::TControl& control) {
    GtkWidget* focus = gtk_window_get_focus(form.Window());
    // gtk_widget_is_ancestor is false for a widget and itself, so the control's own widget needs
    // the separate comparison.
    return focus != nullptr && (focus == control.Widget() || gtk_widget_is_ancestor(focus, control.Widget()));
}

// Answers each message box: records its copy text, then closes it (or presses the button
// press names, when set).
struct TBoxAnswer {
    std::string copied;
    // Counts on over the life of the object, so tests compare it with a running total: 1 after the
    // first box, 2 after the second.
    int shown = 0;
    // Index of the button to click, or -1 to close the box. It stays in force for later boxes
    // until it is changed.
    int press = -1;
    TBoxAnswer() {
        SetUpMessageBoxes();
        OnBoxShown = [this](TfmBox& box) {
            ++shown;
            copied = box.CopyText();
            // Copied when the box appears, so a later change of press does not alter the answer to
            // this box.
            const int button = press;
            // The answer is handed to a poll instead of being given inside the hook, which runs
            // while the box is still being shown. Returning true ends the poll after one answer,
            // so a box is not clicked twice.
            PollUntil([&box, button] {
                if (button >= 0)
                    box.Buttons().at(static_cast<size_t>(button))->Click();
                else
                    box.Close();
                return true;
            });
        };
    }
    // The hook refers to this object, so it must be gone before a later box could call it.
    ~TBoxAnswer() { OnBoxShown = nullptr; }
};

// Keys are sent to the window and not to a control, which covers the path from the key event
// through the page rule to the header. The starting page is 4, so the first Ctrl+Tab also tests
// the wrap to 0.
TEST(SettingsDialog, PageKeysThroughTheWindowAndTheNavigationFollows) {
    QUENVAIL_REQUIRE_GTK();
    TfmSettings form;
    form.SetAdapters("eth0", nullptr);
    form.Show();
    form.ShowPage(4);
    GtkWidget* window = GTK_WIDGET(form.Window());
    SendKeyToWindow(window, GDK_KEY_Tab, GDK_CONTROL_MASK);
    EXPECT_EQ(form.PageIndex(), 0);
    // The page index alone would not show that the header was rebuilt, so its text is checked
    // after the switch as well.
    EXPECT_TRUE(Has(form.hvHeader->PlainText(), "General"));
    SendKeyToWindow(window, GDK_KEY_ISO_Left_Tab, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    EXPECT_EQ(form.PageIndex(), 4);
    EXPECT_TRUE(Has(form.hvHeader->PlainText(), "Devices treated as known"));
    // With Alt added the chord is not a page key, and the page must stay at 4.
    SendKeyToWindow(window, GDK_KEY_Tab, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK));
    EXPECT_EQ(form.PageIndex(), 4);
    SendKeyToWindow(window, GDK_KEY_Page_Up, GDK_CONTROL_MASK);
    EXPECT_EQ(form.PageIndex(), 3);
}

// Drives the handlers directly without showing a window. Each SetChecked or SetItemIndex is
// followed by the matching change handler or by UpdateActions, which bring the dependent controls
// up to date.
TEST(SettingsDialog, EmailControlsFollowTheSwitchesAndThePortRewrite) {
    QUENVAIL_REQUIRE_GTK();
    TfmSettings form;
    form.SetAdapters("eth0", nullptr);
    form.FormShow();
    // With e-mail off, its fields are disabled as soon as the dialog has run its show handler.
    EXPECT_FALSE(form.edRecipients->Enabled());
    EXPECT_FALSE(form.edMailServer->Enabled());
    form.cbEnableEmail->SetChecked(true);
    form.cbEnableEmailChange();
    EXPECT_TRUE(form.edRecipients->Enabled());
    EXPECT_TRUE(form.edMailServer->Enabled());
    form.cbAutoSmtp->SetChecked(true);
    form.cbAutoSmtpChange();
    // Automatic settings replace the server, password and connection type, so those are disabled,
    // while the choice to send an e-mail once remains available.
    EXPECT_TRUE(form.cbEmailOnce->Enabled());
    EXPECT_FALSE(form.edMailServer->Enabled());
    EXPECT_FALSE(form.edPassword->Enabled());
    EXPECT_FALSE(form.cmbConnType->Enabled());
    // Test: automatic settings and a recipient with "@".
    form.edRecipients->SetText("me");
    // The Test button depends on typed text, so its state has to be recomputed after each edit
    // before it is read.
    form.UpdateActions();
    EXPECT_FALSE(form.btTest->Enabled());
    form.edRecipients->SetText("me@lan");
    form.UpdateActions();
    EXPECT_TRUE(form.btTest->Enabled());

    form.edMailServer->SetText("mail.lan:25");
    // Index 2 in the list is the connection type with port 465, so the 25 typed above is replaced.
    form.cmbConnType->SetItemIndex(2);
    form.cmbConnTypeChange();
    EXPECT_EQ(form.edMailServer->Text(), "mail.lan:465");
    // Unsecured with a user name says that the password stays at home.
    form.cmbConnType->SetItemIndex(0);
    form.edUserName->SetText("me");
    form.UpdateActions();
    EXPECT_TRUE(form.lbPlainPassword->Visible());
    // The user name stays set, so the note disappears because of the connection type alone.
    form.cmbConnType->SetItemIndex(1);
    form.UpdateActions();
    EXPECT_FALSE(form.lbPlainPassword->Visible());
    EXPECT_EQ(form.fePlaySound->Filter(), "Audio files|*.wav;*.mp3;*.ogg");
}

// The loopback adapter comes last, has an address and is listed, but has no gateway. The expected
// choice is therefore eth1, the last adapter with one, and not simply the last or the first line.
TEST(SettingsDialog, AdapterLinesAndPreselectionOnShow) {
    QUENVAIL_REQUIRE_GTK();
    TTestIfList list;
    list.Adapter("eth0", "192.168.1.5", "255.255.255.0", "192.168.1.1");
    list.Adapter("eth1", "10.0.0.7", "255.255.0.0", "10.0.0.1");
    list.Adapter("lo", "127.0.0.1", "255.0.0.0", nullptr);
    TfmSettings form;
    form.SetAdapters("", &list);
    form.FormShow();
    EXPECT_EQ(form.cmbIfList->Count(), 3);
    EXPECT_EQ(form.cmbIfList->Text(), "eth1 (10.0.0.7 / 255.255.0.0)");
}

// A failed OK must do three things together: show the message, bring the faulty field into view
// with the focus on it, and take back the modal result. The focus is checked on a mapped window.
TEST(SettingsDialog, FailedCheckShowsItsBoxPageAndFocusAndKeepsTheDialogOpen) {
    QUENVAIL_REQUIRE_GTK();
    TBoxAnswer answer;
    TfmSettings form;
    form.SetAdapters("eth0", nullptr);
    form.Show();
    // Waits for the window to be mapped first, because the focus checks below depend on a window
    // that is really on the screen.
    ASSERT_TRUE(RunUntil([&form] { return gtk_widget_get_mapped(GTK_WIDGET(form.Window())) != FALSE; }));
    form.edCustomRange->SetText("10.0.0.0/16");
    // Puts the dialog in the state of one about to close with OK, so that the later mrNone can
    // come from the failed check and not from a value that was never set.
    form.SetModalResult(widgets::mrOk);
    form.btOKClick();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(FocusIn(form, *form.edCustomRange));
    EXPECT_TRUE(Has(answer.copied, "The IP address range is too large")) << answer.copied;
    EXPECT_EQ(form.ModalResult(), widgets::mrNone);
    EXPECT_EQ(form.PageIndex(), static_cast<int32_t>(TSettingsPage::Scanning));
    // A part that is not a range, after one that is: the box names it.
    form.ShowPage(0);
    form.edCustomRange->SetText("198.18.0.1-198.18.0.20, 198.18.0.x");
    form.SetModalResult(widgets::mrOk);
    form.btOKClick();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_TRUE(FocusIn(form, *form.edCustomRange));
    EXPECT_TRUE(Has(answer.copied, "198.18.0.x is not a valid range")) << answer.copied;
    EXPECT_EQ(form.ModalResult(), widgets::mrNone);
    EXPECT_EQ(form.PageIndex(), static_cast<int32_t>(TSettingsPage::Scanning));

    // No adapter named and none preselected (no gateway): the adapter check focuses the list.
    TTestIfList list;
    // Without a gateway the adapter is listed but not preselected, which leaves index -1 and an
    // empty name: the input that the adapter check refuses.
    list.Adapter("eth0", "192.168.1.5", "255.255.255.0", nullptr);
    TfmSettings none;
    none.SetAdapters("", &list);
    none.Show();
    ASSERT_TRUE(RunUntil([&none] { return gtk_widget_get_mapped(GTK_WIDGET(none.Window())) != FALSE; }));
    // Starts away from page 0 so that the return to it can be seen.
    none.ShowPage(4);
    none.btOKClick();
    EXPECT_TRUE(FocusIn(none, *none.cmbIfList));
    // The count includes the two boxes of the first dialog, since both dialogs share one answer
    // object.
    EXPECT_EQ(answer.shown, 3);
    EXPECT_TRUE(Has(answer.copied, "You must select a network adapter")) << answer.copied;
    EXPECT_EQ(none.PageIndex(), 0);
}

// An adapter named through SetAdapters lets the OK checks pass without a list, so btOKClick gets
// as far as writing the autostart entry.
TEST(SettingsDialog, AutostartIsWrittenOnOkAndChecksCloseToTray) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("settings-autorun");
    // Must be set before the dialog is created, as the entry is looked up below this folder. It
    // also keeps the test away from the user's own autostart entries.
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", folder.Path());
    const std::string entry = folder / "autostart/quenvail.desktop";
    TfmSettings form;
    form.SetAdapters("eth0", nullptr);
    EXPECT_FALSE(form.cbAutoRun->Checked());
    form.cbAutoRun->SetChecked(true);
    // Turned off on purpose: OK with autostart has to switch it on again, which is checked below.
    form.cbMinToTray->SetChecked(false);
    form.SetModalResult(widgets::mrOk);
    form.btOKClick();
    // The passed checks leave the modal result alone, so the dialog would close with OK.
    EXPECT_EQ(form.ModalResult(), widgets::mrOk);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(form.cbMinToTray->Checked());
    // A new dialog finds it on; unchecking removes it.
    TfmSettings again;
    again.SetAdapters("eth0", nullptr);
    EXPECT_TRUE(again.cbAutoRun->Checked());
    again.cbAutoRun->SetChecked(false);
    again.btOKClick();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// Adding and deleting take effect in the shared list and the database without OK being pressed.
// Counts are compared with the values at the start, because the list may already hold rules.
TEST(SettingsDialog, PartialRulesAreAddedAndDeletedAtOnceAndDuplicatesRefused) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("settings-partial");
    testsupport::ScopedEnv data("XDG_DATA_HOME", folder.Path());
    // Closes a database that an earlier test may have left open, so that the next access opens one
    // in the temporary data folder.
    core::CloseDatabase();
    core::TPartialList& rules = core::GetPartialList();
    const size_t before = rules.Count();
    // The input dialog answers itself as it is shown.
    std::string partial, comment;
    // The hook uses the two strings by reference, so changing them before each add is enough to
    // change the next answer. The cast picks out the input dialog and leaves other forms
    // untouched.
    widgets::TForm::SetShownHook([&](widgets::TForm& shown) {
        if (auto* input = dynamic_cast<TfmPartialInput*>(&shown)) {
            input->edPartial->SetText(partial);
            input->edComment->SetText(comment);
            // Set while the dialog is being shown, this ends it at once with OK, so
            // acAddPartialExecute returns without a user.
            input->SetModalResult(widgets::mrOk);
        }
    });
    TBoxAnswer answer;
    {
        TfmSettings form;
        const int lines = form.lbPartialMatch->Count();
        partial = "AA-BB-CC";
        comment = "printers";
        form.acAddPartialExecute();
        ASSERT_EQ(form.lbPartialMatch->Count(), lines + 1);
        // The old count is the index of the new row, as rows count from 0 and the rule is
        // appended. Column 1 holds the comment.
        EXPECT_EQ(form.lbPartialMatch->ItemText(lines, 1), "printers");
        EXPECT_EQ(rules.Count(), before + 1);
        EXPECT_EQ(answer.shown, 0);

        // Same six hex digits in another case and with other separators. It must count as a
        // duplicate of AA-BB-CC, and the different comment does not change that.
        partial = "aa:bb:cc";
        comment = "again";
        form.acAddPartialExecute();
        EXPECT_EQ(answer.shown, 1);
        EXPECT_TRUE(Has(answer.copied, "Duplicates are not allowed")) << answer.copied;
        EXPECT_EQ(form.lbPartialMatch->Count(), lines + 1);
        EXPECT_EQ(rules.Count(), before + 1);

        EXPECT_FALSE(form.btDelete->Enabled());
        // Selecting a row does not by itself refresh the button in this test; UpdateActions does.
        form.lbPartialMatch->SetSelected(lines, true);
        form.UpdateActions();
        EXPECT_TRUE(form.btDelete->Enabled());
        form.acDelPartialExecute();
        EXPECT_EQ(form.lbPartialMatch->Count(), lines);
        EXPECT_EQ(rules.Count(), before);
        // No UpdateActions call comes before this check, so deleting has to refresh the button
        // itself once no row is selected.
        EXPECT_FALSE(form.btDelete->Enabled());
    }
    // Removes the hook before the strings it refers to go out of scope; a later form would
    // otherwise call it with dangling references.
    widgets::TForm::SetShownHook({});
    // Deleted from the database too: a fresh load finds nothing of it.
    core::TPartialList reloaded;
    // Reads into a separate list, so the shared one in memory cannot hide a row left behind in the
    // database.
    reloaded.LoadFromDatabase();
    EXPECT_EQ(reloaded.Count(), before);
    // Closed while the temporary folder still exists, since folder and environment are restored
    // when the test ends.
    core::CloseDatabase();
}

// A click on a link queues the page switch instead of doing it at once, because the switch
// rebuilds the view that is still handling the click. The queue must then not outlive the dialog.
TEST(SettingsDialog, NavigationLinkSwitchesAfterTheClickAndAFreedDialogDropsIt) {
    QUENVAIL_REQUIRE_GTK();
    {
        TfmSettings form;
        form.hvNavAnchorClick("page:3");
        EXPECT_EQ(form.PageIndex(), 0);  // not while the view handles the click
        // Not a page link, so it must not disturb the switch to page 3 that is already queued.
        form.hvNavAnchorClick("qvl:settings");
        rtl::MainDispatcher().RunPending(0);
        EXPECT_EQ(form.PageIndex(), 3);
        EXPECT_TRUE(Has(form.hvHeader->PlainText(), "Email"));
        // Left in the queue on purpose: the dialog is destroyed at the end of this block with the
        // switch still pending.
        form.hvNavAnchorClick("page:1");
    }
    // The queued switch of the freed dialog never runs.
    EXPECT_EQ(rtl::MainDispatcher().PendingCount(), 0u);
}

using testsupport::AnnouncedPort;

// Runs four attempts in one dialog against a real server process: accepted, refused recipient,
// user name without TLS, and no server. The box count rises by one for each, so every attempt must
// report its outcome exactly once.
TEST(SettingsDialog, TestEmailSaysWhetherTheMailServerTookIt) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("settings-mail");
    // The lab mail server on loopback, plain text only, on the port it bound.
    testsupport::BackgroundProcess server(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/lab_smtpd.py", "--host",
         "127.0.0.1", "--listen", "0:plain", "--log", folder.Path(), "--refuse", "gone@lab.example"});
    std::string said;
    // The server is asked for port 0, so the system picks a free one and the test has to read it
    // from what the server announces. A result of 0 means that it did not start, and the collected
    // output explains why.
    const uint16_t port = AnnouncedPort(server, said);
    ASSERT_NE(port, 0) << said;

    TBoxAnswer answer;
    TfmSettings form;
    form.cbEnableEmail->SetChecked(true);
    form.cbEnableEmailChange();
    form.edRecipients->SetText("to@lab.example");
    // Type 0 is the unencrypted connection, matching the plain listener of the server.
    form.cmbConnType->SetItemIndex(0);
    form.edMailServer->SetText("127.0.0.1:" + std::to_string(port));
    form.UpdateActions();
    ASSERT_TRUE(form.btTest->Enabled());
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(Has(answer.copied, "Email sent successfully")) << answer.copied;
    // The success message alone could be wrong; the stored mail shows that the server really
    // received it.
    EXPECT_TRUE(std::filesystem::exists(folder / "mail-1.eml"));

    // A recipient the server refuses: its reply is the detail, as the server wrote it.
    form.edRecipients->SetText("gone@lab.example");
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_TRUE(Has(answer.copied, "Email sending failed")) << answer.copied;
    // The reply contains angle brackets. They must reach the copied text as they are, which is why
    // the next check rules out the HTML form "&lt;".
    EXPECT_TRUE(Has(answer.copied, "<gone@lab.example>")) << answer.copied;
    EXPECT_FALSE(Has(answer.copied, "&lt;")) << answer.copied;
    form.edRecipients->SetText("to@lab.example");

    // A user name over a connection without TLS: the password is never sent, and the box
    // says why.
    form.edUserName->SetText("mailer");
    form.edPassword->SetText("wrong");
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 3);
    EXPECT_TRUE(Has(answer.copied, "Email sending failed")) << answer.copied;
    EXPECT_TRUE(Has(answer.copied, "TLS")) << answer.copied;
    // One mail was accepted so far, so a second file would mean that this attempt or the refused
    // one had gone through.
    EXPECT_FALSE(std::filesystem::exists(folder / "mail-2.eml"));

    // Nothing listening: the connection's failure is the detail.
    const testsupport::RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    // The user name is cleared first, or the attempt would fail on the missing TLS before it
    // reached the closed port.
    form.edUserName->SetText("");
    form.edMailServer->SetText("127.0.0.1:" + std::to_string(refusing.Port()));
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 4);
    EXPECT_TRUE(Has(answer.copied, "Email sending failed")) << answer.copied;
    server.Signal(SIGTERM);
}

// "Use automatic settings": Test sends through the mail relay the caller gives the dialog,
// as the alerts do.
TEST(SettingsDialog, TestWithAutomaticSettingsGoesThroughTheMailRelay) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("settings-relay");
    const net::testing::LabPki pki(folder.Path());
    pki.Root("ca", "Lab CA");
    pki.Key("server", "P-256");
    pki.Issue("server", "server", "ca", "lab mail relay", "ec_leaf", "IP:127.0.0.1");
    std::filesystem::create_directories(folder / "log");
    testsupport::BackgroundProcess relay(
        {testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/app/email/tests/data/lab_relay.py", "--host",
         "127.0.0.1", "--port", "0", "--cert", pki.Crt("server"), "--key", pki.KeyPath("server"), "--log",
         folder.Path() + "/log"});
    std::string said;
    const uint16_t port = AnnouncedPort(relay, said);
    ASSERT_NE(port, 0) << said;

    TBoxAnswer answer;
    TfmSettings form;
    // Makes the lab CA known to the dialog; the relay's certificate is issued by it and by no
    // public authority.
    form.CaFile = pki.Crt("ca");
    form.RelayUrl = "https://127.0.0.1:" + std::to_string(port) + "/send";
    form.RelaySender = "no-reply@relay.lab.example";
    form.cbEnableEmail->SetChecked(true);
    form.cbEnableEmailChange();
    form.cbAutoSmtp->SetChecked(true);
    form.edRecipients->SetText("to@lab.example");
    // Brings the Test button up to date from the switches and the recipient, as no handler for
    // automatic settings was called.
    form.UpdateActions();
    ASSERT_TRUE(form.btTest->Enabled());
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(Has(answer.copied, "Email sent successfully")) << answer.copied;
    // The relay's own log confirms that the request arrived there.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/log/request-1.txt"));
    relay.Signal(SIGTERM);
}

// A lab mail server on the loopback port it bound, with the certificate of the PKI's name;
// port is 0 when it announced none, and said holds what it wrote instead.
struct TLabMailServer {
    testsupport::BackgroundProcess process;
    std::string said;
    // Must stay the last member: members are initialized in the order of declaration, and its
    // initializer reads from the running process and writes into said.
    uint16_t port;
    TLabMailServer(const net::testing::LabPki& pki, const std::string& certificate, const std::string& log)
        : process({testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/lab_smtpd.py",
                   "--host", "127.0.0.1", "--listen", "0:starttls", "--cert", pki.Crt(certificate), "--key",
                   pki.KeyPath(certificate), "--log", log, "--auth", "PLAIN", "--user", "mailer@lab.example",
                   "--password", "right"}),
          port(AnnouncedPort(process, said)) {}
    ~TLabMailServer() { process.Signal(SIGTERM); }
};

// Two servers differ in their certificate alone: one is issued by the lab CA, the other signs
// itself. The first tests trust through the CA file, the second trust through a pin, and a last
// send to the first shows that the two do not interfere.
TEST(SettingsDialog, TestOverStartTlsWithTheCaFileAndTrustingASelfSignedServer) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::TempFolder folder("settings-tls");
    const net::testing::LabPki pki(folder.Path());
    pki.Root("ca", "Lab CA");
    pki.Key("server", "P-256");
    pki.Issue("server", "server", "ca", "lab mail server", "ec_leaf", "IP:127.0.0.1");
    pki.Key("device", "P-256");
    pki.SelfSigned("device", "device", "lab mail device", "ec_leaf", "IP:127.0.0.1");
    // A log folder for each server, so a mail-1.eml can be attributed to the server that took it.
    std::filesystem::create_directories(folder / "signed");
    std::filesystem::create_directories(folder / "self");
    TLabMailServer signedServer(pki, "server", folder / "signed");
    TLabMailServer selfSigned(pki, "device", folder / "self");
    ASSERT_NE(signedServer.port, 0) << signedServer.said;
    ASSERT_NE(selfSigned.port, 0) << selfSigned.said;

    TBoxAnswer answer;
    TfmSettings form;
    form.CaFile = pki.Crt("ca");
    form.cbEnableEmail->SetChecked(true);
    form.cbEnableEmailChange();
    form.edRecipients->SetText("to@lab.example");
    // Type 1 is STARTTLS, the mode both servers listen in.
    form.cmbConnType->SetItemIndex(1);
    form.edMailServer->SetText("127.0.0.1:" + std::to_string(signedServer.port));
    form.edUserName->SetText("mailer@lab.example");
    form.edPassword->SetText("right");
    // The CA file from the caller makes the lab server trusted.
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(Has(answer.copied, "Email sent successfully")) << answer.copied;

    form.edPassword->SetText("wrong");
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 2);
    EXPECT_TRUE(Has(answer.copied, "Email sending failed")) << answer.copied;
    // 535 is the SMTP reply code for failed authentication, so the failure comes from the login
    // and not from the certificate. The rejected password must not appear in the box.
    EXPECT_TRUE(Has(answer.copied, "535")) << "the server's reply is the detail: " << answer.copied;
    EXPECT_FALSE(Has(answer.copied, "wrong")) << answer.copied;

    // The self-signed server: the box shows its key and subject; "Trust" pins it for this
    // server and port, and the next Test goes through with the pin.
    form.edPassword->SetText("right");
    form.edMailServer->SetText("127.0.0.1:" + std::to_string(selfSigned.port));
    // Button 0 is "Trust". The value applies to later boxes too, so it is set back to -1 before
    // the next attempt.
    answer.press = 0;
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 3);
    // The same key hash is needed in two spellings: with colons between the bytes as the box shows
    // it, and below as plain lower-case hex as the pin stores it.
    const std::string fingerprint = crypto::BytesToHex(pki.KeyFingerprint("device"), ":");
    EXPECT_TRUE(Has(answer.copied, fingerprint)) << answer.copied;
    EXPECT_TRUE(Has(answer.copied, "lab mail device")) << answer.copied;
    const std::string key = rtl::HexLower(pki.KeyFingerprint("device"));
    // A pin has the form host:port=hash. The equality also shows that trusting one server adds a
    // single entry and nothing else.
    EXPECT_EQ(form.CertificatePins, "127.0.0.1:" + std::to_string(selfSigned.port) + "=" + key);
    answer.press = -1;
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 4);
    EXPECT_TRUE(Has(answer.copied, "Email sent successfully")) << answer.copied;
    EXPECT_TRUE(std::filesystem::exists(folder / "self/mail-1.eml"));
    // The pin belongs to that port only: the CA-signed server is still judged by the CA file.
    form.edMailServer->SetText("127.0.0.1:" + std::to_string(signedServer.port));
    form.acTestEmailExecute();
    EXPECT_EQ(answer.shown, 5);
    EXPECT_TRUE(Has(answer.copied, "Email sent successfully")) << answer.copied;
}

// Covers texts set when the dialog is created as well as the sound filter, which is checked after
// the show handler has run. In the filter the description is translated while the patterns after
// the bar stay the same.
TEST(SettingsDialog, TextsComeInTheInterfaceLanguage) {
    QUENVAIL_REQUIRE_GTK();
    testsupport::ScopedEnv language("LANGUAGE", std::string("de"));
    // Unset because LC_ALL takes precedence over the other locale variables and could decide the
    // language instead.
    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    // Has to come after the environment is set and before the dialog is created, as the caption
    // and the navigation are read without showing it.
    core::StartLanguage();
    {
        TfmSettings form;
        EXPECT_EQ(form.Caption(), "Einstellungen");
        EXPECT_TRUE(Has(form.hvNav->PlainText(), "Allgemein")) << form.hvNav->PlainText();
        EXPECT_TRUE(Has(form.hvHeader->PlainText(), "Der Netzwerkadapter")) << form.hvHeader->PlainText();
        EXPECT_EQ(form.btAdd->Caption(), "Hinzufügen...");
        EXPECT_EQ(form.cmbConnType->Items().at(1), "Verschlüsselt über den üblichen Port (STARTTLS)");
        form.FormShow();
        EXPECT_EQ(form.fePlaySound->Filter(), "Audiodateien|*.wav;*.mp3;*.ogg");
    }
    // Called after the dialog is gone, so that its texts do not outlive the language, and before
    // the next test, which expects English.
    core::StopLanguage();
}

}  // namespace
}  // namespace quenvail::app
