/*
 * Checks the combo box, the two-column list and the check group against the GTK widgets behind
 * them. Calls on a control must stay silent, while the same change made through GTK stands for the
 * user and must reach the handler, so the tests mix both and watch a counter or a list of reported
 * indexes. Translation goes through the German lookup and must replace the texts without losing
 * the choice or the checks. Indexes out of range are expected to raise EWidgetError.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/widgets/Widgets.Controls.Lists.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"

namespace quenvail::widgets {
namespace {

// Asks GTK for the visible choice instead of the control. With no active item GTK returns null,
// which becomes an empty string here; any other result is a copy that must be freed.
std::string Shown(TComboBox& combo) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo.Widget()));
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// A text missing from the table comes back unchanged, so a translated control may hold a mix of
// both languages.
std::string German(const std::string& english) {
    static const std::map<std::string, std::string> table = {
        {"Unsecured", "Unverschlüsselt"},
        {"Secure to regular port (STARTTLS)", "Sicher zum normalen Port (STARTTLS)"},
        {"Secure to dedicated port (TLS)", "Sicher zum eigenen Port (TLS)"},
        {"Options", "Optionen"},
        {"Prefix", "Präfix"},
    };
    const auto found = table.find(english);
    return found == table.end() ? english : found->second;
}

TEST(ControlsLists, ComboShowsTheChosenItemAndNotifiesOnlyTheUsersChoice) {
    QUENVAIL_REQUIRE_GTK();
    TComboBox combo;
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    combo.SetItems({"Unsecured", "Secure to regular port (STARTTLS)",
                    "Secure to dedicated port (TLS)"});
    // Filling the combo chooses nothing; -1 stands for no choice.
    EXPECT_EQ(combo.ItemIndex(), -1);
    combo.SetItemIndex(2);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo.Widget())), 2);
    EXPECT_EQ(Shown(combo), "Secure to dedicated port (TLS)");
    EXPECT_EQ(combo.Text(), Shown(combo));
    EXPECT_EQ(changes, 0);

    gtk_combo_box_set_active(GTK_COMBO_BOX(combo.Widget()), 1);  // as the user's choice
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(combo.ItemIndex(), 1);

    // With three items the valid indexes run from -1 to 2. Both 3 and -2 are refused, while -1 is
    // accepted and clears the choice.
    EXPECT_THROW(combo.SetItemIndex(3), EWidgetError);
    EXPECT_THROW(combo.SetItemIndex(-2), EWidgetError);
    combo.SetItemIndex(-1);
    EXPECT_EQ(Shown(combo), "");
}

TEST(ControlsLists, ComboKeepsItsChoiceAcrossTranslation) {
    QUENVAIL_REQUIRE_GTK();
    TComboBox combo;
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    combo.SetItems({"Unsecured", "Secure to regular port (STARTTLS)",
                    "Secure to dedicated port (TLS)"});
    combo.SetItemIndex(1);
    std::vector<std::string> texts;
    combo.CollectTexts(texts);
    EXPECT_EQ(texts.size(), 3u);

    // The item texts are replaced underneath the choice, so index 1 must survive and now show the
    // German text, without a notification.
    combo.Translate(German);
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(Shown(combo), "Sicher zum normalen Port (STARTTLS)");
    EXPECT_EQ(combo.Items()[0], "Unverschlüsselt");
    EXPECT_EQ(changes, 0);

    // New items keep the index while it is still one; fewer items leave no choice.
    combo.SetItems({"a", "b"});
    EXPECT_EQ(combo.ItemIndex(), 1);
    combo.SetItems({"a"});
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(changes, 0);
}

TEST(ControlsLists, TwoColumnListSelectsSeveralRows) {
    QUENVAIL_REQUIRE_GTK();
    TListView list("Prefix", "Comment");
    int changes = 0;
    list.OnSelectionChange = [&] { ++changes; };
    // The addresses of these elements serve as row data, which lets the test recognise a row after
    // others have been deleted and its index has moved.
    int rules[4] = {};
    const char* prefixes[] = {"AA-BB-CC", "00-11-22", "DE-AD-00", "12-34-56"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.AddItem(prefixes[i], "rule " + std::to_string(i), &rules[i]), i);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.ItemText(2, 0), "DE-AD-00");
    EXPECT_EQ(list.ItemText(2, 1), "rule 2");
    EXPECT_EQ(list.ItemData(3), &rules[3]);
    // Rows run from 0 to 3 and columns from 0 to 1, so each of these calls is one past an end.
    EXPECT_THROW(list.ItemText(4, 0), EWidgetError);
    EXPECT_THROW(list.ItemText(0, 2), EWidgetError);

    GtkTreeSelection* selection = gtk_tree_view_get_selection(list.TreeView());
    EXPECT_EQ(gtk_tree_selection_get_mode(selection), GTK_SELECTION_MULTIPLE);
    // Row 3 is selected before row 0, yet SelectedIndexes returns them in ascending order.
    list.SetSelected(3, true);
    list.SetSelected(0, true);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 2);
    EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{0, 3}));
    EXPECT_EQ(changes, 0);

    // The user adds a row to the selection (as Ctrl+click does).
    GtkTreePath* path = gtk_tree_path_new_from_indices(1, -1);
    // Selecting through GTK bypasses SetSelected, so this one is reported.
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.SelCount(), 3);
    EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{0, 1, 3}));

    // Deleting the selected rows from the last to the first leaves the others in order.
    const std::vector<int> chosen = list.SelectedIndexes();
    // The indexes were copied first, since each deletion changes the selection. Going 3, 1, 0
    // keeps the smaller indexes valid and leaves the old row 2 at index 0. Starting with 0 would
    // shift row 1 to 0 and row 3 to 2, and the next deletions would hit the wrong rows.
    for (auto i = chosen.rbegin(); i != chosen.rend(); ++i) list.DeleteItem(*i);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ItemText(0, 0), "DE-AD-00");
    EXPECT_EQ(list.ItemData(0), &rules[2]);
    EXPECT_EQ(list.SelCount(), 0);
    // Deleting selected rows alters the selection, but the program did it, so the count stays at
    // 1.
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(list.DeleteItem(1), EWidgetError);

    list.Translate(German);
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(list.TreeView(), 0)),
                 "Präfix");
}

TEST(ControlsLists, SingleSelectionListKeepsOneRow) {
    QUENVAIL_REQUIRE_GTK();
    TListView list;
    for (int i = 0; i < 3; ++i) list.AddItem(std::to_string(i), "");
    // Without multiple selection, choosing row 2 replaces row 0 instead of joining it.
    list.SetMultiSelect(false);
    list.SetSelected(0, true);
    list.SetSelected(2, true);
    EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{2});
    list.ClearSelection();
    EXPECT_EQ(list.SelCount(), 0);
}

TEST(ControlsLists, CheckGroupItemsRoundTripAndReportTheirIndex) {
    QUENVAIL_REQUIRE_GTK();
    TCheckGroup group("Options");
    std::vector<int> clicked;
    // Keeps every reported index in order, so a stray report from a setter would show up in the
    // later comparisons.
    group.OnItemClick = [&](int index) { clicked.push_back(index); };
    group.SetItems({"Unsecured", "Secure to dedicated port (TLS)", "Other"});
    group.SetChecked(1, true);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(group.ItemWidget(1))));
    EXPECT_FALSE(group.Checked(0));
    EXPECT_TRUE(clicked.empty());
    EXPECT_THROW(group.Checked(3), EWidgetError);

    // A click through GTK toggles the box like the user's own: item 2 becomes checked and its
    // index is reported.
    gtk_button_clicked(GTK_BUTTON(group.ItemWidget(2)));
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_TRUE(group.Checked(2));

    group.Translate(German);
    EXPECT_EQ(group.Caption(), "Optionen");
    // "Other" has no entry in the table and keeps its text.
    EXPECT_EQ(group.Items(), (std::vector<std::string>{"Unverschlüsselt",
                                                       "Sicher zum eigenen Port (TLS)", "Other"}));
    EXPECT_TRUE(group.Checked(1)) << "translation keeps the checks";
    EXPECT_TRUE(group.Checked(2));
    EXPECT_FALSE(group.Checked(0));

    // The new item must report its own index 0. The earlier 2 is still in the list, and neither
    // Translate nor SetItems added anything between them.
    group.SetItems({"one"});
    EXPECT_EQ(group.Count(), 1);
    gtk_button_clicked(GTK_BUTTON(group.ItemWidget(0)));
    EXPECT_EQ(clicked, (std::vector<int>{2, 0}));
}

}  // namespace
}  // namespace quenvail::widgets
