// Overridable operations of the tree: the pop-up menu search up the parent chain, the
// operation bracket, the check-box answers for nodes and the defaults the raisers supply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;

namespace {

// A tree that shows its protected operations to the tests and has a hot node to set.
class OperationsTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    using TBaseRamulTree::RaiseChecking;
    using TBaseRamulTree::RaiseCompareNodes;
    using TBaseRamulTree::RaiseFocusChanging;
    using TBaseRamulTree::RaiseNodeCopying;
    using TBaseRamulTree::RaiseNodeMoving;

    // Assigned directly by a test to choose the hot node; while it is null no node counts as hot.
    PRamulNode hot = nullptr;

protected:
    // The base class asks for the hot node through this virtual function, so GetCheckImageIndex
    // sees whatever the test last stored in hot, with no mouse movement needed.
    PRamulNode HotNode() const override { return hot; }
};

// Two different handles, so a result shows which node's answer the search brought back.
constexpr TPopupMenuHandle kTopMenu{101};
constexpr TPopupMenuHandle kChildMenu{102};

// One question to OnGetPopupMenu as the handler saw it.
struct TAsked {
    // Text instead of a pointer, because the expected lists are written as literals and compared
    // with what Name() returned for the node.
    std::string node;
    TColumnIndex column;
    // The value the handler received, not the one it left behind.
    bool askParent;
    // Comparing two vectors of questions needs equality on the element; the vector comparison then
    // also checks the number and order of the questions.
    bool operator==(const TAsked&) const = default;
};

// Holds a tree with a single chain of three nodes, so a search that starts at the deepest one has
// two parents to climb through. The installed handler writes into asked, which the test compares
// with the expected questions.
class FindNodePopupMenuTest : public ::testing::Test {
protected:
    FindNodePopupMenuTest() {
        top = tree.AddChildNode(nullptr);
        child = tree.AddChildNode(top);
        grandchild = tree.AddChildNode(child);
    }
    // Gives "?" for a node outside the chain. A question about the invisible root would therefore
    // be recorded as "?" and break the comparison instead of passing unseen.
    std::string Name(PRamulNode n) const {
        return n == nullptr ? "nil" : n == top ? "top" : n == child ? "child" : n == grandchild ? "grandchild" : "?";
    }
    // Installs a handler that records each question and answers through answer().
    template <typename F>
    void Handle(F answer) {
        // The stored handler keeps its own copy of answer, since the parameter is gone once Handle
        // returns, but it reaches the fixture through this.
        tree.OnGetPopupMenu = [this, answer](TBaseRamulTree* sender, PRamulNode node, TColumnIndex column,
                                             const TTreePoint& p, bool& askParent, TPopupMenuHandle& menu) {
            EXPECT_EQ(sender, &tree);
            // The same point that the test passes to FindNodePopupMenu; it must arrive unchanged
            // with every question, however far up the chain the search has gone.
            EXPECT_EQ(p, (TTreePoint{12, 34}));
            // Recorded before answer runs, because answer may change askParent and the record has
            // to show what the tree passed in.
            asked.push_back({Name(node), column, askParent});
            answer(node, askParent, menu);
        };
    }

    // Declared before the tree that is built on it: members are constructed in this order and
    // destroyed in reverse, so the host exists for the tree's whole life.
    FakeTreeHost host;
    OperationsTree tree{host};
    PRamulNode top, child, grandchild;
    std::vector<TAsked> asked;
};

