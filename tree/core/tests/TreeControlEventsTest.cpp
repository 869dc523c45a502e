// The control's events as the tree's messages: the toolkit's click sequences, the pressed
// button in the keys, wheel notches, keys and their releases, typed text (Backspace's
// character included), focus, scroll-bar requests and a lost grab.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.ControlEvents.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using widgets::TMouseButton;

// Records the button handlers the messages reach.
class RecordingTree : public testing::RowLayoutTree {
public:
    using RowLayoutTree::RowLayoutTree;
    std::vector<std::string> calls;

    void MouseDownAt(const TRTMouseMessage& m, const THitInfo& hit) override {
        calls.push_back(std::string("down") + Buttons(m.Keys));
        RowLayoutTree::MouseDownAt(m, hit);
    }
    void MouseUpAt(TShiftState keys, const THitInfo& hit) override {
        calls.push_back(std::string("up") + Buttons(keys));
        RowLayoutTree::MouseUpAt(keys, hit);
    }
    void MouseDblClickAt(const TRTMouseMessage& m, const THitInfo& hit) override {
        calls.push_back(std::string("dbl") + Buttons(m.Keys));
        RowLayoutTree::MouseDblClickAt(m, hit);
    }

private:
    static std::string Buttons(TShiftState keys) {
        std::string out;
        if (keys.Contains(TShiftStateMember::ssLeft)) out += "L";
        if (keys.Contains(TShiftStateMember::ssRight)) out += "R";
        return out;
    }
};

struct Events : TTreeControlEvents {
    using TTreeControlEvents::TTreeControlEvents;
    void Paint(const widgets::TDrawnPaint&) override {}
};

struct EventTree {
    FakeTreeHost host;
    RecordingTree tree{host};
    Events events{tree};
    PRamulNode parent;
    int toggles = 0;
    EventTree() {
        for (int i = 0; i < 20; ++i) tree.AddChildNode(nullptr);
        parent = tree.FirstNode();
        tree.AddChildNode(parent);
        tree.OnExpanded = tree.OnCollapsed = [this](TBaseRamulTree*, PRamulNode) { ++toggles; };
        tree.TreeOptions().SetSelectionOptions(TRTSelectionOptions{TRTSelectionOption::toRightClickSelect,
                                                                   TRTSelectionOption::toFullRowSelect});
        tree.UpdateScrollBars(false);
    }
};

TEST(TreeControlEvents, ClickSequencesBecomeDownUpDoubleClickUp) {
    struct Case {
        const char* name;
        TMouseButton button;
        bool twice;
        std::vector<std::string> calls;
        int toggles;
    };
    const Case cases[] = {
        {"a click", TMouseButton::mbLeft, false, {"downL", "up"}, 1},
        // The button toggles on the down and on the double click: twice.
        {"a double click", TMouseButton::mbLeft, true, {"downL", "up", "dblL", "up"}, 2},
        // With toRightClickSelect the right button acts as the left one does.
        {"a right double click", TMouseButton::mbRight, true, {"downR", "up", "dblR", "up"}, 2},
        {"a right click", TMouseButton::mbRight, false, {"downR", "up"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EventTree t;
        const widgets::TShiftState held = k.button == TMouseButton::mbLeft ? widgets::ssLeft : widgets::ssRight;
        // The toolkit's state lists the buttons held before the event.
        t.events.MouseDown(k.button, 0, 10, 10);
        t.events.MouseUp(k.button, held, 10, 10);
        if (k.twice) {
            t.events.MouseDown(k.button, widgets::ssDouble, 10, 10);
            t.events.MouseUp(k.button, held, 10, 10);
        }
        EXPECT_EQ(t.tree.calls, k.calls);
        EXPECT_EQ(t.toggles, k.toggles);
    }
}

TEST(TreeControlEvents, WheelKeysTextAndFocus) {
    EventTree t;
    // One notch scrolls three rows of 20 (the default height here).
    EXPECT_TRUE(t.events.MouseWheel(0, -widgets::kWheelDelta, 10, 10));
    EXPECT_EQ(t.tree.OffsetY(), -3 * static_cast<int32_t>(t.tree.DefaultNodeHeight()));

    // Tab goes on to the toolkit unless the tree wants tabs.
    EXPECT_FALSE(t.events.KeyDown(widgets::keys::VK_TAB, 0));
    t.tree.SetWantTabs(true);
    EXPECT_TRUE(t.events.KeyDown(widgets::keys::VK_TAB, 0));
    EXPECT_TRUE(t.events.KeyDown(widgets::keys::VK_DOWN, 0));
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.FirstNode());

    // Typed text reaches the search as code points, one after another.
    std::vector<std::string> searched;
    t.tree.SetIncrementalSearch(TRTIncrementalSearch::isAll);
    t.tree.OnIncrementalSearch = [&](TBaseRamulTree*, PRamulNode, const std::string& text, int32_t& result) {
        searched.push_back(text);
        result = 1;
    };
    t.events.KeyDown('X', 0);
    t.events.KeyPress("Ωж");
    ASSERT_FALSE(searched.empty());
    EXPECT_EQ(searched.back(), "Ω");  // the second character came without a key of its own

    // Backspace brings its own character, which takes the search's last letter off and
    // searches back from the match.
    t.tree.SetIncrementalSearch(TRTIncrementalSearch::isVisibleOnly);
    t.tree.OnIncrementalSearch = [&](TBaseRamulTree*, PRamulNode, const std::string& text, int32_t& result) {
        searched.push_back(text);
        result = 0;
    };
    t.events.KeyDown('A', 0);
    t.events.KeyPress("A");
    t.events.KeyDown('B', 0);
    t.events.KeyPress("B");
    PRamulNode matched = t.tree.FocusedNode();
    EXPECT_EQ(searched.back(), "AB");
    t.events.KeyDown(widgets::keys::VK_BACK, 0);
    EXPECT_EQ(searched.back(), "A");
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.PreviousVisibleNode(matched));

    // Losing the focus ends the search.
    t.events.FocusChanged(false);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsIncrementalSearching));
    EXPECT_FALSE(t.host.TimerRunning(SearchTimer));
}

