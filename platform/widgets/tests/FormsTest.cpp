// Forms: centring, the registry and the shown hook, the texts a translator sees, close
// actions, modal show (results, vetoes, an owner or the form itself going away under the
// loop), border styles, keep-above, key preview and placement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Controls.Buttons.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Controls.Lists.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/Widgets.ToolBar.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::DrainEvents;
using testing::RunUntil;
using testing::SendKeyToWindow;

TEST(FormsPlacementTest, CentredAndKeptInsideTheWorkArea) {
    struct Case {
        int width, height;
        TRect reference, work;
        TPoint expected;
    };
    const TRect work{0, 0, 1280, 800};
    const Case cases[] = {
        {200, 100, work, work, {540, 350}},
        {201, 101, work, work, {539, 349}},                      // halves towards zero
        {200, 100, {100, 100, 400, 300}, work, {200, 200}},      // on an owner
        {400, 300, {1100, 700, 100, 50}, work, {880, 500}},      // kept from the right and bottom
        {400, 300, {-200, -100, 100, 50}, work, {0, 0}},         // and from the left and top
        {2000, 1000, work, work, {0, 0}},                        // larger than the work area
        {200, 100, {1280, 0, 1280, 800}, {1280, 30, 1280, 770}, {1820, 350}},  // second monitor
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredPosition(c.width, c.height, c.reference, c.work), c.expected)
            << c.width << "x" << c.height << " on " << c.reference.Left << "," << c.reference.Top;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { QUENVAIL_REQUIRE_GTK(); }
    void TearDown() override {
        TForm::SetShownHook({});
        DrainEvents();
    }
};

