// Selection and focus on a real tree: replacing and constrained additions, the node kept
// selected, select-all, removals inside an update, ranges, the rubber band over rows and over
// text boxes, and focus changes with the owner's veto and auto-expanding. The order of
// OnAddToSelection within one bulk addition follows node addresses, so assertions compare
// sets, never that order.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;

namespace {

using enum TRamulNodeState;
using enum TRTSelectionOption;

class SelectionTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    using TBaseRamulTree::FindInSelection;
    using TBaseRamulTree::FocusNode;
    int32_t textWidth = 0;

protected:
    int32_t GetNodeWidth(PRamulNode, TColumnIndex) override { return textWidth; }
};

struct SelectionFixture : ::testing::Test {
    FakeTreeHost host;
    std::vector<std::string> events;  // outlives the tree, whose end still raises events
    SelectionTree tree{host};

    SelectionFixture() {
        host.clientSize = {200, 200};
        tree.OnAddToSelection = [this](TBaseRamulTree*, PRamulNode n) { events.push_back("add " + Name(n)); };
        tree.OnRemoveFromSelection = [this](TBaseRamulTree*, PRamulNode n) { events.push_back("remove " + Name(n)); };
    }

    void Options(TRTSelectionOptions add, TRTSelectionOptions remove = {}) {
        auto o = tree.TreeOptions().SelectionOptions();
        o |= add;
        o -= remove;
        tree.TreeOptions().SetSelectionOptions(o);
    }

    // "a", "b", ... for top-level nodes, "a0", "a1" for their children.
    std::string Name(PRamulNode n) const {
        std::string name;
        for (; !tree.IsRoot(n); n = n->Parent)
            name.insert(0, n->Parent && tree.IsRoot(n->Parent) ? std::string(1, char('a' + n->Index))
                                                                 : std::to_string(n->Index));
        return name;
    }
    PRamulNode Top(uint32_t i) const {
        PRamulNode n = tree.RootNode()->FirstChild;
        while (i--) n = n->NextSibling;
        return n;
    }
    std::set<std::string> SelectedNames() const {
        std::set<std::string> names;
        for (PRamulNode n : tree.SelectedNodes()) names.insert(Name(n));
        return names;
    }
};

TEST_F(SelectionFixture, WithoutMultiSelectASecondNodeReplacesTheFirst) {
    tree.SetRootNodeCount(3);
    tree.SetNodeSelected(Top(0), true);
    tree.SetNodeSelected(Top(2), true);
    EXPECT_EQ(events, (std::vector<std::string>{"add a", "remove a", "add c"}));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"c"}));
    EXPECT_FALSE(Top(0)->States.Contains(vsSelected));
    // Selecting the selected node again or nil changes nothing.
    events.clear();
    tree.SetNodeSelected(Top(2), true);
    tree.SetNodeSelected(nullptr, true);
    tree.SetNodeSelected(tree.RootNode(), true);
    EXPECT_TRUE(events.empty());
}

