// What the request base gives every client: the pending action an engine handler leaves
// for the next Step, and the walk over the endpoints a request tries in turn.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/sockets/Wirelo.Async.Request.h"
#include "net/sockets/tests/LoopbackPeer.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;

namespace {

enum class TTestAction : uint8_t { None = 0, Read = 1, Close = 2 };

// A request that listens on a loopback UDP port; its read handler only records an
// action, and its Step carries the action out.
class ListeningRequest : public TWireloAsyncRequest {
public:
    explicit ListeningRequest(TWireloAsyncEngine& engine) {
        Handle = engine.NewUdp();
        Handle->Bind(TEndpoint{false, "127.0.0.1", 0, 0});
        Handle->OnRead = [this](TWireloAsyncHandle*) { SetPendingAction(TTestAction::Read); };
        Deadline = kFar;
    }
    void Step(uint64_t) override {
        const TTestAction action = TakePendingAction<TTestAction>();
        taken.push_back(action);
        if (action == TTestAction::Read) {
            TEndpoint from;
            char buffer[64];
            const size_t n = Handle->ReceiveFrom(from, buffer, sizeof buffer);
            received.assign(buffer, n);
            Finished = true;
            ReleaseHandle();
        }
    }
    uint16_t Port() const { return LocalPort(Handle->Socket()); }
    // The protected operations, as a handler of a client would use them.
    using TWireloAsyncRequest::HasPendingAction;
    using TWireloAsyncRequest::PendingAction;
    using TWireloAsyncRequest::SetPendingAction;
    using TWireloAsyncRequest::TakePendingAction;

    static constexpr uint64_t kFar = 1000000;
    std::vector<TTestAction> taken;
    std::string received;
};

class ListeningManager : public TWireloAsyncRequestManager {
public:
    using TWireloAsyncRequestManager::TWireloAsyncRequestManager;
    ListeningRequest* Listen() {
        return static_cast<ListeningRequest*>(AddRequest(std::make_unique<ListeningRequest>(Engine())));
    }
};

// A request that only exposes its address walker.
class WalkingRequest : public TWireloAsyncRequest {
public:
    void Step(uint64_t) override {}
    using TWireloAsyncRequest::Addresses;
};

TEndpoint Ep(const char* address, uint16_t port) { return TEndpoint{false, address, port, 0}; }

}  // namespace

TEST(AsyncRequestBase, PendingActionAsksForAStepAtOnceAndIsTakenOnce) {
    TWireloAsyncEngine engine;
    ListeningRequest r(engine);
    EXPECT_FALSE(r.HasPendingAction());
    EXPECT_EQ(r.PendingAction<TTestAction>(), TTestAction::None);

    r.SetPendingAction(TTestAction::Close);
    EXPECT_EQ(r.Deadline, 0u);
    EXPECT_TRUE(r.HasPendingAction());
    EXPECT_EQ(r.PendingAction<TTestAction>(), TTestAction::Close);  // reading leaves it pending
    r.SetPendingAction(TTestAction::Read);                           // the last one recorded wins
    EXPECT_EQ(r.PendingAction<TTestAction>(), TTestAction::Read);

    r.Deadline = 500;
    EXPECT_EQ(r.TakePendingAction<TTestAction>(), TTestAction::Read);
    EXPECT_EQ(r.Deadline, 500u) << "taking an action leaves the deadline to the step";
    EXPECT_FALSE(r.HasPendingAction());
    EXPECT_EQ(r.TakePendingAction<TTestAction>(), TTestAction::None);
}

TEST(AsyncRequestBase, EngineHandlerRecordsAndTheNextServiceCarriesItOut) {
    TWireloAsyncEngine engine;
    ListeningManager manager(&engine, "Test");
    ListeningRequest* r = manager.Listen();
    Fd peer = BindUdp();
    ASSERT_TRUE(peer.Valid());

    // Nothing pending: the step finds no action and the manager may wait for the deadline.
    EXPECT_EQ(manager.Service(1000), ListeningRequest::kFar - 1000);
    ASSERT_EQ(r->taken.size(), 1u);
    EXPECT_EQ(r->taken[0], TTestAction::None);

    const sockaddr_in to = Loopback4("127.0.0.1", r->Port());
    ASSERT_EQ(::sendto(peer.Get(), "ping", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 4);
    for (int i = 0; i < 100 && !r->HasPendingAction(); ++i) engine.Poll(10);
    ASSERT_TRUE(r->HasPendingAction());
    EXPECT_EQ(r->Deadline, 0u);
    EXPECT_TRUE(r->received.empty()) << "the handler must leave the work to Step";

    // The next Service takes the action once; the datagram is read there and the request ends.
    ASSERT_EQ(manager.Service(1001), TWireloAsyncRequestManager::kNoWait);
    EXPECT_EQ(manager.PendingCount(), 0u);
    engine.Poll(0);
    EXPECT_EQ(engine.HandleCount(), 0u);
}

TEST(AsyncRequestBase, AddressWalkerTriesEachEndpointOnceAndKeepsTheLastFailure) {
    WalkingRequest r;
    TWireloAddressWalker& walker = r.Addresses();
    // Nothing resolved yet: exhausted at once; Current raises rather than reading past the end.
    EXPECT_TRUE(walker.Exhausted());
    EXPECT_THROW(walker.Current(), EWireloException);
    walker.Next();
    EXPECT_EQ(walker.Index(), 0u);

    walker.Reset({Ep("10.0.0.1", 80), Ep("10.0.0.2", 80), Ep("10.0.0.3", 8080)});
    ASSERT_FALSE(walker.Exhausted());
    EXPECT_EQ(walker.Count(), 3u);
    EXPECT_EQ(walker.Current(), Ep("10.0.0.1", 80));
    EXPECT_TRUE(walker.LastFailure().empty());

    walker.Skip("no answer from 10.0.0.1");
    EXPECT_EQ(walker.Index(), 1u);
    EXPECT_EQ(walker.Current(), Ep("10.0.0.2", 80));
    EXPECT_EQ(walker.LastFailure(), "no answer from 10.0.0.1");
    walker.ClearFailure();  // the second one answered
    EXPECT_TRUE(walker.LastFailure().empty());
    walker.Next();
    EXPECT_EQ(walker.Current(), Ep("10.0.0.3", 8080));
    walker.Skip("refused by 10.0.0.3");
    EXPECT_TRUE(walker.Exhausted());
    EXPECT_EQ(walker.LastFailure(), "refused by 10.0.0.3");
    EXPECT_THROW(walker.Current(), EWireloException);
    walker.Skip("once more");  // past the end nothing moves
    EXPECT_EQ(walker.Index(), 3u);
    EXPECT_TRUE(walker.Exhausted());

    // A new list starts over, with the old failure forgotten.
    walker.Reset({Ep("10.0.0.9", 80)});
    EXPECT_FALSE(walker.Exhausted());
    EXPECT_EQ(walker.Index(), 0u);
    EXPECT_EQ(walker.Current(), Ep("10.0.0.9", 80));
    EXPECT_TRUE(walker.LastFailure().empty());
    EXPECT_EQ(WalkingRequest().Addresses().Count(), 0u) << "every request walks its own list";
}
