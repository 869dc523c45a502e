// Expanding and collapsing nodes and whole subtrees, the height totals and shown-node count
// they change, measuring row heights once per node, and the animation's stepping loop on
// the fake host's clock.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;
using enum TRamulNodeState;
using enum TRamulTreeState;

namespace {

// Records what the window side of each toggle was asked to do.
class ExpandingTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    // One entry per ToggleView call in call order, such as "slide +72" or "adjust -72"; tests
    // clear it after their setup, whose toggles are recorded too.
    std::vector<std::string> viewCalls;

protected:
    bool ToggleView(TToggleViewPhase phase, PRamulNode, bool expanding, int64_t heightChange) override {
        // A collapse passes a negative change, so its minus sign comes from the number itself;
        // only the plus of an expansion has to be added.
        viewCalls.push_back(std::string(phase == TToggleViewPhase::Slide ? "slide" : "adjust") +
                            (expanding ? " +" : " ") + std::to_string(heightChange));
        return false;
    }
};

void SetMisc(TBaseRamulTree& tree, TRTMiscOption option, bool on) {
    // The option set is a copy, so a change counts only once the whole set is handed back to the
    // tree.
    auto misc = tree.TreeOptions().MiscOptions();
    misc.Set(option, on);
    tree.TreeOptions().SetMiscOptions(misc);
}

void SetAuto(TBaseRamulTree& tree, TRTAutoOption option, bool on) {
    auto autoOptions = tree.TreeOptions().AutoOptions();
    autoOptions.Set(option, on);
    tree.TreeOptions().SetAutoOptions(autoOptions);
}

// True if either the node's or the tree's toggling mark is still set. Once a toggle has returned
// or thrown this must be false, since a node that keeps its mark ignores later toggles.
bool TogglingLeft(TBaseRamulTree& tree, PRamulNode node) {
    return node->States.Contains(vsToggling) || tree.HasTreeState(tsToggling);
}

class ExpandingTest : public ::testing::Test {
protected:
    ExpandingTest() {
        // Set before any node is made, so that rows start at 24 pixels; the sums in the tests,
        // such as 72 and 96, build on it.
        tree.SetDefaultNodeHeight(24);
        // Not about sorting: automatic sorting would initialise the children that growing
        // and expanding make.
        tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);
    }
    // The handlers hold the test's locals; the tree's destruction must not reach them.
    ~ExpandingTest() override {
        tree.OnInitNode = nullptr;
        tree.OnInitChildren = nullptr;
        tree.OnFreeNode = nullptr;
        tree.OnExpanding = tree.OnCollapsing = nullptr;
        tree.OnExpanded = tree.OnCollapsed = nullptr;
        tree.OnMeasureItem = nullptr;
    }

    // A node with three 24-pixel children, expanded, beside a second top-level node.
    PRamulNode AddExpandedWithThreeChildren(PRamulNode parent) {
        PRamulNode node = tree.AddChildNode(parent);
        for (int i = 0; i < 3; ++i) tree.AddChildNode(node);
        // A new node is collapsed, so one toggle expands it and its total becomes 24 + 3 * 24 =
        // 96. This runs the tree's expansion events, so tests that veto or count them set their
        // handlers after calling this helper.
        tree.ToggleNode(node);
        return node;
    }

    // Declared before the tree, so it is built first and destroyed last; the tree keeps using it
    // in between.
    FakeTreeHost host;
    ExpandingTree tree{host};
};