TEST_F(SelectionFixture, ConstraintsAndDisabledNodesLeaveNodesOut) {
    struct Case {
        const char* name;
        TRTSelectionOptions options;
        bool firstIsChild;  // the node that starts the selection
        std::set<std::string> expected;
    };
    // a(a0, a1), b(b0): candidates a0, b, b0, a1 (a1 disabled) after the first.
    const Case cases[] = {
        {"no constraint", {}, false, {"a", "a0", "b", "b0"}},
        {"level from a top node", {toLevelSelectConstraint}, false, {"a", "b"}},
        {"level from a child", {toLevelSelectConstraint}, true, {"a0", "b0"}},
        {"siblings of a top node", {toSiblingSelectConstraint}, false, {"a", "b"}},
        {"siblings of a child", {toSiblingSelectConstraint}, true, {"a0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Clear();
        Options(TRTSelectionOptions{toMultiSelect} | c.options,
                TRTSelectionOptions{toLevelSelectConstraint, toSiblingSelectConstraint} - c.options);
        tree.SetRootNodeCount(2);
        tree.SetChildCount(Top(0), 2);
        tree.SetChildCount(Top(1), 1);
        Top(0)->LastChild->States.Include(vsDisabled);
        PRamulNode first = c.firstIsChild ? Top(0)->FirstChild : Top(0);
        tree.AddToSelection(first);
        for (PRamulNode n : {Top(0), Top(0)->FirstChild, Top(1), Top(1)->FirstChild, Top(0)->LastChild})
            tree.AddToSelection(n);
        EXPECT_EQ(SelectedNames(), c.expected);
        // One bulk addition obeys the same rules and reports nothing new.
        const uint32_t before = tree.SelectionCount();
        PRamulNode again[] = {Top(0), Top(0)->FirstChild, Top(1), Top(1)->FirstChild, Top(0)->LastChild};
        tree.AddNodesToSelection(again, 5, false);
        EXPECT_EQ(tree.SelectionCount(), before);
        // Forced additions pass every constraint, but never the same node twice.
        tree.AddNodesToSelection(again, 5, true);
        EXPECT_EQ(tree.SelectionCount(), 5u);
        EXPECT_EQ(tree.SelectedCount(), 5u);
    }
}

TEST_F(SelectionFixture, AlwaysSelectNodeTakesANeighbourOfTheDeselectedNode) {
    struct Case {
        const char* name;
        int pick;  // 0: first child, 1: last child, 2: only child
        std::string expected;
    };
    const Case cases[] = {{"next sibling", 0, "a1"}, {"previous sibling", 1, "a1"}, {"parent", 2, "b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Clear();
        Options({toAlwaysSelectNode});
        tree.SetRootNodeCount(2);
        tree.SetChildCount(Top(0), 3);
        tree.SetChildCount(Top(1), 1);
        PRamulNode node = c.pick == 0 ? Top(0)->FirstChild : c.pick == 1 ? Top(0)->LastChild : Top(1)->FirstChild;
        tree.SetNodeSelected(node, true);
        tree.BeginUpdate();
        tree.SetNodeSelected(node, false);
        EXPECT_EQ(tree.SelectedCount(), 0u);
        tree.EndUpdate();  // the update's end puts a selection back
        EXPECT_EQ(SelectedNames(), (std::set<std::string>{c.expected}));
    }
    // Deleting the selected node selects its neighbour too.
    PRamulNode b0 = Top(1)->FirstChild;
    tree.SetNodeSelected(b0, true);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"b0"}));
    tree.DeleteNode(b0);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"b"}));
    // Deleting the children that held the selection puts the remembered node back.
    tree.ToggleNode(Top(0));
    tree.SetNodeSelected(Top(0)->LastChild, true);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a2"}));
    tree.DeleteChildren(Top(0));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"b"}));
    // Deleting the only selected node with the focus in the tree: the node itself, still
    // linked while its children go, is never what gets selected again.
    host.focused = true;
    tree.Clear();
    tree.SetRootNodeCount(1);
    tree.SetChildCount(Top(0), 1);
    tree.ToggleNode(Top(0));
    tree.SetNodeSelected(Top(0), true);
    tree.DeleteNode(Top(0));
    EXPECT_EQ(tree.SelectionCount(), 0u);
    EXPECT_TRUE(tree.SelectionEntries().empty());
}

