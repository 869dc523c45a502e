// Mouse handling on the fake host: click, double-click, right-click and band sequences as
// tables of messages, check boxes pressed and released elsewhere, row-height dragging, hot
// tracking and leaving, and freed nodes forgotten.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRTMessageKind;
using enum TShiftStateMember;
using enum TRTSelectionOption;

// Rows r0..r4 of 20 in a 200 x 140 client (empty below 100); r1 has a collapsed child.
struct MouseTree {
    FakeTreeHost host;
    testing::RowLayoutTree tree{host};
    std::vector<PRamulNode> rows;
    PRamulNode child = nullptr;
    int expanded = 0, collapsed = 0;

    explicit MouseTree(TRTSelectionOptions selection = TRTSelectionOptions{toFullRowSelect, toRightClickSelect,
                                                                             toSimpleDrawSelection},
                       TRTMiscOptions misc = {}) {
        host.clientSize = {200, 140};
        tree.TreeOptions().SetSelectionOptions(selection);
        tree.TreeOptions().SetMiscOptions(misc);
        for (int i = 0; i < 5; ++i) rows.push_back(tree.AddChildNode(nullptr));
        child = tree.AddChildNode(rows[1]);
        tree.OnExpanded = [this](TBaseRamulTree*, PRamulNode) { ++expanded; };
        tree.OnCollapsed = [this](TBaseRamulTree*, PRamulNode) { ++collapsed; };
    }
    void Send(TRTMessageKind kind, int32_t x, int32_t y, TShiftState keys = {}) {
        TRTMouseMessage m;
        m.Kind = kind;
        m.X = static_cast<int16_t>(x);
        m.Y = static_cast<int16_t>(y);
        m.Keys = keys;
        tree.HandleMouseMessage(m);
    }
    void Click(int32_t x, int32_t y, TShiftState mods = {}) {
        Send(LButtonDown, x, y, mods | ssLeft);
        Send(LButtonUp, x, y, mods);
    }
    // The order the window layer delivers a double click in.
    void DblClick(int32_t x, int32_t y) {
        Click(x, y);
        Send(LButtonDblClk, x, y, TShiftState{ssLeft, ssDouble});
        Send(LButtonUp, x, y);
    }
    std::string Selected() const {
        std::string out;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->States.Contains(TRamulNodeState::vsSelected)) out += std::to_string(i);
        if (child->States.Contains(TRamulNodeState::vsSelected)) out += "c";
        return out;
    }
    int Focused() const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (tree.FocusedNode() == rows[i]) return static_cast<int>(i);
        return tree.FocusedNode() ? 99 : -1;
    }
};

