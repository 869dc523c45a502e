// Actions: caption and shortcut texts, the update throttle, radio groups and auto-check,
// widgets bound to actions, throttled update handlers, and shortcuts that leave an entry's
// editing keys to the entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.TimerClock.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::DrainEvents;
using testing::RunUntil;
using testing::SendKeyToWindow;

TEST(ActionTextTest, MnemonicsBecomeGtkUnderlines) {
    struct Case {
        const char* caption;
        const char* gtk;
        const char* stripped;
    };
    const Case cases[] = {
        {"&File", "_File", "File"},
        {"Save &As...", "Save _As...", "Save As..."},
        {"Tom && Jerry", "Tom & Jerry", "Tom & Jerry"},
        {"snake_case", "snake__case", "snake_case"},
        {"&_x", "___x", "_x"},
        {"a&&&b", "a&_b", "a&b"},
        {"end&", "end", "end"},
        {"", "", ""},
        {"AA:BB:CC", "AA:BB:CC", "AA:BB:CC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MnemonicToGtk(c.caption), c.gtk) << c.caption;
        EXPECT_EQ(StripMnemonic(c.caption), c.stripped) << c.caption;
    }
    EXPECT_EQ(ShortHint("Scan|Scan the whole network"), "Scan");
    EXPECT_EQ(ShortHint("No bar"), "No bar");
}

TEST(ActionTextTest, ShortcutsReadAndWriteTheirText) {
    struct Case {
        const char* text;
        guint key;
        unsigned mods;
        const char* written;
    };
    const Case cases[] = {
        {"Ctrl+P", GDK_KEY_p, GDK_CONTROL_MASK, "Ctrl+P"},
        {"ctrl+a", GDK_KEY_a, GDK_CONTROL_MASK, "Ctrl+A"},
        {"Shift+Ctrl+F5", GDK_KEY_F5, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "Shift+Ctrl+F5"},
        {"Ctrl+Shift+S", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "Shift+Ctrl+S"},
        {"Del", GDK_KEY_Delete, 0, "Del"},
        {"Alt+Enter", GDK_KEY_Return, GDK_MOD1_MASK, "Alt+Enter"},
        {"F12", GDK_KEY_F12, 0, "F12"},
        {"Ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK, "Ctrl++"},
        {"Ctrl+1", GDK_KEY_1, GDK_CONTROL_MASK, "Ctrl+1"},
    };
    for (const Case& c : cases) {
        const TShortCut s = TextToShortCut(c.text);
        EXPECT_EQ(s.Key, c.key) << c.text;
        EXPECT_EQ(static_cast<unsigned>(s.Modifiers), c.mods) << c.text;
        EXPECT_EQ(ShortCutToText(s), c.written) << c.text;
        EXPECT_EQ(TextToShortCut(ShortCutToText(s)), s) << c.text;
    }
    EXPECT_TRUE(TextToShortCut("").Empty());
    for (const char* bad : {"Ctrl+", "Hyper+P", "Ctrl+NoSuchKey", "F25", "Ctrl+F0"})
        EXPECT_THROW(TextToShortCut(bad), EWidgetError) << bad;
}

TEST(ActionThrottleTest, InputIsServedAfterAGapAndQuietTimeByThePeriod) {
    TUpdateThrottle t(100, 500);
    EXPECT_EQ(t.DueIn(1000), 0u);  // never ran: due at once
    t.Ran(1000);
    EXPECT_EQ(t.DueIn(1000), 500u);
    EXPECT_EQ(t.DueIn(1499), 1u);
    EXPECT_EQ(t.DueIn(1600), 0u);
    // Input right after a run waits for the gap; more input does not move it.
    t.Input(1010);
    EXPECT_EQ(t.DueIn(1010), 90u);
    t.Input(1050);
    EXPECT_EQ(t.DueIn(1050), 50u);
    EXPECT_EQ(t.DueIn(1100), 0u);
    t.Ran(1100);
    EXPECT_FALSE(t.InputPending());
    // Input long after the last run is due at once.
    t.Input(5000);
    EXPECT_EQ(t.DueIn(5000), 0u);
}

class ActionGtkTest : public ::testing::Test {
protected:
    void SetUp() override { QUENVAIL_REQUIRE_GTK(); }
};

TEST_F(ActionGtkTest, RadioGroupsAndAutoCheck) {
    TActionList list;
    TAction& none = list.NewAction("none");
    TAction& dash = list.NewAction("dash");
    TAction& colon = list.NewAction("colon");
    TAction& dark = list.NewAction("dark");
    TAction& otherGroup = list.NewAction("other");
    for (TAction* a : {&none, &dash, &colon}) {
        a->SetGroupIndex(1);
        a->SetAutoCheck(true);
    }
    otherGroup.SetGroupIndex(2);
    otherGroup.SetChecked(true);
    dark.SetAutoCheck(true);
    int runs = 0;
    for (TAction* a : {&none, &dash, &colon, &dark}) a->OnExecute = [&](TAction&) { ++runs; };

    auto states = [&] {
        return std::vector<bool>{none.Checked(), dash.Checked(), colon.Checked(),
                                 otherGroup.Checked()};
    };
    EXPECT_TRUE(dash.Execute());
    EXPECT_EQ(states(), (std::vector<bool>{false, true, false, true}));
    colon.SetChecked(true);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true}));
    // A checked radio action stays checked when run again.
    EXPECT_TRUE(colon.Execute());
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true}));
    // A plain auto-check action toggles.
    dark.Execute();
    EXPECT_TRUE(dark.Checked());
    dark.Execute();
    EXPECT_FALSE(dark.Checked());
    EXPECT_EQ(runs, 4);
    // A disabled action neither runs nor checks.
    none.SetEnabled(false);
    EXPECT_FALSE(none.Execute());
    EXPECT_FALSE(none.Checked());
    EXPECT_EQ(runs, 4);
    // An action that leaves the list leaves its group.
    {
        TAction temp(&list);
        temp.SetGroupIndex(1);
        temp.SetChecked(true);
        EXPECT_FALSE(colon.Checked());
    }
    dash.SetChecked(true);
    EXPECT_EQ(list.ActionCount(), 5);
    EXPECT_EQ(list.Find("dash"), &dash);
}

