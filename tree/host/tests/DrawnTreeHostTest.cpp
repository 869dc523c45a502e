// The tree's host on the drawn control: the tree's timers run through the host's own timer
// owner and end with the tree, and the string tree is the table the control's accessible
// object reads (rows in display order, texts through OnGetText, selection and focus).

#include <gtest/gtest.h>

#include <string>

#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.TimerClock.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/host/Ramulet.StringTreeTable.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree {
namespace {

// Three devices of two ports each: "Device N" and "Port N.M".
void FillDevices(TRamulStringTree& tree) {
    tree.SetNodeDataSize(sizeof(uint32_t));
    tree.OnInitNode = [&tree](TBaseRamulTree*, PRamulNode parent, PRamulNode node, TRamulNodeInitStates& states) {
        const bool device = parent == nullptr || parent == tree.RootNode();
        *static_cast<uint32_t*>(tree.NodeData(node)) = device ? node->Index * 10 : node->Parent->Index * 10 + node->Index + 1;
        if (device) states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 2; };
    tree.OnGetText = [&tree](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType, std::string& text) {
        const uint32_t id = *static_cast<const uint32_t*>(tree.NodeData(node));
        text = id % 10 == 0 ? "Device " + std::to_string(id / 10) : "Port " + std::to_string(id / 10) + "." + std::to_string(id % 10);
        if (column == 1) text = "column 1 of " + text;
    };
    for (const char* caption : {"Name", "Detail"}) tree.Header().Columns().Add().SetText(caption);
    tree.SetRootNodeCount(3);
}

TEST(DrawnTreeHost, TimersRunThroughTheHostAndEndWithTheTree) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TManualTimerClock clock;
    widgets::TTimerList timers(clock);
    TDrawnTreeHost host(timers);
    {
        TRamulStringTree tree(host);
        host.Attach(&tree);
        FillDevices(tree);
        tree.SetIncrementalSearch(TRTIncrementalSearch::isVisibleOnly);
        tree.SetIncrementalSearchTimeout(300);
        // A typed letter searches and starts the search's timer; its tick ends the search.
        tree.KeyDownAt('D', {});
        tree.KeyPressAt(U'D');
        EXPECT_TRUE(tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
        EXPECT_EQ(clock.Count(), 1u);
        clock.Advance(300);
        EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
        // Started again, then the tree goes while it runs.
        tree.KeyDownAt('P', {});
        tree.KeyPressAt(U'P');
        EXPECT_EQ(clock.Count(), 1u);
    }
    EXPECT_EQ(clock.Count(), 0u) << "the tree's end stops its timers";
    // Nothing runs: a tick into the freed tree would stop the sanitizer here.
    clock.Advance(10000);
}

TEST(DrawnTreeHost, TheStringTreeIsTheAccessibleTable) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TForm form;
    TDrawnTreeHost host;
    TRamulStringTree tree(host);
    host.Attach(&tree);
    TStringTreeTable table(tree);
    host.SetTable(&table);
    FillDevices(tree);
    AtkObject* accessible = gtk_widget_get_accessible(host.Control().Control().FocusWidget());
    ASSERT_TRUE(ATK_IS_TABLE(accessible));
    ASSERT_TRUE(ATK_IS_SELECTION(accessible));
    EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_TREE_TABLE);
    AtkTable* atkTable = ATK_TABLE(accessible);

    table.Invalidate();
    EXPECT_EQ(atk_table_get_n_rows(atkTable), 3);
    EXPECT_EQ(atk_table_get_n_columns(atkTable), 2);
    EXPECT_STREQ(atk_object_get_name(atk_table_get_column_header(atkTable, 1)), "Detail");
    const auto cellText = [&](int row, int column) {
        AtkObject* cell = atk_table_ref_at(atkTable, row, column);
        std::string text = cell ? atk_object_get_name(cell) : "(none)";
        if (cell) g_object_unref(cell);
        return text;
    };
    EXPECT_EQ(cellText(2, 0), "Device 2");
    EXPECT_EQ(cellText(2, 1), "column 1 of Device 2");
    EXPECT_EQ(cellText(3, 0), "(none)");

    // Expanding the first device puts its ports between it and the next device.
    tree.ToggleNode(tree.FirstVisibleNode());
    table.Invalidate();
    EXPECT_EQ(atk_table_get_n_rows(atkTable), 5);
    EXPECT_EQ(cellText(1, 0), "Port 0.1");
    EXPECT_EQ(cellText(3, 0), "Device 1");

    // Selection and focus, both ways.
    EXPECT_TRUE(atk_selection_add_selection(ATK_SELECTION(accessible), 3 * 2 + 1));
    EXPECT_TRUE(tree.Selected(tree.NextVisibleNode(tree.NextVisibleNode(tree.NextVisibleNode(tree.FirstVisibleNode())))));
    gint* rows = nullptr;
    ASSERT_EQ(atk_table_get_selected_rows(atkTable, &rows), 1);
    EXPECT_EQ(rows[0], 3);
    g_free(rows);
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(accessible)), 1);
    tree.SetFocusedNode(tree.FirstVisibleNode());
    EXPECT_EQ(table.FocusedRow(), 0);
    AtkAttributeSet* attributes = atk_object_get_attributes(accessible);
    std::string focusedRow;
    for (GSList* item = attributes; item; item = item->next) {
        const auto* attribute = static_cast<AtkAttribute*>(item->data);
        if (std::string(attribute->name) == "focused-row") focusedRow = attribute->value;
    }
    atk_attribute_set_free(attributes);
    EXPECT_EQ(focusedRow, "0");
    EXPECT_TRUE(atk_selection_clear_selection(ATK_SELECTION(accessible)));
    EXPECT_EQ(tree.SelectedCount(), 0u);
}

}  // namespace
}  // namespace quenvail::tree
