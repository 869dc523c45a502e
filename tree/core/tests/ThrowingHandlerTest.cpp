// Owner handlers that throw: the exception reaches the caller, and the tree it leaves behind
// keeps its links, counts and window state, so later calls and the destructor stay safe.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/TreeShape.h"

namespace quenvail::tree {
namespace {

using enum TRamulNodeState;
using testing::FakeTreeHost;

// Links, child counts, indexes and TotalCount worked out again from the links; empty when
// they agree with the records.
std::string StructureMismatch(TBaseRamulTree& tree) {
    // Each node is compared with its direct children only, and a child's own TotalCount is taken
    // as it stands. The child is then checked against its own children in its turn, so a wrong
    // total shows at the node where the sum stops agreeing.
    for (PRamulNode n : testing::AllNodes(tree)) {
        // The total starts at 1 because a node counts itself: a leaf has 1, and a node with four
        // children, one of them with three leaves, has 1 + 1 + 4 + 1 + 1 = 8.
        uint32_t children = 0, total = 1;
        for (PRamulNode c = n->FirstChild; c; c = c->NextSibling) {
            if (c->Parent != n) return "a child names another parent";
            // The counter holds the number of siblings already passed, so it must be compared
            // before it goes up: the first child has index 0.
            if (c->Index != children) return "index " + std::to_string(c->Index) + " at " + std::to_string(children);
            ++children;
            total += c->TotalCount;
        }
        if (children != n->ChildCount) return "ChildCount " + std::to_string(n->ChildCount) + " for " +
                                              std::to_string(children) + " children";
        if (total != n->TotalCount) return "TotalCount " + std::to_string(n->TotalCount) + " for " + std::to_string(total);
    }
    return {};
}

// The exception comes from a grandchild of the node being emptied, so the deletion is interrupted
// two levels down with nodes still to go on both levels.
TEST(ThrowingHandler, FreeNodeThrowingWhileChildrenGoLeavesNoneBehind) {
    struct Case {
        const char* name;
        std::function<void(TBaseRamulTree&, PRamulNode top)> run;
        // Removing only the children leaves all 3 top-level nodes, removing the middle node leaves
        // 2, and clearing leaves none.
        uint32_t rootCountAfter;
    };
    const Case cases[] = {
        {"DeleteChildren", [](TBaseRamulTree& t, PRamulNode top) { t.DeleteChildren(top); }, 3},
        {"DeleteNode", [](TBaseRamulTree& t, PRamulNode top) { t.DeleteNode(top); }, 2},
        {"Clear", [](TBaseRamulTree& t, PRamulNode) { t.Clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<PRamulNode, int> freed;  // outlives the tree
        PRamulNode thrower = nullptr;
        {
            FakeTreeHost host;
            TBaseRamulTree tree(host);
            tree.OnFreeNode = [&](TBaseRamulTree*, PRamulNode node) {
                // Counting comes before the throw, so the failing node is recorded too; otherwise
                // the sum of freed and remaining nodes would be one short.
                ++freed[node];
                if (node == thrower) throw std::runtime_error("owner failed");
            };
            // Three top-level nodes; the middle one has four children, the second of which
            // has three of its own. Every node carries data, so each must be freed once.
            for (int i = 0; i < 3; ++i) tree.AddChildNode(nullptr, 1);
            PRamulNode top = tree.RootNode()->FirstChild->NextSibling;
            for (int i = 0; i < 4; ++i) tree.AddChildNode(top, 1);
            PRamulNode inner = top->FirstChild->NextSibling;
            for (int i = 0; i < 3; ++i) tree.AddChildNode(inner, 1);
            // The second of three siblings throws, so there is one node before it and one after
            // it, besides its parent and the parent's siblings.
            thrower = inner->FirstChild->NextSibling;
            // This is 3 + 4 + 3 = 10, the hidden root not included. DeleteChildren then frees 7
            // and keeps 3, DeleteNode frees 8 and keeps 2, and Clear frees all 10.
            const int before = static_cast<int>(tree.TotalCount());

            EXPECT_THROW(c.run(tree, top), std::runtime_error);

            EXPECT_EQ(tree.UpdateCount(), 0u);
            EXPECT_EQ(tree.RootNodeCount(), c.rootCountAfter);
            EXPECT_EQ(StructureMismatch(tree), "");
            EXPECT_EQ(testing::ShownFiguresMismatch(tree), "");
            // Every node that left the tree was reported once, the failing one included.
            EXPECT_EQ(static_cast<int>(freed.size()) + static_cast<int>(tree.TotalCount()), before);
            // The tree goes on working.
            EXPECT_NE(tree.AddChildNode(nullptr, 1), nullptr);
        }
        // This waits until the tree is destroyed, so nodes freed by the destructor are counted
        // along with those freed by the interrupted call.
        for (const auto& [node, count] : freed) EXPECT_EQ(count, 1) << "a node was freed more than once";
    }
}

// The owner fails on the third new node. The nodes made up to then stay in the tree, the failing
// one included, and the counts must cover them.
TEST(ThrowingHandler, MeasuringThatThrowsKeepsTheCountsOfTheNodesMade) {
    struct Case {
        const char* name;
        // With the flag set, the exception passes through a bracket that the caller opened and
        // still has to close.
        bool inBracket;
        bool underParent;
    };
    const Case cases[] = {{"top level", false, false}, {"in a bracket", true, false}, {"under a node", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        tree.SetRootNodeCount(2);
        PRamulNode parent = tree.RootNode()->FirstChild;
        tree.ToggleNode(parent);
        TRTMiscOptions misc = tree.TreeOptions().MiscOptions();
        misc.Include(TRTMiscOption::toVariableNodeHeight);
        tree.TreeOptions().SetMiscOptions(misc);
        // The counter starts once the two first nodes exist, so it counts the nodes made by the
        // failing call.
        int measured = 0;
        tree.OnMeasureItem = [&](TBaseRamulTree*, html::TGlimmetCanvas*, PRamulNode, int32_t& height) {
            if (++measured == 3) throw std::runtime_error("owner failed");
            height = 40;
        };
        if (c.inBracket) tree.BeginUpdate();
        if (c.underParent) EXPECT_THROW(tree.SetChildCount(parent, 5), std::runtime_error);
        else EXPECT_THROW(tree.SetRootNodeCount(7), std::runtime_error);
        // The failing call must leave the caller's bracket open, so that this EndUpdate is the one
        // that brings the count back to 0.
        if (c.inBracket) tree.EndUpdate();
        EXPECT_EQ(tree.UpdateCount(), 0u);
        EXPECT_EQ(StructureMismatch(tree), "");
        EXPECT_EQ(testing::ShownFiguresMismatch(tree), "");
        // Two nodes were there before and three were made, whether they went to the top level or
        // under the parent. The calls asked for five more, so the last two were not created.
        EXPECT_EQ(tree.TotalCount(), static_cast<uint32_t>(2 + 3));
    }
}

TEST(ThrowingHandler, ReportAtTheBracketsEndStillTurnsRedrawOn) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    bool failing = true;
    tree.OnStructureChange = [&](TBaseRamulTree*, PRamulNode, TChangeReason) {
        // The flag lets the same handler fail for the first bracket and pass for the second.
        if (failing) throw std::runtime_error("owner failed");
    };
    tree.BeginUpdate();
    // The change is reported when the bracket closes and not here; a report at this point would
    // throw outside the EXPECT_THROW below.
    tree.AddChildNode(nullptr);
    ASSERT_EQ(host.redrawOffCount, 1);
    EXPECT_THROW(tree.EndUpdate(), std::runtime_error);
    EXPECT_EQ(tree.UpdateCount(), 0u);
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsUpdating));
    EXPECT_EQ(host.redrawOnCount, 1) << "the window stays frozen";
    // The next bracket suspends and restores drawing again.
    failing = false;
    tree.BeginUpdate();
    tree.EndUpdate();
    // Both counters run on from the first bracket, so 2 and 2 mean that one more freeze was
    // matched by one more release.
    EXPECT_EQ(host.redrawOffCount, 2);
    EXPECT_EQ(host.redrawOnCount, 2);
}

TEST(ThrowingHandler, StateHandlerThrowingAtTheBracketsStartLeavesNoBracketOpen) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    // The handler throws only when tsUpdating is being entered, so the failure falls inside
    // BeginUpdate, before it returns to the caller.
    tree.OnStateChange = [](TBaseRamulTree*, TRamulTreeStates enter, TRamulTreeStates) {
        if (enter.Contains(TRamulTreeState::tsUpdating)) throw std::runtime_error("owner failed");
    };
    EXPECT_THROW(tree.BeginUpdate(), std::runtime_error);
    // The caller saw no bracket open, so none may be.
    EXPECT_EQ(tree.UpdateCount(), 0u);
    // The two counts are compared with each other and not with a number: it is fine if drawing was
    // never turned off, or if it was turned off and on again.
    EXPECT_EQ(host.redrawOnCount, host.redrawOffCount);
    tree.OnStateChange = nullptr;
    tree.AddChildNode(nullptr);
    EXPECT_EQ(tree.TotalCount(), 1u);
    // The root's own record counts itself as well, so one node gives 2 here and 1 from the tree's
    // TotalCount. The new node has to reach the root at once, as no bracket is open.
    EXPECT_EQ(tree.RootNode()->TotalCount, 2u) << "counts wait for a bracket that never ends";
}

}  // namespace
}  // namespace quenvail::tree