// Collapsing hides the selected node: under toAlwaysSelectNode its nearest shown ancestor
// takes the selection (the collapsed node or one above it), without the option it stays.
TEST_F(SelectionFixture, CollapseHidingTheSelectedNodeSelectsItsShownAncestor) {
    struct TCase {
        const char* name;
        bool always;
        bool collapseTop;  // collapse a (hides a0 and a00) or a0 (hides a00)
        std::set<std::string> selected;
    };
    const TCase cases[] = {
        {"collapsed parent takes it", true, false, {"a0"}},
        {"top ancestor takes it", true, true, {"a"}},
        {"without the option it stays", false, true, {"a00"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Clear();
        Options(c.always ? TRTSelectionOptions{toAlwaysSelectNode} : TRTSelectionOptions{},
                c.always ? TRTSelectionOptions{} : TRTSelectionOptions{toAlwaysSelectNode});
        tree.SetRootNodeCount(2);
        tree.SetChildCount(Top(0), 2);
        PRamulNode a0 = Top(0)->FirstChild;
        tree.SetChildCount(a0, 1);
        tree.ToggleNode(Top(0));
        tree.ToggleNode(a0);
        tree.SetNodeSelected(a0->FirstChild, true);
        events.clear();
        tree.ToggleNode(c.collapseTop ? Top(0) : a0);
        EXPECT_EQ(SelectedNames(), c.selected);
        if (c.always) {
            EXPECT_EQ(std::set<std::string>(events.begin(), events.end()),
                      (std::set<std::string>{"add " + *c.selected.begin(), "remove a00"}));
        }
    }
    // Inside a full collapse too, deepest first: the selection climbs to the row still shown.
    Options({toAlwaysSelectNode});
    tree.ToggleNode(Top(0));
    tree.FullExpand();
    tree.SetNodeSelected(Top(0)->FirstChild->FirstChild, true);
    tree.FullCollapse();
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a"}));
}

TEST_F(SelectionFixture, SelectAllTakesShownNodesOrEveryNode) {
    int childInits = 0;
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode parent, PRamulNode, TRamulNodeInitStates& states) {
        if (!parent) states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [&](TBaseRamulTree*, PRamulNode, uint32_t& count) {
        ++childInits;
        count = 2;
    };
    tree.SetRootNodeCount(3);
    for (uint32_t i = 0; i < 3; ++i) tree.InitNode(Top(i));
    tree.SelectAll(true);
    EXPECT_EQ(tree.SelectionCount(), 0u) << "needs toMultiSelect";
    Options({toMultiSelect});
    tree.ToggleNode(Top(1));  // b shows its children, a and c stay collapsed
    events.clear();
    tree.SelectAll(true);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "b", "b0", "b1", "c"}));
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(childInits, 1);
    tree.SelectAll(false);  // makes the collapsed nodes' children
    EXPECT_EQ(tree.SelectedCount(), 9u);
    EXPECT_EQ(childInits, 3);
    tree.ClearSelection();
    EXPECT_EQ(tree.SelectionCount(), 0u);
    EXPECT_EQ(events.size(), 5u + 4u + 9u);
}

TEST_F(SelectionFixture, DeletesInsideAnUpdateKeepTheCountUntilItEnds) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(6);
    tree.SelectAll(true);
    ASSERT_EQ(tree.SelectionCount(), 6u);
    tree.BeginUpdate();
    tree.DeleteNode(Top(1));
    tree.DeleteNode(Top(3));
    EXPECT_EQ(tree.SelectionCount(), 6u);
    tree.SetNodeSelected(Top(0), false);  // a plain removal takes its entry out at once
    EXPECT_EQ(tree.SelectionCount(), 5u);
    EXPECT_EQ(tree.SelectedCount(), 3u);
    EXPECT_EQ(std::count_if(tree.SelectionEntries().begin(), tree.SelectionEntries().end(),
                            [](uintptr_t e) { return (e & 1) != 0; }),
              2);
    // A node made now may take the address of a deleted one: it still joins once.
    PRamulNode added = tree.AddChildNode(nullptr);
    tree.AddToSelection(added);
    EXPECT_EQ(tree.SelectedCount(), 4u);
    tree.EndUpdate();
    EXPECT_EQ(tree.SelectionCount(), 4u);
    EXPECT_EQ(tree.SelectedCount(), 4u);
    for (PRamulNode n : tree.SelectedNodes()) {
        int32_t at = -1;
        EXPECT_TRUE(tree.FindInSelection(n, at));
    }
    EXPECT_TRUE(std::is_sorted(tree.SelectionEntries().begin(), tree.SelectionEntries().end()));
}

TEST_F(SelectionFixture, DeleteSelectionOfTwoSiblingsRenumbersTheRest) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(5);
    tree.AddToSelection(Top(1));
    tree.AddToSelection(Top(2));
    tree.DeleteSelection();
    std::vector<uint32_t> indexes;
    for (PRamulNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) indexes.push_back(n->Index);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(tree.SelectionCount(), 0u);
    EXPECT_EQ(events.size(), 4u);  // two additions and two removals
}