TEST(TreeMouse, ClickSequences) {
    struct Step {
        char action;  // c click, d double click, r right click
        int32_t x, y;
        TShiftState mods;
    };
    struct Case {
        const char* name;
        TRTSelectionOptions selection;
        TRTMiscOptions misc;
        std::vector<Step> steps;
        const char* selected;
        int focused;
        int expanded, collapsed;
    };
    const TRTSelectionOptions single{toFullRowSelect, toRightClickSelect, toSimpleDrawSelection};
    const TRTSelectionOptions multi = single | toMultiSelect;
    const TRTSelectionOptions labelOnly{toRightClickSelect};
    const Case cases[] = {
        {"a click selects and focuses", single, {}, {{'c', 40, 50, {}}}, "2", 2, 0, 0},
        {"right of the text with full-row selection", single, {}, {{'c', 150, 50, {}}}, "2", 2, 0, 0},
        // Off every label a multiple selection is cleared; a single one stays.
        {"right of the text without it clears", labelOnly | toMultiSelect, {},
         {{'c', 40, 50, {}}, {'c', 150, 10, {}}}, "", 2, 0, 0},
        {"right of the text keeps a single selection", labelOnly, {}, {{'c', 40, 50, {}}, {'c', 150, 10, {}}}, "2",
         2, 0, 0},
        {"a second click replaces the selection", single, {}, {{'c', 40, 10, {}}, {'c', 40, 70, {}}}, "3", 3, 0, 0},
        {"the button toggles without selecting", single, {}, {{'c', 10, 30, {}}}, "", -1, 1, 0},
        {"the indentation left of the button selects nothing", labelOnly, {},
         {{'c', 10, 30, {}}, {'c', 10, 50, {}}}, "", -1, 1, 0},
        {"below the rows clears", multi, {}, {{'c', 40, 10, {}}, {'c', 40, 120, {}}}, "", 0, 0, 0},
        {"below the rows keeps one with toAlwaysSelectNode", multi | toAlwaysSelectNode, {},
         {{'c', 40, 10, {}}, {'c', 40, 120, {}}}, "0", 0, 0, 0},
        {"ctrl adds and removes", multi, {},
         {{'c', 40, 10, {}}, {'c', 40, 50, {ssCtrl}}, {'c', 40, 10, {ssCtrl}}}, "2", 0, 0, 0},
        {"shift selects the range from the anchor", multi, {}, {{'c', 40, 10, {}}, {'c', 40, 70, {ssShift}}},
         "0123", 3, 0, 0},
        {"ctrl+shift adds a range", multi, {},
         {{'c', 40, 10, {}}, {'c', 40, 90, {ssCtrl}}, {'c', 40, 50, {ssCtrl, ssShift}}}, "0234", 2, 0, 0},
        {"a plain click ends a multiple selection", multi, {}, {{'c', 40, 10, {}}, {'c', 40, 70, {ssShift}},
         {'c', 40, 50, {}}}, "2", 2, 0, 0},
        // Down, up, double click, up: the button toggles twice, never three times.
        {"double click on the button", single, {}, {{'d', 10, 30, {}}}, "", -1, 1, 1},
        {"double click on a row does not toggle", single, {}, {{'d', 40, 30, {}}}, "1", 1, 0, 0},
        {"double click on a row toggles with toToggleOnDblClick", single, {TRTMiscOption::toToggleOnDblClick},
         {{'d', 40, 30, {}}}, "1", 1, 1, 0},
        {"right click selects with toRightClickSelect", single, {}, {{'c', 40, 10, {}}, {'r', 40, 50, {}}}, "2", 2, 0,
         0},
        {"right click without it changes nothing", single - toRightClickSelect, {},
         {{'c', 40, 10, {}}, {'r', 40, 50, {}}}, "0", 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MouseTree t(k.selection, k.misc);
        for (const Step& s : k.steps) {
            if (s.action == 'c') t.Click(s.x, s.y, s.mods);
            if (s.action == 'd') t.DblClick(s.x, s.y);
            if (s.action == 'r') {
                t.Send(RButtonDown, s.x, s.y, s.mods | ssRight);
                t.Send(RButtonUp, s.x, s.y, s.mods);
            }
        }
        EXPECT_EQ(t.Selected(), k.selected);
        EXPECT_EQ(t.Focused(), k.focused);
        EXPECT_EQ(t.expanded, k.expanded);
        EXPECT_EQ(t.collapsed, k.collapsed);
        EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsLeftButtonDown));
        EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsLeftDblClick));
    }
}

TEST(TreeMouse, RightClickShowsTheNodesMenuOnce) {
    for (bool rightSelect : {true, false}) {
        SCOPED_TRACE(rightSelect);
        MouseTree t(rightSelect ? TRTSelectionOptions{toRightClickSelect} : TRTSelectionOptions{});
        std::vector<PRamulNode> asked;
        // Only r1's parent chain names a menu: its child asks its parent.
        t.tree.OnGetPopupMenu = [&](TBaseRamulTree*, PRamulNode node, TColumnIndex, const TTreePoint&, bool&,
                                    TPopupMenuHandle& menu) {
            asked.push_back(node);
            if (node == t.rows[1]) menu = static_cast<TPopupMenuHandle>(7);
        };
        t.Send(RButtonDown, 40, 30, TShiftState{ssRight});
        t.Send(RButtonUp, 40, 30);
        ASSERT_EQ(t.host.popups.size(), 1u);
        EXPECT_EQ(t.host.popups[0].menu, static_cast<TPopupMenuHandle>(7));
        EXPECT_EQ(t.host.popups[0].screenPoint, (TTreePoint{540, 330}));
        EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsPopupMenuShown));
        EXPECT_EQ(t.Selected(), rightSelect ? "1" : "");
        // No menu for r3: nothing shown, and the flag from before is gone.
        t.Send(RButtonDown, 40, 70, TShiftState{ssRight});
        t.Send(RButtonUp, 40, 70);
        EXPECT_EQ(t.host.popups.size(), 1u);
        EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsPopupMenuShown));
    }
}