// A scroll bar's request scrolls and ends the scroll (no thumb tracking left behind); a
// released key reaches the tree unless it is a Tab the toolkit keeps; a lost grab cancels
// a pending band.
TEST(TreeControlEvents, ScrollBarRequestsKeyUpAndALostGrab) {
    EventTree t;
    const auto height = static_cast<int32_t>(t.tree.DefaultNodeHeight());
    t.events.ScrollBarRequest(widgets::TDrawnBar::Vertical, widgets::TDrawnScroll::Track, 5 * height);
    EXPECT_EQ(t.tree.OffsetY(), -5 * height);
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsThumbTracking));
    EXPECT_EQ(t.host.ScrollBarPosition(TScrollBarKind::sbVertical), 5 * height);
    t.events.ScrollBarRequest(widgets::TDrawnBar::Vertical, widgets::TDrawnScroll::Start, 0);
    EXPECT_EQ(t.tree.OffsetY(), 0);

    EXPECT_FALSE(t.events.KeyUp(widgets::keys::VK_TAB, 0));
    EXPECT_TRUE(t.events.KeyUp(widgets::keys::VK_SPACE, 0));

    // Multiple selection: a press beside the rows arms the band; losing the grab ends it.
    t.tree.TreeOptions().SetSelectionOptions(TRTSelectionOptions{TRTSelectionOption::toMultiSelect});
    t.events.MouseDown(TMouseButton::mbLeft, 0, 10, t.tree.ClientHeight() - 1);
    ASSERT_TRUE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelPending));
    t.events.CaptureLost();
    EXPECT_FALSE(t.tree.HasTreeState(TRamulTreeState::tsDrawSelPending));
}

// Tab into a list that leaves Tab to the toolkit: the toolkit moves the focus on the press,
// and the release, which reaches the list, gives it a focused row (the first shown, or the
// one it had), so the context-menu key opens that row's menu rather than one for no row.
TEST(TreeControlEvents, ATabReleasedOnAListWithoutTabsLeavesAFocusedRow) {
    for (const widgets::TShiftState shift : {widgets::TShiftState{0}, widgets::ssShift}) {
        SCOPED_TRACE(shift == 0 ? "Tab" : "Shift+Tab");
        EventTree t;
        std::vector<PRamulNode> asked;
        t.tree.OnGetPopupMenu = [&](TBaseRamulTree*, PRamulNode node, TColumnIndex, const TTreePoint&, bool&,
                                    TPopupMenuHandle& menu) {
            asked.push_back(node);
            menu = static_cast<TPopupMenuHandle>(3);
        };
        EXPECT_FALSE(t.events.KeyDown(widgets::keys::VK_TAB, shift)) << "the toolkit's press";
        EXPECT_EQ(t.tree.FocusedNode(), nullptr);
        EXPECT_FALSE(t.events.KeyUp(widgets::keys::VK_TAB, shift)) << "and its release";
        EXPECT_EQ(t.tree.FocusedNode(), t.tree.FirstNode());
        EXPECT_TRUE(t.events.KeyDown(widgets::keys::VK_APPS, 0));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], t.tree.FirstNode());
        ASSERT_EQ(t.host.popups.size(), 1u);
        EXPECT_NE(t.host.popups[0].screenPoint, t.host.ClientToScreen({-1, -1}));

        // A row focused before is kept.
        PRamulNode third = t.tree.FirstNode()->NextSibling->NextSibling;
        t.tree.SetFocusedNode(third);
        t.events.KeyUp(widgets::keys::VK_TAB, shift);
        EXPECT_EQ(t.tree.FocusedNode(), third);
    }
}

}  // namespace
}  // namespace quenvail::tree