TEST_F(SelectionFixture, RangesFollowTheShownRows) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(4);
    tree.SetChildCount(Top(1), 2);  // collapsed: its children are not in a range
    tree.SetChildCount(Top(2), 2);
    tree.ToggleNode(Top(2));
    tree.SelectRange(Top(3), Top(1), false);  // backwards
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"b", "c", "c0", "c1", "d"}));
    tree.SelectRange(Top(0), Top(0), false);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a"}));
    // Toggling from the anchor a to c0: the anchor's end stays, the rest flips.
    tree.ClearSelection();
    tree.SetNodeSelected(Top(0), true);  // the first selected node becomes the anchor
    tree.SetNodeSelected(Top(1), true);
    ASSERT_EQ(tree.RangeAnchor(), Top(0));
    tree.ToggleRangeSelection(Top(0), Top(2)->FirstChild);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "c", "c0"}));
    tree.RemoveRangeFromSelection(Top(2), Top(3));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a"}));
    EXPECT_EQ(tree.SelectionCount(), 1u);
}

// With children above their parents the rows show as a0, a1, a, b0, b, c; ranges, toggled
// ranges and removals take exactly the rows between their ends in that order.
TEST_F(SelectionFixture, RangesUnderChildrenAboveFollowTheShownOrder) {
    Options({toMultiSelect});
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | TRTPaintOption::toChildrenAbove);
    tree.SetRootNodeCount(3);
    tree.SetChildCount(Top(0), 2);
    tree.SetChildCount(Top(1), 1);
    tree.ToggleNode(Top(0));
    tree.ToggleNode(Top(1));
    const auto byName = [&](const std::string& name) {
        for (PRamulNode n = tree.FirstNodeNoInit(); n; n = tree.NextNodeNoInit(n))
            if (Name(n) == name) return n;
        return PRamulNode{};
    };
    struct TCase {
        const char* from;
        const char* to;
        std::set<std::string> selected;
    };
    const TCase cases[] = {
        {"a1", "b0", {"a1", "a", "b0"}},
        {"b0", "a1", {"a1", "a", "b0"}},
        {"a0", "a", {"a0", "a1", "a"}},
        {"a", "a0", {"a0", "a1", "a"}},
        {"b", "c", {"b", "c"}},
        {"a", "b", {"a", "b0", "b"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        tree.SelectRange(byName(c.from), byName(c.to), false);
        EXPECT_EQ(SelectedNames(), c.selected);
    }
    // Removing a1..b0 leaves the rows outside it.
    tree.SelectRange(byName("a0"), byName("c"), false);
    tree.RemoveRangeFromSelection(byName("b0"), byName("a1"));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a0", "b", "c"}));
    // Toggling from the anchor a0 to b0: a0 stays, a1, a and b0 flip.
    tree.ClearSelection();
    tree.SetNodeSelected(byName("a0"), true);
    tree.SetNodeSelected(byName("a"), true);
    ASSERT_EQ(tree.RangeAnchor(), byName("a0"));
    tree.ToggleRangeSelection(byName("a0"), byName("b0"));
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a0", "a1", "b0"}));
}

// A range whose start lies hidden under a collapsed node starts at that node's row; no hidden
// node joins.
TEST_F(SelectionFixture, RangeFromAHiddenStartBeginsAtTheRowThatHidesIt) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(3);
    tree.SetChildCount(Top(0), 2);
    PRamulNode a0 = Top(0)->FirstChild;
    tree.SetChildCount(a0, 1);
    tree.ToggleNode(a0);  // expanded, but a itself stays collapsed
    tree.SelectRange(Top(0)->LastChild, Top(2), false);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "b", "c"}));
    // Ends hidden on both sides: the shown rows between them.
    tree.SelectRange(Top(2), Top(0)->LastChild, false);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "b", "c"}));
    tree.SetChildCount(Top(1), 1);
    tree.SelectRange(Top(1)->FirstChild, Top(0)->LastChild, false);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "b"}));
    tree.ToggleRangeSelection(Top(2), Top(0)->LastChild);
    for (PRamulNode n : tree.SelectedNodes()) EXPECT_TRUE(tree.IsFullyVisible(n)) << Name(n);
}

