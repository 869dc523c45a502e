// The tree's answer to a hint request on the fake host: tooltips only over cut-off text and
// exactly over it, spans across empty cells, node hints below the row, the control's hint
// over empty space, column hints over the header, owner-drawn sizes, the refusals, and the
// operations that take a shown hint away.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using testing::RowLayoutTree;
using enum TRamulTreeState;
using enum TRTHintMode;

// Two top-level rows of 20 (texts from x 22) in a 300 x 100 client at screen (500, 300),
// optionally under three columns of 100.
struct HintTree {
    // The host stands before the tree because the tree is built on it: members are constructed in
    // this order and destroyed in reverse, so the host outlives the tree.
    FakeTreeHost host;
    RowLayoutTree tree{host};
    PRamulNode a = nullptr;
    PRamulNode b = nullptr;
    // The cell-empty handler reads this at each call, so a test may change it after construction.
    bool empty[3] = {false, false, false};

    // With columns, the handler captures this, so the fixture must stay where it was built; a
    // copy's handler would still read the first object's array.
    explicit HintTree(bool columns = false) {
        host.clientSize = {300, 100};
        if (columns) {
            // The cells are [0, 100), [100, 200) and [200, 300) and fill the client exactly.
            for (int i = 0; i < 3; ++i) tree.Header().Columns().Add().SetWidth(100);
            tree.OnGetCellIsEmpty = [this](TBaseRamulTree*, PRamulNode, TColumnIndex column, bool& isEmpty) {
                isEmpty = empty[column];
            };
        }
        a = tree.AddChildNode(nullptr);
        b = tree.AddChildNode(nullptr);
        // The bar separates two parts: the control's own hint is just "tip", while node hints and
        // tooltips carry the whole string.
        tree.SetHint("tip|the long part");
    }
    void AutoSpan() {
        // This is a copy of the options, so the change reaches the tree only through the setter
        // below.
        TRTAutoOptions options = tree.TreeOptions().AutoOptions();
        options.Include(TRTAutoOption::toAutoSpanColumns);
        tree.TreeOptions().SetAutoOptions(options);
    }
    // The request the host makes with the mouse resting at a client point.
    THintRequest Request(int32_t x, int32_t y) const {
        // For (40, 5) the hint position is (500 + 40, 300 + 5 + 20) = (540, 325) on the screen.
        // The whole client as cursor rectangle and the maximum width of 1000 are wide starting
        // values, so a test can see when the tree narrows them.
        THintRequest r;
        r.CursorPos = {x, y};
        r.CursorRect = {0, 0, host.clientSize.Width, host.clientSize.Height};
        r.HintPos = {host.windowOrigin.X + x, host.windowOrigin.Y + y + 20};
        r.HintMaxWidth = 1000;
        return r;
    }
    // Fills r in place and returns whether a new hint is to be shown. The hint data may point back
    // at r, so r must stay alive while that data is used.
    bool Ask(THintRequest& r) { return tree.HandleHintShow(r); }
};