bool Registered(TForm* form) {
    const auto forms = TForm::Forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

TEST_F(FormsTest, RegistryAndShownHook) {
    const int before = TForm::FormCount();
    std::vector<std::pair<TForm*, bool>> hooked;  // form, visible when the hook ran
    TForm::SetShownHook([&](TForm& f) { hooked.emplace_back(&f, f.Visible()); });
    auto first = std::make_unique<TForm>();
    auto second = std::make_unique<TForm>(first.get());
    EXPECT_EQ(TForm::FormCount(), before + 2);
    const auto forms = TForm::Forms();
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(forms[forms.size() - 2], first.get());
    EXPECT_EQ(forms.back(), second.get());

    first->Show();
    first->Hide();
    first->Show();
    second->Show();
    ASSERT_EQ(hooked.size(), 2u);  // once per form, before its window shows
    EXPECT_EQ(hooked[0], std::make_pair(first.get(), false));
    EXPECT_EQ(hooked[1], std::make_pair(second.get(), false));
    EXPECT_TRUE(first->WasShown());

    TForm* gone = second.get();
    second.reset();
    EXPECT_FALSE(Registered(gone));
    EXPECT_EQ(TForm::FormCount(), before + 1);
    EXPECT_EQ(TForm::FromWidget(GTK_WIDGET(first->ClientArea())), first.get());
}

// The translator's view: the form's caption, every action's caption and hint, the menu
// items and tool buttons without an action, and every control's texts; items bound to an
// action show the action's translation.
// Texts() and Translate agree for every kind of control: each text listed (hints too) is
// looked up once, in the listed order, and nothing else is; afterwards the list holds the
// translations.
TEST_F(FormsTest, TextsAndTranslateAgreeForEveryControl) {
    TForm form;
    TPanel& client = form.Client();
    std::vector<TControl*> controls;
    auto add = [&](TControl& control) { controls.push_back(&control); };
    add(client.Add<TButton>("Apply"));
    add(client.Add<TCheckBox>("Remember"));
    add(client.Add<TRadioButton>("Colons"));
    add(client.Add<TLabel>("Address"));
    add(client.Add<TBevel>());
    TEdit& edit = client.Add<TEdit>();
    edit.SetTextHint("host name");
    edit.SetText("router");  // data, not a text to translate
    add(edit);
    add(client.Add<TLabeledEdit>("User"));
    add(client.Add<TSpinEdit>(1, 64));
    add(client.Add<TMemo>());
    add(client.Add<TFileNameEdit>());
    TComboBox& combo = client.Add<TComboBox>();
    combo.SetItems({"Small", "Large"});
    add(combo);
    add(client.Add<TListView>("Name", "Value"));
    TCheckGroup& checks = client.Add<TCheckGroup>("Columns");
    checks.SetItems({"Vendor", "Comment"});
    add(checks);
    TGroupBox& box = client.Add<TGroupBox>("Display");
    add(box);
    add(box.Add<TCheckBox>("Grid"));
    TNotebook& pages = client.Add<TNotebook>();
    add(pages);
    add(pages.AddPage("General").Add<TLabel>("On the page"));
    for (size_t i = 0; i < controls.size(); ++i) controls[i]->SetHint("hint " + std::to_string(i));

    const std::vector<std::string> listed = form.Texts();
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_NE(std::find(listed.begin(), listed.end(), "hint " + std::to_string(i)), listed.end())
            << "the hint of control " << i << " is not listed";
    std::vector<std::string> looked;
    form.Translate([&](const std::string& text) {
        looked.push_back(text);
        return "[" + text + "]";
    });
    EXPECT_EQ(looked, listed);
    std::vector<std::string> translated;
    for (const std::string& text : listed) translated.push_back("[" + text + "]");
    EXPECT_EQ(form.Texts(), translated);
    EXPECT_EQ(edit.Text(), "router");
}

TEST_F(FormsTest, TextsOfComponentsAndControlsAreListedAndTranslated) {
    TForm form;
    form.SetCaption("Settings");
    TActionList actions(&form);
    TAction& scan = actions.NewAction("acScanNow");
    scan.SetCaption("Scan Now");
    scan.SetHint("Scan the network");
    TMainMenu menu(&form);
    TMenuItem& file = menu.Add("&File");
    TMenuItem& scanItem = file.Add();
    scanItem.SetAction(&scan);
    file.AddSeparator();
    TMenuItem& quit = file.Add("Quit");
    quit.SetHint("Leave the program");
    TMenuItem& language = menu.Add("Language");
    language.Add("English");
    TToolBar toolbar(&form);
    TToolButton& scanButton = toolbar.Add();
    scanButton.SetAction(&scan);
    TToolButton& plain = toolbar.Add();
    plain.SetCaption("Web Site");
    TGroupBox& group = form.Client().Add<TGroupBox>("Comment");
    group.Add<TCheckBox>("I recognise this device");
    TButton& ok = form.Client().Add<TButton>("OK", mrOk);
    ok.SetHint("Keep the changes");

    std::vector<std::string> texts = form.Texts();
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> expected{"Settings", "Scan Now", "Scan the network", "&File", "Quit",
                                      "Leave the program", "Language", "English", "Web Site",
                                      "Comment", "I recognise this device", "OK",
                                      "Keep the changes"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);

    const std::map<std::string, std::string> german{
        {"Settings", "Einstellungen"}, {"Scan Now", "Jetzt scannen"}, {"&File", "&Datei"},
        {"Quit", "Beenden"}, {"Comment", "Kommentar"}, {"I recognise this device", "Bekannt"},
        {"Web Site", "Webseite"}, {"English", "Englisch"}};
    std::map<std::string, int> lookups;
    form.Translate([&](const std::string& text) {
        ++lookups[text];
        const auto it = german.find(text);
        return it == german.end() ? text : it->second;
    });
    // Every caption once: a text translated twice would be looked up in its translation.
    for (const auto& [text, count] : lookups) EXPECT_EQ(count, 1) << text;
    for (const auto& [english, translated] : german) EXPECT_EQ(lookups.count(english), 1u) << english;
    EXPECT_EQ(form.Caption(), "Einstellungen");
    EXPECT_STREQ(gtk_window_get_title(form.Window()), "Einstellungen");
    EXPECT_EQ(scan.Caption(), "Jetzt scannen");
    EXPECT_EQ(scanItem.Caption(), "Jetzt scannen");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(scanItem.Widget())), "Jetzt scannen");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(file.Widget())), "_Datei");
    EXPECT_EQ(scanButton.Caption(), "Jetzt scannen");
    EXPECT_EQ(plain.Caption(), "Webseite");
    EXPECT_EQ(group.Caption(), "Kommentar");
    EXPECT_EQ(quit.Caption(), "Beenden");
    EXPECT_EQ(language.Item(0).Caption(), "Englisch");
}

