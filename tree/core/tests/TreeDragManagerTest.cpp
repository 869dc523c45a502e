// The drag manager between two trees on fake hosts side by side: a press on a node of the
// source arms it, a move past the threshold starts the drag over the source, the drag passes
// to the other tree with leave and enter, the release drops where the last answer accepted
// it, and the source ends with its button released; a drag that is not accepted drops
// nothing, and Escape calls a drag off.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/Ramulet.DragManager.h"
#include "tree/core/tests/FakeTreeHost.h"
#include "tree/core/tests/RowLayoutTree.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using testing::RowLayoutTree;
using enum TRamulTreeState;

// Plays whole drags between two trees by feeding mouse messages to the source tree alone, even
// while the pointer is over the other one. Each Side joins a fake host at its own screen position
// to a tree with three rows, and its handlers log enter, leave and drop in the order they arrive.
// The drag manager behind Instance() is shared, so each test ends its press with a release or
// Escape before the trees go away. The handlers capture the Side's address, so a Side has to stay
// where it was built.
struct Side {
    FakeTreeHost host;
    RowLayoutTree tree{host};
    PRamulNode a = nullptr, b = nullptr, c = nullptr;
    std::vector<std::string> seen;
    bool accept = true;

    explicit Side(int32_t screenX) {
        host.windowOrigin = {screenX, 300};
        a = tree.AddChildNode(nullptr);
        b = tree.AddChildNode(nullptr);
        c = tree.AddChildNode(nullptr);
        tree.SetDragMode(TRTDragMode::dmAutomatic);
        // Rows are dragged by their texts.
        TRTSelectionOptions selection = tree.TreeOptions().SelectionOptions();
        selection.Exclude(TRTSelectionOption::toFullRowSelect);
        selection.Exclude(TRTSelectionOption::toSimpleDrawSelection);
        tree.TreeOptions().SetSelectionOptions(selection);
        // Enter and leave are logged but plain moves are not, so the expected lists don't depend
        // on how many moves a test sends. The answer is the same for every state, and clearing
        // accept makes the whole tree refuse.
        tree.OnDragOver = [this](TBaseRamulTree*, TBaseRamulTree*, TShiftState, TDragState state, const TTreePoint&,
                                 TDropMode, bool& accepted) {
            if (state == TDragState::dsDragEnter) seen.push_back("enter");
            if (state == TDragState::dsDragLeave) seen.push_back("leave");
            accepted = accept;
        };
        tree.OnDragDrop = [this](TBaseRamulTree* sender, TBaseRamulTree*, TShiftState, const TTreePoint&,
                                 TDropMode mode) {
            // The target is read during the event, because the tree has dropped it again by the
            // time the release returns.
            const PRamulNode target = sender->DropTargetNode();
            seen.push_back(std::string("drop ") + (target == a ? "a" : target == b ? "b" : target == c ? "c" : "nil") +
                           " " + std::to_string(static_cast<int>(mode)));
        };
    }
    // Coordinates are relative to this side's window and may lie outside it, as they do for a tree
    // that keeps the mouse during a drag. The host's mouse position is set before the message is
    // handled, so both agree when the tree asks for it.
    void Mouse(TRTMessageKind kind, int32_t x, int32_t y, TShiftState keys = {}) {
        TRTMouseMessage message;
        message.Kind = kind;
        message.Keys = keys;
        message.X = static_cast<int16_t>(x);
        message.Y = static_cast<int16_t>(y);
        host.mouse = {x, y};
        tree.HandleMouseMessage(message);
    }
};

const TShiftState kLeft{TShiftStateMember::ssLeft};

