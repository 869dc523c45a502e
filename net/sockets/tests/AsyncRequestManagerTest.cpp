#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/sockets/Wirelo.Async.Request.h"

using namespace quenvail::net;

namespace {

// A request that records its steps and completes when told to (or when it failed).
class ScriptedRequest : public TWireloAsyncRequest {
public:
    ScriptedRequest(int id, std::vector<int>& activations, std::function<void(ScriptedRequest&)> onDone = nullptr)
        : id_(id), activations_(activations), onDone_(std::move(onDone)) {
        Deadline = 0;
    }
    void Step(uint64_t) override {
        if (steps_++ == 0) activations_.push_back(id_);
        if (finishNow || Failed) {
            Finished = true;
            ReleaseHandle();
            if (onDone_) onDone_(*this);
        }
    }
    void Adopt(TWireloAsyncHandle* h) { Handle = h; }
    bool finishNow = false;
    int steps() const { return steps_; }

private:
    int id_;
    int steps_ = 0;
    std::vector<int>& activations_;
    std::function<void(ScriptedRequest&)> onDone_;
};

class TestManager : public TWireloAsyncRequestManager {
public:
    using TWireloAsyncRequestManager::TWireloAsyncRequestManager;
    ScriptedRequest* Submit(int id, std::vector<int>& activations, std::function<void(ScriptedRequest&)> onDone = nullptr) {
        return static_cast<ScriptedRequest*>(AddRequest(std::make_unique<ScriptedRequest>(id, activations, std::move(onDone))));
    }
};

}  // namespace