TEST(TreeHints, TooltipOnlyForTextCutOffByItsCellAndExactlyOverIt) {
    struct Case {
        const char* name;
        int32_t textWidth;
        bool autoSpan;
        bool empty1, empty2;
        bool shown;
    } cases[] = {
        {"fits its column", 50, false, false, false, false},
        {"cut off by the column's right edge", 150, false, false, false, true},
        // Spilling into an empty neighbour: drawn there whole, so no tooltip.
        {"fits across an empty neighbour", 150, true, true, false, false},
        {"spans two empty neighbours", 250, true, true, true, false},
        {"cut off at the last empty neighbour", 250, true, true, false, true},
        {"a filled neighbour stops the span", 150, true, false, true, true},
    };
    // The text starts at 22, so a width of 150 ends at 172: past column 0's edge at 100, but
    // within the 200 that one empty neighbour gives. A width of 250 ends at 272 and needs both
    // neighbours.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a new tree, since a shown hint leaves its area behind and a question
        // inside that area is not answered again.
        HintTree t(true);
        t.tree.textWidth = k.textWidth;
        t.empty[1] = k.empty1;
        t.empty[2] = k.empty2;
        if (k.autoSpan) t.AutoSpan();
        THintRequest r = t.Request(40, 5);
        EXPECT_EQ(t.Ask(r), k.shown);
        EXPECT_EQ(t.tree.HasTreeState(tsHint), k.shown);
        if (!k.shown) {
            EXPECT_EQ(t.tree.LastHintRect(), TTreeRect{});
            EXPECT_EQ(r.HintData, nullptr);
            continue;
        }
        // The unclipped text box: from 22, as wide as the text less its last column.
        const TTreeRect text{22, 0, 22 + k.textWidth - 1, 20};
        // For a width of 150 this is {22, 0, 171, 20}, which reaches past the column's edge at
        // 100: the area is that of the whole text, not of its visible part.
        EXPECT_EQ(r.CursorRect, text);
        EXPECT_EQ(t.tree.LastHintRect(), text);
        // The tooltip leaves the requested place below the mouse and starts at the text's top left
        // corner, so that it covers the text.
        EXPECT_EQ(r.HintPos, (TTreePoint{500 + 22, 300}));
        EXPECT_EQ(r.HintStr, "tip|the long part") << "the base tree's tooltip is its whole hint";
        ASSERT_NE(r.HintData, nullptr);
        EXPECT_EQ(r.HintData->Node, t.a);
        EXPECT_EQ(r.HintData->Column, 0);
        EXPECT_EQ(r.HintData->HintInfo, &r);
    }
}

TEST(TreeHints, NoNewQuestionWhileTheMouseStaysOverTheLastHint) {
    HintTree t(true);
    t.tree.textWidth = 150;
    THintRequest first = t.Request(40, 5);
    ASSERT_TRUE(t.Ask(first));
    THintRequest again = t.Request(60, 12);
    // False means no new hint here, not that the old one goes: (60, 12) lies inside the remembered
    // {22, 0, 171, 20}.
    EXPECT_FALSE(t.Ask(again));
    EXPECT_TRUE(again.HintStr.empty());
    EXPECT_TRUE(t.tree.HasTreeState(tsHint)) << "the shown hint stays";
    // Leaving the control forgets the area: the next rest asks again.
    t.tree.MouseLeft();
    THintRequest after = t.Request(60, 12);
    EXPECT_TRUE(t.Ask(after));
}

TEST(TreeHints, TooltipNotOfferedAwayFromTheText) {
    HintTree t;  // no columns: the span is the client width
    t.tree.textWidth = 400;
    THintRequest onText = t.Request(40, 5);
    EXPECT_TRUE(t.Ask(onText)) << "text wider than the client is cut off";
    // A second tree, because the first now remembers a hint area; here the refusal can only come
    // from x 10 lying left of the text's start at 22.
    HintTree left;
    left.tree.textWidth = 400;
    THintRequest inIndent = left.Request(10, 5);
    EXPECT_FALSE(left.Ask(inIndent)) << "the indentation is no text";
}

TEST(TreeHints, MultiLineNodeTooltipOnlyOverItsLabel) {
    HintTree t;
    t.tree.textWidth = 50;
    t.a->States.Include(TRamulNodeState::vsMultiline);
    // The text ends at 72 and fits the client, so it is the multi-line state that earns this
    // tooltip, not a cut-off text.
    THintRequest label = t.Request(40, 5);
    EXPECT_TRUE(t.Ask(label));
    EXPECT_TRUE(label.MultiLine);
    EXPECT_EQ(label.HintMaxWidth, 50) << "wrapped at the text box's width";
    HintTree u;
    u.tree.textWidth = 50;
    u.a->States.Include(TRamulNodeState::vsMultiline);
    // x 150 is on the same row but right of the label, which ends at 72.
    THintRequest right = u.Request(150, 5);
    EXPECT_FALSE(u.Ask(right));
}

