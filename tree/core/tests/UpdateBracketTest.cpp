// The state set, the update bracket and the coalesced, possibly delayed notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using enum TRamulTreeState;
using enum TChangeReason;
using enum TRTUpdateState;
using testing::FakeTreeHost;

// Checks when a tree tells its handlers about changes: held back inside BeginUpdate/EndUpdate,
// merged while a change delay runs, or delivered at once. The fixture hooks three tree events and
// logs their calls, stamping the reports with the fake host's clock, so a test acts on the tree,
// moves time with host.Advance and then compares the logs. Redraw counters and running timers are
// read from the same host. The later tests look at the state set itself: what OnStateChange is
// given, what a handler may do inside it, and how states map to bits.
struct Report {
    PRamulNode node;
    TChangeReason reason;
    uint64_t at;
    bool operator==(const Report&) const = default;
};

// The member order matters: the tree is declared last, so it is destroyed first, while the host it
// refers to and the vectors its handlers write to still exist.
struct BracketFixture : ::testing::Test {
    FakeTreeHost host;
    std::vector<TRTUpdateState> updates;
    std::vector<Report> structureReports;
    std::vector<Report> changeReports;
    TBaseRamulTree tree{host};

    void SetUp() override {
        tree.OnUpdating = [this](TBaseRamulTree*, TRTUpdateState s) { updates.push_back(s); };
        tree.OnStructureChange = [this](TBaseRamulTree*, PRamulNode n, TChangeReason r) {
            structureReports.push_back({n, r, host.Now()});
        };
        // OnChange passes no reason, so crIgnore fills the field and both lists can be compared as
        // Report values.
        tree.OnChange = [this](TBaseRamulTree*, PRamulNode n) { changeReports.push_back({n, crIgnore, host.Now()}); };
    }
};

TEST_F(BracketFixture, NestedBracketsDeliverOnceAtTheOutermostEnd) {
    tree.SetRootNodeCount(2);
    // SetRootNodeCount has already been logged; clearing leaves only what the bracket itself
    // causes.
    structureReports.clear();
    updates.clear();
    host.redrawOffCount = host.redrawOnCount = 0;
    tree.BeginUpdate();
    tree.BeginUpdate();
    PRamulNode added = tree.AddChildNode(nullptr);
    tree.AddChildNode(added);
    tree.DeleteNode(tree.RootNode()->FirstChild);
    tree.EndUpdate();
    EXPECT_TRUE(structureReports.empty()) << "nothing before the outermost end";
    EXPECT_TRUE(tree.HasTreeState(tsUpdating));
    EXPECT_EQ(host.redrawOffCount, 1);
    EXPECT_EQ(host.redrawOnCount, 0);
    tree.EndUpdate();
    // One entry for each of the four bracket calls; the three edits in between add none.
    EXPECT_EQ(updates, (std::vector<TRTUpdateState>{usBegin, usUpdate, usUpdate, usEnd}));
    ASSERT_EQ(structureReports.size(), 1u);
    EXPECT_EQ(structureReports[0].reason, crAccumulated);
    EXPECT_EQ(host.redrawOnCount, 1);
    EXPECT_FALSE(tree.HasTreeState(tsUpdating));
    EXPECT_FALSE(tree.HasTreeState(tsStructureChangePending));
    // Two nodes at the start, two added and one deleted leave three; the fourth is the root, which
    // counts itself.
    EXPECT_EQ(tree.RootNode()->TotalCount, 4u);
}

TEST_F(BracketFixture, RedrawIsSuspendedOnlyForAVisibleWindow) {
    for (auto [window, visible] : {std::pair{true, true}, {true, false}, {false, true}}) {
        host.hasWindow = window;
        host.visible = visible;
        host.redrawOffCount = host.redrawOnCount = 0;
        tree.BeginUpdate();
        tree.EndUpdate();
        EXPECT_EQ(host.redrawOffCount, window && visible ? 1 : 0);
        // Calls must balance: a host that counts suspensions, as TDrawnTreeHost does, would
        // otherwise stay unpainted.
        EXPECT_EQ(host.redrawOnCount, host.redrawOffCount);
    }
}

TEST_F(BracketFixture, UnmatchedEndUpdateKeepsTheCountAtZero) {
    tree.EndUpdate();
    EXPECT_EQ(tree.UpdateCount(), 0u);
    EXPECT_EQ(updates, (std::vector<TRTUpdateState>{usEnd}));
}

TEST_F(BracketFixture, AddingOutsideABracketReportsAccumulated) {
    PRamulNode node = tree.AddChildNode(nullptr);
    ASSERT_EQ(structureReports.size(), 1u);
    // No delay is set, so the report is there without any Advance. It names no node, while
    // SetChildCount below names the parent and a precise reason.
    EXPECT_EQ(structureReports[0], (Report{nullptr, crAccumulated, host.Now()}));
    tree.SetChildCount(node, 2);
    ASSERT_EQ(structureReports.size(), 2u);
    EXPECT_EQ(structureReports[1].node, node);
    EXPECT_EQ(structureReports[1].reason, crChildAdded);
    tree.DeleteChildren(node);
    EXPECT_EQ(structureReports.back().reason, crChildDeleted);
}