TEST(TreeMouse, CheckBoxAppliesOnReleaseOverTheSameNodeOnly) {
    MouseTree t({}, {TRTMiscOption::toCheckSupport});
    for (PRamulNode n : t.rows) n->CheckType = TCheckType::ctCheckBox;
    int checked = 0;
    t.tree.OnChecked = [&](TBaseRamulTree*, PRamulNode) { ++checked; };
    // The check box of a top-level row is at 22..40.
    t.Send(LButtonDown, 30, 10, TShiftState{ssLeft});
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csUncheckedPressed);
    EXPECT_EQ(t.tree.CheckNode(), t.rows[0]);
    t.Send(LButtonUp, 30, 50);  // over another node: cancelled
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_EQ(t.rows[2]->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_EQ(t.tree.CheckNode(), nullptr);
    EXPECT_EQ(checked, 0);

    t.Click(30, 10);
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csCheckedNormal);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(t.Selected(), "");  // the box does not select

    // Without check support the margin of a right-to-left row still reports the check box,
    // but there is no box to press.
    MouseTree plain;
    plain.tree.SetBiDiMode(TBiDiMode::bdRightToLeft);
    plain.rows[0]->CheckType = TCheckType::ctCheckBox;
    plain.Click(180, 10);
    EXPECT_EQ(plain.rows[0]->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_EQ(plain.tree.CheckNode(), nullptr);

    // A veto presses nothing.
    t.tree.OnChecking = [](TBaseRamulTree*, PRamulNode, TCheckState&, bool& allowed) { allowed = false; };
    t.Send(LButtonDown, 30, 50, TShiftState{ssLeft});
    EXPECT_EQ(t.rows[2]->CheckState, TCheckState::csUncheckedNormal);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsMouseCheckPending));
}

TEST(TreeMouse, BandSelectsRowsUpwardsDropsOneAndTogglesWithCtrl) {
    MouseTree t(TRTSelectionOptions{toFullRowSelect, toSimpleDrawSelection, toMultiSelect});
    // Pressed below the rows: pending until it grows past the threshold of 8.
    t.Send(LButtonDown, 40, 130, TShiftState{ssLeft});
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelPending));
    EXPECT_TRUE(t.host.captured);
    t.Send(MouseMove, 40, 125, TShiftState{ssLeft});
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelPending));
    t.Send(MouseMove, 40, 45, TShiftState{ssLeft});
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelecting));
    EXPECT_EQ(t.Selected(), "234");
    t.Send(MouseMove, 40, 65, TShiftState{ssLeft});
    EXPECT_EQ(t.Selected(), "34");
    t.Send(LButtonUp, 40, 65);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelecting));
    EXPECT_FALSE(t.host.captured);
    EXPECT_EQ(t.Selected(), "34");

    // With Ctrl held at the press the rows under the band toggle; nothing is cleared first.
    t.Send(LButtonDown, 40, 130, TShiftState{ssLeft, ssCtrl});
    t.Send(MouseMove, 40, 45, TShiftState{ssLeft, ssCtrl});
    t.Send(LButtonUp, 40, 45);
    EXPECT_EQ(t.Selected(), "2");

    // Cancel mode ends a running band where it is.
    t.Send(LButtonDown, 40, 130, TShiftState{ssLeft});
    t.Send(MouseMove, 40, 85, TShiftState{ssLeft});
    ASSERT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelecting));
    t.tree.CancelMode();
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelecting));
    t.Send(MouseMove, 40, 5, TShiftState{ssLeft});
    EXPECT_EQ(t.Selected(), "4");
    t.Send(LButtonUp, 40, 5);

    // A plain press on empty space clears the selection and the band starts afresh.
    t.Send(LButtonDown, 40, 130, TShiftState{ssLeft});
    EXPECT_EQ(t.Selected(), "");
    t.Send(LButtonUp, 40, 130);
}