TEST(TreeHints, NodeHintBelowTheRowAndTheControlsHintElsewhere) {
    HintTree t;
    t.tree.SetHintMode(hmHint);
    THintRequest r = t.Request(40, 5);
    ASSERT_TRUE(t.Ask(r));
    EXPECT_GE(r.HintPos.Y, 300 + 20 + 2) << "at least 2 pixels below the row";
    // A node hint belongs to the whole row, so the area is the row's full width, unlike a
    // tooltip's text box.
    EXPECT_EQ(r.CursorRect, (TTreeRect{0, 0, 300, 20}));
    EXPECT_EQ(r.HintStr, "tip|the long part");

    // The two rows end at 40, so y 80 is over empty space.
    THintRequest below = t.Request(40, 80);
    EXPECT_FALSE(t.Ask(below)) << "hmHint shows nothing over empty space";

    t.tree.SetHintMode(hmHintAndDefault);
    THintRequest empty = t.Request(40, 80);
    EXPECT_TRUE(t.Ask(empty));
    EXPECT_EQ(empty.HintStr, "tip") << "the control's hint before its |";
    EXPECT_EQ(empty.HintData, nullptr) << "the plain hint shows it";
    EXPECT_EQ(t.tree.LastHintRect(), TTreeRect{});

    t.tree.SetHintMode(hmDefault);
    // The mouse is over a node again, yet this mode still gives the control's hint and no node
    // data.
    THintRequest plain = t.Request(40, 5);
    EXPECT_TRUE(t.Ask(plain));
    EXPECT_EQ(plain.HintStr, "tip");
    EXPECT_EQ(plain.HintData, nullptr);
}

TEST(TreeHints, ColumnHintOverTheHeader) {
    HintTree t(true);
    TRTHeader& header = t.tree.Header();
    header.SetOptions(header.Options() | TRTHeaderOption::hoVisible | TRTHeaderOption::hoShowHint);
    header.Columns()[1].SetHint("Vendor");
    // The height is read back rather than written as a number, because its initial value depends
    // on the resolution.
    const int32_t h = header.Height();
    THintRequest r = t.Request(150, h / 2);
    ASSERT_TRUE(t.Ask(r));
    EXPECT_EQ(r.HintStr, "Vendor");
    EXPECT_EQ(r.CursorRect, (TTreeRect{100, 0, 200, h}));
    EXPECT_GE(r.HintPos.Y, 300 + h);
    ASSERT_NE(r.HintData, nullptr);
    // The hint data is there, but without a node: the hint belongs to a column.
    EXPECT_EQ(r.HintData->Node, nullptr);

    THintRequest none = t.Request(50, h / 2);
    EXPECT_FALSE(t.Ask(none)) << "a column without a hint shows nothing";
    // This refusal comes after the tree has looked for a hint, so the state left by column 1's
    // hint is cleared; the early refusals in NoHintWhileBusyOrInactive keep it.
    EXPECT_FALSE(t.tree.HasTreeState(tsHint));
}

TEST(TreeHints, OwnerDrawnHintTakesTheSizeTheOwnerAsks) {
    HintTree t;
    t.tree.SetHintMode(hmHint);
    TTreeRect size;
    t.tree.OnGetHintKind = [](TBaseRamulTree*, PRamulNode, TColumnIndex, TRTHintKind& kind) {
        kind = TRTHintKind::vhkOwnerDraw;
    };
    // The handler captures size by reference, so assigning the local below changes the answer to
    // the next request.
    t.tree.OnGetHintSize = [&](TBaseRamulTree*, PRamulNode, TColumnIndex, TTreeRect& r) { r = size; };
    THintRequest refused = t.Request(40, 5);
    EXPECT_FALSE(t.Ask(refused)) << "an empty size shows nothing";
    size = {0, 0, 120, 40};
    THintRequest r = t.Request(40, 5);
    ASSERT_TRUE(t.Ask(r));
    ASSERT_NE(r.HintData, nullptr);
    EXPECT_EQ(r.HintData->HintKind, TRTHintKind::vhkOwnerDraw);
    EXPECT_EQ(r.HintData->HintRect, size);
}