TEST_F(ActionGtkTest, BoundWidgetsFollowTheActionAndRunIt) {
    TActionList list;
    TAction& action = list.NewAction("acScan");
    int runs = 0;
    action.OnExecute = [&](TAction&) { ++runs; };
    action.SetCaption("&Scan_Now");
    action.SetHint("Scan the network|long help");

    GtkWidget* button = gtk_button_new();
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic("");
    g_object_ref_sink(button);
    g_object_ref_sink(item);
    {
        TWidgetActionLink buttonLink(button, &action);
        TWidgetActionLink itemLink(item, &action);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "_Scan__Now");
        EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(button)));
        EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), "_Scan__Now");
        gchar* tip = gtk_widget_get_tooltip_text(button);
        EXPECT_STREQ(tip, "Scan the network");
        g_free(tip);

        action.SetEnabled(false);
        EXPECT_FALSE(gtk_widget_get_sensitive(button));
        EXPECT_FALSE(gtk_widget_get_sensitive(item));
        action.SetEnabled(true);
        action.SetVisible(false);
        EXPECT_FALSE(gtk_widget_get_visible(button));
        action.SetVisible(true);
        EXPECT_TRUE(gtk_widget_get_visible(item));
        action.SetCaption("Stop");
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Stop");

        gtk_button_clicked(GTK_BUTTON(button));
        EXPECT_EQ(runs, 1);
        // GTK toggles a check item itself; an action without auto-check keeps it unchecked.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_EQ(runs, 2);
        EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
        action.SetAutoCheck(true);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EXPECT_EQ(runs, 3);
        EXPECT_TRUE(action.Checked());
        EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
        action.SetChecked(false);
        EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)));
        EXPECT_EQ(runs, 3);  // showing the state runs nothing

        // A disabled action ignores clicks that reach it anyway.
        action.SetEnabled(false);
        gtk_button_clicked(GTK_BUTTON(button));
        EXPECT_EQ(runs, 3);
    }
    // The links are gone: the widgets no longer run the action.
    action.SetEnabled(true);
    gtk_button_clicked(GTK_BUTTON(button));
    EXPECT_EQ(runs, 3);
    g_object_unref(button);
    g_object_unref(item);
}

