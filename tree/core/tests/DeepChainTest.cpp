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

// A node added outside an update is sorted in with its siblings initialised; a chain whose
// nodes expand as they are initialised is made, initialised and sorted level after level by
// that one sort, without nesting a call per level.
TEST(DeepChain, ExpandingAsInitialisedUnderAnAutomaticSort) {
    // Deep enough to exhaust the stack if each level nested a call (expanding a node below its
    // expanded ancestors counts them, so the chain is shorter than the others here).
    constexpr uint32_t depth = 6000;
    testing::FakeTreeHost host;
    TBaseRamulTree tree(host);
    tree.SetNodeDataSize(sizeof(uint32_t));
    const auto level = [&tree](PRamulNode n) -> uint32_t& { return *static_cast<uint32_t*>(tree.NodeData(n)); };
    uint32_t sortedLists = 0;
    tree.OnStartOperation = [&](TBaseRamulTree*, TRTOperationKind) { ++sortedLists; };
    tree.OnCompareNodes = [](TBaseRamulTree*, PRamulNode, PRamulNode, TColumnIndex, int32_t& result) { result = 0; };
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode parent, PRamulNode node, TRamulNodeInitStates& states) {
        level(node) = parent ? level(parent) + 1 : 0;
        if (level(node) + 1 < depth) states.Include(TRamulNodeInitState::ivsHasChildren);
        states.Include(TRamulNodeInitState::ivsExpanded);
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 1; };
    tree.AddChildNode(nullptr);  // its sort initialises the first chain
    tree.AddChildNode(nullptr);  // and this one's the second, sorting the two top-level nodes
    EXPECT_EQ(tree.TotalCount(), 2 * depth);
    EXPECT_EQ(tree.VisibleCount(), 2 * depth);
    EXPECT_EQ(sortedLists, 1u);
    // Every node made was initialised (and so expanded).
    uint32_t uninitialised = 0;
    for (PRamulNode n = tree.FirstNodeNoInit(); n; n = tree.NextNodeNoInit(n))
        uninitialised += !n->States.Contains(TRamulNodeState::vsInitialized);
    EXPECT_EQ(uninitialised, 0u);
    tree.OnInitNode = nullptr;
    tree.OnInitChildren = nullptr;
    tree.OnStartOperation = nullptr;
}

}  // namespace
}  // namespace quenvail::tree
