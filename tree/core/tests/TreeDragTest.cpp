// Drag and drop on the fake host: the drop mode over each part of a row and over empty
// space, OnDragOver twice per message, the expansion of a resting target and its cancel,
// the drop with the target of the last move, the button-up at the end of a drag, a step of
// edge scrolling per message, a failing owner, and the sorted selection.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using testing::RowLayoutTree;
using enum TDropMode;
using enum TRamulTreeState;

// Rows a (with a child, collapsed), b and c of 20 px, texts at 22..72, in a 200 x 100 client
// at screen (500, 300).
struct DragTree {
    // Members are built in this order and destroyed in reverse, so the host outlives the tree that
    // refers to it.
    FakeTreeHost host;
    RowLayoutTree tree{host};
    PRamulNode a = nullptr, b = nullptr, c = nullptr;
    int overCalls = 0;
    // Read through the captured this at every call, so a test can change the owner's answer
    // between two messages.
    bool answer = true;
    // One entry per OnDragDrop: the target's name, a space and the number of the drop mode, with
    // "nil" for a target that is none of the three rows.
    std::vector<std::string> drops;

    // The child of a is never shown at first, so a covers y 0..19, b 20..39 and c 40..59. Both
    // handlers capture this, so the object has to stay where it was built.
    DragTree() {
        a = tree.AddChildNode(nullptr);
        tree.AddChildNode(a);
        b = tree.AddChildNode(nullptr);
        c = tree.AddChildNode(nullptr);
        SetPaint(TRTPaintOption::toShowDropmark, true);
        TRTAutoOptions autoOptions = tree.TreeOptions().AutoOptions();
        autoOptions.Include(TRTAutoOption::toAutoDropExpand);
        autoOptions.Include(TRTAutoOption::toAutoScroll);
        tree.TreeOptions().SetAutoOptions(autoOptions);
        tree.OnDragOver = [this](TBaseRamulTree*, TBaseRamulTree*, TShiftState, TDragState, const TTreePoint&, TDropMode,
                                 bool& accept) {
            ++overCalls;
            accept = answer;
        };
        tree.OnDragDrop = [this](TBaseRamulTree* sender, TBaseRamulTree*, TShiftState, const TTreePoint&, TDropMode mode) {
            // The target is not among the parameters and has to be read from the sender during the
            // event; once the drop is over it is nil.
            const PRamulNode target = sender->DropTargetNode();
            drops.push_back(std::string(target == a ? "a" : target == b ? "b" : target == c ? "c" : "nil") + " " +
                            std::to_string(static_cast<int>(mode)));
        };
    }
    void SetPaint(TRTPaintOption option, bool on) {
        TRTPaintOptions paint = tree.TreeOptions().PaintOptions();
        if (on) paint.Include(option);
        else paint.Exclude(option);
        tree.TreeOptions().SetPaintOptions(paint);
    }
    // A message at a client point.
    bool Send(TDragMessageKind kind, int32_t x, int32_t y) {
        TDragMessage message;
        message.Kind = kind;
        // Drag messages carry screen positions: with the client at (500, 300), the client point
        // (40, 25) is sent as (540, 325).
        message.ScreenPos = host.ClientToScreen({x, y});
        message.Source = &tree;
        tree.HandleDragMessage(message);
        return message.Accept;
    }
    bool Move(int32_t x, int32_t y) { return Send(TDragMessageKind::dmDragMove, x, y); }
};

TEST(TreeDrag, DropModeOverEachPartOfARow) {
    // At 20 px a row, y 23 and y 37 lie 3 and 17 px into b, and y 80 is below c, which ends at 60.
    // With the text at 22..72, x 40 hits the label and x 100 is beside it. Without the drop mark
    // both halves count as on the node.
    struct Case {
        const char* name;
        bool dropmark;
        int32_t x, y;
        TDropMode mode;
    } cases[] = {
        {"upper half beside the text", true, 100, 23, dmAbove},
        {"lower half beside the text", true, 100, 37, dmBelow},
        {"on the label", true, 40, 23, dmOnNode},
        {"empty space below the rows", true, 40, 80, dmNowhere},
        {"upper half without the drop mark", false, 100, 23, dmOnNode},
        {"lower half without the drop mark", false, 100, 37, dmOnNode},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new tree for each case, so no target or mode is carried over from the one before.
        DragTree t;
        t.SetPaint(TRTPaintOption::toShowDropmark, k.dropmark);
        t.Send(TDragMessageKind::dmDragEnter, k.x, k.y);
        EXPECT_EQ(t.tree.LastDropMode(), k.mode);
        EXPECT_EQ(t.tree.DropTargetNode(), k.mode == dmNowhere ? nullptr : t.b);
        EXPECT_TRUE(t.tree.HasTreeState(tsDragging));
    }
}