// The band meets the rows in the order they show: children first, then their parent.
TEST_F(SelectionFixture, RubberBandUnderChildrenAboveMeetsRowsInShownOrder) {
    Options({toMultiSelect});
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | TRTPaintOption::toChildrenAbove);
    tree.SetRootNodeCount(2);
    tree.SetChildCount(Top(0), 2);
    tree.ToggleNode(Top(0));  // rows: a0 0-25, a1 25-50, a 50-75, b 75-100
    tree.StartDrawSelection(100, 110, false);
    tree.UpdateSelectionRect(100, 30);
    EXPECT_TRUE(tree.HandleDrawSelection());
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a1", "a", "b"}));
    tree.UpdateSelectionRect(100, 60);
    EXPECT_TRUE(tree.HandleDrawSelection());
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a", "b"}));
    tree.EndDrawSelection();
}

TEST_F(SelectionFixture, RubberBandSelectsRowsItCoversAndTogglesWithCtrl) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(5);  // rows of 25 pixels: 0-25 .. 100-125
    ASSERT_EQ(Top(0)->NodeHeight, 25u);
    // From below the last row up over three rows, then back down past one of them.
    tree.StartDrawSelection(150, 180, false);
    tree.UpdateSelectionRect(100, 60);
    EXPECT_TRUE(tree.HandleDrawSelection());
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"c", "d", "e"}));
    tree.UpdateSelectionRect(100, 80);
    EXPECT_TRUE(tree.HandleDrawSelection());
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"d", "e"}));
    EXPECT_FALSE(tree.UpdateSelectionRect(100, 80));
    EXPECT_FALSE(tree.HandleDrawSelection());
    tree.EndDrawSelection();
    // With Ctrl at the press every row the band reaches flips.
    tree.StartDrawSelection(150, 180, true);
    tree.UpdateSelectionRect(100, 30);
    tree.HandleDrawSelection();
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"b", "c"}));
    tree.EndDrawSelection();
    // Moves outside the content are clamped to it.
    tree.StartDrawSelection(10, 10, false);
    tree.UpdateSelectionRect(-50, 900);
    EXPECT_EQ(tree.SelectionRect(), (TTreeRect{10, 10, 0, 200}));
}

TEST_F(SelectionFixture, RubberBandOverTextBoxes) {
    Options({toMultiSelect}, {toFullRowSelect, toSimpleDrawSelection});
    tree.SetRootNodeCount(2);
    tree.SetChildCount(Top(0), 1);
    tree.ToggleNode(Top(0));  // rows a, a0, b; a0 starts one indent further right
    tree.textWidth = 10;
    const int32_t indent = static_cast<int32_t>(tree.Indent());
    const bool showRoot = tree.TreeOptions().PaintOptions().Contains(TRTPaintOption::toShowRoot);
    // a's and b's text boxes span start .. start + 10, a0's one indent further right.
    const int32_t start = tree.Margin() + (showRoot ? indent : 0);
    struct Case {
        int32_t fromX, toX;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {0, start, {}},                                  // ends where the boxes start
        {0, start + 1, {"a", "b"}},                      // reaches the top-level boxes
        {0, start + indent + 1, {"a", "a0", "b"}},       // and the child's
        {start + 10, 150, {"a0"}},                       // starts where the top-level boxes end
        {start + indent + 10, 150, {}},                  // right of every box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toX);
        tree.ClearSelection();
        tree.StartDrawSelection(c.fromX, 0, false);
        tree.UpdateSelectionRect(c.toX, 74);
        tree.HandleDrawSelection();
        tree.EndDrawSelection();
        EXPECT_EQ(SelectedNames(), c.expected);
    }
}

