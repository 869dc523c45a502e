/*
 * Runs push buttons, check boxes and radio buttons as real GTK widgets and checks what their
 * clicks and state changes set off. The push-button tests put a receiver on a bare top-level
 * window, so modal results collect in a vector that the checks compare step by step. A click
 * enters through GTK, through Click() or through a key sent to the window. For check boxes and
 * radio buttons the rule is that state set from code stays silent, while a change through the
 * widget calls OnChange.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::SendKeyToWidget;

// A top-level window holding a panel, destroyed after the test.
struct TestWindow {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    TPanel panel;
    TestWindow() { gtk_container_add(GTK_CONTAINER(window), panel.Widget()); }
    // This body runs before the members are destroyed, so the window takes the panel's widget with
    // it and only then does the panel's own destructor run.
    ~TestWindow() { gtk_widget_destroy(window); }
};

TEST(ControlsButtons, ModalResultReachesTheWindowBeforeOnClickWhichMayTakeItBack) {
    QUENVAIL_REQUIRE_GTK();
    TestWindow form;
    std::vector<TModalResult> results;
    SetModalResultReceiver(form.window, [&](TModalResult r) { results.push_back(r); });
    TButton& ok = form.panel.Add<TButton>("OK", mrOk);
    std::vector<TModalResult> seenByClick;
    bool refuse = false;
    std::string error;
    testing::TCaughtMessages caught(error);
    ok.OnClick = [&] {
        // A copy taken during the click: if it already holds mrOk, the receiver was called before
        // this handler.
        seenByClick = results;
        if (refuse) throw std::runtime_error("You must select a network adapter");
    };

    gtk_button_clicked(GTK_BUTTON(ok.Widget()));
    EXPECT_EQ(results, std::vector<TModalResult>{mrOk});
    EXPECT_EQ(seenByClick, std::vector<TModalResult>{mrOk});

    results.clear();
    refuse = true;
    ok.Click();
    // Click() itself does not throw. mrOk goes out first, the handler throws, and mrNone follows
    // to withdraw it, while the exception's message ends up in error.
    EXPECT_EQ(results, (std::vector<TModalResult>{mrOk, mrNone})) << "a failed click keeps the dialog";
    EXPECT_EQ(error, "You must select a network adapter");

    // Without a modal result nothing reaches the window; a disabled button does not click.
    results.clear();
    TButton& plain = form.panel.Add<TButton>("Test");
    int clicks = 0;
    plain.OnClick = [&] { ++clicks; };
    plain.Click();
    plain.SetEnabled(false);
    plain.Click();
    // One click counted from two calls: the second came after SetEnabled(false).
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(results.empty());
}

TEST(ControlsButtons, DefaultTakesTheWindowsDefaultAndCancelTakesEscape) {
    QUENVAIL_REQUIRE_GTK();
    TestWindow form;
    std::vector<TModalResult> results;
    SetModalResultReceiver(form.window, [&](TModalResult r) { results.push_back(r); });
    TButton& ok = form.panel.Add<TButton>("OK", mrOk);
    ok.SetDefault(true);
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(form.window)), ok.Widget());

    // A cancel button made before it is packed follows the window it lands in.
    auto cancel = std::make_unique<TButton>("Cancel", mrCancel);
    cancel->SetCancel(true);
    // The button has no window yet, so nothing in this one answers Escape.
    EXPECT_FALSE(SendKeyToWidget(form.window, GDK_KEY_Escape));
    form.panel.Insert(*cancel);
    // Only plain Escape cancels. With Shift held the key stays unhandled and no result is sent.
    EXPECT_FALSE(SendKeyToWidget(form.window, GDK_KEY_Escape, GDK_SHIFT_MASK));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(SendKeyToWidget(form.window, GDK_KEY_Escape));
    EXPECT_EQ(results, std::vector<TModalResult>{mrCancel});

    cancel.reset();  // the window's key handler goes with it
    // The window outlives the button here, so a handler left behind would call into a destroyed
    // control.
    EXPECT_FALSE(SendKeyToWidget(form.window, GDK_KEY_Escape));
}

TEST(ControlsButtons, AButtonBoundToAnActionFollowsItAndRunsIt) {
    QUENVAIL_REQUIRE_GTK();
    TestWindow form;
    std::vector<TModalResult> results;
    SetModalResultReceiver(form.window, [&](TModalResult r) { results.push_back(r); });
    TActionList actions;
    TAction& add = actions.NewAction("acAddPartial");
    add.SetCaption("&Add...");
    add.SetHint("Add a rule");
    std::vector<std::string> order;
    add.OnExecute = [&](TAction&) { order.push_back("action"); };
    // This caption gives way to the action's once SetAction runs.
    TButton& button = form.panel.Add<TButton>("unused", mrOk);
    button.OnClick = [&] { order.push_back("click"); };
    button.SetAction(&add);
    // The ampersand becomes GTK's underscore mark on the widget, while Caption() keeps returning
    // the text as written.
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button.Widget())), "_Add...");
    EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(button.Widget())));
    EXPECT_EQ(button.Caption(), "&Add...");
    EXPECT_EQ(button.Hint(), "Add a rule");

    std::vector<std::string> texts;
    button.CollectTexts(texts);
    EXPECT_TRUE(texts.empty()) << "the action's texts are translated, not the button's";

    button.Click();
    // One click runs the button's own OnClick first and the bound action after it, and the
    // button's modal result is still delivered.
    EXPECT_EQ(order, (std::vector<std::string>{"click", "action"}));
    EXPECT_EQ(results, std::vector<TModalResult>{mrOk});

    add.SetEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(button.Widget()));
    add.SetVisible(false);
    EXPECT_FALSE(gtk_widget_get_visible(button.Widget()));
    // Switched back on before the unbinding, since the click below would do nothing on a disabled
    // button.
    add.SetEnabled(true);
    add.SetVisible(true);

    button.SetAction(nullptr);  // unbound: a click no longer runs it
    order.clear();
    button.Click();
    EXPECT_EQ(order, std::vector<std::string>{"click"});
}

TEST(ControlsButtons, CheckBoxStateRoundTripsAndOnlyWidgetChangesNotify) {
    QUENVAIL_REQUIRE_GTK();
    TCheckBox box("When closing, show in the notification area");
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    box.SetChecked(true);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box.Widget())));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(box.Widget())),
                 "When closing, show in the notification area");
    // SetChecked(true) did change the widget, yet OnChange was not called.
    EXPECT_EQ(changes, 0);
    gtk_button_clicked(GTK_BUTTON(box.Widget()));  // as a user's click
    // The click toggles the box from checked to unchecked and is the first change to be reported.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(box.Checked());
}

TEST(ControlsButtons, RadioButtonsOfOnePanelFormAGroup) {
    QUENVAIL_REQUIRE_GTK();
    TPanel panel;
    TPanel other;
    TRadioButton* radios[3];
    int changes[3] = {};
    for (int i = 0; i < 3; ++i) {
        radios[i] = &panel.Add<TRadioButton>("Choice " + std::to_string(i));
        // The index is captured by value because the handlers run after the loop variable is gone;
        // the counters are shared by reference.
        radios[i]->OnChange = [&changes, i] { ++changes[i]; };
    }
    TRadioButton& elsewhere = other.Add<TRadioButton>("Alone");
    auto active = [&](int i) {
        return bool(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radios[i]->Widget())));
    };
    // The first radio button of a group starts active without being set.
    EXPECT_TRUE(active(0));
    EXPECT_FALSE(active(1));
    EXPECT_FALSE(active(2));

    radios[2]->SetChecked(true);
    EXPECT_FALSE(active(0));
    EXPECT_TRUE(active(2));
    EXPECT_TRUE(elsewhere.Checked()) << "another panel's radio is another group";
    // Two buttons changed, 0 going off and 2 coming on, and neither reported it, so the silence
    // also covers the button that is switched off as a consequence.
    EXPECT_EQ(changes[0] + changes[1] + changes[2], 0);

    gtk_button_clicked(GTK_BUTTON(radios[1]->Widget()));
    EXPECT_TRUE(radios[1]->Checked());
    EXPECT_FALSE(radios[2]->Checked());
    // The click turns 1 on and 2 off, and both report once. Button 0 was already off, so it has
    // nothing to report.
    EXPECT_EQ(changes[0], 0);
    EXPECT_EQ(changes[1], 1);
    EXPECT_EQ(changes[2], 1);
}

}  // namespace
}  // namespace quenvail::widgets
