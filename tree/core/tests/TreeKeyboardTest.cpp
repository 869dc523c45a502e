// The keyboard on the fake host: navigation sequences with their selection, scrolling keys,
// expanding and collapsing, check boxes by Space, the commands and the hand-over to the
// incremental search.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.DrawnControl.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TShiftStateMember;
using enum TRTSelectionOption;
using namespace widgets::keys;

// Rows r0..r9 of 18 in a 200 x 100 client; r1 has the collapsed children c0 and c1.
struct KeyTree {
    // Declared before the tree, which is built on it and must be destroyed first.
    FakeTreeHost host;
    testing::RowLayoutTree tree{host};
    std::vector<PRamulNode> rows;
    PRamulNode c0, c1;
    // Multi-selection is the default because the Shift ranges and Ctrl+A need it.
    explicit KeyTree(TRTSelectionOptions selection = TRTSelectionOptions{toMultiSelect}) {
        // Set before the first node is added, so that the rows are 18 high from the start.
        tree.SetDefaultNodeHeight(18);
        tree.TreeOptions().SetSelectionOptions(selection);
        // Ten rows make 180 pixels in a client of 100, so the lowest vertical offset is -80. The
        // children added below do not count while their parent is collapsed.
        for (int i = 0; i < 10; ++i) rows.push_back(tree.AddChildNode(nullptr));
        c0 = tree.AddChildNode(rows[1]);
        c1 = tree.AddChildNode(rows[1]);
        tree.UpdateScrollBars(false);
    }
    // Turns a node into the short name used in the expected values: "-" for no node, the index for
    // a top-level row, and "?" for a node the fixture did not create.
    std::string Name(PRamulNode node) const {
        if (!node) return "-";
        if (node == c0) return "c0";
        if (node == c1) return "c1";
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == node) return std::to_string(i);
        return "?";
    }
    // The names come in the order the tree returns the nodes, so the expected strings test that
    // order too.
    std::string Selected() {
        std::string out;
        for (PRamulNode n : tree.SelectedNodes()) out += (out.empty() ? "" : ",") + Name(n);
        return out;
    }
    // A full press and release. Tests that need a key held down call KeyDownAt and KeyUpAt
    // themselves.
    void Key(uint16_t key, TShiftState shift = {}) {
        tree.KeyDownAt(key, shift);
        tree.KeyUpAt(key, shift);
    }
};

TEST(TreeKeyboard, NavigationSequences) {
    struct Press {
        uint16_t key;
        TShiftState shift;
    };
    struct Case {
        const char* name;
        std::vector<Press> keys;
        const char* focused;
        const char* selected;
        int32_t offsetY;
    };
    // Offsets are negative when scrolled down. Page Down from row 0 moves 100 / 18 = 5 rows; row 5
    // covers 90..108, so 8 pixels of scrolling bring it fully into view. In the Shift cases two
    // plain Downs put the anchor on row 1, three Shift+Downs reach row 4 and Shift+Up returns to
    // row 3, leaving 1,2,3. In the Left case the final Down shows the collapse: from row 1 it
    // lands on row 2, not on c0.
    const Case cases[] = {
        {"Down from nothing focuses the first row", {{VK_DOWN, {}}}, "0", "0", 0},
        {"Shift+Down x3, Shift+Up, Down",
         {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_DOWN, {ssShift}}, {VK_DOWN, {ssShift}}, {VK_DOWN, {ssShift}},
          {VK_UP, {ssShift}}, {VK_DOWN, {}}},
         "4", "4", 0},
        {"Shift+Down x3, Shift+Up keeps the range",
         {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_DOWN, {ssShift}}, {VK_DOWN, {ssShift}}, {VK_DOWN, {ssShift}},
          {VK_UP, {ssShift}}},
         "3", "1,2,3", 0},
        {"Down on the last row stays", {{VK_END, {}}, {VK_DOWN, {}}}, "9", "9", -80},
        {"Page Down with 18-pixel rows in 100 pixels moves 5 rows", {{VK_HOME, {}}, {VK_NEXT, {}}}, "5", "5", -8},
        {"Page Up comes back", {{VK_HOME, {}}, {VK_NEXT, {}}, {VK_PRIOR, {}}}, "0", "0", 0},
        {"Ctrl+Down scrolls one row without moving", {{VK_DOWN, {}}, {VK_DOWN, {ssCtrl}}}, "0", "0", -18},
        {"Ctrl+Home scrolls back without moving the focus",
         {{VK_END, {}}, {VK_HOME, {ssCtrl}}}, "9", "9", 0},
        {"Shift+End selects the range", {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_END, {ssShift}}}, "9",
         "1,2,3,4,5,6,7,8,9", -80},
        {"Right expands, Right enters the child", {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RIGHT, {}}, {VK_RIGHT, {}}},
         "c0", "c0", 0},
        {"Left reaches the parent, Left collapses",
         {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RIGHT, {}}, {VK_RIGHT, {}}, {VK_LEFT, {}}, {VK_LEFT, {}}, {VK_DOWN, {}}},
         "2", "2", 0},
        {"Backspace goes to the parent", {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RIGHT, {}}, {VK_RIGHT, {}}, {VK_BACK, {}}},
         "1", "1", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each sequence starts on a new tree with nothing focused, which is why the first Down
        // lands on row 0 and not on row 1.
        KeyTree t;
        for (const Press& p : k.keys) t.Key(p.key, p.shift);
        EXPECT_EQ(t.Name(t.tree.FocusedNode()), k.focused);
        EXPECT_EQ(t.Selected(), k.selected);
        EXPECT_EQ(t.tree.OffsetY(), k.offsetY);
    }
}