TEST_F(SelectionFixture, VetoedFocusChangeLeavesEverythingAlone) {
    Options({toMultiSelect});
    tree.SetRootNodeCount(3);
    int changed = 0;
    bool allow = true;
    tree.OnFocusChanged = [&](TBaseRamulTree*, PRamulNode, TColumnIndex) { ++changed; };
    tree.OnFocusChanging = [&](TBaseRamulTree*, PRamulNode, PRamulNode, TColumnIndex, TColumnIndex, bool& allowed) {
        allowed = allowed && allow;
    };
    tree.SetFocusedNode(Top(0));
    tree.SetNodeSelected(Top(0), true);
    EXPECT_EQ(tree.FocusedNode(), Top(0));
    EXPECT_EQ(changed, 1);
    allow = false;
    tree.SetFocusedNode(Top(1));
    tree.SetFocusedNodeAndColumn(Top(2), NoColumn);
    EXPECT_FALSE(tree.FocusNode(Top(2), true));
    EXPECT_EQ(tree.FocusedNode(), Top(0));
    EXPECT_EQ(tree.FocusedColumn(), NoColumn);
    EXPECT_EQ(SelectedNames(), (std::set<std::string>{"a"}));
    EXPECT_EQ(changed, 1);
    // A column that may not take the focus is refused by the default answer.
    allow = true;
    tree.SetFocusedColumn(1);
    EXPECT_EQ(tree.FocusedColumn(), NoColumn);
    EXPECT_EQ(changed, 1);
    // Focusing the root means no focus; EnsureFocusedNode brings back the first row.
    tree.SetFocusedNode(tree.RootNode());
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    tree.EnsureFocusedNode();
    EXPECT_EQ(tree.FocusedNode(), Top(0));
}

// A focused node always has a focused column that exists: after the focused column was
// deleted, or all columns cleared and new ones added, focusing a node focuses the main column.
TEST_F(SelectionFixture, FocusingANodeReplacesAFocusedColumnThatIsGone) {
    tree.SetRootNodeCount(3);
    TRamulTreeColumns& columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i) columns.Add();
    tree.Header().SetMainColumn(1);
    tree.SetFocusedNode(Top(0));
    tree.SetFocusedColumn(2);
    ASSERT_EQ(tree.FocusedColumn(), 2);
    columns.Delete(2);
    tree.SetFocusedNode(Top(1));
    EXPECT_EQ(tree.FocusedColumn(), 1);

    columns.Clear();
    for (int i = 0; i < 2; ++i) columns.Add();
    tree.SetFocusedNode(Top(2));
    EXPECT_EQ(tree.FocusedColumn(), tree.Header().MainColumn());
    EXPECT_GE(tree.FocusedColumn(), 0);
    // Without columns the tree's one column is -1, and stays so.
    columns.Clear();
    tree.SetFocusedNode(Top(0));
    EXPECT_EQ(tree.FocusedColumn(), NoColumn);
}

