// A chain 100,000 levels deep: every operation walks it through the links, never by
// recursion, and in time linear in the chain.

#include <gtest/gtest.h>

#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using enum TRamulNodeState;

TEST(DeepChain, BuiltToggledCountedAndCleared) {
    constexpr uint32_t depth = 100000;
    testing::FakeTreeHost host;
    uint32_t freed = 0;
    TBaseRamulTree tree(host);
    tree.SetNodeDataSize(8);
    tree.OnFreeNode = [&](TBaseRamulTree*, PRamulNode) { ++freed; };

    std::vector<PRamulNode> chain;
    chain.reserve(depth);
    tree.BeginUpdate();
    PRamulNode parent = nullptr;
    for (uint32_t i = 0; i < depth; ++i) {
        parent = tree.AddChildNode(parent, i + 1);
        chain.push_back(parent);
    }
    tree.EndUpdate();
    EXPECT_EQ(tree.TotalCount(), depth);
    EXPECT_EQ(chain[0]->TotalCount, depth);
    EXPECT_EQ(chain[depth / 2]->TotalCount, depth / 2);
    EXPECT_EQ(tree.VisibleCount(), 1u);

    // Expanded from the bottom up, each step stops at the collapsed parent above it.
    for (uint32_t i = depth; i-- > 0;) tree.ToggleNode(chain[i]);
    EXPECT_EQ(tree.VisibleCount(), depth);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * (depth + 1));
    EXPECT_EQ(chain[0]->TotalHeight, 25u * depth);

    // Collapsing the top hides the whole chain below it.
    tree.ToggleNode(chain[0]);
    EXPECT_EQ(tree.VisibleCount(), 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * 2);
    tree.ToggleNode(chain[0]);
    EXPECT_EQ(tree.VisibleCount(), depth);

    // Deleting a node in the middle takes the chain below it.
    tree.DeleteNode(chain[depth / 2]);
    EXPECT_EQ(freed, depth / 2);
    EXPECT_EQ(tree.TotalCount(), depth / 2);
    EXPECT_EQ(tree.VisibleCount(), depth / 2);
    EXPECT_EQ(chain[depth / 2 - 1]->ChildCount, 0u);

    // Walks over the whole chain: reinitialising, hiding-flag upkeep and a filter switch.
    uint32_t reinitialised = 0;
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
        ++reinitialised;
        states.Include(TRamulNodeInitState::ivsExpanded);
    };
    tree.BeginUpdate();
    tree.ReinitChildren(nullptr, true);
    tree.EndUpdate();
    EXPECT_EQ(reinitialised, depth / 2);
    EXPECT_EQ(tree.VisibleCount(), depth / 2);
    // Filtering the top node with filtered nodes hidden; showing them brings its row back.
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
        states = {TRamulNodeInitState::ivsExpanded, TRamulNodeInitState::ivsFiltered};
    };
    tree.InitNode(chain[0]);
    EXPECT_EQ(tree.VisibleCount(), depth / 2 - 1);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * (depth / 2));
    auto paint = tree.TreeOptions().PaintOptions();
    paint.Include(TRTPaintOption::toShowFilteredNodes);
    tree.TreeOptions().SetPaintOptions(paint);
    EXPECT_EQ(tree.VisibleCount(), depth / 2);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u * (depth / 2 + 1));

    tree.Clear();
    EXPECT_EQ(freed, depth);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(tree.VisibleCount(), 0u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 25u);
}

TEST(DeepChain, MadeOnDemandAndFreedByTheDestructor) {
    constexpr uint32_t depth = 100000;
    testing::FakeTreeHost host;
    uint32_t freed = 0, made = 0;
    {
        TBaseRamulTree tree(host);
        tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
            ++made;
            if (made < depth) states.Include(TRamulNodeInitState::ivsHasChildren);
        };
        tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 1; };
        tree.OnFreeNode = [&](TBaseRamulTree*, PRamulNode) { ++freed; };
        tree.BeginUpdate();
        tree.SetRootNodeCount(1);
        tree.InitChildNodes(nullptr, true);
        tree.EndUpdate();
        EXPECT_EQ(tree.TotalCount(), depth);
        EXPECT_EQ(tree.RootNode()->FirstChild->TotalCount, depth);
        EXPECT_EQ(tree.VisibleCount(), 1u);
    }
    EXPECT_EQ(freed, depth);
}

}  // namespace
}  // namespace quenvail::tree