TEST(TreeDrag, DragOverAskedTwicePerMessageAndTheSecondAnswerCounts) {
    DragTree t;
    t.Send(TDragMessageKind::dmDragEnter, 40, 5);
    EXPECT_EQ(t.overCalls, 2);
    // A refusal does not shorten the sequence: this message also asks twice, which takes the count
    // from 2 to 4.
    t.answer = false;
    EXPECT_FALSE(t.Move(40, 25));
    EXPECT_EQ(t.overCalls, 4);
    t.answer = true;
    EXPECT_TRUE(t.Move(40, 45));
    EXPECT_EQ(t.overCalls, 6);
}

TEST(TreeDrag, RestingTargetExpandsAfterTheDelayAndMovingOnCancelsIt) {
    DragTree t;
    t.tree.SetAutoExpandDelay(300);
    t.Send(TDragMessageKind::dmDragEnter, 40, 5);
    // The timer runs because a is collapsed and has a child to show.
    EXPECT_TRUE(t.host.TimerRunning(DropExpandTimer));
    t.Move(40, 25);  // on to b before the delay ends
    EXPECT_FALSE(t.host.TimerRunning(DropExpandTimer)) << "b has no children";
    // 400 ms is past the 300 ms delay, so a wait left over from a would have expanded it by now.
    t.host.Advance(400);
    EXPECT_FALSE(t.tree.Expanded(t.a));

    // Coming back to a starts a full new delay: after 299 ms the node is still closed, and the
    // 300th millisecond opens it.
    t.Move(45, 5);
    t.host.Advance(299);
    EXPECT_FALSE(t.tree.Expanded(t.a));
    t.host.Advance(1);
    EXPECT_TRUE(t.tree.Expanded(t.a));
    EXPECT_FALSE(t.host.TimerRunning(DropExpandTimer));
}

TEST(TreeDrag, DropGoesToTheTargetOfTheLastMoveThenTheTargetIsNil) {
    DragTree t;
    t.Send(TDragMessageKind::dmDragEnter, 40, 5);
    t.Move(40, 25);
    // The leave clears the current target before the drop arrives, so the drop below can only
    // reach b through what the last move stored.
    t.Send(TDragMessageKind::dmDragLeave, 40, 25);
    EXPECT_EQ(t.tree.DropTargetNode(), nullptr) << "the leave before a drop clears the target";
    EXPECT_TRUE(t.tree.HasTreeState(tsDragFinished));
    t.Send(TDragMessageKind::dmDragDrop, 40, 25);
    EXPECT_EQ(t.drops, (std::vector<std::string>{"b " + std::to_string(static_cast<int>(dmOnNode))}));
    EXPECT_EQ(t.tree.DropTargetNode(), nullptr);
}

TEST(TreeDrag, TheEndOfADragReleasesTheButtonThatStartedIt) {
    DragTree t;
    TRTMouseMessage down;
    down.Kind = TRTMessageKind::LButtonDown;
    down.Keys.Include(TShiftStateMember::ssLeft);
    down.X = 40;
    down.Y = 5;
    t.tree.HandleMouseMessage(down);
    // Without the button state set here, the check after FinishDrag would pass without proving
    // anything.
    ASSERT_TRUE(t.tree.HasTreeState(tsLeftButtonDown));
    t.Send(TDragMessageKind::dmDragEnter, 40, 25);
    t.Send(TDragMessageKind::dmDragLeave, 40, 25);
    t.host.mouse = {40, 25};
    // No button-up message is sent in this test, so FinishDrag itself has to clear the button
    // state along with both drag states.
    t.tree.FinishDrag();
    EXPECT_FALSE(t.tree.HasTreeState(tsLeftButtonDown));
    EXPECT_FALSE(t.tree.HasTreeState(tsDragging));
    EXPECT_FALSE(t.tree.HasTreeState(tsDragFinished));
}

