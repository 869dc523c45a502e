// Menus: item kinds and their widgets, radio groups and auto-check of plain items, items
// bound to actions, shortcuts of items, the menu bar on its form, and pop-ups at the pointer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Menus.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

using testing::DrainEvents;
using testing::RunUntil;
using testing::SendKeyToWindow;

// TearDown runs after the test body has returned, so the forms and menus that were its locals are
// already destroyed. Draining there handles the events their destruction left queued, before the
// next test builds its own windows.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override { QUENVAIL_REQUIRE_GTK(); }
    void TearDown() override { DrainEvents(); }
};

// The children come back in the order the shell holds them, so comparing the result checks
// position as well as presence. GTK hands over the list but not the widgets in it: g_list_free
// releases only the links, and the returned pointers are borrowed from the shell.
std::vector<GtkWidget*> ChildrenOf(GtkWidget* shell) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
    return out;
}

// Reads the state of the widget, not of the model, so the tests set it beside Checked() to see
// that both agree. A plain item gives false, because the type check comes first and keeps the cast
// away from a widget that has no check state.
bool Active(TMenuItem& item) {
    return GTK_IS_CHECK_MENU_ITEM(item.Widget()) &&
           gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item.Widget()));
}

TEST_F(MenusTest, ItemsSeparatorsAndSubMenusInOrder) {
    TForm form;
    TMainMenu menu(&form);
    // No call attaches the menu to the form: constructing it with the form must already put the
    // bar into that window.
    EXPECT_EQ(gtk_widget_get_toplevel(menu.Widget()), GTK_WIDGET(form.Window()));
    TMenuItem& file = menu.Add("&File", "mmFile");
    TMenuItem& save = file.Add("Save...");
    TMenuItem& sep = file.AddSeparator();
    TMenuItem& quit = file.Add("&Quit");
    TMenuItem& view = menu.Add("&View");
    TMenuItem& spacing = view.Add("Row Spacing");
    TMenuItem& compact = spacing.Add("Compact");

    EXPECT_EQ(ChildrenOf(menu.Widget()), (std::vector<GtkWidget*>{file.Widget(), view.Widget()}));
    // An assertion that stops the test, since ChildrenOf cannot list the children of a null shell.
    ASSERT_NE(file.SubMenu(), nullptr);
    EXPECT_EQ(ChildrenOf(file.SubMenu()),
              (std::vector<GtkWidget*>{save.Widget(), sep.Widget(), quit.Widget()}));
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(sep.Widget()));
    EXPECT_EQ(ChildrenOf(spacing.SubMenu()), std::vector<GtkWidget*>{compact.Widget()});
    // The caption's ampersand marker becomes GTK's underscore, so "&File" reads "_File"; it works
    // as a mnemonic only if the underline flag is set too.
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(file.Widget())), "_File");
    EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(file.Widget())));
    // Separators count in the index: Save is 0, the separator 1 and Quit 2.
    EXPECT_EQ(quit.MenuIndex(), 2);
    // The default item is bold, and stays so under a new caption.
    quit.SetDefault(true);
    quit.SetCaption("&Beenden");
    // The attribute list belongs to the label and must not be released here. The iterator made
    // from it is the test's own and is destroyed below.
    PangoAttrList* attributes =
        gtk_label_get_attributes(GTK_LABEL(gtk_bin_get_child(GTK_BIN(quit.Widget()))));
    ASSERT_NE(attributes, nullptr);
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->value, PANGO_WEIGHT_BOLD);
    pango_attr_iterator_destroy(it);
    EXPECT_EQ(compact.Parent(), &spacing);
    EXPECT_EQ(file.Name(), "mmFile");

    // A plain item that becomes checkable gets a check widget in the same place.
    save.SetAutoCheck(true);
    // The widget is asked for again after the change and not kept from before, because a change of
    // kind replaces it. The next line checks that the new one is still first in the sub-menu.
    EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(save.Widget()));
    EXPECT_EQ(ChildrenOf(file.SubMenu())[0], save.Widget());
    spacing.SetChecked(true);  // a parent item keeps its sub-menu when rebuilt
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(spacing.Widget())), spacing.SubMenu());

    // Removing an item takes its widget out.
    {
        // An item constructed with a parent joins it at once, which takes the count from 3 to 4.
        // The end of the block destroys it, and both the model and the GTK menu must be back at 3.
        TMenuItem temp(&file);
        EXPECT_EQ(file.Count(), 4);
    }
    EXPECT_EQ(file.Count(), 3);
    EXPECT_EQ(ChildrenOf(file.SubMenu()).size(), 3u);
}