TEST(TreeKeyboard, SpaceChecksOnReleaseAndAnotherKeyCancels) {
    KeyTree t;
    // A check box needs both this option and a check type on the node; just row 0 gets one.
    t.tree.TreeOptions().SetMiscOptions(TRTMiscOptions{TRTMiscOption::toCheckSupport});
    t.rows[0]->CheckType = TCheckType::ctCheckBox;
    t.Key(VK_DOWN);
    t.tree.KeyDownAt(VK_SPACE, {});
    // Going down only marks the box as pressed; the new state comes with the release.
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csUncheckedPressed);
    t.tree.KeyUpAt(VK_SPACE, {});
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csCheckedNormal);

    // The box is checked now, so if the press survived the Down key, the release would uncheck it
    // and the test would see the difference.
    t.tree.KeyDownAt(VK_SPACE, {});
    t.tree.KeyDownAt(VK_DOWN, {});  // cancels the press, then moves
    t.tree.KeyUpAt(VK_SPACE, {});
    EXPECT_EQ(t.rows[0]->CheckState, TCheckState::csCheckedNormal);
    // No node is left holding a press that a later release could complete.
    EXPECT_EQ(t.tree.CheckNode(), nullptr);
}

TEST(TreeKeyboard, CommandsAndTheSearchHandOver) {
    KeyTree t;
    t.Key(VK_DOWN);
    t.Key('A', {ssCtrl});
    EXPECT_EQ(t.tree.SelectedCount(), 10u);  // the shown rows only

    // Down moves from the focused row 0; selecting all rows did not move the focus.
    t.Key(VK_DOWN);  // r1
    t.Key(107);      // keypad +
    EXPECT_TRUE(t.tree.Expanded(t.rows[1]));
    t.Key(109);  // keypad -
    EXPECT_FALSE(t.tree.Expanded(t.rows[1]));
    t.Key(106);  // keypad *
    EXPECT_TRUE(t.tree.Expanded(t.rows[1]));
    t.Key(111);  // keypad /
    EXPECT_FALSE(t.tree.Expanded(t.rows[1]));

    // The context-menu key: at the middle of the focused node's text (22 + 50 / 2, row 18..36).
    t.tree.OnGetPopupMenu = [](TBaseRamulTree*, PRamulNode, TColumnIndex, const TTreePoint&, bool&,
                               TPopupMenuHandle& menu) { menu = static_cast<TPopupMenuHandle>(3); };
    t.Key(VK_APPS);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(t.host.popups.size(), 1u);
    // Row 1 covers 18..36, so its middle is 18 + 9 = 27; the fake window's origin (500, 300) is
    // added to get screen coordinates.
    EXPECT_EQ(t.host.popups[0].screenPoint, (TTreePoint{500 + 47, 300 + 27}));

    // A letter key leaves its character to the search; a command key does not.
    t.tree.SetIncrementalSearch(TRTIncrementalSearch::isAll);
    // A result of 0 means the node matches. Row 7 is the one node whose text starts with the typed
    // letter, so the focus can only jump there.
    t.tree.OnIncrementalSearch = [&](TBaseRamulTree*, PRamulNode node, const std::string& text, int32_t& result) {
        result = (node == t.rows[7] ? std::string("Жук") : std::string("x")).starts_with(text) ? 0 : 1;
    };
    // Without a key press before it the character is ignored and the focus stays on row 1.
    t.tree.KeyPressAt(U'Ж');  // no key went down for it
    EXPECT_EQ(t.tree.FocusedNode(), t.rows[1]);
    // The key going down opens the way for the next character. Its code need not match: 'K' goes
    // down and a Cyrillic letter arrives.
    t.tree.KeyDownAt('K', {});
    t.tree.KeyPressAt(U'Ж');
    EXPECT_EQ(t.tree.FocusedNode(), t.rows[7]);
    // The character uses up the pending state, so another one would need its own key press.
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsIncrementalSearchPending));

    // F1: the focused node's help context, else its parent's, else the tree's.
    t.Key(VK_F1);
    EXPECT_TRUE(t.host.helpShown.empty());  // no handler, no help
    t.tree.SetHelpContext(5);
    // Just row 1 has a context of its own. Row 7 gets the tree's 5, c0 gets 42 from its parent row
    // 1, and row 7 gets 5 again, which gives the expected {5, 42, 5}.
    t.tree.OnGetHelpContext = [&](TBaseRamulTree*, PRamulNode node, TColumnIndex, int32_t& context) {
        if (node == t.rows[1]) context = 42;
    };
    t.Key(VK_F1);
    t.tree.SetFocusedNode(t.c0);
    t.Key(VK_F1);
    t.tree.SetFocusedNode(t.rows[7]);
    t.Key(VK_F1);
    EXPECT_EQ(t.host.helpShown, (std::vector<int32_t>{5, 42, 5}));

    // OnKeyAction swallows a key, or changes it.
    t.tree.OnKeyAction = [](TBaseRamulTree*, uint16_t& key, TShiftState&, bool& doDefault) {
        // Clearing doDefault stops the tree's own handling, so the focus stays on row 7.
        if (key == VK_DOWN) doDefault = false;
        // The key is passed by reference, so End is carried out as Home and the focus goes to row
        // 0 instead of row 9.
        if (key == VK_END) key = VK_HOME;
    };
    t.Key(VK_DOWN);
    EXPECT_EQ(t.tree.FocusedNode(), t.rows[7]);
    t.Key(VK_END);
    EXPECT_EQ(t.tree.FocusedNode(), t.rows[0]);
}

}  // namespace
}  // namespace quenvail::tree