// Selecting a node when the focused column is none or hidden: the main column when it shows
// and may take the focus, otherwise the first column that does, never the hidden one.
TEST_F(SelectionFixture, SelectingANodeMovesTheFocusOffAHiddenColumn) {
    using enum TRTColumnOption;
    struct Case {
        const char* name;
        bool focusColumn2;             // else no focused column
        TRTColumnOptions mainRemoved;  // taken from the main column 0
        TColumnIndex expected;
    };
    const Case cases[] = {
        {"none, main shown", false, {}, 0},
        {"hidden, main shown", true, {}, 0},
        {"hidden, main hidden", true, {coVisible}, 1},
        {"hidden, main not focusable", true, {coAllowFocus}, 1},
        {"none, main hidden", false, {coVisible}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTreeHost caseHost;
        SelectionTree t(caseHost);
        t.SetRootNodeCount(2);
        TRamulTreeColumns& columns = t.Header().Columns();
        for (int i = 0; i < 3; ++i) columns.Add();
        t.Header().SetMainColumn(0);
        if (c.focusColumn2) {
            t.SetFocusedColumn(2);
            columns[2].SetOptions(columns[2].Options() - coVisible);
        } else {
            t.SetFocusedColumn(NoColumn);
        }
        columns[0].SetOptions(columns[0].Options() - c.mainRemoved);
        t.SetNodeSelected(t.FirstNode(), true);
        EXPECT_EQ(t.FocusedColumn(), c.expected);
    }
}

TEST_F(SelectionFixture, AutoExpandOpensTheFocusedNodeAndFoldsItsSibling) {
    auto autoOptions = tree.TreeOptions().AutoOptions();
    tree.TreeOptions().SetAutoOptions(autoOptions | TRTAutoOption::toAutoExpand);
    tree.SetRootNodeCount(2);
    tree.SetChildCount(Top(0), 2);
    tree.SetChildCount(Top(1), 2);
    tree.SetFocusedNode(Top(0));
    EXPECT_TRUE(Top(0)->States.Contains(vsExpanded));
    tree.SetFocusedNode(Top(1));
    EXPECT_FALSE(Top(0)->States.Contains(vsExpanded));
    EXPECT_TRUE(Top(1)->States.Contains(vsExpanded));
    // A child of the focused node is no sibling: its parent stays open.
    tree.SetFocusedNode(Top(1)->FirstChild);
    EXPECT_TRUE(Top(1)->States.Contains(vsExpanded));
    EXPECT_EQ(tree.VisibleCount(), 4u);
    // A node not initialised yet learns from its initialisation that it has children, and opens.
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() - TRTAutoOption::toAutoSort);  // nothing initialises the new node before
    tree.OnInitNode = [](TBaseRamulTree*, PRamulNode, PRamulNode, TRamulNodeInitStates& states) {
        states.Include(TRamulNodeInitState::ivsHasChildren);
    };
    tree.OnInitChildren = [](TBaseRamulTree*, PRamulNode, uint32_t& count) { count = 2; };
    PRamulNode fresh = tree.AddChildNode(nullptr);
    ASSERT_FALSE(fresh->States.Contains(vsInitialized));
    tree.SetFocusedNode(fresh);
    EXPECT_TRUE(fresh->States.Contains(vsExpanded));
    EXPECT_EQ(fresh->ChildCount, 2u);
    tree.OnInitNode = nullptr;
    tree.OnInitChildren = nullptr;
}

TEST_F(SelectionFixture, ThrowingSelectionHandlersLeaveListAndStatesInAgreement) {
    struct Case {
        const char* name;
        bool throwOnAdd;
        std::function<void(SelectionTree&, PRamulNode parent)> run;
        uint32_t childrenAfter;
    };
    const Case cases[] = {
        {"bulk addition", true, [](SelectionTree& t, PRamulNode) { t.SelectAll(true); }, 4},
        {"clearing", false, [](SelectionTree& t, PRamulNode) { t.ClearSelection(); }, 4},
        {"deleting the children", false, [](SelectionTree& t, PRamulNode p) { t.DeleteChildren(p); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.OnAddToSelection = nullptr;
        tree.OnRemoveFromSelection = nullptr;
        tree.Clear();
        Options({toMultiSelect});
        tree.SetRootNodeCount(1);
        PRamulNode parent = Top(0);
        tree.SetChildCount(parent, 4);
        tree.ToggleNode(parent);
        if (!c.throwOnAdd) tree.SelectAll(true);
        int calls = 0;
        auto thrower = [&](TBaseRamulTree*, PRamulNode) {
            if (++calls == 2) throw std::runtime_error("owner failed");
        };
        if (c.throwOnAdd) tree.OnAddToSelection = thrower;
        else tree.OnRemoveFromSelection = thrower;
        EXPECT_THROW(c.run(tree, parent), std::runtime_error);
        EXPECT_EQ(parent->ChildCount, c.childrenAfter);
        uint32_t marked = 0;
        for (PRamulNode n = parent; n; n = n == parent ? parent->FirstChild : n->NextSibling)
            if (n->States.Contains(vsSelected)) ++marked;
        EXPECT_EQ(tree.SelectedCount(), marked);
        for (PRamulNode n : tree.SelectedNodes()) EXPECT_TRUE(n->States.Contains(vsSelected));
        EXPECT_EQ(tree.SelectionCount(), tree.SelectedCount()) << "no removed entries outside an update";
    }
    tree.OnRemoveFromSelection = nullptr;
}

}  // namespace
