// The shared cache worker: its life with the trees, its queue, the per-tree mailbox of state
// changes, and structural changes racing a build (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "tree/core/Ramulet.Core.Worker.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/CacheWait.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace quenvail::tree {
namespace {

using testing::FakeTreeHost;
using enum TRamulTreeState;

// Serves the main dispatcher until the worker has finished `count` builds in all.
bool WaitForBuilds(uint64_t count) {
    for (int round = 0; round < 400 && TreeWorker()->BuildCount() < count; ++round)
        rtl::MainDispatcher().RunPending(50);
    return TreeWorker()->BuildCount() >= count;
}

TEST(TreeWorker, MadeByTheFirstTreeAndEndedByTheLast) {
    ASSERT_EQ(TreeWorker(), nullptr);
    FakeTreeHost host;
    auto first = std::make_unique<TBaseRamulTree>(host);
    TTreeWorker* worker = TreeWorker();
    ASSERT_NE(worker, nullptr);
    {
        TBaseRamulTree second(host);
        EXPECT_EQ(TreeWorker(), worker);
        first.reset();
        EXPECT_EQ(TreeWorker(), worker);
    }
    EXPECT_EQ(TreeWorker(), nullptr);
}

TEST(TreeWorker, QueuedTwiceBuiltOnceAndAWindowlessTreeGetsNoStateChange) {
    bool workerStatesSeen = false;  // outlives the trees, whose ends change states too
    FakeTreeHost windowedHost, windowlessHost;
    windowlessHost.hasWindow = false;
    TBaseRamulTree windowed(windowedHost), windowless(windowlessHost);
    windowless.OnStateChange = [&](TBaseRamulTree*, TRamulTreeStates enter, TRamulTreeStates) {
        workerStatesSeen |= enter.ContainsAny(TRamulTreeStates{tsValidating, tsUseCache});
    };
    // The worker takes the windowed tree and waits for its first state change, which only
    // the dispatcher served below delivers: meanwhile the other tree is queued twice.
    windowed.SetRootNodeCount(2500);
    while (TreeWorker()->CurrentTree() != &windowed) std::this_thread::yield();
    const uint64_t before = TreeWorker()->BuildCount();
    windowless.SetRootNodeCount(3000);
    windowless.ValidateCache();
    ASSERT_TRUE(WaitForBuilds(before + 2));
    EXPECT_TRUE(windowed.HasTreeState(tsUseCache));
    EXPECT_EQ(TreeWorker()->BuildCount(), before + 2);
    // The window-less tree has its cache but never heard of the build.
    EXPECT_EQ(windowless.PositionCache().size(), 3u);
    EXPECT_FALSE(workerStatesSeen);
    EXPECT_FALSE(windowless.HasTreeState(tsUseCache));
    // Nothing is built twice later either.
    rtl::MainDispatcher().RunPending(0);
    EXPECT_EQ(TreeWorker()->BuildCount(), before + 2);
}

// A tree that checks, each time a change stops the worker, what the stop promises: no
// stale cache in use, the cache marked stale when a build was cut short, and nothing else
// run by the main thread while it waited.
class CheckedTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;
    int queuedCallsRun = 0;
    int interruptedBuilds = 0;
    int failures = 0;

    void InterruptValidation() override {
        const bool building = TreeWorker() && TreeWorker()->CurrentTree() == this;
        const int callsBefore = queuedCallsRun;
        TBaseRamulTree::InterruptValidation();
        if (queuedCallsRun != callsBefore) ++failures;
        if (building) {
            ++interruptedBuilds;
            if (HasTreeState(tsUseCache) || !HasTreeState(tsValidationNeeded)) ++failures;
        }
    }
};

TEST(TreeWorker, StructuralChangesWhileTheWorkerBuilds) {
    FakeTreeHost host;
    CheckedTree tree(host);
    tree.BeginUpdate();
    tree.SetRootNodeCount(40000);
    std::vector<PRamulNode> nodes;
    for (PRamulNode n = tree.FirstNodeNoInit(); n; n = tree.NextNodeNoInit(n)) nodes.push_back(n);
    std::mt19937 random(79);
    for (int i = 0; i < 10000; ++i) nodes.push_back(tree.AddChildNode(nodes[random() % 40000]));
    tree.FullExpand();
    tree.EndUpdate();
    ASSERT_GT(tree.VisibleCount(), 49000u);

    // Changes among the first rows (and what they add): the worker builds the whole list
    // each time, while the main thread's own walks to a changed row stay short.
    std::vector<PRamulNode> near(nodes.begin(), nodes.begin() + 1000);
    const auto pick = [&] { return near[random() % near.size()]; };
    for (int step = 0; step < 10000; ++step) {
        // A call queued for the main thread must wait for the main loop, not run in a wait.
        rtl::MainDispatcher().Queue([&tree] { ++tree.queuedCallsRun; });
        switch (random() % 5) {
            case 0: near.push_back(tree.AddChildNode(pick())); break;
            case 1: {
                const size_t index = random() % near.size();
                if (near[index]->ChildCount == 0) {
                    tree.DeleteNode(near[index]);
                    near[index] = near.back();
                    near.pop_back();
                }
                break;
            }
            case 2: tree.ToggleNode(pick()); break;
            case 3: tree.SetNodeFiltered(pick(), random() % 2 == 0); break;
            case 4: tree.SetNodeHeight(pick(), 10 + random() % 30); break;
        }
        // Now and then the main loop runs, so that builds finish and are taken into use.
        if (step % 64 == 0) rtl::MainDispatcher().RunPending(0);
    }
    EXPECT_EQ(tree.failures, 0);
    EXPECT_GT(tree.interruptedBuilds, 0);
    ASSERT_TRUE(testing::WaitForCache(tree));
    // The cache that came out of all this matches the rows.
    uint32_t top = 0, index = 0;
    for (PRamulNode n = tree.FirstVisibleNodeNoInit(); n; n = tree.NextVisibleNodeNoInit(n), ++index) {
        if (index % kCacheThreshold == 0) {
            uint32_t cachedTop = 0;
            EXPECT_EQ(tree.FindInPositionCache(n, cachedTop), n);
            EXPECT_EQ(cachedTop, top);
        }
        top += n->NodeHeight;
    }
    RecordProperty("interruptedBuilds", tree.interruptedBuilds);
    rtl::MainDispatcher().RunPending(0);
}

}  // namespace
}  // namespace quenvail::tree