TEST(TreeMouse, RowHeightDragFromTheLowerSplitter) {
    MouseTree t({}, {TRTMiscOption::toNodeHeightResize});
    t.tree.Header().Columns().Add().SetWidth(200);
    t.tree.Header().Columns()[0].SetOptions(t.tree.Header().Columns()[0].Options() | TRTColumnOption::coFixed);
    // Move over r1's lower splitter: the row-resize cursor.
    t.Send(MouseMove, 100, 38);
    EXPECT_EQ(t.host.cursor, TTreeCursor::crVSplit);
    t.Send(MouseMove, 100, 30);
    EXPECT_EQ(t.host.cursor, TTreeCursor::crDefault);

    t.Send(LButtonDown, 100, 38, TShiftState{ssLeft});
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsNodeHeightTrackPending));
    EXPECT_EQ(t.tree.HeightTrackNode(), t.rows[1]);
    EXPECT_EQ(t.Selected(), "");
    t.Send(MouseMove, 100, 50, TShiftState{ssLeft});
    EXPECT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsNodeHeightTracking));
    EXPECT_EQ(t.tree.NodeHeight(t.rows[1]), 30u);  // its top is 20
    t.Send(MouseMove, 100, 5, TShiftState{ssLeft});
    EXPECT_EQ(t.tree.NodeHeight(t.rows[1]), 1u);  // never less than one pixel
    t.Send(LButtonUp, 100, 5);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsNodeHeightTracking));

    // The upper splitter of r2 (now at 21) resizes the row above it; a veto leaves it.
    t.tree.OnCanSplitterResizeNode = [](TBaseRamulTree*, TTreePoint, PRamulNode, TColumnIndex, bool& allowed) {
        allowed = false;
    };
    t.Send(LButtonDown, 100, 22, TShiftState{ssLeft});
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsNodeHeightTrackPending));
    t.Send(LButtonUp, 100, 22);
}

TEST(TreeMouse, HotTrackingAndLeavingReportTheOldHotNode) {
    MouseTree t;
    std::vector<std::pair<PRamulNode, PRamulNode>> changes;
    t.tree.OnHotChange = [&](TBaseRamulTree*, PRamulNode oldNode, PRamulNode newNode) {
        changes.push_back({oldNode, newNode});
    };
    int left = 0;
    t.tree.OnMouseLeave = [&](TBaseRamulTree*) { ++left; };
    t.Send(MouseMove, 40, 30);
    t.Send(MouseMove, 45, 31);  // the same cell: no report
    t.Send(MouseMove, 40, 50);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], std::make_pair(PRamulNode{}, t.rows[1]));
    EXPECT_EQ(changes[1], std::make_pair(t.rows[1], t.rows[2]));
    t.Send(MouseLeave, 0, 0);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], std::make_pair(t.rows[2], PRamulNode{}));
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    EXPECT_EQ(left, 1);
}

TEST(TreeMouse, FreedNodesAreForgotten) {
    MouseTree t({toFullRowSelect, toAlwaysSelectNode}, {TRTMiscOption::toCheckSupport});
    t.Send(MouseMove, 100, 50);
    ASSERT_EQ(t.tree.HotNode(), t.rows[2]);
    t.rows[3]->CheckType = TCheckType::ctCheckBox;
    t.Send(LButtonDown, 30, 70, TShiftState{ssLeft});
    ASSERT_EQ(t.tree.CheckNode(), t.rows[3]);
    t.tree.DeleteNode(t.rows[2]);
    t.tree.DeleteNode(t.rows[3]);
    EXPECT_EQ(t.tree.HotNode(), nullptr);
    EXPECT_EQ(t.tree.CheckNode(), nullptr);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsMouseCheckPending));
    t.Send(LButtonUp, 30, 50);  // released over what is now r4: nothing to apply

    // toAlwaysSelectNode: deleting the focused, selected row selects its next sibling.
    MouseTree a({toFullRowSelect, toAlwaysSelectNode});
    a.Click(100, 50);
    ASSERT_EQ(a.Selected(), "2");
    ASSERT_EQ(a.tree.RangeAnchor(), a.rows[2]);
    a.tree.DeleteNode(a.rows[2]);
    EXPECT_EQ(a.tree.FocusedNode(), nullptr);
    EXPECT_EQ(a.tree.RangeAnchor(), a.rows[3]);  // the anchor follows the new selection
    EXPECT_EQ(a.tree.SelectedCount(), 1u);
    EXPECT_TRUE(a.rows[3]->States.Contains(TRamulNodeState::vsSelected));

    // Clear forgets them all.
    MouseTree c;
    c.Send(MouseMove, 100, 50);
    c.Click(100, 10);
    c.tree.Clear();
    EXPECT_EQ(c.tree.HotNode(), nullptr);
    EXPECT_EQ(c.tree.FocusedNode(), nullptr);
    EXPECT_EQ(c.tree.RangeAnchor(), nullptr);
}

}  // namespace
}  // namespace quenvail::tree