TEST_F(FormsTest, CloseActions) {
    TForm form;
    TCloseAction next = TCloseAction::caHide;
    bool allow = true;
    int queries = 0;
    form.OnCloseQuery = [&](TForm&, bool& canClose) {
        ++queries;
        canClose = allow;
    };
    form.OnClose = [&](TForm&, TCloseAction& action) {
        EXPECT_EQ(action, TCloseAction::caHide);  // the default offered
        action = next;
    };
    form.Show();
    allow = false;
    form.Close();
    EXPECT_TRUE(form.Visible());
    allow = true;
    next = TCloseAction::caNone;
    form.Close();
    EXPECT_TRUE(form.Visible());
    next = TCloseAction::caHide;
    // The window manager's close button asks the form too.
    gtk_window_close(form.Window());
    ASSERT_TRUE(RunUntil([&] { return !form.Visible(); }));
    EXPECT_EQ(queries, 3);

    // caFree: the form deletes itself once the handler that closed it has returned.
    auto* freed = new TForm;
    bool stillThere = false;
    freed->OnClose = [&](TForm& f, TCloseAction& action) {
        action = TCloseAction::caFree;
        stillThere = Registered(&f);
    };
    freed->Show();
    freed->Close();
    EXPECT_TRUE(stillThere);
    ASSERT_TRUE(RunUntil([&] { return !Registered(freed); }));
}

// Runs step from the main loop as soon as the loop runs (inside a modal loop).
void Soon(std::function<void()> step) {
    auto* call = new std::function<void()>(std::move(step));
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* f = static_cast<std::function<void()>*>(data);
            (*f)();
            delete f;
            return G_SOURCE_REMOVE;
        },
        call);
}