// Radio buttons and radio menu items bound to one radio group of actions: binding runs
// nothing, a pick of the user runs the picked action once (not the one GTK unchecks), and
// the widgets follow the group, also when no action of it is checked.
TEST_F(ActionGtkTest, RadioWidgetsRunTheirActionOncePerPick) {
    TActionList list;
    std::vector<TAction*> actions;
    std::vector<int> runs(3, 0);
    for (int i = 0; i < 3; ++i) {
        TAction& a = list.NewAction("format" + std::to_string(i));
        a.SetGroupIndex(1);
        a.SetAutoCheck(true);
        a.OnExecute = [&runs, i](TAction&) { ++runs[i]; };
        actions.push_back(&a);
    }
    actions[1]->SetChecked(true);

    struct TKind {
        const char* name;
        GtkWidget* (*make)(GtkWidget* first);
        bool (*active)(GtkWidget*);
        void (*pick)(GtkWidget*);
    };
    const TKind kinds[] = {
        {"radio button",
         [](GtkWidget* first) {
             return first ? gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(first))
                          : gtk_radio_button_new(nullptr);
         },
         [](GtkWidget* w) -> bool { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); },
         [](GtkWidget* w) { gtk_button_clicked(GTK_BUTTON(w)); }},
        {"radio menu item",
         [](GtkWidget* first) {
             return first ? gtk_radio_menu_item_new_from_widget(GTK_RADIO_MENU_ITEM(first))
                          : gtk_radio_menu_item_new(nullptr);
         },
         [](GtkWidget* w) -> bool { return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)); },
         [](GtkWidget* w) { gtk_menu_item_activate(GTK_MENU_ITEM(w)); }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::fill(runs.begin(), runs.end(), 0);
        actions[1]->SetChecked(true);
        std::vector<GtkWidget*> widgets;
        std::vector<std::unique_ptr<TWidgetActionLink>> links;
        for (int i = 0; i < 3; ++i) {
            widgets.push_back(kind.make(i ? widgets[0] : nullptr));
            g_object_ref_sink(widgets.back());
            links.push_back(std::make_unique<TWidgetActionLink>(widgets.back(), actions[i]));
        }
        auto shown = [&] {
            return std::vector<bool>{kind.active(widgets[0]), kind.active(widgets[1]),
                                     kind.active(widgets[2])};
        };
        EXPECT_EQ(runs, (std::vector<int>{0, 0, 0}));  // binding runs nothing
        EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));

        kind.pick(widgets[2]);
        EXPECT_EQ(runs, (std::vector<int>{0, 0, 1}));
        EXPECT_TRUE(actions[2]->Checked());
        EXPECT_FALSE(actions[1]->Checked());
        EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
        kind.pick(widgets[0]);
        EXPECT_EQ(runs, (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

        // The program moves the group: the widgets follow and nothing runs.
        actions[1]->SetChecked(true);
        EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
        actions[1]->SetChecked(false);
        EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
        actions[2]->SetChecked(true);
        EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
        EXPECT_EQ(runs, (std::vector<int>{1, 0, 1}));

        links.clear();
        for (GtkWidget* w : widgets) g_object_unref(w);
    }
}

// A check button bound to an auto-check action runs it once per toggle of the user, both
// ways, and follows the action when the program sets it.
TEST_F(ActionGtkTest, CheckButtonRunsItsActionOncePerToggle) {
    TActionList list;
    TAction& grid = list.NewAction("grid");
    grid.SetAutoCheck(true);
    int runs = 0;
    grid.OnExecute = [&](TAction&) { ++runs; };
    GtkWidget* box = gtk_check_button_new();
    g_object_ref_sink(box);
    {
        TWidgetActionLink link(box, &grid);
        gtk_button_clicked(GTK_BUTTON(box));
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(grid.Checked());
        gtk_button_clicked(GTK_BUTTON(box));
        EXPECT_EQ(runs, 2);
        EXPECT_FALSE(grid.Checked());
        grid.SetChecked(true);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box)));
        EXPECT_EQ(runs, 2);
    }
    g_object_unref(box);
}

TEST_F(ActionGtkTest, ALinkOutlivesItsAction) {
    GtkWidget* button = gtk_button_new();
    g_object_ref_sink(button);
    auto action = std::make_unique<TAction>();
    action->SetCaption("Gone");
    TWidgetActionLink link(button, action.get());
    action.reset();
    EXPECT_EQ(link.Action(), nullptr);
    gtk_button_clicked(GTK_BUTTON(button));  // nothing to run, nothing freed touched
    EXPECT_FALSE(link.ExecuteAction());
    g_object_unref(button);
}