TEST(TreeDragManager, DragFromOneTreeDroppedOnTheOther) {
    Side left(500), right(800);
    left.Mouse(TRTMessageKind::LButtonDown, 40, 5, kLeft);
    EXPECT_TRUE(TTreeDragManager::Instance().Armed(&left.tree));
    // Three pixels across and two down from the press at (40, 5) leave the drag armed but not
    // started; the next move, 40 pixels down, starts it.
    left.Mouse(TRTMessageKind::MouseMove, 43, 7, kLeft);
    EXPECT_FALSE(TTreeDragManager::Instance().Dragging()) << "within the threshold";
    left.Mouse(TRTMessageKind::MouseMove, 40, 45, kLeft);
    EXPECT_TRUE(TTreeDragManager::Instance().Dragging());
    // OnDragOver runs twice per message.
    EXPECT_EQ(left.seen, (std::vector<std::string>{"enter", "enter"})) << "the drag starts over its source";
    EXPECT_TRUE(left.tree.HasTreeState(tsDragging));
    // Over to the right tree: 300 px further on the screen; the lower half of c, beside its text.
    left.Mouse(TRTMessageKind::MouseMove, 340, 25, kLeft);
    // The windows start at 500 and 800 across and both at 300 down, so x 400 here is 900 on the
    // screen and 100 in the right tree, while y stays 57. With rows of 20, c covers 40 to 59 and
    // its lower half starts at 50.
    left.Mouse(TRTMessageKind::MouseMove, 400, 57, kLeft);
    EXPECT_EQ(right.tree.DropTargetNode(), right.c);
    EXPECT_EQ(right.tree.LastDropMode(), TDropMode::dmBelow);
    left.Mouse(TRTMessageKind::LButtonUp, 400, 57);
    EXPECT_EQ(left.seen, (std::vector<std::string>{"enter", "enter", "leave", "leave"}));
    // The target tree is left before it gets the drop, and the 3 is the number of dmBelow.
    EXPECT_EQ(right.seen, (std::vector<std::string>{"enter", "enter", "leave", "leave", "drop c 3"}));
    EXPECT_EQ(right.tree.DropTargetNode(), nullptr);
    EXPECT_FALSE(TTreeDragManager::Instance().Armed(&left.tree));
    EXPECT_FALSE(left.tree.HasTreeState(tsLeftButtonDown)) << "the source got its button-up";
    EXPECT_FALSE(left.tree.HasTreeState(tsDragFinished));
}

TEST(TreeDragManager, RefusedOrCancelledDragsDropNothing) {
    Side left(500), right(800);
    right.accept = false;
    left.Mouse(TRTMessageKind::LButtonDown, 40, 5, kLeft);
    left.Mouse(TRTMessageKind::MouseMove, 40, 45, kLeft);
    left.Mouse(TRTMessageKind::MouseMove, 340, 25, kLeft);
    left.Mouse(TRTMessageKind::LButtonUp, 340, 25);
    EXPECT_EQ(right.seen, (std::vector<std::string>{"enter", "enter", "leave", "leave"})) << "not accepted: no drop";
    EXPECT_FALSE(left.tree.HasTreeState(tsLeftButtonDown));

    right.accept = true;
    right.seen.clear();
    left.Mouse(TRTMessageKind::LButtonDown, 40, 25, kLeft);
    left.Mouse(TRTMessageKind::MouseMove, 40, 45, kLeft);
    left.Mouse(TRTMessageKind::MouseMove, 340, 25, kLeft);
    // Key 27 is Escape, sent to the source although the pointer is over the right tree. No
    // button-up follows, so the cancel itself has to clear the source's pressed state.
    left.tree.KeyDownAt(27, {});
    EXPECT_FALSE(TTreeDragManager::Instance().Dragging());
    EXPECT_EQ(right.seen, (std::vector<std::string>{"enter", "enter", "leave", "leave"})) << "called off: no drop";
    EXPECT_FALSE(left.tree.HasTreeState(tsLeftButtonDown));
}

TEST(TreeDragManager, APlainClickDragsNothing) {
    Side left(500);
    left.tree.SetDragMode(TRTDragMode::dmManual);
    left.Mouse(TRTMessageKind::LButtonDown, 40, 5, kLeft);
    EXPECT_FALSE(TTreeDragManager::Instance().Armed(&left.tree)) << "manual without OnDragAllowed";
    left.Mouse(TRTMessageKind::LButtonUp, 40, 5);
    // In manual mode the handler's answer decides whether a press arms the drag. The release
    // without a move then disarms it and the press still counts as a click: y 25 lies in the
    // second row, so b gets the focus.
    left.tree.OnDragAllowed = [](TBaseRamulTree*, PRamulNode, TColumnIndex, bool& allowed) { allowed = true; };
    left.Mouse(TRTMessageKind::LButtonDown, 40, 25, kLeft);
    EXPECT_TRUE(TTreeDragManager::Instance().Armed(&left.tree));
    left.Mouse(TRTMessageKind::LButtonUp, 40, 25);
    EXPECT_FALSE(TTreeDragManager::Instance().Armed(&left.tree));
    EXPECT_EQ(left.tree.FocusedNode(), left.b);
    EXPECT_FALSE(left.tree.HasTreeState(tsLeftButtonDown));
}

}  // namespace
}  // namespace quenvail::tree
