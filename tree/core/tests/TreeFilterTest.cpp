// The filtered state: what it does to the height totals, the number of shown nodes and the
// parent's hidden-children flag, under collapsed parents, inside updates and while filtered
// nodes are shown.

#include <gtest/gtest.h>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
using enum TRamulNodeState;

namespace {

struct FilterTree {
    FakeTreeHost host;
    TBaseRamulTree tree{host};
    PRamulNode open, closed, openChild, closedChild;
    FilterTree() {
        open = tree.AddChildNode(nullptr);
        closed = tree.AddChildNode(nullptr);
        openChild = tree.AddChildNode(open);
        closedChild = tree.AddChildNode(closed);
        tree.ToggleNode(open);
    }
    uint32_t RootHeight() const { return tree.RootNode()->TotalHeight; }
};

TEST(TreeFilter, HeightsCountsAndFlags) {
    FilterTree t;
    auto& tree = t.tree;
    const uint32_t row = t.open->NodeHeight;
    const uint32_t shown = tree.VisibleCount();
    const uint32_t height = t.RootHeight();
    ASSERT_EQ(shown, 3u);

    // A shown node leaves the count and the height; its children stay.
    tree.SetNodeFiltered(t.open, true);
    EXPECT_EQ(tree.VisibleCount(), shown - 1);
    EXPECT_EQ(t.RootHeight(), height - row);
    EXPECT_EQ(tree.FirstVisibleNode(), t.openChild);

    // Under a collapsed parent: the height of the subtree changes, the shown rows do not.
    const uint32_t invalidations = t.host.invalidateAllCount;
    tree.SetNodeFiltered(t.closedChild, true);
    EXPECT_EQ(tree.VisibleCount(), shown - 1);
    EXPECT_EQ(t.RootHeight(), height - row);
    EXPECT_EQ(t.host.invalidateAllCount, invalidations);
    EXPECT_TRUE(t.closed->States.Contains(vsAllChildrenHidden));

    // Clearing the filter of the only child brings the parent's children back.
    tree.SetNodeFiltered(t.closedChild, false);
    EXPECT_FALSE(t.closed->States.Contains(vsAllChildrenHidden));
    tree.SetNodeFiltered(t.open, false);
    EXPECT_EQ(tree.VisibleCount(), shown);
    EXPECT_EQ(t.RootHeight(), height);

    // Setting the same state twice changes nothing.
    tree.SetNodeFiltered(t.openChild, true);
    tree.SetNodeFiltered(t.openChild, true);
    EXPECT_EQ(tree.VisibleCount(), shown - 1);
    EXPECT_TRUE(t.open->States.Contains(vsAllChildrenHidden));
    tree.SetNodeFiltered(t.openChild, false);
    EXPECT_EQ(tree.VisibleCount(), shown);
}

TEST(TreeFilter, ShownFilteredNodesAndUpdates) {
    FilterTree t;
    auto& tree = t.tree;
    TRTPaintOptions options = tree.TreeOptions().PaintOptions();
    options.Include(TRTPaintOption::toShowFilteredNodes);
    tree.TreeOptions().SetPaintOptions(options);
    const uint32_t shown = tree.VisibleCount();
    const uint32_t height = t.RootHeight();
    tree.SetNodeFiltered(t.openChild, true);
    EXPECT_EQ(tree.VisibleCount(), shown);
    EXPECT_EQ(t.RootHeight(), height);
    EXPECT_FALSE(t.open->States.Contains(vsAllChildrenHidden));
    tree.SetNodeFiltered(t.openChild, false);

    // Inside an update the parent's flag waits for the end.
    options.Exclude(TRTPaintOption::toShowFilteredNodes);
    tree.TreeOptions().SetPaintOptions(options);
    tree.BeginUpdate();
    tree.SetNodeFiltered(t.openChild, true);
    EXPECT_FALSE(t.open->States.Contains(vsAllChildrenHidden));
    EXPECT_TRUE(tree.HasTreeState(TRamulTreeState::tsUpdateHiddenChildrenNeeded));
    tree.EndUpdate();
    EXPECT_TRUE(t.open->States.Contains(vsAllChildrenHidden));
    EXPECT_EQ(tree.VisibleCount(), shown - 1);
}

}  // namespace