TEST_F(ExpandingTest, CollapsingThreeRowsRemovesTheirHeightAndCountOnlyWhereShown) {
    struct TCase {
        const char* name;
        bool insideCollapsedParent;
        int64_t rootHeightDrop;
        uint32_t visibleDrop;
    };
    for (const TCase& c : {TCase{"shown", false, 72, 3}, TCase{"inside a collapsed parent", true, 0, 0}}) {
        SCOPED_TRACE(c.name);
        tree.Clear();
        PRamulNode parent = tree.AddChildNode(nullptr);
        PRamulNode node = AddExpandedWithThreeChildren(parent);
        tree.AddChildNode(nullptr);
        // The parent starts collapsed. Left that way, node is expanded but none of its rows are
        // shown, which is the second case.
        if (!c.insideCollapsedParent) tree.ToggleNode(parent);
        // Taken while node is expanded, so the subtractions below give the drop: 3 * 24 = 72
        // pixels and 3 rows where shown, nothing under the collapsed parent.
        const uint32_t rootHeight = tree.RootNode()->TotalHeight, visible = tree.VisibleCount();

        tree.ToggleNode(node);
        EXPECT_FALSE(node->States.Contains(vsExpanded));
        // The node's own total falls from 96 to 24 in both cases, even where the root's total
        // stays the same.
        EXPECT_EQ(node->TotalHeight, 24u);
        EXPECT_EQ(rootHeight - tree.RootNode()->TotalHeight, c.rootHeightDrop);
        EXPECT_EQ(visible - tree.VisibleCount(), c.visibleDrop);
        EXPECT_EQ(node->ChildCount, 3u);  // a collapsed node keeps its children

        // Expanding again has to add exactly what the collapse took away, or the totals would
        // drift with each pair of toggles.
        tree.ToggleNode(node);
        EXPECT_EQ(tree.RootNode()->TotalHeight, rootHeight);
        EXPECT_EQ(tree.VisibleCount(), visible);
        EXPECT_EQ(node->TotalHeight, 96u);
    }
}

TEST_F(ExpandingTest, ExpandingMakesChildrenButInitialisesNoneOfThem) {
    std::vector<std::string> log;
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode parent, PRamulNode, TRamulNodeInitStates& states) {
        log.push_back(parent ? "init child" : "init top");
        // Only top-level nodes, which get a null parent here, claim children.
        if (!parent) states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode, uint32_t& count) {
        log.push_back("children");
        count = 2;
    };
    tree.OnExpanding = [&](TBaseRamulTree*, PRamulNode, bool&) { log.push_back("expanding"); };
    tree.OnExpanded = [&](TBaseRamulTree*, PRamulNode) { log.push_back("expanded"); };
    tree.OnMeasureItem = [&](TBaseRamulTree*, quenvail::html::TGlimmetCanvas*, PRamulNode node, int32_t& height) {
        // Adds an entry only for a node that is already initialised, so its absence from the
        // expected log shows that the children were measured without being initialised.
        if (node->States.Contains(vsInitialized)) log.push_back("measured initialised");
        height = 30;
    };
    SetMisc(tree, TRTMiscOption::toVariableNodeHeight, true);
    tree.SetRootNodeCount(1);
    PRamulNode top = tree.RootNode()->FirstChild;
    // Initialised ahead of time and then dropped from the log, so that the log holds only what the
    // toggle itself causes.
    tree.InitNode(top);
    log.clear();

    tree.ToggleNode(top);
    // The children are made between the two events: after the owner had its chance to veto, and
    // before it hears that the node is expanded.
    EXPECT_EQ(log, (std::vector<std::string>{"expanding", "children", "expanded"}));
    ASSERT_EQ(top->ChildCount, 2u);
    for (PRamulNode child = top->FirstChild; child; child = child->NextSibling) {
        EXPECT_FALSE(child->States.Contains(vsInitialized));
        EXPECT_EQ(child->NodeHeight, 30);
    }
    EXPECT_EQ(top->TotalHeight, 30u + 60u);  // measured when it was made
    // The two children count as shown rows although neither has been initialised.
    EXPECT_EQ(tree.VisibleCount(), 3u);
}