TEST_F(FormsTest, ShowModalReturnsTheResultOfTheButtonPressed) {
    TForm owner;
    owner.Show();
    TForm dialog(&owner);
    dialog.SetBorderStyle(TFormBorderStyle::bsDialog);
    TButton& ok = dialog.Client().Add<TButton>("OK", mrOk);
    TButton& retry = dialog.Client().Add<TButton>("Retry");
    retry.OnClick = [&] { dialog.SetModalResult(mrRetry); };

    bool ownerSensitiveInside = true;
    GtkWindow* transientInside = nullptr;
    bool modalInside = false;
    Soon([&] {
        ownerSensitiveInside = gtk_widget_get_sensitive(GTK_WIDGET(owner.Window()));
        transientInside = gtk_window_get_transient_for(dialog.Window());
        modalInside = dialog.IsModal();
        ok.Click();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_FALSE(ownerSensitiveInside);
    EXPECT_EQ(transientInside, owner.Window());
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(owner.Window())));
    EXPECT_EQ(gtk_window_get_transient_for(dialog.Window()), nullptr);

    // A handler's result; a refused close resets it and the loop goes on.
    int refusals = 0;
    dialog.OnCloseQuery = [&](TForm&, bool& canClose) {
        canClose = refusals++ > 0;
        if (!canClose) Soon([&] { retry.Click(); });
    };
    Soon([&] { retry.Click(); });
    EXPECT_EQ(dialog.ShowModal(), mrRetry);
    EXPECT_EQ(refusals, 2);

    // The window manager's close button gives mrCancel.
    dialog.OnCloseQuery = nullptr;
    Soon([&] { gtk_window_close(dialog.Window()); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);

    // A visible window cannot be made modal.
    dialog.Show();
    EXPECT_THROW(dialog.ShowModal(), EWidgetError);
}

// A handler that throws out of the modal loop reaches the caller; the owner gets its
// window back and the form can be shown again.
TEST_F(FormsTest, AThrowingCloseHandlerLeavesTheOwnerUsable) {
    TForm owner;
    owner.Show();
    TForm dialog(&owner);
    dialog.OnClose = [](TForm&, TCloseAction&) { throw std::runtime_error("close failed"); };
    Soon([&] { dialog.SetModalResult(mrOk); });
    EXPECT_THROW(dialog.ShowModal(), std::runtime_error);
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(owner.Window())));
    dialog.OnClose = nullptr;
    Soon([&] { dialog.SetModalResult(mrOk); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
}

// An owner destroyed from a timer while its modal child runs: the child's loop ends with
// mrCancel and nothing touches the freed owner (AddressSanitizer watches).
TEST_F(FormsTest, AnOwnerDestroyedUnderItsModalChildEndsTheLoop) {
    auto owner = std::make_unique<TForm>();
    owner->Show();
    TForm dialog(owner.get());
    TForm* ownerSeen = nullptr;
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            static_cast<std::unique_ptr<TForm>*>(data)->reset();
            return G_SOURCE_REMOVE;
        },
        &owner);
    ownerSeen = owner.get();
    // A loop that missed its owner's end would run on: this bound turns that into a failure.
    const guint bound = g_timeout_add(
        5000,
        [](gpointer data) -> gboolean {
            static_cast<TForm*>(data)->SetModalResult(mrAbort);
            return G_SOURCE_REMOVE;
        },
        &dialog);
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    g_source_remove(bound);
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(Registered(ownerSeen));
    EXPECT_EQ(dialog.Owner(), nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(dialog.Window()), nullptr);
    // The dialog is still whole: it can run again.
    Soon([&] { dialog.SetModalResult(mrOk); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
}

// A form deleted by a handler during its own modal loop: ShowModal returns without
// touching it.
TEST_F(FormsTest, AFormDeletedDuringItsModalLoop) {
    TForm owner;
    owner.Show();
    auto* dialog = new TForm(&owner);
    Soon([&] { delete dialog; });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(owner.Window())));
}

// Nested modal windows: the inner one ends first, each gives its owner back.
TEST_F(FormsTest, NestedModalWindows) {
    TForm main;
    main.Show();
    TForm outer(&main);
    TForm inner(&outer);
    TModalResult innerResult = mrNone;
    Soon([&] {
        Soon([&] {
            EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(outer.Window())));
            EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(main.Window())));
            inner.SetModalResult(mrYes);
        });
        innerResult = inner.ShowModal();
        EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(outer.Window())));
        outer.SetModalResult(mrNo);
    });
    EXPECT_EQ(outer.ShowModal(), mrNo);
    EXPECT_EQ(innerResult, mrYes);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(main.Window())));
}

// Which form's key preview saw each F5 key.
void RecordF5(TForm& form, const char* who, std::vector<std::string>& keys) {
    form.SetKeyPreview(true);
    form.OnKeyDown = [&keys, who](TForm&, TKeyEvent& key) {
        if (key.Key == GDK_KEY_F5) keys.push_back(who);
    };
}

// Shows the form and waits until it has its window on the screen.
bool ShowOnScreen(TForm& form) {
    form.Show();
    return RunUntil([&] { return gtk_widget_get_realized(GTK_WIDGET(form.Window())); });
}

void PressF5(TForm& form) { SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_F5, GdkModifierType(0)); }