// Update handlers run soon after input, once for a burst, and by the period when idle;
// while the owner form is hidden they do not run. The test moves the list's clock.
TEST_F(ActionGtkTest, UpdateHandlersAreThrottled) {
    TManualTimerClock clock;
    TForm form;
    TActionList list(&form);
    list.SetClock(clock, [&] { return clock.NowMs(); });
    list.SetUpdateTiming(100, 500);
    TAction& a = list.NewAction();
    TAction& b = list.NewAction();
    int updatesA = 0;
    int updatesB = 0;
    a.OnUpdate = [&](TAction&) { ++updatesA; };
    b.OnUpdate = [&](TAction&) { ++updatesB; };

    // Hidden: the timer runs, the handlers do not.
    clock.Advance(1);
    EXPECT_EQ(list.UpdateRuns(), 1u);
    EXPECT_EQ(updatesA, 0);

    form.Show();
    DrainEvents();
    clock.Advance(499);
    EXPECT_EQ(updatesA, 0);
    clock.Advance(1);  // the period
    EXPECT_EQ(updatesA, 1);
    EXPECT_EQ(updatesB, 1);

    // A burst of input right after: key presses on the window and explicit requests are
    // answered once, one gap after the last update.
    clock.Advance(10);
    for (int i = 0; i < 50; ++i) {
        SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_x, GdkModifierType(0));
        list.RequestUpdate();
    }
    clock.Advance(89);
    EXPECT_EQ(updatesA, 1);
    clock.Advance(1);
    EXPECT_EQ(updatesA, 2);
    clock.Advance(499);
    EXPECT_EQ(updatesA, 2);

    // Input long after the last update is answered at once (the next tick).
    clock.Advance(1);  // the period again
    EXPECT_EQ(updatesA, 3);
    clock.Advance(300);
    SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_y, GdkModifierType(0));
    clock.Advance(1);
    EXPECT_EQ(updatesA, 4);
    EXPECT_EQ(updatesB, 4);

    // Running an action asks for an update too.
    clock.Advance(200);
    a.Execute();
    clock.Advance(1);
    EXPECT_EQ(updatesA, 5);
}

// The default clock is the GLib loop's: the handlers run from the loop, inside a bounded
// wait.
TEST_F(ActionGtkTest, UpdateHandlersRunFromTheLoop) {
    TForm form;
    form.Show();
    TActionList list(&form);
    TAction& a = list.NewAction();
    int updates = 0;
    a.OnUpdate = [&](TAction&) { ++updates; };
    list.SetUpdateTiming(20, 50);
    ASSERT_TRUE(RunUntil([&] { return updates >= 3; }));
}

// Ctrl+C with a focused entry copies the entry's selection and leaves the action alone;
// with the focus on a button the same keys run the action.
TEST_F(ActionGtkTest, ShortcutsLeaveEditingKeysToAFocusedEntry) {
    TForm form;
    TActionList list(&form);
    TAction& copy = list.NewAction("acCopy");
    TAction& all = list.NewAction("acActivity");
    TAction& print = list.NewAction("acProperties");
    copy.SetShortCut(TextToShortCut("Ctrl+C"));
    all.SetShortCut(TextToShortCut("Ctrl+A"));
    print.SetShortCut(TextToShortCut("Ctrl+P"));
    int copies = 0, alls = 0, prints = 0;
    copy.OnExecute = [&](TAction&) { ++copies; };
    all.OnExecute = [&](TAction&) { ++alls; };
    print.OnExecute = [&](TAction&) { ++prints; };

    GtkWidget* entry = gtk_entry_new();
    GtkWidget* button = gtk_button_new_with_label("Other");
    gtk_box_pack_start(form.ClientArea(), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(form.ClientArea(), button, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    gtk_widget_show(button);
    form.Show();
    DrainEvents();
    GtkWidget* window = GTK_WIDGET(form.Window());

    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "before", -1);
    gtk_entry_set_text(GTK_ENTRY(entry), "entry text");
    gtk_window_set_focus(form.Window(), entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, 5);

    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    DrainEvents();
    EXPECT_EQ(copies, 0);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    EXPECT_STREQ(text, "entry");
    g_free(text);

    SendKeyToWindow(window, GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_EQ(alls, 0);
    int start = -1, end = -1;
    gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10);

    // A key the entry has no use for still reaches the action.
    SendKeyToWindow(window, GDK_KEY_p, GDK_CONTROL_MASK);
    EXPECT_EQ(prints, 1);

    gtk_window_set_focus(form.Window(), button);
    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    SendKeyToWindow(window, GDK_KEY_a, GDK_CONTROL_MASK);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(alls, 1);

    // A disabled action leaves the key alone, also after its update handler ran.
    copy.OnUpdate = [](TAction& a) { a.SetEnabled(false); };
    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(copies, 1);
    copy.OnUpdate = [](TAction& a) { a.SetEnabled(true); };
    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    EXPECT_EQ(copies, 2);

    // A changed shortcut replaces the old key (the window takes the new keys from the loop).
    copy.SetShortCut(TextToShortCut("Ctrl+K"));
    DrainEvents();
    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    SendKeyToWindow(window, GDK_KEY_k, GDK_CONTROL_MASK);
    EXPECT_EQ(copies, 3);
}

}  // namespace
}  // namespace quenvail::widgets