TEST_F(ExpandingTest, AVetoLeavesTheNodeAsItWas) {
    for (bool expanded : {true, false}) {
        SCOPED_TRACE(expanded ? "collapse vetoed" : "expansion vetoed");
        tree.Clear();
        PRamulNode node = AddExpandedWithThreeChildren(nullptr);
        // For the expansion case the node is collapsed first, while no veto is in place yet.
        if (!expanded) tree.ToggleNode(node);
        int changed = 0;
        tree.OnCollapsing = [](TBaseRamulTree*, PRamulNode, bool& allowed) { allowed = false; };
        tree.OnExpanding = [](TBaseRamulTree*, PRamulNode, bool& allowed) { allowed = false; };
        tree.OnCollapsed = [&](TBaseRamulTree*, PRamulNode) { ++changed; };
        tree.OnExpanded = [&](TBaseRamulTree*, PRamulNode) { ++changed; };
        const uint32_t height = tree.RootNode()->TotalHeight, visible = tree.VisibleCount();
        tree.viewCalls.clear();

        tree.ToggleNode(node);
        EXPECT_EQ(node->States.Contains(vsExpanded), expanded);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(tree.RootNode()->TotalHeight, height);
        EXPECT_EQ(tree.VisibleCount(), visible);
        // The veto takes effect before the window side is asked for anything, so there is nothing
        // to undo on the screen.
        EXPECT_TRUE(tree.viewCalls.empty());
        EXPECT_FALSE(TogglingLeft(tree, node));
        // The vetoes must go before the next round, whose setup expands a node by toggling it and
        // would otherwise be refused. The other two handlers refer to a counter local to this
        // round.
        tree.OnCollapsing = nullptr;
        tree.OnExpanding = nullptr;
        tree.OnCollapsed = nullptr;
        tree.OnExpanded = nullptr;
    }
}

TEST_F(ExpandingTest, AutoFreeOnCollapseFreesTheChildrenAndMakesThemAnewOnExpansion) {
    int freed = 0, made = 0;
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode parent, PRamulNode, TRamulNodeInitStates& states) {
        if (!parent) states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode, uint32_t& count) {
        ++made;
        count = 3;
    };
    tree.OnFreeNode = [&](TBaseRamulTree*, PRamulNode) { ++freed; };
    SetAuto(tree, TRTAutoOption::toAutoFreeOnCollapse, true);
    tree.SetRootNodeCount(1);
    PRamulNode top = tree.RootNode()->FirstChild;
    tree.ToggleNode(top);
    tree.InitChildNodes(top, false);  // initialised children need OnFreeNode
    ASSERT_EQ(made, 1);

    tree.ToggleNode(top);
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(top->ChildCount, 0u);
    // The node keeps saying that it has children while it holds none; this is what lets the next
    // toggle ask OnInitChildren again.
    EXPECT_TRUE(top->States.Contains(vsHasChildren));
    EXPECT_FALSE(top->States.Contains(vsExpanded));
    EXPECT_EQ(tree.TotalCount(), 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, tree.RootNode()->NodeHeight + 24u);

    tree.ToggleNode(top);
    // The second expansion asks the owner for the count once more, and the three new children
    // bring the shown rows back to 1 + 3 = 4.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(top->ChildCount, 3u);
    EXPECT_EQ(tree.VisibleCount(), 4u);
}