// A modal form blocks its owner: the owner's keys go to it. A window shown meanwhile without
// waiting takes its own keys, and its own nested window blocks it alone.
TEST_F(FormsTest, AWindowShownOverAModalFormTakesItsOwnKeys) {
    TForm main;
    main.Show();
    TForm dialog(&main), alert, alertsBox(&alert);
    std::vector<std::string> keys;
    RecordF5(main, "main", keys);
    RecordF5(dialog, "dialog", keys);
    RecordF5(alert, "alert", keys);
    RecordF5(alertsBox, "box", keys);
    Soon([&] {
        ASSERT_TRUE(ShowOnScreen(alert));
        PressF5(main);
        PressF5(alert);
        Soon([&] {
            PressF5(alert);
            PressF5(main);
            alertsBox.SetModalResult(mrOk);
        });
        alertsBox.ShowModal();
        dialog.SetModalResult(mrOk);
    });
    dialog.ShowModal();
    EXPECT_EQ(keys, (std::vector<std::string>{"dialog", "alert", "box", "dialog"}));
}

// A modal form over a hidden owner blocks the owner once it is shown: its keys go to the
// modal form.
TEST_F(FormsTest, AModalFormOverAHiddenOwnerBlocksItOnceShown) {
    TForm main;
    TForm dialog(&main);
    std::vector<std::string> keys;
    RecordF5(main, "main", keys);
    RecordF5(dialog, "dialog", keys);
    Soon([&] {
        ASSERT_TRUE(ShowOnScreen(main));
        PressF5(main);
        dialog.SetModalResult(mrOk);
    });
    dialog.ShowModal();
    EXPECT_EQ(keys, std::vector<std::string>{"dialog"});
}

// A form that frees itself may also go with its owner form; any other stays.
TEST_F(FormsTest, AFormFreedWithItsOwnerGoesWithIt) {
    auto* owner = new TForm;
    auto* going = new TForm(owner);
    going->SetFreedWithOwner(true);
    going->Show();
    TForm staying(owner);
    delete owner;
    EXPECT_FALSE(Registered(going));
    EXPECT_TRUE(Registered(&staying));
    EXPECT_EQ(staying.Owner(), nullptr);
}

TEST_F(FormsTest, BorderStylesAndKeepAbove) {
    TForm form;
    form.SetSize(320, 240);
    EXPECT_TRUE(gtk_window_get_resizable(form.Window()));
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    EXPECT_FALSE(gtk_window_get_resizable(form.Window()));
    EXPECT_EQ(gtk_window_get_type_hint(form.Window()), GDK_WINDOW_TYPE_HINT_DIALOG);
    EXPECT_TRUE(gtk_window_get_decorated(form.Window()));
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    EXPECT_FALSE(gtk_window_get_decorated(form.Window()));
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBorderWidth(10);

    form.SetFormStyle(TFormStyle::fsStayOnTop);
    form.Show();
    // The window manager confirms the state through the window's _NET_WM_STATE.
    ASSERT_TRUE(RunUntil([&] {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(form.Window()));
        return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ABOVE);
    }));
    // The window manager offers a dialog frame moving and closing, no minimising or resizing.
    const auto& session = gtktest::GtkTestEnv().session;
    if (session) {
        form.SetCaption("Dialog frame under test");
        std::string xid;
        ASSERT_TRUE(RunUntil([&] {
            xid = session->Run({"xdotool", "search", "--name", "^Dialog frame under test$"}).out;
            return !xid.empty();
        }));
        xid = xid.substr(0, xid.find('\n'));
        std::string actions;
        ASSERT_TRUE(RunUntil([&] {
            actions = session->Run({"xprop", "-id", xid, "_NET_WM_ALLOWED_ACTIONS"}).out;
            return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
        })) << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
        EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
        // The frame hints ask for moving and closing only (some window managers, openbox
        // among them, keep their minimise button whatever a window asks).
        const std::string hints = session->Run({"xprop", "-id", xid, "_MOTIF_WM_HINTS"}).out;
        const size_t eq = hints.find('=');
        ASSERT_NE(eq, std::string::npos) << hints;
        unsigned long flags = 0, functions = 0;
        ASSERT_EQ(std::sscanf(hints.c_str() + eq + 1, " %lx, %lx", &flags, &functions), 2) << hints;
        EXPECT_EQ(flags & 1u, 1u);  // the functions field is valid
        EXPECT_EQ(functions, static_cast<unsigned long>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE)) << hints;
    }
    // The dialog keeps at least its designed size.
    ASSERT_TRUE(RunUntil([&] { return form.Bounds().Width >= 320; }));
    EXPECT_GE(form.Bounds().Height, 240);
}

