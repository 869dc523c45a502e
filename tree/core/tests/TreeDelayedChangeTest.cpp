// Plain changes (OnChange) as the selection reports them: at once without a delay, one report
// for the last node after a burst with a delay, and held back inside an update bracket.

#include <gtest/gtest.h>

#include <vector>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

using namespace quenvail::tree;
using quenvail::tree::testing::FakeTreeHost;

namespace {

// Drives the tree's Change on a fake clock and checks which node OnChange names and at what time.
// The fixture's handler stamps each report with host.Now(), and the tests compare the collected
// list with the expected pairs, moving the clock by hand between changes.
struct TReport {
    PRamulNode node;
    uint64_t at;
    bool operator==(const TReport&) const = default;
};

class DelayedChangeTest : public ::testing::Test {
protected:
    DelayedChangeTest() {
        for (int i = 0; i < 3; ++i) nodes.push_back(tree.AddChildNode(nullptr));
        tree.OnChange = [this](TBaseRamulTree*, PRamulNode node) { reports.push_back({node, host.Now()}); };
    }
    ~DelayedChangeTest() override { tree.OnChange = nullptr; }

    // The tree is built on the host and its handler fills the reports, so both are declared before
    // it and destroyed after it.
    FakeTreeHost host;
    std::vector<TReport> reports;
    TBaseRamulTree tree{host};
    std::vector<PRamulNode> nodes;
};

TEST_F(DelayedChangeTest, WithoutDelayEachChangeReportsAtOnce) {
    const uint64_t start = host.Now();
    tree.Change(nodes[0]);
    tree.Change(nullptr);
    EXPECT_EQ(reports, (std::vector<TReport>{{nodes[0], start}, {nullptr, start}}));
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsChangePending));
}

TEST_F(DelayedChangeTest, ABurstGivesOneReportForTheLastNodeAfterTheDelay) {
    tree.SetChangeDelay(200);
    const uint64_t start = host.Now();
    tree.Change(nodes[0]);
    host.Advance(50);
    tree.Change(nodes[1]);
    host.Advance(50);
    tree.Change(nodes[2]);
    EXPECT_TRUE(tree.HasTreeState(TRamulTreeState::tsChangePending));
    // Each change starts the wait of 200 again: with changes at 0, 50 and 100 the report is due at
    // 100 + 200 = 300, so at 299 the list is still empty.
    host.Advance(199);
    EXPECT_TRUE(reports.empty());
    host.Advance(1);
    EXPECT_EQ(reports, (std::vector<TReport>{{nodes[2], start + 300}}));
    EXPECT_FALSE(tree.HasTreeState(TRamulTreeState::tsChangePending));
    EXPECT_EQ(tree.LastChangedNode(), nullptr);
    host.Advance(1000);  // the timer is gone
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(DelayedChangeTest, InsideAnUpdateTheReportWaitsForTheOutermostEnd) {
    tree.SetChangeDelay(100);
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.Change(nodes[1]);
    host.Advance(500);
    tree.EndUpdate();
    EXPECT_TRUE(reports.empty());
    const uint64_t end = host.Now();
    // The delay of 100 ran out inside the bracket, so the outermost end reports at once instead of
    // starting a new wait.
    tree.EndUpdate();
    EXPECT_EQ(reports, (std::vector<TReport>{{nodes[1], end}}));
    host.Advance(500);
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