TEST_F(BracketFixture, ChangeDelayCoalescesIntoOneLateReport) {
    tree.SetChangeDelay(100);
    const uint64_t start = host.Now();
    tree.AddChildNode(nullptr);
    host.Advance(50);
    tree.AddChildNode(nullptr);
    EXPECT_TRUE(structureReports.empty());
    // The second add, at 50, restarts the delay of 100, so the report is due at 150: at 149 there
    // is nothing, and one more millisecond brings it.
    host.Advance(99);
    EXPECT_TRUE(structureReports.empty());
    host.Advance(1);
    ASSERT_EQ(structureReports.size(), 1u);
    EXPECT_EQ(structureReports[0], (Report{nullptr, crAccumulated, start + 150}));
    EXPECT_FALSE(host.TimerRunning(StructureChangeTimer));
    host.Advance(1000);
    EXPECT_EQ(structureReports.size(), 1u);

    // Plain changes the same way, on their own timer; synchronous mode delivers at once.
    tree.Change(tree.RootNode()->FirstChild);
    host.Advance(60);
    PRamulNode last = tree.RootNode()->LastChild;
    tree.Change(last);
    EXPECT_TRUE(host.TimerRunning(ChangeTimer));
    host.Advance(100);
    // The clock stood at start + 1150 for the first change; the second, 60 later, restarts the
    // delay of 100, which gives 160. Only the node of the latest change is reported.
    EXPECT_EQ(changeReports, (std::vector<Report>{{last, crIgnore, start + 1150 + 160}}));
    tree.ChangeTreeState(tsSynchMode, {});
    tree.Change(nullptr);
    EXPECT_EQ(changeReports.size(), 2u);
}

TEST_F(BracketFixture, DelayedReportWaitsForTheBracketInstead) {
    tree.SetChangeDelay(100);
    tree.BeginUpdate();
    tree.SetRootNodeCount(2);
    tree.Change(nullptr);
    // Five times the delay passes, yet the open bracket holds both reports back; EndUpdate then
    // delivers them without a further wait.
    host.Advance(500);
    EXPECT_TRUE(structureReports.empty());
    tree.EndUpdate();
    EXPECT_EQ(structureReports.size(), 1u);
    EXPECT_EQ(changeReports.size(), 1u);
    EXPECT_FALSE(host.TimerRunning(StructureChangeTimer));
    EXPECT_FALSE(host.TimerRunning(ChangeTimer));
}

TEST_F(BracketFixture, StateChangesReportWhatWasPassedOnlyWhenTheSetMoves) {
    std::vector<std::pair<TRamulTreeStates, TRamulTreeStates>> seen;
    tree.OnStateChange = [&](TBaseRamulTree*, TRamulTreeStates enter, TRamulTreeStates leave) {
        seen.emplace_back(enter, leave);
    };
    tree.ChangeTreeState(tsPainting, {});
    tree.ChangeTreeState(tsPainting, tsHint);  // nothing moves
    // tsHint is entered and left in one call, so it ends absent; tsSizing still moves the set,
    // which is why the handler runs.
    tree.ChangeTreeState({tsHint, tsSizing}, {tsHint});
    EXPECT_FALSE(tree.HasTreeState(tsHint)) << "a state in both sets ends absent";
    EXPECT_TRUE(tree.HasTreeState(tsSizing));
    ASSERT_EQ(seen.size(), 2u);
    // The handler gets the two sets as passed, not the difference: tsHint is listed although it
    // was absent before and after.
    EXPECT_EQ(seen[1].first, (TRamulTreeStates{tsHint, tsSizing}));
    EXPECT_EQ(seen[1].second, TRamulTreeStates(tsHint));

    // A handler may change states itself under the same lock.
    tree.OnStateChange = [&](TBaseRamulTree* t, TRamulTreeStates enter, TRamulTreeStates) {
        // The inner call runs this handler again, but with tsThumbTracking only, so the nesting
        // ends there.
        if (enter.Contains(tsScrolling)) t->ChangeTreeState(tsThumbTracking, {});
    };
    tree.ChangeTreeState(tsScrolling, {});
    EXPECT_TRUE(tree.HasTreeState(tsThumbTracking));
    EXPECT_TRUE(tree.HasTreeState(tsScrolling));

    // A handler that raises leaves the lock released.
    tree.OnStateChange = [](TBaseRamulTree*, TRamulTreeStates, TRamulTreeStates) {
        throw ERamulTreeError("refused");
    };
    EXPECT_THROW(tree.ChangeTreeState(tsDragging, {}), ERamulTreeError);
    tree.OnStateChange = nullptr;
    // The exception also stops the change itself: the refused state is not in the set afterwards.
    EXPECT_FALSE(tree.HasTreeState(tsDragging));
    EXPECT_TRUE(tree.IsMouseSelecting() == false);
}

TEST(TreeStateNames, FortyEightInBitOrder) {
    EXPECT_STREQ(TreeStateName(TRamulTreeState::tsCancelHintAnimation), "tsCancelHintAnimation");
    EXPECT_STREQ(TreeStateName(TRamulTreeState::tsWindowCreating), "tsWindowCreating");
    // The last state sits at bit 47, so there are 48, which fit the 64 bits of Raw(). A state
    // inserted before it shifts that bit and fails here.
    EXPECT_EQ(static_cast<unsigned>(TRamulTreeState::tsWindowCreating) + 1, TreeStateCount);
    EXPECT_EQ(TRamulTreeStates(TRamulTreeState::tsWindowCreating).Raw(), uint64_t{1} << 47);
}

}  // namespace
}  // namespace quenvail::tree