// With key preview the form sees a key before the focused entry and may take it.
TEST_F(FormsTest, KeyPreviewSeesKeysBeforeTheFocusedControl) {
    TForm form;
    TEdit& edit = form.Client().Add<TEdit>();
    form.Show();
    DrainEvents();
    edit.SetFocus();
    std::vector<guint> seen;
    form.OnKeyDown = [&](TForm&, TKeyEvent& key) {
        seen.push_back(key.Key);
        key.Handled = key.Key == GDK_KEY_x;
    };
    GtkWidget* window = GTK_WIDGET(form.Window());
    SendKeyToWindow(window, GDK_KEY_a, GdkModifierType(0));
    EXPECT_TRUE(seen.empty());  // no preview: the form is not asked
    form.SetKeyPreview(true);
    SendKeyToWindow(window, GDK_KEY_b, GdkModifierType(0));
    SendKeyToWindow(window, GDK_KEY_x, GdkModifierType(0));
    SendKeyToWindow(window, GDK_KEY_c, GDK_CONTROL_MASK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], static_cast<guint>(GDK_KEY_b));
    EXPECT_EQ(seen[1], static_cast<guint>(GDK_KEY_x));
    EXPECT_EQ(edit.Text(), "ab");  // x was taken by the form
}

// Escape without modifiers closes a form that asks for it, as its close button does: a modal
// one ends with mrCancel even with an entry focused, a key preview that takes Escape keeps
// the window, and Shift+Escape or a form that does not ask leaves it open.
TEST_F(FormsTest, EscapeClosesAFormThatAsksForItAsItsCloseButtonDoes) {
    TForm owner;
    owner.Show();
    TForm dialog(&owner);
    TEdit& edit = dialog.Client().Add<TEdit>();
    dialog.Client().Add<TButton>("OK", mrOk);
    GtkWidget* window = GTK_WIDGET(dialog.Window());
    bool keptOpen = false, closedWithShift = false;
    Soon([&] {
        edit.SetFocus();
        // Not asked for yet.
        SendKeyToWindow(window, GDK_KEY_Escape, GdkModifierType(0));
        keptOpen = dialog.ModalResult() == mrNone;
        dialog.SetCloseOnEscape(true);
        SendKeyToWindow(window, GDK_KEY_Escape, GDK_SHIFT_MASK);
        closedWithShift = dialog.ModalResult() != mrNone;
        SendKeyToWindow(window, GDK_KEY_Escape, GdkModifierType(0));
    });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_TRUE(keptOpen);
    EXPECT_FALSE(closedWithShift);

    // A key preview sees Escape first and may keep it.
    dialog.SetKeyPreview(true);
    dialog.OnKeyDown = [](TForm&, TKeyEvent& key) { key.Handled = key.Key == GDK_KEY_Escape; };
    Soon([&] {
        SendKeyToWindow(window, GDK_KEY_Escape, GdkModifierType(0));
        keptOpen = dialog.ModalResult() == mrNone;
        dialog.SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_TRUE(keptOpen);

    // A form shown without waiting goes through its close action.
    TForm window2;
    window2.SetCloseOnEscape(true);
    TCloseAction asked = TCloseAction::caNone;
    window2.OnClose = [&](TForm&, TCloseAction& action) { asked = action; };
    window2.Show();
    SendKeyToWindow(GTK_WIDGET(window2.Window()), GDK_KEY_Escape, GdkModifierType(0));
    EXPECT_EQ(asked, TCloseAction::caHide);
    EXPECT_FALSE(window2.Visible());
}

// Centred on the screen's work area, or on the owner form.
// The X server has reported the window mapped: the window manager has taken it in and
// placed its frame (GDK keeps a shown window "withdrawn" until the map notification).
bool MappedByWindowManager(TForm& form) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form.Window()));
    return window && !(gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN);
}

