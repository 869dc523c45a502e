// Moving through the nodes: fixed tables over small trees, the events that the two kinds of
// operations raise, and random shapes held against a recursive model of both orders.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
using enum TRamulNodeState;

namespace {

// The whole option set is read, changed in one member and written back, so the other paint options
// keep their values.
void SetChildrenAbove(TBaseRamulTree& tree, bool on) {
    TRTPaintOptions options = tree.TreeOptions().PaintOptions();
    options.Set(TRTPaintOption::toChildrenAbove, on);
    tree.TreeOptions().SetPaintOptions(options);
}

// a(b, c), d with a expanded; names kept beside the nodes.
struct SmallTree {
    // The host must be declared before the tree: the tree is built with a reference to it, and
    // members are destroyed in reverse order, so the host also outlives the tree.
    FakeTreeHost host;
    TBaseRamulTree tree{host};
    PRamulNode a, b, c, d;
    std::map<PRamulNode, std::string> names;
    SmallTree() {
        a = tree.AddChildNode(nullptr);
        b = tree.AddChildNode(a);
        c = tree.AddChildNode(a);
        d = tree.AddChildNode(nullptr);
        // A new node starts collapsed, so this toggle expands a. It has to come after b and c are
        // added, and without it the visible walks could not be expected to give the same order as
        // the full ones.
        tree.ToggleNode(a);
        names = {{a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}};
    }
    // Calls first once and then next on each result until it returns null, joining the names on
    // the way. A null from first gives an empty string, so the same helper serves forward,
    // backward and visible walks.
    template <typename First, typename Next>
    std::string Order(First first, Next next) {
        std::string out;
        for (PRamulNode n = first(); n; n = next(n)) out += names[n];
        return out;
    }
};

// Children come before their parent only when the paint option is set and the call also asks for
// it. Either one alone leaves the normal order, which is why three of the four cases expect "abcd"
// and only the last "bcad".
TEST(TreeNavigation, OrdersOfASmallTree) {
    struct Case {
        bool option;
        bool asked;
        std::string forward;
    };
    for (const Case& cs : std::vector<Case>{{false, false, "abcd"}, {false, true, "abcd"},
                                            {true, false, "abcd"}, {true, true, "bcad"}}) {
        SmallTree t;
        SetChildrenAbove(t.tree, cs.option);
        const bool ca = cs.asked;
        // The backward walks must be the exact mirror of the forward ones, so "bcad" is expected
        // back as "dacb".
        const std::string backward(cs.forward.rbegin(), cs.forward.rend());
        auto& tree = t.tree;
        EXPECT_EQ(t.Order([&] { return tree.FirstNode(ca); }, [&](PRamulNode n) { return tree.NextNode(n, ca); }),
                  cs.forward);
        EXPECT_EQ(t.Order([&] { return tree.FirstNodeNoInit(ca); },
                          [&](PRamulNode n) { return tree.NextNodeNoInit(n, ca); }),
                  cs.forward);
        // A null start node makes the walk begin at the last node of the whole tree.
        EXPECT_EQ(t.Order([&] { return tree.LastNode(nullptr, ca); },
                          [&](PRamulNode n) { return tree.PreviousNode(n, ca); }),
                  backward);
        // With a expanded and nothing hidden or filtered, the visible order equals the full order,
        // so the same expected strings serve here.
        EXPECT_EQ(t.Order([&] { return tree.FirstVisibleNode(nullptr, ca); },
                          [&](PRamulNode n) { return tree.NextVisibleNode(n, ca); }),
                  cs.forward);
        EXPECT_EQ(t.Order([&] { return tree.LastVisibleNode(nullptr, ca); },
                          [&](PRamulNode n) { return tree.PreviousVisibleNode(n, ca); }),
                  backward);
        std::string walked;
        for (PRamulNode n : tree.WalkAllNodes(ca)) walked += t.names[n];
        EXPECT_EQ(walked, cs.forward);
        // CompareNodePositions: a parent comes first in normal order, last with children above.
        EXPECT_EQ(tree.CompareNodePositions(t.b, t.a, ca), cs.forward == "abcd" ? 1 : -1);
        EXPECT_EQ(tree.CompareNodePositions(t.a, t.b, ca), cs.forward == "abcd" ? -1 : 1);
    }
}

TEST(TreeNavigation, EndsRelationsAndLevels) {
    FakeTreeHost host;
    TBaseRamulTree empty(host);
    EXPECT_EQ(empty.FirstNode(), nullptr);
    EXPECT_EQ(empty.FirstVisibleNode(), nullptr);
    EXPECT_EQ(empty.LastNode(), nullptr);

    SmallTree t;
    auto& tree = t.tree;
    EXPECT_EQ(tree.NextNode(t.d), nullptr);
    // Stepping back from the first top-level node ends in null and does not return the root node
    // that holds the top level.
    EXPECT_EQ(tree.PreviousNode(t.a), nullptr);
    EXPECT_EQ(tree.NodeLevel(t.a), 0u);
    EXPECT_EQ(tree.NodeLevel(t.b), 1u);
    EXPECT_EQ(tree.NodeLevel(nullptr), 0u);
    EXPECT_EQ(tree.CompareNodePositions(t.b, t.b), 0);
    EXPECT_LT(tree.CompareNodePositions(t.c, t.d), 0);  // climbs to a before d
    EXPECT_GT(tree.CompareNodePositions(t.d, t.b), 0);
    EXPECT_LT(tree.CompareNodePositions(t.b, t.c), 0);
    EXPECT_TRUE(tree.HasAsParent(t.b, t.a));
    // HasAsParent looks up the whole chain of parents, so the root counts as a parent of b
    // although a lies between them. A node is not its own parent, and a null node has none.
    EXPECT_TRUE(tree.HasAsParent(t.b, tree.RootNode()));
    EXPECT_FALSE(tree.HasAsParent(t.a, t.b));
    EXPECT_FALSE(tree.HasAsParent(t.a, t.a));
    EXPECT_FALSE(tree.HasAsParent(nullptr, t.a));
    EXPECT_EQ(tree.FirstSelectedNode(), nullptr);
    TRTSelectionOptions selection = tree.TreeOptions().SelectionOptions();
    // Multiple selection has to be on before the two AddToSelection calls, so that b joins d. The
    // nodes are added as d, b but walked as "bd": the walk follows tree order, not the order of
    // selecting.
    selection.Include(TRTSelectionOption::toMultiSelect);
    tree.TreeOptions().SetSelectionOptions(selection);
    tree.AddToSelection(t.d);
    tree.AddToSelection(t.b);
    std::string selected;
    for (PRamulNode n : tree.WalkSelectedNodes()) selected += t.names[n];
    EXPECT_EQ(selected, "bd");
    tree.ClearSelection();

    // Level walks and child walks.
    EXPECT_EQ(tree.FirstLevelNode(1), t.b);
    EXPECT_EQ(tree.NextLevelNode(t.b, 1), t.c);
    EXPECT_EQ(tree.NextLevelNode(t.c, 1), nullptr);
    EXPECT_EQ(tree.NextLevelNode(t.a, 0), t.d);
    // The level asked for may differ from the level of the start node. From b on level 1 the
    // search for level 0 moves on past the rest of a's branch and finds d.
    EXPECT_EQ(tree.NextLevelNode(t.b, 0), t.d);
    // The child walk ends at the last child of Node, so it gives b and c and does not run on to d
    // as a walk over all nodes would.
    TRTNodeWalk children{.Mode = TRTNodeWalkMode::wmChildNodes, .Tree = &tree, .Node = t.a};
    std::string names;
    for (PRamulNode n : children) names += t.names[n];
    EXPECT_EQ(names, "bc");

    // The top-level row numbers follow the visible top-level nodes and go stale with the cache.
    EXPECT_EQ(tree.TopLevelVisibleIndex(t.d), 1u);
    // Only top-level nodes are numbered: d has 1 although b and c lie before it, and b shows the 0
    // that its parent a has.
    EXPECT_EQ(tree.TopLevelVisibleIndex(t.b), 0u);
    // Adding a node only marks the numbers as stale. The next query brings them up to date, so the
    // stale flag must be checked before e is asked for its index, and is clear afterwards.
    PRamulNode e = tree.AddChildNode(nullptr);
    EXPECT_TRUE(tree.TopLevelIndexStale());
    EXPECT_EQ(tree.TopLevelVisibleIndex(e), 2u);
    EXPECT_FALSE(tree.TopLevelIndexStale());

    EXPECT_TRUE(tree.IsFirstVisibleChild(t.a, t.b));
    EXPECT_TRUE(tree.IsLastVisibleChild(t.a, t.c));
    EXPECT_TRUE(tree.HasVisibleNextSibling(t.b));
    EXPECT_FALSE(tree.HasVisibleNextSibling(t.c));
    EXPECT_TRUE(tree.HasVisiblePreviousSibling(t.c));
}

// A tree filled through the owner's events: three top-level nodes of three children, each
// child with two children; nothing exists before it is asked for.
struct EventTree {
    FakeTreeHost host;
    TBaseRamulTree tree{host};
    int initNodes = 0;
    int initChildren = 0;
    // Levels 0 and 1 announce children and level 2 does not, so the full tree has 3 + 9 + 18 = 30
    // nodes. The two counters show how much of it a walk has brought into being.
    EventTree() {
        // Counts the initialisations the walks cause; automatic sorting would add its own.
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
        tree.OnInitNode = [this](TBaseRamulTree* sender, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
            ++initNodes;
            if (sender->NodeLevel(node) < 2) states.Include(TRamulNodeInitState::ivsHasChildren);
        };
        tree.OnInitChildren = [this](TBaseRamulTree* sender, PRamulNode node, uint32_t& count) {
            ++initChildren;
            count = sender->NodeLevel(node) == 0 ? 3 : 2;
        };
        // Creates the three top-level nodes without raising either event; both counters stay at 0
        // until something initialises a node.
        tree.SetRootNodeCount(3);
    }
};

TEST(TreeNavigation, InitialisingWalksMakeWhatTheyPassAndNoInitWalksRaiseNothing) {
    {
        EventTree t;
        int count = 0;
        for (PRamulNode n : t.tree.WalkAllNodes()) {
            EXPECT_TRUE(n->States.Contains(vsInitialized));
            ++count;
        }
        EXPECT_EQ(count, 3 + 9 + 18);
        EXPECT_EQ(t.initNodes, 30);
        // Children are requested once for each node that has some: the 3 top-level nodes and their
        // 9 children, 12 in all. The 18 nodes on the lowest level announce none and are not asked.
        EXPECT_EQ(t.initChildren, 12);
        // Everything exists now: the walks that do not initialise see it all and raise nothing.
        const int before = t.initNodes + t.initChildren;
        count = 0;
        for (PRamulNode n = t.tree.FirstNodeNoInit(); n; n = t.tree.NextNodeNoInit(n)) ++count;
        EXPECT_EQ(count, 30);
        EXPECT_EQ(t.initNodes + t.initChildren, before);
    }
    {
        // Nothing is expanded: the visible walk touches the top level only.
        EventTree t;
        int count = 0;
        for (PRamulNode n : t.tree.WalkVisibleNodes()) {
            EXPECT_EQ(t.tree.NodeLevel(n), 0u);
            ++count;
        }
        EXPECT_EQ(count, 3);
        EXPECT_EQ(t.initNodes, 3);
        EXPECT_EQ(t.initChildren, 0);
        // The NoInit walk over fresh nodes stays at the existing, uninitialised top level.
        EventTree fresh;
        count = 0;
        // A fresh node does not yet carry the mark that it has children, so this walk has nothing
        // to descend into and passes just the three top-level nodes.
        for (PRamulNode n = fresh.tree.FirstNodeNoInit(); n; n = fresh.tree.NextNodeNoInit(n)) ++count;
        EXPECT_EQ(count, 3);
        EXPECT_EQ(fresh.initNodes + fresh.initChildren, 0);
    }
    {
        // An uninitialised first top-level node is taken for a leaf: it is tested before it
        // is initialised.
        EventTree quick;
        EXPECT_EQ(quick.tree.FirstLeafNode(), quick.tree.RootNode()->FirstChild);
        EXPECT_EQ(quick.initChildren, 0);
        // Once it is initialised, the first leaf lies two levels down and both levels above it
        // are made on the way.
        EventTree t;
        t.tree.InitNode(t.tree.RootNode()->FirstChild);
        PRamulNode leaf = t.tree.FirstLeafNode();
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(t.tree.NodeLevel(leaf), 2u);
        // Two requests are enough to reach the first leaf: one for the children of the top-level
        // node and one for the children of its first child.
        EXPECT_EQ(t.initChildren, 2);
        int leaves = 0;
        for (PRamulNode n = leaf; n; n = t.tree.NextLeafNode(n)) ++leaves;
        EXPECT_EQ(leaves, 18);
        // Walking on to the last leaf asks the remaining inner nodes too, which brings the count
        // to the same 12 as a full walk.
        EXPECT_EQ(t.initChildren, 12);
    }
}

// The first and third nodes are filtered and the second is not, so the start, the inner steps and
// the end of a visible walk can each be seen to treat a filtered node.
TEST(TreeNavigation, FilteredNodesInVisibleWalks) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    PRamulNode first = tree.AddChildNode(nullptr);
    PRamulNode second = tree.AddChildNode(nullptr);
    PRamulNode third = tree.AddChildNode(nullptr);
    tree.SetNodeFiltered(first, true);
    tree.SetNodeFiltered(third, true);
    const auto walk = [&](bool includeFiltered) {
        std::vector<PRamulNode> nodes;
        for (PRamulNode n : tree.WalkVisibleNodes(nullptr, false, includeFiltered)) nodes.push_back(n);
        return nodes;
    };
    // Only the first node may be a filtered one.
    EXPECT_EQ(walk(true), (std::vector<PRamulNode>{first, second}));
    EXPECT_EQ(walk(false), (std::vector<PRamulNode>{second}));
    // A filtered node still works as a starting point: the step back from third finds second,
    // while the step forward from second skips third and ends in null.
    EXPECT_EQ(tree.PreviousVisibleNode(third), second);
    EXPECT_EQ(tree.NextVisibleNode(second), nullptr);
    TRTPaintOptions options = tree.TreeOptions().PaintOptions();
    // With this option filtered nodes count as shown, so even a walk that does not ask for
    // filtered nodes returns all three.
    options.Include(TRTPaintOption::toShowFilteredNodes);
    tree.TreeOptions().SetPaintOptions(options);
    EXPECT_EQ(walk(false), (std::vector<PRamulNode>{first, second, third}));
}