TEST(TreeHints, NoHintWhileBusyOrInactive) {
    const std::pair<const char*, std::function<void(HintTree&)>> cases[] = {
        {"rubber band pending", [](HintTree& t) { t.tree.ChangeTreeState(tsDrawSelPending, {}); }},
        {"rubber band running", [](HintTree& t) { t.tree.ChangeTreeState(tsDrawSelecting, {}); }},
        {"scrolling", [](HintTree& t) { t.tree.ChangeTreeState(tsScrolling, {}); }},
        {"window inactive", [](HintTree& t) { t.host.formActive = false; }},
        {"mouse captured", [](HintTree& t) { t.host.mouseCaptured = true; }},
        {"ShowHint off", [](HintTree& t) { t.tree.SetShowHint(false); }},
        {"a drag running", [](HintTree& t) {
             // Arming with a threshold of 0 and then moving the pointer gets the drag running;
             // arming alone is just the first half.
             TTreeDragManager::Instance().Arm(t.tree, {0, 0}, 0);
             TTreeDragManager::Instance().PointerMoved({100, 100}, {});
         }},
    };
    for (const auto& [name, busy] : cases) {
        SCOPED_TRACE(name);
        HintTree t;
        // Wider than the client, so an idle tree would show a tooltip at (40, 5) and a refusal
        // must come from the busy state.
        t.tree.textWidth = 400;
        // Set by hand, before the tree is made busy, so that the last check can tell an untouched
        // state from a cleared one.
        t.tree.ChangeTreeState(tsHint, {});
        busy(t);
        THintRequest r = t.Request(40, 5);
        EXPECT_FALSE(t.Ask(r));
        EXPECT_EQ(r.HintData, nullptr);
        EXPECT_TRUE(t.tree.HasTreeState(tsHint)) << "an early refusal leaves the state alone";
        // The drag manager is shared by the whole process, so a drag left running would spill into
        // later cases and tests. It is ended while its tree still exists, and the checks above are
        // EXPECTs, which do not leave the loop early.
        TTreeDragManager::Instance().Cancel();
    }
}

TEST(TreeHints, ShownHintCancelledByScrollingTogglingDeletingAndFocusLoss) {
    const std::pair<const char*, std::function<void(HintTree&)>> cases[] = {
        {"scrolling", [](HintTree& t) {
             // Twenty rows of 20 make 400 pixels in a client of 100, which gives the offset room
             // to move.
             t.tree.SetRootNodeCount(20);
             t.tree.SetOffsetY(-20);
         }},
        {"expanding", [](HintTree& t) {
             // The node needs a child first, or there would be nothing to expand.
             t.tree.AddChildNode(t.a);
             t.tree.ToggleNode(t.a);
         }},
        {"deleting a node", [](HintTree& t) { t.tree.DeleteNode(t.b); }},
        {"focus loss", [](HintTree& t) {
             TRTMouseMessage message{};
             message.Kind = TRTMessageKind::KillFocus;
             t.tree.HandleMouseMessage(message);
         }},
        {"height tracking", [](HintTree& t) {
             // The pending state is set directly in place of a press on a splitter; the mouse move
             // then carries it on.
             t.tree.ChangeTreeState(tsNodeHeightTrackPending, {});
             t.tree.MouseMoveAt({}, 40, 5);
         }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        HintTree t;
        t.tree.textWidth = 400;
        THintRequest r = t.Request(40, 5);
        ASSERT_TRUE(t.Ask(r));
        // Counted after the hint is shown and compared with "greater", since one action may cancel
        // more than once.
        const int before = t.host.cancelHintCount;
        action(t);
        EXPECT_GT(t.host.cancelHintCount, before);
    }
}

}  // namespace
}  // namespace quenvail::tree