TEST(AsyncRequestManager, FortyRequestsUnderALimitOfSixteenActivateInOrder) {
    TWireloAsyncEngine engine;
    TestManager manager(&engine, "Test");
    manager.MaxActive = 16;
    std::vector<int> activations;
    std::vector<ScriptedRequest*> requests;
    for (int i = 0; i < 40; ++i) requests.push_back(manager.Submit(i, activations));

    manager.Service(1000);
    ASSERT_EQ(activations.size(), 16u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(requests[i]->Active, i < 16) << i;

    // A request that fails while waiting for a place is stepped at once, beyond the limit,
    // and purged by the same call once that step completes it.
    requests[30]->Failed = true;
    // Five places free up: exactly the next five in submission order take them.
    for (int i = 0; i < 5; ++i) requests[i]->finishNow = true;
    manager.Service(1001);
    EXPECT_EQ(manager.PendingCount(), 34u);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(i);
    expected.push_back(30);
    EXPECT_EQ(activations, expected);
    // The freed places were filled before the call returned; those start at the next one.
    for (int i = 5; i < 40; ++i) {
        if (i == 30) continue;  // freed
        EXPECT_EQ(requests[i]->Active, i < 21) << i;
    }

    // Finishing the active ones round by round activates the rest in submission order.
    std::set<int> live;
    for (int i = 5; i < 40; ++i)
        if (i != 30) live.insert(i);
    for (int round = 0; round < 10 && !live.empty(); ++round) {
        std::vector<int> finishing;
        for (int id : live)
            if (requests[id]->Active) {
                requests[id]->finishNow = true;
                finishing.push_back(id);
            }
        manager.Service(2000 + round);  // steps and frees the finishing ones
        for (int id : finishing) live.erase(id);
    }
    EXPECT_EQ(manager.PendingCount(), 0u);
    for (int i = 16; i < 40; ++i)
        if (i != 30) expected.push_back(i);
    EXPECT_EQ(activations, expected);
}

TEST(AsyncRequestManager, ServiceAnswersTheWaitUntilTheNearestDeadline) {
    TWireloAsyncEngine engine;
    TestManager manager(&engine, "Test");
    std::vector<int> activations;
    EXPECT_EQ(manager.Service(500), 2147483647u);
    EXPECT_EQ(manager.PendingCount(), 0u);

    ScriptedRequest* a = manager.Submit(1, activations);
    EXPECT_EQ(manager.PendingCount(), 1u);
    // Step leaves the deadline at 0: due at once.
    EXPECT_EQ(manager.Service(1000), 0u);
    a->Deadline = 1250;
    ScriptedRequest* b = manager.Submit(2, activations);
    b->Deadline = 1700;
    EXPECT_EQ(manager.Service(1000), 250u);
    a->Deadline = TWireloAsyncRequest::kNoDeadline;
    b->Deadline = TWireloAsyncRequest::kNoDeadline;
    EXPECT_EQ(manager.Service(1000), 2147483647u);
    b->Deadline = 1000 + 5000000000ULL;
    EXPECT_EQ(manager.Service(1000), 2147483647u);
    b->Deadline = 900;  // already past
    EXPECT_EQ(manager.Service(1000), 0u);

    // With a limit, requests still waiting for a place do not shorten the wait.
    TestManager limited(&engine, "Limited");
    limited.MaxActive = 1;
    ScriptedRequest* first = limited.Submit(1, activations);
    ScriptedRequest* waiting = limited.Submit(2, activations);
    limited.Service(1000);
    first->Deadline = 1400;
    waiting->Deadline = 1001;
    EXPECT_EQ(limited.Service(1000), 400u);
}

TEST(AsyncRequestManager, ServiceFromACompletionHandlerRaisesTheReentryError) {
    TWireloAsyncEngine engine;
    TestManager manager(&engine, "DNS");
    std::vector<int> activations;
    std::string error;
    ScriptedRequest* r = manager.Submit(1, activations, [&](ScriptedRequest&) {
        try {
            manager.Service(1);
        } catch (const EWireloException& e) {
            error = e.what();
        }
    });
    r->finishNow = true;
    manager.Service(1);
    EXPECT_EQ(error, "DNS: Service is already running: a handler must not pump its own manager");
    EXPECT_EQ(manager.PendingCount(), 0u);
    EXPECT_NO_THROW(manager.Service(2));
}

TEST(AsyncRequestManager, AnExceptionInStepLeavesTheManagerUsable) {
    class Throwing : public TWireloAsyncRequest {
    public:
        void Step(uint64_t) override {
            if (++calls == 1) throw EWireloException("step failed");
            Finished = true;
        }
        int calls = 0;
    };
    TWireloAsyncEngine engine;
    TWireloAsyncRequestManager manager(&engine, "Test");
    manager.AddRequest(std::make_unique<Throwing>());
    EXPECT_THROW(manager.Service(1), EWireloException);
    EXPECT_NO_THROW(manager.Service(2));
    EXPECT_EQ(manager.PendingCount(), 0u);
}

TEST(AsyncRequestManager, AManagerNeedsAnEngineAndFreesItsRequestsHandles) {
    try {
        TWireloAsyncRequestManager manager(nullptr, "SNMP");
        FAIL() << "no engine";
    } catch (const EWireloException& e) {
        EXPECT_STREQ(e.what(), "SNMP: an async manager needs an engine");
        EXPECT_EQ(e.ErrorCode(), 0);
    }

    TWireloAsyncEngine engine;
    std::vector<int> activations;
    bool eventReached = false;
    {
        TestManager manager(&engine, "Test");
        ScriptedRequest* r = manager.Submit(1, activations);
        TWireloAsyncUdp* h = engine.NewUdp();
        h->OnError = [&](TWireloAsyncHandle*, uint32_t) { eventReached = true; };
        r->Adopt(h);
        // Destroying the manager frees the request, which gives its handle back with the
        // events cleared.
    }
    EXPECT_EQ(engine.HandleCount(), 1u);
    engine.Poll(0);
    EXPECT_EQ(engine.HandleCount(), 0u);
    EXPECT_FALSE(eventReached);
}

TEST(AsyncRequestManagerDeathTest, AnEngineDestroyedBeforeAManagerEndsTheProcess) {
    // One of two managers goes first; the one still attached must stop the engine's end.
    EXPECT_DEATH(
        {
            auto engine = std::make_unique<TWireloAsyncEngine>();
            auto first = std::make_unique<TWireloAsyncRequestManager>(engine.get(), "DNS");
            TWireloAsyncRequestManager second(engine.get(), "HTTP");
            first.reset();
            engine.reset();
        },
        "TWireloAsyncEngine destroyed while 1 request manager\\(s\\) still use it: "
        "destroy the managers before their engine");
}