// ---- Random shapes against a recursive model ---------------------------------------------------

struct Model {
    TBaseRamulTree& tree;
    bool above;
    // Asks the tree itself, so the answer follows the filter state and toShowFilteredNodes. The
    // options must therefore be set before Visible runs.
    bool shown(PRamulNode n) const { return tree.IsVisibleAndShown(n); }
    // Adds the nodes below the given one but not that node itself, so a call with the root leaves
    // the root out. The flag decides whether a parent is added before or after its own branch.
    void All(PRamulNode node, std::vector<PRamulNode>& out) const {
        for (PRamulNode c = node->FirstChild; c; c = c->NextSibling) {
            if (!above) out.push_back(c);
            All(c, out);
            if (above) out.push_back(c);
        }
    }
    void Visible(PRamulNode node, std::vector<PRamulNode>& out) const {
        for (PRamulNode c = node->FirstChild; c; c = c->NextSibling) {
            // A hidden node takes its whole branch with it. A filtered node is different: it is
            // left out itself, but if it is expanded its children are still visited and may be
            // shown.
            if (!c->States.Contains(vsVisible)) continue;
            if (!above && shown(c)) out.push_back(c);
            if (c->States.Contains(vsExpanded)) Visible(c, out);
            if (above && shown(c)) out.push_back(c);
        }
    }
};