TEST_F(FindNodePopupMenuTest, Cases) {
    struct Case {
        const char* what;
        int handler;  // 0 none, 1 menu for the top level, 2 never a menu, 3 stop at once,
                      // 4 menu for the node itself, 5 stop on the second question
        PRamulNode* node;
        TColumnIndex column;
        TPopupMenuHandle expected;
        // The questions in the order they must be asked, from the start node upwards.
        std::vector<TAsked> asked;
    };
    // Each row traces one way for the search to end. With handler 5 the grandchild is asked and
    // leaves askParent true, the child is asked and clears it, and top is never reached, so two
    // questions are recorded. In the last row column 5 is passed in but -1 is recorded, and a null
    // node has no parent to go on to.
    const Case cases[] = {
        {"no handler", 0, &grandchild, 2, TPopupMenuHandle::None, {}},
        {"menu found at the top level", 1, &grandchild, 2, kTopMenu,
         {{"grandchild", 2, true}, {"child", 2, true}, {"top", 2, true}}},
        {"no menu anywhere: the root is never asked", 2, &grandchild, 2, TPopupMenuHandle::None,
         {{"grandchild", 2, true}, {"child", 2, true}, {"top", 2, true}}},
        {"handler clears askParent on the first question", 3, &grandchild, 0, TPopupMenuHandle::None,
         {{"grandchild", 0, true}}},
        {"the node's own menu", 4, &child, 1, kChildMenu, {{"child", 1, true}}},
        {"askParent is not reset between questions", 5, &grandchild, 3, TPopupMenuHandle::None,
         {{"grandchild", 3, true}, {"child", 3, true}}},
        {"no node: one question without a column", 1, nullptr, 5, TPopupMenuHandle::None, {{"nil", -1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all rows, so the questions of the previous row have to go
        // first.
        asked.clear();
        // Removes the previous row's handler as well; a row with handler 0 matches no case below
        // and must run with none installed.
        tree.OnGetPopupMenu = nullptr;
        switch (c.handler) {
            case 1:
                Handle([this](PRamulNode n, bool&, TPopupMenuHandle& m) {
                    if (n == top) m = kTopMenu;
                });
                break;
            case 2: Handle([](PRamulNode, bool&, TPopupMenuHandle&) {}); break;
            case 3: Handle([](PRamulNode, bool& askParent, TPopupMenuHandle&) { askParent = false; }); break;
            case 4:
                // Answers for the child only. The search starts there, so it must stop after one
                // question although askParent is still true.
                Handle([this](PRamulNode n, bool&, TPopupMenuHandle& m) {
                    if (n == child) m = kChildMenu;
                });
                break;
            case 5:
                Handle([this](PRamulNode n, bool& askParent, TPopupMenuHandle&) {
                    if (n == child) askParent = false;
                });
                break;
        }
        // The table holds the address of a fixture member, and a null address stands for a search
        // without a node.
        const PRamulNode node = c.node ? *c.node : nullptr;
        EXPECT_EQ(tree.FindNodePopupMenu(node, c.column, TTreePoint{12, 34}), c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

// Start and end calls nest and are counted. A cancel request is visible only while the count is
// above zero, and the log made by the two events shows at which moment the count and the request
// change.
TEST(TreeOperationBracket, NestsAndReportsCancelOnlyWhileRunning) {
    FakeTreeHost host;
    TBaseRamulTree tree(host);
    std::vector<std::string> log;
    tree.OnStartOperation = [&](TBaseRamulTree*, TRTOperationKind k) {
        // Logs the cancel answer from inside the event, which shows whether an old request is
        // still there when the start is announced.
        log.push_back("start " + std::to_string(int(k)) + " canceled=" + std::to_string(tree.OperationCanceled()));
    };
    tree.OnEndOperation = [&](TBaseRamulTree*, TRTOperationKind k) {
        // Logs the count from inside the event; the expected 1 and then 0 show that it is lowered
        // before the handler runs.
        log.push_back("end " + std::to_string(int(k)) + " count=" + std::to_string(tree.OperationCount()));
    };
    tree.CancelOperation();  // nothing runs: no request is kept
    EXPECT_FALSE(tree.OperationCanceled());

    tree.StartOperation(TRTOperationKind::okSortTree);
    tree.StartOperation(TRTOperationKind::okSortNode);
    tree.CancelOperation();
    EXPECT_TRUE(tree.OperationCanceled());
    tree.EndOperation(TRTOperationKind::okSortNode);
    EXPECT_TRUE(tree.OperationCanceled());  // the outer operation still runs
    tree.EndOperation(TRTOperationKind::okSortTree);
    // False because the count is back at zero. The request itself is still stored, as the next
    // start event shows.
    EXPECT_FALSE(tree.OperationCanceled());

    // A request left from the last operation is dropped by the next outermost start.
    tree.StartOperation(TRTOperationKind::okAutoFitColumns);
    // The start event just before this still saw the old request, so the drop comes after the
    // event and before StartOperation returns.
    EXPECT_FALSE(tree.OperationCanceled());
    tree.EndOperation(TRTOperationKind::okAutoFitColumns);
    // The entry "start 0 canceled=1" is the request left by the sort operations: the count is
    // already raised when the event fires, so the old request shows once more. The two sort starts
    // log 0 because the cancel call made with nothing running was not kept.
    EXPECT_EQ(log, (std::vector<std::string>{"start 3 canceled=0", "start 2 canceled=0", "end 2 count=1",
                                             "end 3 count=0", "start 0 canceled=1", "end 0 count=0"}));
    // An end without a start throws and must leave the count at zero, not take it below.
    EXPECT_THROW(tree.EndOperation(TRTOperationKind::okSortTree), ERamulTreeError);
    EXPECT_EQ(tree.OperationCount(), 0);
}

TEST(TreeCheckAnswers, NodeCheckImageUsesTheNodeItsStateAndHotness) {
    FakeTreeHost host;
    OperationsTree tree(host);
    PRamulNode node = tree.AddChildNode(nullptr);
    node->CheckType = TCheckType::ctCheckBox;
    node->CheckState = TCheckState::csCheckedNormal;
    using enum TCheckGlyph;
    // GetCheckImageIndex returns a plain number, with -1 for no image, so the glyphs are converted
    // before they are compared.
    const auto glyph = [](TCheckGlyph g) { return static_cast<int32_t>(g); };

    // The arguments only count without a node.
    EXPECT_EQ(tree.GetCheckImageIndex(node, TCheckType::ctRadioButton, TCheckState::csUncheckedNormal, false),
              glyph(BoxChecked));
    EXPECT_EQ(tree.GetCheckImageIndex(nullptr, TCheckType::ctRadioButton, TCheckState::csUncheckedNormal, true),
              glyph(RadioUnchecked));
    // A check type of none has no image at all, whatever the state says.
    EXPECT_EQ(tree.GetCheckImageIndex(nullptr, TCheckType::ctNone, TCheckState::csCheckedNormal, true), -1);
    tree.hot = node;
    EXPECT_EQ(tree.GetCheckImageIndex(node, TCheckType::ctNone, TCheckState::csUncheckedNormal, true),
              glyph(BoxCheckedHot));
    // Without a node nothing is hot.
    EXPECT_EQ(tree.GetCheckImageIndex(nullptr, TCheckType::ctCheckBox, TCheckState::csCheckedNormal, true),
              glyph(BoxChecked));
    node->States.Include(TRamulNodeState::vsDisabled);
    // The node is still the hot one here, so this also shows that the disabled image wins over the
    // hot one.
    EXPECT_EQ(tree.GetCheckImageIndex(node, TCheckType::ctNone, TCheckState::csUncheckedNormal, true),
              glyph(BoxCheckedDisabled));
    node->States.Exclude(TRamulNodeState::vsDisabled);
    // Disabling the whole tree has the same effect on the image as disabling the node, whose own
    // flag was just removed.
    tree.SetEnabled(false);
    EXPECT_EQ(tree.GetCheckImageIndex(node, TCheckType::ctNone, TCheckState::csUncheckedNormal, true),
              glyph(BoxCheckedDisabled));
    node->CheckType = TCheckType::ctTriStateCheckBox;
    node->CheckState = TCheckState::csMixedPressed;
    tree.SetEnabled(true);
    // The node is hot and enabled again, but a pressed state keeps its pressed image instead of
    // turning hot.
    EXPECT_EQ(tree.GetCheckImageIndex(node, TCheckType::ctNone, TCheckState::csUncheckedNormal, true),
              glyph(BoxMixedPressed));

    // A pressed state is advanced like its normal form: checked goes on to mixed, and the result
    // is the normal variant, not the pressed one.
    EXPECT_EQ(tree.NextCheckState(TCheckType::ctTriStateCheckBox, TCheckState::csCheckedPressed),
              TCheckState::csMixedNormal);
}

TEST(TreeRaisers, DefaultsAndTheReadOnlyCheck) {
    FakeTreeHost host;
    OperationsTree tree(host);
    PRamulNode a = tree.AddChildNode(nullptr);
    PRamulNode b = tree.AddChildNode(nullptr);
    // Unassigned events leave their defaults.
    TCheckState state = TCheckState::csCheckedNormal;
    EXPECT_TRUE(tree.RaiseChecking(a, state));
    EXPECT_TRUE(tree.RaiseNodeMoving(a, b));
    EXPECT_TRUE(tree.RaiseNodeCopying(a, b));
    // Zero means equal, so without a handler the raiser gives no order to two nodes.
    EXPECT_EQ(tree.RaiseCompareNodes(a, b, NoColumn), 0);
    EXPECT_TRUE(tree.RaiseFocusChanging(a, b, 0, 0));
    EXPECT_FALSE(tree.RaiseFocusChanging(a, b, NoColumn, 1));  // no column may take the focus yet

    // Handlers see the defaults and change them.
    int checkingCalls = 0;
    tree.OnChecking = [&](TBaseRamulTree*, PRamulNode, TCheckState& s, bool& allowed) {
        ++checkingCalls;
        EXPECT_TRUE(allowed);
        s = TCheckState::csMixedNormal;
    };
    tree.OnCompareNodes = [&](TBaseRamulTree*, PRamulNode n1, PRamulNode n2, TColumnIndex, int32_t& r) {
        EXPECT_EQ(r, 0);
        // The first node has the lower index, so comparing a with b gives -1 and replaces the
        // default 0.
        r = n1->Index < n2->Index ? -1 : 1;
    };
    tree.OnFocusChanging = [](TBaseRamulTree*, PRamulNode, PRamulNode, TColumnIndex, TColumnIndex, bool& allowed) {
        // Inverts the default instead of setting a fixed value, so the result also proves what the
        // handler was given: for NoColumn the default is false and the raiser must return true.
        allowed = !allowed;
    };
    EXPECT_TRUE(tree.RaiseChecking(a, state));
    EXPECT_EQ(state, TCheckState::csMixedNormal);
    EXPECT_EQ(tree.RaiseCompareNodes(a, b, NoColumn), -1);
    EXPECT_TRUE(tree.RaiseFocusChanging(a, b, NoColumn, 1));

    // A read-only tree refuses a check change without asking.
    tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | TRTMiscOption::toReadOnly);
    state = TCheckState::csCheckedNormal;
    EXPECT_FALSE(tree.RaiseChecking(a, state));
    EXPECT_EQ(state, TCheckState::csCheckedNormal);
    // Still the one call from before the tree became read-only, so the handler was not run; the
    // state it would have changed to mixed is untouched too.
    EXPECT_EQ(checkingCalls, 1);
}

}  // namespace