TEST(TreeDrag, EachMessageNearTheBottomScrollsOneIncrement) {
    DragTree t;
    // Fifty rows of 20 px give 1000 px of content over a 100 px client, which leaves room for all
    // the scrolling below.
    t.tree.SetRootNodeCount(50);
    t.Send(TDragMessageKind::dmDragEnter, 40, 50);
    EXPECT_EQ(t.tree.OffsetY(), 0);
    // Two pixels above the bottom edge is near enough to scroll, while y 50 was not. The offset
    // goes negative as the content moves up, here by one 20 px increment.
    t.Move(40, 98);
    EXPECT_EQ(t.tree.OffsetY(), -20);
    t.Move(40, 99);
    EXPECT_EQ(t.tree.OffsetY(), -40);
    // An increment above the client height is cut to it: from -40 the next message moves by 100,
    // not 500, and ends at -140.
    t.tree.ScrollBarOptions().VerticalIncrement = 500;
    t.Move(40, 98);
    EXPECT_EQ(t.tree.OffsetY(), -140) << "at most the client height";
}

TEST(TreeDrag, AFailingOwnerIsAnsweredWithAnErrorAndTheDragGoesOn) {
    DragTree t;
    t.tree.OnDragOver = [](TBaseRamulTree*, TBaseRamulTree*, TShiftState, TDragState, const TTreePoint&, TDropMode,
                           bool&) { throw std::runtime_error("owner failed"); };
    // Called directly rather than through a message to see the result code; the exception must
    // turn into that code and not leave the call.
    EXPECT_EQ(t.tree.DragOverAt(&t.tree, {}, TDragState::dsDragMove, t.host.ClientToScreen({40, 25})), kDragUnexpected);
    EXPECT_EQ(t.tree.DropTargetNode(), t.b) << "the target was taken before the owner failed";
    EXPECT_EQ(t.tree.DropTargetDrop(), kDragFail);
}

TEST(TreeDrag, SortedSelectionWithAndWithoutDescendants) {
    DragTree t;
    PRamulNode a1 = t.a->FirstChild;
    TRTSelectionOptions selection = t.tree.TreeOptions().SelectionOptions();
    selection.Include(TRTSelectionOption::toMultiSelect);
    t.tree.TreeOptions().SetSelectionOptions(selection);
    // Selected in the order c, a1, a, the reverse of the tree's order, so the expected lists can't
    // come from the order of selection.
    t.tree.SetNodeSelected(t.c, true);
    t.tree.SetNodeSelected(a1, true);
    t.tree.SetNodeSelected(t.a, true);
    EXPECT_EQ(t.tree.GetSortedSelection(false), (std::vector<PRamulNode>{t.a, a1, t.c}));
    // With true, a1 is left out because its parent a is selected as well.
    EXPECT_EQ(t.tree.GetSortedSelection(true), (std::vector<PRamulNode>{t.a, t.c}));
}

TEST(TreeDrag, FreedNodesLeaveNoDropTarget) {
    DragTree t;
    t.Send(TDragMessageKind::dmDragEnter, 40, 25);
    ASSERT_EQ(t.tree.DropTargetNode(), t.b);
    t.tree.DeleteNode(t.b);
    EXPECT_EQ(t.tree.DropTargetNode(), nullptr);
    EXPECT_EQ(t.tree.LastDropTargetNode(), nullptr);
    // The drop still reaches the owner after b is gone: the target is nil, but the mode is the one
    // found when the drag entered over b's label.
    t.Send(TDragMessageKind::dmDragDrop, 40, 25);
    EXPECT_EQ(t.drops, (std::vector<std::string>{"nil " + std::to_string(static_cast<int>(dmOnNode))}));
}

}  // namespace
}  // namespace quenvail::tree