TEST_F(ExpandingTest, TogglingStatesGoOnEveryWayOut) {
    PRamulNode node = AddExpandedWithThreeChildren(nullptr);
    PRamulNode other = AddExpandedWithThreeChildren(nullptr);
    // A toggle of the same node inside its own events is ignored; another node toggles.
    int nestedCollapsed = 0;
    tree.OnCollapsing = [&](TBaseRamulTree* sender, PRamulNode n, bool&) {
        // The nested toggle of other raises this same event; without the early return it would run
        // the checks and toggles below for the wrong node.
        if (n != node) return;
        EXPECT_TRUE(n->States.Contains(vsToggling));
        EXPECT_TRUE(sender->HasTreeState(tsToggling));
        // Has no effect, because node carries vsToggling at this point; the toggle of other goes
        // through although the tree as a whole is marked as toggling.
        sender->ToggleNode(node);
        sender->ToggleNode(other);
    };
    tree.OnCollapsed = [&](TBaseRamulTree*, PRamulNode) { ++nestedCollapsed; };
    tree.ToggleNode(node);
    // One collapse for other from inside the event and one for node itself; the ignored toggle
    // adds none.
    EXPECT_EQ(nestedCollapsed, 2);
    EXPECT_FALSE(node->States.Contains(vsExpanded));
    EXPECT_FALSE(other->States.Contains(vsExpanded));
    EXPECT_FALSE(TogglingLeft(tree, node) || other->States.Contains(vsToggling));
    tree.OnCollapsing = nullptr;
    tree.OnCollapsed = nullptr;

    // Handlers that throw at each stage of an expansion and of a collapse.
    const auto fail = [](auto&&...) { throw std::runtime_error("handler"); };
    // Stages 0 and 1 throw before and after an expansion, stages 2 and 3 before and after a
    // collapse.
    for (int stage = 0; stage < 4; ++stage) {
        SCOPED_TRACE(stage);
        tree.OnExpanding = stage == 0 ? TRTChangingEvent(fail) : nullptr;
        tree.OnExpanded = stage == 1 ? TRTChangeEvent(fail) : nullptr;
        tree.OnCollapsing = stage == 2 ? TRTChangingEvent(fail) : nullptr;
        tree.OnCollapsed = stage == 3 ? TRTChangeEvent(fail) : nullptr;
        // Brings node to the starting state the stage needs: collapsed for 0 and 1, expanded for 2
        // and 3. This toggle goes the opposite way to the tested one, so it meets no throwing
        // handler.
        if (node->States.Contains(vsExpanded) != (stage >= 2)) tree.ToggleNode(node);
        EXPECT_THROW(tree.ToggleNode(node), std::runtime_error);
        EXPECT_FALSE(TogglingLeft(tree, node));
    }
}

TEST_F(ExpandingTest, ANodeBeingDeletedIgnoresToggles) {
    PRamulNode top = tree.AddChildNode(nullptr);
    PRamulNode open = AddExpandedWithThreeChildren(top);
    tree.AddChildNode(top);
    // Only initialised nodes reach OnFreeNode, so without this call the handler below would not
    // run for these two.
    tree.InitChildNodes(top, false);
    int changes = 0;
    // Set after the setup, so the helper's own expansion of open is not counted.
    tree.OnCollapsing = [&](TBaseRamulTree*, PRamulNode, bool&) { ++changes; };
    tree.OnExpanding = [&](TBaseRamulTree*, PRamulNode, bool&) { ++changes; };
    std::vector<PRamulNode> freed;
    tree.OnFreeNode = [&](TBaseRamulTree* sender, PRamulNode node) {
        freed.push_back(node);
        sender->ToggleNode(node);
    };
    tree.DeleteChildren(top);
    // Just the two children of top: the three below open were not initialised, so they are freed
    // without the event.
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_EQ(freed.back(), open);  // the last child goes first
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(tree.HasTreeState(tsToggling));
}