TEST_F(MenusTest, RadioAndCheckItemsWithoutActions) {
    TPopupMenu menu;
    TMenuItem& compact = menu.Add("Compact");
    TMenuItem& standard = menu.Add("Standard");
    TMenuItem& expanded = menu.Add("Expanded");
    TMenuItem& other = menu.Add("Other group");
    TMenuItem& check = menu.Add("Show hints");
    // Three items share group 2 and a fourth sits alone in group 3. Since that one starts checked,
    // a choice that cleared radio items across groups would show up as it losing its mark.
    for (TMenuItem* item : {&compact, &standard, &expanded}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(2);
        item->SetAutoCheck(true);
    }
    other.SetRadioItem(true);
    other.SetGroupIndex(3);
    other.SetChecked(true);
    check.SetAutoCheck(true);
    std::vector<std::string> clicks;
    for (TMenuItem* item : {&compact, &standard, &expanded, &check})
        item->OnClick = [&](TMenuItem& i) { clicks.push_back(i.Caption()); };

    // Checks one item of the group first, so that choosing another has something to clear.
    standard.SetChecked(true);
    // Choosing through GTK: the widget's own toggling is replaced by the model's state.
    gtk_menu_item_activate(GTK_MENU_ITEM(expanded.Widget()));
    EXPECT_FALSE(standard.Checked());
    EXPECT_TRUE(expanded.Checked());
    EXPECT_TRUE(other.Checked());
    EXPECT_TRUE(Active(expanded));
    EXPECT_FALSE(Active(standard));
    gtk_menu_item_activate(GTK_MENU_ITEM(expanded.Widget()));  // a radio item stays checked
    EXPECT_TRUE(expanded.Checked());
    EXPECT_TRUE(Active(expanded));
    // Two activations take the check item from off to on and back to off, ending where it began,
    // while each of them still counts as a click below.
    gtk_menu_item_activate(GTK_MENU_ITEM(check.Widget()));
    gtk_menu_item_activate(GTK_MENU_ITEM(check.Widget()));
    EXPECT_FALSE(check.Checked());
    EXPECT_FALSE(Active(check));
    // "Expanded" appears twice: the handler runs even when the radio item was already checked and
    // its state did not change.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Expanded", "Expanded", "Show hints", "Show hints"}));

    // The look and the accessible role are separate properties in GTK, so a radio item could be
    // drawn properly and still be announced as a check item. Both are tested for both kinds.
    EXPECT_TRUE(gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(compact.Widget())));
    EXPECT_FALSE(gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(check.Widget())));
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(compact.Widget())),
              ATK_ROLE_RADIO_MENU_ITEM);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(check.Widget())),
              ATK_ROLE_CHECK_MENU_ITEM);

    // A disabled item does nothing.
    compact.SetEnabled(false);
    compact.Click();
    EXPECT_FALSE(compact.Checked());
    // The disabled item has a handler as well, so a click that got through would have added a
    // fifth entry.
    EXPECT_EQ(clicks.size(), 4u);
}

