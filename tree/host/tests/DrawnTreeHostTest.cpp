// The tree's host on the drawn control: the tree's timers run through the host's own timer
// owner and end with the tree, and the string tree is the table the control's accessible
// object reads (rows in display order, columns in display order, texts through OnGetText,
// selection and focus).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.TimerClock.h"
#include "platform/widgets/Widgets.Timers.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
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

TEST(DrawnTreeHost, TheStringTreeIsTheTableOfItsRows) {
    QUENVAIL_REQUIRE_GTK();
    TDrawnTreeHost host;
    TRamulStringTree tree(host);
    host.Attach(&tree);
    TStringTreeTable table(tree);
    host.SetTable(&table);
    FillDevices(tree);

    table.Invalidate();
    EXPECT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.HeaderText(1), "Detail");
    EXPECT_EQ(table.CellText(2, 0), "Device 2");
    EXPECT_EQ(table.CellText(2, 1), "column 1 of Device 2");
    EXPECT_EQ(table.CellText(3, 0), "");

    // Expanding the first device puts its ports between it and the next device; the rows
    // are made anew after Invalidate (the host calls it after every event).
    tree.ToggleNode(tree.FirstVisibleNode());
    table.Invalidate();
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_EQ(table.CellText(1, 0), "Port 0.1");
    EXPECT_EQ(table.CellText(3, 0), "Device 1");
    // Reordering the columns reorders the table's.
    tree.Header().Columns()[1].SetPosition(0);
    EXPECT_EQ(table.HeaderText(0), "Detail");
    EXPECT_EQ(table.CellText(1, 0), "column 1 of Port 0.1");
    // A hidden column is no column of the table.
    TRTColumnOptions options = tree.Header().Columns()[1].Options();
    options.Exclude(TRTColumnOption::coVisible);
    tree.Header().Columns()[1].SetOptions(options);
    EXPECT_EQ(table.ColumnCount(), 1);
    EXPECT_EQ(table.HeaderText(0), "Name");
    EXPECT_EQ(table.CellText(1, 0), "Port 0.1");
    EXPECT_EQ(table.HeaderText(1), "");
    options.Include(TRTColumnOption::coVisible);
    tree.Header().Columns()[1].SetOptions(options);

    // Selection and focus, both ways.
    EXPECT_TRUE(table.SelectRow(3, true));
    EXPECT_TRUE(table.SelectRow(1, true));
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(table.RowSelected(3));
    EXPECT_TRUE(table.SelectRow(1, false));
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{3}));
    EXPECT_FALSE(table.SelectRow(9, true));
    tree.SetFocusedNode(tree.FirstVisibleNode());
    EXPECT_EQ(table.FocusedRow(), 0);
    EXPECT_TRUE(table.ClearSelection());
    EXPECT_EQ(tree.SelectedCount(), 0u);

    // A node's check box is the check of its cell in the main column (now the table's
    // second), only with check support; a box held down reads as the state it shows.
    PRamulNode device = tree.FirstVisibleNode();
    device->CheckType = TCheckType::ctCheckBox;
    device->CheckState = TCheckState::csCheckedPressed;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::None);
    auto misc = tree.TreeOptions().MiscOptions();
    misc.Include(TRTMiscOption::toCheckSupport);
    tree.TreeOptions().SetMiscOptions(misc);
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Checked);
    EXPECT_EQ(table.CellCheck(0, 0), widgets::TDrawnCheck::None);
    EXPECT_EQ(table.CellCheck(1, 1), widgets::TDrawnCheck::None) << "a port without a box";
    device->CheckType = TCheckType::ctTriStateCheckBox;
    device->CheckState = TCheckState::csMixedNormal;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Mixed);
    device->CheckState = TCheckState::csUncheckedPressed;
    EXPECT_EQ(table.CellCheck(0, 1), widgets::TDrawnCheck::Unchecked);
}

// Paging goes by the rows the window shows: Page Down moves the focus by as many 18-px rows
// as the host's client area holds (the tree's own tests hold 100 px to 5 rows).
TEST(DrawnTreeHost, PageDownMovesByTheRowsTheWindowShows) {
    QUENVAIL_REQUIRE_GTK();
    widgets::TForm form;
    TDrawnTreeHost host;
    TRamulStringTree tree(host);
    host.Attach(&tree);
    tree.SetDefaultNodeHeight(18);
    tree.SetRootNodeCount(500);
    form.SetSize(200, 300);
    host.Control().Control().SetExpand(true);
    form.Client().Insert(host.Control().Control());
    form.Show();
    ASSERT_TRUE(widgets::testing::RunUntil([&] { return host.ClientSize().Height > 100; }));
    tree.SetFocusedNode(tree.FirstVisibleNode());
    tree.KeyDownAt(widgets::keys::VK_NEXT, {});
    ASSERT_NE(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.FocusedNode()->Index, static_cast<uint32_t>(host.ClientSize().Height / 18));
    EXPECT_TRUE(host.Control().ScrollBarShown(widgets::TDrawnBar::Vertical)) << "500 rows do not fit";
    EXPECT_EQ(-tree.OffsetY(), host.Control().ScrollBarPosition(widgets::TDrawnBar::Vertical)) << "the bar follows";
}

}  // namespace
}  // namespace quenvail::tree