TEST_F(ExpandingTest, FullExpandMaterialisesEverySubtreeAndFullCollapseGoesDeepestLastShownFirst) {
    // a(b(c), d), e(f): every node says it has children; OnInitChildren decides.
    const std::map<std::string, std::vector<std::string>> shape = {
        {"a", {"b", "d"}}, {"b", {"c"}}, {"e", {"f"}}, {"", {"a", "e"}}};
    // Top-level nodes are initialised with a null parent, so null stands for the unnamed entry
    // that lists a and e.
    std::map<PRamulNode, std::string> names{{nullptr, ""}};
    tree.OnInitNode = [&](TBaseRamulTree*, PRamulNode parent, PRamulNode node, TRamulNodeInitStates& states) {
        // The name follows from the parent's name and the index: the child of a with index 1 is d.
        // A parent therefore has to be initialised before its children, or at() throws.
        names[node] = shape.at(names.at(parent))[node->Index];
        states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode node, uint32_t& count) {
        auto it = shape.find(names.at(node));
        // c, d and f claimed children as well but get none here, so the walk has to cope with a
        // node whose claim proves empty.
        count = it == shape.end() ? 0 : static_cast<uint32_t>(it->second.size());
    };
    tree.SetRootNodeCount(2);
    PRamulNode a = tree.RootNode()->FirstChild, e = a->NextSibling;

    tree.FullExpand(a);
    EXPECT_TRUE(a->States.Contains(vsExpanded));
    EXPECT_FALSE(e->States.Contains(vsExpanded));
    EXPECT_EQ(e->ChildCount, 0u);  // the walk stops at a's next sibling
    tree.FullExpand();
    EXPECT_EQ(tree.TotalCount(), 6u);
    EXPECT_EQ(tree.VisibleCount(), 6u);
    EXPECT_FALSE(tree.HasTreeState(tsExpanding));
    // The walk must give back each update lock it took, or the tree would stay locked after the
    // call.
    EXPECT_EQ(tree.UpdateCount(), 0u);

    struct TCase {
        bool childrenAbove;
        std::vector<std::string> order;
    };
    // Shown rows run a b c d e f; from the last up, those with children are e, b, a. With children
    // above their parents the rows run c b d a f e, and the same walk gives e, a, b.
    for (const TCase& c : {TCase{false, {"e", "b", "a"}}, TCase{true, {"e", "a", "b"}}}) {
        SCOPED_TRACE(c.childrenAbove ? "children above" : "normal order");
        // Every round opens the whole tree again, since the round before left it collapsed.
        tree.FullExpand();
        auto paint = tree.TreeOptions().PaintOptions();
        paint.Set(TRTPaintOption::toChildrenAbove, c.childrenAbove);
        tree.TreeOptions().SetPaintOptions(paint);
        std::vector<std::string> collapsed;
        tree.OnCollapsed = [&](TBaseRamulTree* sender, PRamulNode node) {
            EXPECT_TRUE(sender->HasTreeState(tsCollapsing));
            collapsed.push_back(names[node]);
        };
        tree.FullCollapse(nullptr);
        EXPECT_EQ(collapsed, c.order);
        EXPECT_EQ(tree.VisibleCount(), 2u);
        EXPECT_EQ(tree.TotalCount(), 6u);  // only collapsed, nothing freed
        EXPECT_FALSE(tree.HasTreeState(tsCollapsing));
        // The handler refers to the list local to this round and must not outlive it.
        tree.OnCollapsed = nullptr;
    }
}

TEST_F(ExpandingTest, OwnerMeasuresEachNodeOnceOnTheMainThread) {
    std::map<PRamulNode, int> measured;
    tree.OnMeasureItem = [&](TBaseRamulTree*, quenvail::html::TGlimmetCanvas*, PRamulNode node, int32_t& height) {
        ++measured[node];
        height = 30;
    };
    // The nodes are made before variable heights are switched on, so they still hold 24 pixels and
    // count as unmeasured.
    PRamulNode top = tree.AddChildNode(nullptr);
    for (int i = 0; i < 3; ++i) tree.AddChildNode(top);
    SetMisc(tree, TRTMiscOption::toVariableNodeHeight, true);

    host.mainThread = false;
    EXPECT_EQ(tree.NodeHeight(top), 24u);  // another thread gets the stored height
    EXPECT_FALSE(top->States.Contains(vsHeightMeasured));
    host.mainThread = true;

    // Three rounds of expanding, reading and collapsing give many chances to measure again; each
    // of the four nodes must still be measured just once.
    for (int round = 0; round < 3; ++round) {
        tree.ToggleNode(top);
        for (PRamulNode child = top->FirstChild; child; child = child->NextSibling) tree.NodeHeight(child);
        tree.ToggleNode(top);
    }
    EXPECT_EQ(tree.NodeHeight(top), 30u);
    ASSERT_EQ(measured.size(), 4u);
    for (const auto& [node, count] : measured) EXPECT_EQ(count, 1);
    // The last toggle of each round collapsed top, so the root's total holds only its one row of
    // 30 pixels.
    EXPECT_EQ(tree.RootNode()->TotalHeight, tree.RootNode()->NodeHeight + 30u);

    // Reinitialising forgets the measurement; a read-only tree keeps its heights.
    tree.ReinitNode(top, false);
    tree.NodeHeight(top);
    EXPECT_EQ(measured[top], 2);
    SetMisc(tree, TRTMiscOption::toReadOnly, true);
    // Has no effect in a read-only tree: the height stays at the measured 30.
    tree.SetNodeHeight(top, 50);
    EXPECT_EQ(tree.NodeHeight(top), 30u);
    EXPECT_EQ(tree.NodeHeight(nullptr), 0u);
    EXPECT_EQ(tree.NodeHeight(tree.RootNode()), 0u);
}