TEST(TreeNavigation, RandomShapesFollowTheRecursiveModel) {
    // The fixed seed gives the same generator sequence on each run, so a failing round can be
    // repeated. The handlers draw from it too, which makes a shape depend on the order in which
    // nodes are initialised.
    std::mt19937 random(2026);
    size_t totalNodes = 0;
    size_t totalShown = 0;
    for (int round = 0; round < 150; ++round) {
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        // The shapes grow as the walks initialise them, not as automatic sorting does.
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
        std::uniform_int_distribution<int> percent(0, 99);
        // Rounds combine three settings: branching of 1 to 4, children above in odd rounds, and
        // filtered nodes shown in every third. Round 3, for example, has branching 4, children
        // above and filtered nodes shown.
        const int branching = 1 + round % 4;
        tree.OnInitNode = [&](TBaseRamulTree* sender, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
            // Nodes on levels 0 to 3 may announce children, so no node lies deeper than level 4
            // and the recursion of the model stays shallow.
            if (sender->NodeLevel(node) < 4 && percent(random) < 60) states.Include(TRamulNodeInitState::ivsHasChildren);
            if (percent(random) < 60) states.Include(TRamulNodeInitState::ivsExpanded);
            if (percent(random) < 15) states.Include(TRamulNodeInitState::ivsFiltered);
        };
        tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode, uint32_t& count) {
            // Zero is a possible count, so a node that announced children can still end up with
            // none.
            count = std::uniform_int_distribution<uint32_t>(0, branching)(random);
        };
        tree.SetRootNodeCount(std::uniform_int_distribution<uint32_t>(0, 5)(random));
        // The whole tree is initialised before the model reads it. The model just follows the
        // child and sibling links and raises no events, so it would miss nodes that a later walk
        // creates.
        tree.InitChildNodes(nullptr, true);
        // Some nodes hidden: the walks read only the states.
        for (PRamulNode n = tree.FirstNodeNoInit(); n; n = tree.NextNodeNoInit(n))
            if (percent(random) < 10) n->States.Exclude(vsVisible);
        const bool option = round % 2 == 1;
        SetChildrenAbove(tree, option);
        if (round % 3 == 0) {
            TRTPaintOptions options = tree.TreeOptions().PaintOptions();
            options.Include(TRTPaintOption::toShowFilteredNodes);
            tree.TreeOptions().SetPaintOptions(options);
        }
        const Model model{tree, option};
        // Both lists are taken after the hiding and the option changes, since they are the fixed
        // reference for each walk below.
        std::vector<PRamulNode> all, visible;
        model.All(tree.RootNode(), all);
        model.Visible(tree.RootNode(), visible);
        const auto collect = [](auto first, auto next) {
            std::vector<PRamulNode> out;
            for (PRamulNode n = first(); n; n = next(n)) out.push_back(n);
            return out;
        };
        const std::vector<PRamulNode> allBack(all.rbegin(), all.rend());
        const std::vector<PRamulNode> visibleBack(visible.rbegin(), visible.rend());
        // The walks always ask for children above, but the request takes effect only when the
        // paint option is set. The results therefore match a model whose flag is the option alone.
        ASSERT_EQ(collect([&] { return tree.FirstNode(true); }, [&](PRamulNode n) { return tree.NextNode(n, true); }), all)
            << round;
        ASSERT_EQ(collect([&] { return tree.FirstNodeNoInit(true); },
                          [&](PRamulNode n) { return tree.NextNodeNoInit(n, true); }),
                  all);
        ASSERT_EQ(collect([&] { return tree.LastNodeNoInit(nullptr, true); },
                          [&](PRamulNode n) { return tree.PreviousNodeNoInit(n, true); }),
                  allBack);
        ASSERT_EQ(collect([&] { return tree.FirstVisibleNode(nullptr, true); },
                          [&](PRamulNode n) { return tree.NextVisibleNode(n, true); }),
                  visible)
            << round;
        ASSERT_EQ(collect([&] { return tree.FirstVisibleNodeNoInit(nullptr, true); },
                          [&](PRamulNode n) { return tree.NextVisibleNodeNoInit(n, true); }),
                  visible);
        ASSERT_EQ(collect([&] { return tree.LastVisibleNode(nullptr, true); },
                          [&](PRamulNode n) { return tree.PreviousVisibleNode(n, true); }),
                  visibleBack)
            << round;
        ASSERT_EQ(collect([&] { return tree.LastVisibleNodeNoInit(nullptr, true); },
                          [&](PRamulNode n) { return tree.PreviousVisibleNodeNoInit(n, true); }),
                  visibleBack);
        // From any node, hidden ones included, the visible steps reach the nearest shown node
        // after or before it in the full order.
        {
            // Nodes missing from the map read as false, so only the shown ones need an entry.
            std::map<PRamulNode, bool> isShownInModel;
            for (PRamulNode n : visible) isShownInModel[n] = true;
            for (size_t i = 0; i < all.size(); ++i) {
                PRamulNode after = nullptr, before = nullptr;
                for (size_t j = i + 1; j < all.size() && !after; ++j)
                    if (isShownInModel[all[j]]) after = all[j];
                // The test compares j with 0 before lowering it, so the body sees i - 1 down to 0
                // and is not entered for i = 0. A plain countdown with an unsigned j could not
                // stop at 0.
                for (size_t j = i; j-- > 0 && !before;)
                    if (isShownInModel[all[j]]) before = all[j];
                ASSERT_EQ(tree.NextVisibleNodeNoInit(all[i], true), after) << round << " at " << i;
                ASSERT_EQ(tree.PreviousVisibleNodeNoInit(all[i], true), before) << round << " at " << i;
            }
        }
        std::vector<PRamulNode> walked;
        for (PRamulNode n : tree.WalkVisibleNodes(nullptr, true)) walked.push_back(n);
        ASSERT_EQ(walked, visible);
        // Relative positions agree with the model's order.
        for (size_t i = 0; i + 2 < all.size(); ++i) {
            // One pair is two places apart and the other is adjacent and swapped, so both signs
            // are checked. The loop bound adds 2 to i because subtracting 2 from an unsigned size
            // would wrap for trees of fewer than two nodes.
            ASSERT_LT(tree.CompareNodePositions(all[i], all[i + 2], true), 0);
            ASSERT_GT(tree.CompareNodePositions(all[i + 1], all[i], true), 0);
        }
        totalNodes += all.size();
        totalShown += visible.size();
        // Level walks and leaves in normal order.
        if (!option) {
            // A shallow shape may have no node on a level. The expected list is then empty, and
            // FirstLevelNode has to return null.
            for (uint32_t level = 0; level < 4; ++level) {
                std::vector<PRamulNode> expected;
                for (PRamulNode n : all)
                    if (tree.NodeLevel(n) == level) expected.push_back(n);
                ASSERT_EQ(collect([&] { return tree.FirstLevelNode(level); },
                                  [&](PRamulNode n) { return tree.NextLevelNode(n, level); }),
                          expected)
                    << round << " level " << level;
            }
            // A leaf is judged by its vsHasChildren state after initialisation, not by its level,
            // so leaves turn up at different depths.
            std::vector<PRamulNode> leaves;
            for (PRamulNode n : all)
                if (!n->States.Contains(vsHasChildren)) leaves.push_back(n);
            ASSERT_EQ(collect([&] { return tree.FirstLeafNode(); }, [&](PRamulNode n) { return tree.NextLeafNode(n); }),
                      leaves);
        }
    }
    // The shapes are large enough to hide and nest.
    EXPECT_GT(totalNodes, 1500u);
    // An empty shape passes each comparison trivially, so the totals over the 150 rounds make sure
    // that the walks had real nodes to visit.
    EXPECT_GT(totalShown, 300u);
}

}  // namespace