TEST_F(MenusTest, ItemsBoundToActions) {
    TForm form;
    TActionList list(&form);
    TAction& none = list.NewAction();
    TAction& dash = list.NewAction();
    TAction& props = list.NewAction();
    none.SetCaption("AABBCCDDEEFF");
    dash.SetCaption("AA-BB-CC-DD-EE-FF");
    for (TAction* a : {&none, &dash}) {
        a->SetGroupIndex(1);
        a->SetAutoCheck(true);
    }
    props.SetCaption("&Properties");
    props.SetShortCut(TextToShortCut("Ctrl+P"));
    int propsRuns = 0;
    props.OnExecute = [&](TAction&) { ++propsRuns; };

    TMainMenu menu(&form);
    TMenuItem& view = menu.Add("View");
    // The items are added without captions; what they show later comes from the actions they are
    // bound to.
    TMenuItem& noneItem = view.Add();
    TMenuItem& dashItem = view.Add();
    TMenuItem& propsItem = view.Add();
    noneItem.SetAction(&none);
    dashItem.SetAction(&dash);
    propsItem.SetAction(&props);
    int itemClicks = 0;
    propsItem.OnClick = [&](TMenuItem&) { ++itemClicks; };

    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(propsItem.Widget())), "_Properties");
    // Nothing here calls SetRadioItem: the item takes its kind from an action with a group and
    // auto-check. The Properties action has neither, so its item stays plain.
    EXPECT_TRUE(noneItem.RadioItem());
    EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(noneItem.Widget()));
    EXPECT_FALSE(GTK_IS_CHECK_MENU_ITEM(propsItem.Widget()));
    // The shortcut is shown beside the caption.
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(propsItem.Widget()))), &key,
                              &mods);
    // The key is the lower-case one although the text said "Ctrl+P"; Shift is not part of the
    // shortcut.
    EXPECT_EQ(key, static_cast<guint>(GDK_KEY_p));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);

    // First the item drives its action, then the action is executed directly and must update both
    // items, clearing the other one of its group.
    gtk_menu_item_activate(GTK_MENU_ITEM(dashItem.Widget()));
    EXPECT_TRUE(dash.Checked());
    EXPECT_TRUE(Active(dashItem));
    none.Execute();
    EXPECT_TRUE(Active(noneItem));
    EXPECT_FALSE(Active(dashItem));

    gtk_menu_item_activate(GTK_MENU_ITEM(propsItem.Widget()));
    EXPECT_EQ(propsRuns, 1);
    EXPECT_EQ(itemClicks, 0);  // the action ran instead
    props.SetEnabled(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(propsItem.Widget()));
    props.SetVisible(false);
    EXPECT_FALSE(gtk_widget_get_visible(propsItem.Widget()));
    props.SetCaption("Eigenschaften");
    EXPECT_EQ(propsItem.Caption(), "Eigenschaften");

    // Unbound, the item keeps its last state and runs its own handler.
    propsItem.SetAction(nullptr);
    // The action was disabled before the item was unbound and the item kept that state, so it has
    // to be enabled before a click can reach its handler.
    propsItem.SetEnabled(true);
    propsItem.Click();
    EXPECT_EQ(itemClicks, 1);
    EXPECT_EQ(propsRuns, 1);
}

TEST_F(MenusTest, AnItemsOwnShortcutRunsItFromItsForm) {
    TForm form;
    TMainMenu menu(&form);
    TMenuItem& file = menu.Add("File");
    TMenuItem& quit = file.Add("Quit");
    int clicks = 0;
    quit.OnClick = [&](TMenuItem&) { ++clicks; };
    quit.SetShortCut(TextToShortCut("Ctrl+Q"));
    // The window is shown and its events handled first, so that the key goes to a window that is
    // up.
    form.Show();
    DrainEvents();
    SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_EQ(clicks, 1);
    quit.SetEnabled(false);
    SendKeyToWindow(GTK_WIDGET(form.Window()), GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenusTest, PopupOpensAtThePointer) {
    TForm form;
    form.SetSize(400, 300);
    form.Show();
    DrainEvents();
    TPopupMenu popup(&form);
    popup.Add("Web page");
    popup.Add("Properties");
    int popups = 0;
    popup.OnPopup = [&](TPopupMenu&) { ++popups; };

    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), 300, 200);
    // Moving the pointer is a request to the display server, so the position is polled until it
    // has arrived. Opening the menu earlier could place it at the old position.
    ASSERT_TRUE(RunUntil([&] {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return x == 300 && y == 200;
    }));
    popup.Popup();
    // Checked before the loop runs again: OnPopup has to be called inside Popup(), not at some
    // later event.
    EXPECT_EQ(popups, 1);
    ASSERT_TRUE(RunUntil([&] { return popup.IsOpen(); }));
    // An open GTK menu lives in a top-level window of its own, and that window's origin is in
    // screen coordinates, like the pointer's. The corner may lie from 284 to 316 across and from
    // 184 to 216 down.
    GtkWidget* top = gtk_widget_get_toplevel(popup.Widget());
    ASSERT_TRUE(RunUntil([&] {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
        // The menu's corner sits at the pointer (its shadow margin may add a few pixels).
        return std::abs(x - 300) <= 16 && std::abs(y - 200) <= 16;
    }));
    popup.Close();
    ASSERT_TRUE(RunUntil([&] { return !popup.IsOpen(); }));
}

}  // namespace
}  // namespace quenvail::widgets