TEST_F(ExpandingTest, SetNodeHeightChangesTheTotalsOfShownRowsOnly) {
    PRamulNode node = AddExpandedWithThreeChildren(nullptr);
    PRamulNode child = node->FirstChild;
    tree.SetNodeHeight(child, 40);
    // The changed child counts 40 and its two siblings 2 * 24 = 48, so the total is 112.
    EXPECT_EQ(node->TotalHeight, 24u + 40u + 48u);
    tree.ToggleNode(node);
    tree.SetNodeHeight(child, 10);  // inside a collapsed node: only its own total
    EXPECT_EQ(child->TotalHeight, 10u);
    EXPECT_EQ(node->TotalHeight, 24u);
    tree.ToggleNode(node);
    // Expanding adds the children's totals as they are now, so the height set while hidden is
    // picked up: 24 + 10 + 48 = 82.
    EXPECT_EQ(node->TotalHeight, 24u + 10u + 48u);
}

TEST_F(ExpandingTest, TheWindowSideRunsOnlyWhereTheTogglePaintsAtOnce) {
    PRamulNode node = AddExpandedWithThreeChildren(nullptr);
    tree.viewCalls.clear();
    tree.ToggleNode(node);  // animation is off at first
    tree.ToggleNode(node);
    // Without animation each toggle makes a single call, and its change is the three child rows, 3
    // * 24 = 72.
    EXPECT_EQ(tree.viewCalls, (std::vector<std::string>{"adjust -72", "adjust +72"}));

    // With a duration set, every toggle first slides the view and then adjusts it, both with the
    // same height change.
    tree.SetAnimationDuration(100);
    tree.viewCalls.clear();
    tree.ToggleNode(node);
    tree.ToggleNode(node);
    EXPECT_EQ(tree.viewCalls, (std::vector<std::string>{"slide -72", "adjust -72", "slide +72", "adjust +72"}));

    tree.viewCalls.clear();
    // Inside an update a toggle leaves the window alone, and neither EndUpdate nor the full
    // expansion that reopens the node makes up for it.
    tree.BeginUpdate();
    tree.ToggleNode(node);
    tree.EndUpdate();
    tree.FullExpand();
    EXPECT_TRUE(tree.viewCalls.empty());
}