TEST_F(FormsTest, PlacementOnScreenAndOnTheOwner) {
    TForm owner;
    owner.SetBounds(50, 60, 600, 400);
    owner.Show();
    // Bounds() answers at once after Show (GTK's own idea of the window), before the window
    // manager has framed and mapped it; a form centred on the owner then would take a
    // place the owner may still leave. Wait for the server's map and the asked-for place.
    ASSERT_TRUE(RunUntil([&] {
        const TRect b = owner.Bounds();
        return MappedByWindowManager(owner) && b.Width == 600 && b.Left == 50 && b.Top == 60;
    })) << owner.Bounds().Left << "," << owner.Bounds().Top << " " << owner.Bounds().Width;

    TForm centred;
    centred.SetBorderStyle(TFormBorderStyle::bsDialog);
    centred.SetSize(300, 200);
    centred.SetPosition(TPosition::poScreenCenter);
    centred.Show();
    GdkRectangle work;
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(
                                 gdk_display_get_default(),
                                 gtk_widget_get_window(GTK_WIDGET(centred.Window()))),
                             &work);
    const TPoint expected = CenteredPosition(300, 200, {work.x, work.y, work.width, work.height},
                                             {work.x, work.y, work.width, work.height});
    // The frame the window manager adds may shift the client area by a few pixels.
    auto near = [](int a, int b) { return std::abs(a - b) <= 40; };
    ASSERT_TRUE(RunUntil([&] {
        const TRect b = centred.Bounds();
        return MappedByWindowManager(centred) && near(b.Left, expected.X) && near(b.Top, expected.Y);
    })) << centred.Bounds().Left << "," << centred.Bounds().Top << " expected " << expected.X
        << "," << expected.Y;

    TForm onOwner(&owner);
    onOwner.SetBorderStyle(TFormBorderStyle::bsDialog);
    onOwner.SetSize(200, 100);
    onOwner.SetPosition(TPosition::poOwnerFormCenter);
    onOwner.Show();
    ASSERT_TRUE(RunUntil([&] {
        const TRect o = owner.Bounds();
        const TRect b = onOwner.Bounds();
        return MappedByWindowManager(onOwner) && near(b.Left + b.Width / 2, o.Left + o.Width / 2) &&
               near(b.Top + b.Height / 2, o.Top + o.Height / 2);
    })) << onOwner.Bounds().Left << "," << onOwner.Bounds().Top << " on " << owner.Bounds().Left << ","
        << owner.Bounds().Top;
}

}  // namespace
}  // namespace quenvail::widgets

namespace quenvail::widgets {
namespace {

bool Iconified(TForm& form) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form.Window()));
    return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED);
}

// What another start of the program asks of the main window: a minimised window comes back
// and takes the focus from another window; a hidden one is shown.
TEST_F(FormsTest, BringForwardRestoresAMinimisedWindowAndShowsAHiddenOne) {
    TForm main;
    main.SetCaption("Main");
    main.Show();
    ASSERT_TRUE(RunUntil([&] { return MappedByWindowManager(main); }));
    TForm other;
    other.SetCaption("Other");
    other.Show();
    ASSERT_TRUE(RunUntil([&] { return MappedByWindowManager(other) && gtk_window_is_active(other.Window()); }));

    gtk_window_iconify(main.Window());
    ASSERT_TRUE(RunUntil([&] { return Iconified(main); }));
    main.BringForward();
    EXPECT_TRUE(RunUntil([&] { return !Iconified(main) && gtk_window_is_active(main.Window()); }))
        << "iconified " << Iconified(main) << ", active " << gtk_window_is_active(main.Window());

    main.Hide();
    EXPECT_FALSE(main.Visible());
    main.BringForward();
    EXPECT_TRUE(main.Visible());
    EXPECT_TRUE(RunUntil([&] { return MappedByWindowManager(main) && gtk_window_is_active(main.Window()); }));
}

}  // namespace
}  // namespace quenvail::widgets