// The stepping loop: each call's step size, with a step that may take longer than planned.
TEST(RunAnimationTest, StepSizesAndCountsFollowTheClock) {
    struct TCase {
        const char* name;
        uint32_t steps, duration;
        int slowStep;  // the step whose callback takes slowBy milliseconds, -1 none
        uint64_t slowBy;
        int stopAt;  // the step whose callback ends the animation, -1 none
        std::vector<std::pair<int32_t, int>> sizes;  // runs of (step size, how many calls)
        uint64_t elapsed;
    };
    // The closing {0, 1} is one last call with size 0, made even when the callback ends the run.
    // Sizes are whole, so 1000 steps in 3 ms become 3 calls of 333. After a first step of 50 ms,
    // 25 calls of 2 still finish at 100 ms. A 500 ms step after two of 1 ms ends the stepping at
    // 502 ms.
    const TCase cases[] = {
        {"slower than a pixel per ms", 100, 200, -1, 0, -1, {{1, 100}, {0, 1}}, 200},
        {"three pixels per ms", 300, 100, -1, 0, -1, {{3, 100}, {0, 1}}, 100},
        {"few big steps", 1000, 3, -1, 0, -1, {{333, 3}, {0, 1}}, 3},
        {"a slow step makes bigger steps", 100, 100, 0, 50, -1, {{1, 1}, {2, 25}, {0, 1}}, 100},
        {"a step slower than all the time", 100, 100, 2, 500, -1, {{1, 3}, {0, 1}}, 502},
        {"the callback ends it", 100, 100, -1, 0, 3, {{1, 4}, {0, 1}}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTreeHost host;
        TBaseRamulTree tree(host);
        std::vector<std::pair<int32_t, int>> runs;
        const uint64_t start = host.Now();
        uint32_t expectedStep = 0;
        const bool ran = tree.RunAnimation(c.steps, c.duration, [&](void* data, uint32_t step, int32_t size) {
            EXPECT_EQ(data, &host);
            EXPECT_TRUE(tree.HasTreeState(tsInAnimation));
            // Size 0 marks the closing call, whose step number is left unchecked; the real steps
            // must count up from 0 without gaps.
            if (size != 0) {
                EXPECT_EQ(step, expectedStep++);
            }
            // Equal sizes in a row are folded into one entry with a count, the form the table
            // uses.
            if (runs.empty() || runs.back().first != size) runs.push_back({size, 0});
            ++runs.back().second;
            // Moves the fake clock on inside the callback, which to the loop looks like a step
            // that took that long.
            if (static_cast<int>(step) == c.slowStep) host.Advance(c.slowBy);
            return static_cast<int>(step) != c.stopAt;
        }, &host);
        // True means that the animation was run, so it also holds where the callback stopped it
        // early.
        EXPECT_TRUE(ran);
        EXPECT_EQ(runs, c.sizes);
        EXPECT_EQ(host.Now() - start, c.elapsed);
        EXPECT_FALSE(tree.HasTreeState(tsInAnimation));
    }
}

TEST(RunAnimationTest, RefusalsAndTheWayOut) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    int calls = 0;
    // Counts the call and returns true, which lets the animation go on.
    const auto count = [&](void*, uint32_t, int32_t) { return ++calls > 0; };
    EXPECT_TRUE(tree.RunAnimation(100, 0, count, nullptr));  // no time: nothing happens
    EXPECT_EQ(calls, 0);

    // Starts as true, so the false expected below can only come from the refused inner call.
    bool nested = true;
    tree.RunAnimation(10, 10, [&](void*, uint32_t, int32_t) {
        nested = tree.RunAnimation(10, 10, count, nullptr);
        // Ends the outer run after its first step; the closing call runs this callback again, and
        // there too the inner animation is refused.
        return false;
    }, nullptr);
    EXPECT_FALSE(nested);

    host.terminating = true;  // a closing application gets no steps and no closing call
    EXPECT_TRUE(tree.RunAnimation(100, 100, count, nullptr));
    EXPECT_EQ(calls, 0);
    host.terminating = false;

    EXPECT_THROW(tree.RunAnimation(10, 10, [](void*, uint32_t, int32_t) -> bool { throw std::runtime_error("x"); },
                                   nullptr),
                 std::runtime_error);
    // The mark has to go when the callback throws as well, or the next call would be refused as
    // nested.
    EXPECT_FALSE(tree.HasTreeState(tsInAnimation));
    EXPECT_TRUE(tree.RunAnimation(10, 10, count, nullptr));
    // Ten steps of size 1 and the closing call make 11, which also shows that none of the earlier
    // runs called count.
    EXPECT_EQ(calls, 11);
}

}  // namespace
