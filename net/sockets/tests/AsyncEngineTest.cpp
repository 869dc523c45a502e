/*
 * Runs a real engine against loopback sockets and checks what its handles report. Each test builds
 * its own engine, sets lambdas on the handles and calls Poll on the test's own thread; the lambdas
 * write to locals captured by reference, and the test asserts on those. The engine owns the
 * handles and a test holds plain pointers, so once an error event has been delivered, or a
 * released handle has been through a poll, the pointer must not be used and only HandleCount can
 * be asked. A refused connect takes two polls: one finds the failure and marks the handle, the
 * next delivers it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "net/sockets/Wirelo.Async.h"
#include "net/sockets/Wirelo.Sys.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using quenvail::rtl::GetTickCount64;

namespace {

// Port 0 makes a bind take a free port chosen by the system; the tests read it back with
// LocalPort.
TEndpoint Local(uint16_t port) { return TEndpoint{false, "127.0.0.1", port, 0}; }

// Polls until the predicate holds; false when it did not within the limit.
bool PumpUntil(TWireloAsyncEngine& engine, const std::function<bool()>& done, uint64_t limitMs = 5000) {
    const uint64_t start = GetTickCount64();
    // The predicate is checked before the first poll, so a condition that already holds costs no
    // wait. Polling in slices of 50 ms means the limit can be overrun by about one slice. An
    // exception leaving a handler passes through to the test.
    while (!done()) {
        if (GetTickCount64() - start > limitMs) return false;
        engine.Poll(50);
    }
    return true;
}

// CPU time used by the whole process, all threads included, so only the difference of two readings
// is useful. For example, 2 s and 500000000 ns give 2500.0.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

TEST(AsyncEngine, RefusedConnectFailsAtTheNextPollAndNeverConnects) {
    TWireloAsyncEngine engine;
    TWireloAsyncTcp* h = engine.NewTcp();
    bool connected = false;
    int errors = 0;
    uint32_t code = 0;
    THandleState stateBeforeDeliveringPoll = THandleState::hsNew;
    h->OnConnect = [&](TWireloAsyncHandle*) { connected = true; };
    h->OnError = [&](TWireloAsyncHandle*, uint32_t c) {
        ++errors;
        code = c;
    };
    h->Connect(Local(ClosedPort()));

    const uint64_t start = GetTickCount64();
    // PumpUntil does not fit here, because the state has to be sampled before every single poll.
    while (errors == 0 && GetTickCount64() - start < 5000) {
        // The state is read ahead of the poll because the poll that delivers the error also frees
        // the handle; reading it afterwards would touch freed memory.
        const THandleState before = h->State();
        engine.Poll(50);
        if (errors != 0) stateBeforeDeliveringPoll = before;
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(code, static_cast<uint32_t>(ECONNREFUSED));
    EXPECT_FALSE(connected);
    // The failure was found by one poll and delivered at the start of the next one.
    EXPECT_EQ(stateBeforeDeliveringPoll, THandleState::hsErrorPending);
    EXPECT_EQ(engine.HandleCount(), 0u);
}

TEST(AsyncEngine, PeerCloseGivesOneEmptyReadThenTheErrorEvent) {
    Fd listener = Listen();
    ASSERT_TRUE(listener.Valid());
    TWireloAsyncEngine engine;
    TWireloAsyncTcp* h = engine.NewTcp();
    bool connected = false;
    std::string received;
    int emptyReads = 0;
    int errors = 0;
    // Starts at a value other than the expected 0, so the later check proves that the handler
    // really stored a code.
    uint32_t code = 99;
    bool readAfterClose = false;
    h->OnConnect = [&](TWireloAsyncHandle*) { connected = true; };
    h->OnRead = [&](TWireloAsyncHandle* s) {
        // Tested before the counter goes up, so the first empty read does not set the flag but any
        // read event after it does.
        if (emptyReads > 0) readAfterClose = true;
        char buffer[64];
        const size_t n = s->Receive(buffer, sizeof buffer);
        if (n == 0 && s->PeerClosed()) ++emptyReads;
        // TCP may split the data over several read events, such as "hel" and then "lo", so the
        // pieces are collected. An empty read appends nothing.
        received.append(buffer, n);
    };
    h->OnError = [&](TWireloAsyncHandle*, uint32_t c) {
        ++errors;
        code = c;
    };
    h->Connect(Local(LocalPort(listener.Get())));
    // The connect completes before Accept is called, since the kernel finishes the handshake for a
    // listening socket by itself.
    ASSERT_TRUE(PumpUntil(engine, [&] { return connected; }));
    EXPECT_EQ(h->Remote(), Local(LocalPort(listener.Get())));

    Fd peer = Accept(listener.Get());
    ASSERT_TRUE(peer.Valid());
    ASSERT_EQ(::send(peer.Get(), "hello", 5, MSG_NOSIGNAL), 5);
    // Closing right after the send puts the end of the stream behind the five bytes, so the engine
    // has to hand over the data before it reports the close.
    peer.Reset();

    ASSERT_TRUE(PumpUntil(engine, [&] { return errors > 0; }));
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(emptyReads, 1);
    EXPECT_FALSE(readAfterClose);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(engine.HandleCount(), 0u);
}

TEST(AsyncEngine, UdpTransferErrorsLeaveTheHandleOpen) {
    // The number is kept because a server is bound to this same port later in the test.
    const uint16_t closed = ClosedPort(SOCK_DGRAM);
    TWireloAsyncEngine engine;

    // Connected UDP: the port-unreachable surfaces as a failed receive, not as OnError.
    TWireloAsyncUdp* h = engine.NewUdp();
    bool connected = false;
    int errors = 0;
    int reads = 0;
    size_t lastCount = 1;
    h->OnConnect = [&](TWireloAsyncHandle*) { connected = true; };
    h->OnRead = [&](TWireloAsyncHandle* s) {
        char buffer[64];
        lastCount = s->Receive(buffer, sizeof buffer);
        ++reads;
    };
    h->OnError = [&](TWireloAsyncHandle*, uint32_t) { ++errors; };
    h->Connect(Local(closed));
    ASSERT_TRUE(PumpUntil(engine, [&] { return connected; }));
    // The send itself succeeds: the kernel accepts the datagram, and the refusal comes back later
    // to be reported by the receive in OnRead.
    ASSERT_EQ(h->Send("ping", 4), 4u);
    ASSERT_TRUE(PumpUntil(engine, [&] { return reads > 0; }));
    EXPECT_EQ(lastCount, 0u);
    EXPECT_EQ(h->LastError(), static_cast<uint32_t>(ECONNREFUSED));
    EXPECT_EQ(h->LastStatus(), ssDisconnected);
    // Errors are delivered one poll after they are found, so this extra poll would bring out an
    // OnError that was still pending.
    engine.Poll(0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(h->State(), THandleState::hsOpen);

    // Still usable: once something listens there, the next datagram arrives.
    Fd server = BindUdp("127.0.0.1", closed);
    ASSERT_TRUE(server.Valid());
    // The failed receive has already taken the error off the socket, so it does not make this send
    // fail.
    ASSERT_EQ(h->Send("again", 5), 5u);
    ASSERT_TRUE(WaitFor(server.Get(), POLLIN, 5000));
    char buffer[16];
    EXPECT_EQ(::recv(server.Get(), buffer, sizeof buffer, 0), 5);

    // Unconnected UDP to a closed port keeps its handle as well.
    TWireloAsyncUdp* u = engine.NewUdp();
    u->OnRead = [](TWireloAsyncHandle*) {};
    u->OnError = [&](TWireloAsyncHandle*, uint32_t) { ++errors; };
    // There is no Bind or Connect before this; SendTo opens the socket itself, as the hsOpen check
    // below confirms.
    EXPECT_EQ(u->SendTo(Local(ClosedPort(SOCK_DGRAM)), "x", 1), 1u);
    // More than one poll is needed, because an error found by the first would reach OnError only
    // in the second.
    for (int i = 0; i < 3; ++i) engine.Poll(10);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(u->State(), THandleState::hsOpen);
    EXPECT_EQ(engine.HandleCount(), 2u);
}

TEST(AsyncEngine, ReenteringPollRaisesAndTheOuterPollFinishes) {
    Fd receiver = BindUdp();
    TWireloAsyncEngine engine;
    TWireloAsyncUdp* h = engine.NewUdp();
    h->Bind(Local(0));
    std::string reentryError;
    int reads = 0;
    h->OnRead = [&](TWireloAsyncHandle* s) {
        ++reads;
        char buffer[16];
        TEndpoint from;
        // The datagram is taken before the nested Poll. Left in the queue, it would keep the
        // socket readable and raise the read count beyond one per datagram.
        s->ReceiveFrom(from, buffer, sizeof buffer);
        // Catching inside the handler keeps the exception from leaving through the outer Poll,
        // which can then finish normally.
        try {
            engine.Poll(0);
        } catch (const EWireloSocketError& e) {
            reentryError = e.what();
        }
    };
    Fd sender = BindUdp();
    sockaddr_storage target;
    socklen_t len;
    ASSERT_TRUE(EndpointToSockAddr(Local(LocalPort(h->Socket())), target, len));
    ASSERT_EQ(::sendto(sender.Get(), "a", 1, 0, reinterpret_cast<sockaddr*>(&target), len), 1);
    ASSERT_TRUE(PumpUntil(engine, [&] { return reads > 0; }));
    EXPECT_EQ(reentryError, "Poll is already running: a handler must not pump its own engine");

    // The engine is not left marked as polling.
    ASSERT_EQ(::sendto(sender.Get(), "b", 1, 0, reinterpret_cast<sockaddr*>(&target), len), 1);
    EXPECT_NO_THROW(PumpUntil(engine, [&] { return reads > 1; }));
    EXPECT_EQ(reads, 2);
}

TEST(AsyncEngine, ReleasingAHandleInItsOwnWriteEventFreesItAtTheEndOfThatPoll) {
    Fd listener = Listen();
    TWireloAsyncEngine engine;
    TWireloAsyncTcp* h = engine.NewTcp();
    bool connected = false;
    h->OnConnect = [&](TWireloAsyncHandle*) { connected = true; };
    h->Connect(Local(LocalPort(listener.Get())));
    ASSERT_TRUE(PumpUntil(engine, [&] { return connected; }));
    Fd peer = Accept(listener.Get());
    ASSERT_TRUE(peer.Valid());

    // Fill the send path until a send is cut short, so that writability is wanted.
    const int small = 4096;
    ::setsockopt(h->Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(peer.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<char> chunk(65536, 'x');
    // The peer reads nothing yet, so the buffers fill until a send is incomplete and the handle
    // asks for writability. The loop stops after 1000 chunks, 65536000 bytes, if that never
    // happens.
    for (int i = 0; i < 1000 && !h->WriteWanted(); ++i) h->Send(chunk.data(), chunk.size());
    ASSERT_TRUE(h->WriteWanted());

    int writes = 0;
    int reads = 0;
    h->OnWrite = [&](TWireloAsyncHandle* s) {
        ++writes;
        // The write event runs before the read event of the same handle. Releasing here must
        // suppress the read that is also due, which is why reads stays 0 below.
        s->Release();
    };
    h->OnRead = [&](TWireloAsyncHandle*) { ++reads; };
    // Make the handle readable and writable at once: data from the peer, and a drained path.
    ASSERT_EQ(::send(peer.Get(), "r", 1, MSG_NOSIGNAL), 1);
    std::vector<char> sink(1 << 20);
    const uint64_t start = GetTickCount64();
    // Draining the peer makes room until the handle's socket is writable. The receive does not
    // block, and its result is ignored because an empty queue just means trying again.
    while (!WaitFor(h->Socket(), POLLOUT, 0) && GetTickCount64() - start < 5000)
        ::recv(peer.Get(), sink.data(), sink.size(), MSG_DONTWAIT);
    ASSERT_TRUE(WaitFor(h->Socket(), POLLIN, 1000));

    // Both conditions are already true, so a single poll has to run the write event, skip the read
    // and free the handle.
    EXPECT_TRUE(engine.Poll(1000));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(engine.HandleCount(), 0u);
}

TEST(AsyncEngine, PollWithNothingToWaitForReturnsAtOnce) {
    TWireloAsyncEngine engine;
    uint64_t start = GetTickCount64();
    EXPECT_FALSE(engine.Poll(5000));

    // A handle without a socket, and one released, give nothing to wait on either.
    engine.NewUdp();
    TWireloAsyncUdp* released = engine.NewUdp();
    released->Bind(Local(0));
    released->Release();
    EXPECT_FALSE(engine.Poll(5000));
    // The released handle is gone after the poll, while the one that never had a socket is still
    // owned by the engine.
    EXPECT_EQ(engine.HandleCount(), 1u);
    // Covers both polls together; if either had used its timeout, this would be at least 5000 ms.
    EXPECT_LT(GetTickCount64() - start, 1000u);
}

TEST(AsyncEngine, MisuseRaises) {
    TWireloAsyncEngine engine;
    TWireloAsyncUdp* h = engine.NewUdp();
    const int on = 1;
    try {
        h->SetOption(SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "SetOption without a socket";
    } catch (const EWireloSocketError& e) {
        EXPECT_STREQ(e.what(), "socket is not open");
    }
    h->Bind(Local(0));
    EXPECT_NO_THROW(h->SetOption(SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    try {
        h->Bind(Local(0));
        FAIL() << "second bind";
    } catch (const EWireloSocketError& e) {
        EXPECT_STREQ(e.what(), "this handle is already open -- create another");
    }
    // A bind to an address this host does not have fails with the system code.
    TWireloAsyncUdp* other = engine.NewUdp();
    try {
        other->Bind(TEndpoint{false, "198.18.0.77", 0, 0});
        FAIL() << "bind to a foreign address";
    } catch (const EWireloBindError& e) {
        EXPECT_EQ(e.ErrorCode(), EADDRNOTAVAIL);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("async bind [", 0), 0u) << e.what();
    }
    // A connect to an unparsable address is an error event, not an exception.
    TWireloAsyncTcp* bad = engine.NewTcp();
    uint32_t code = 0;
    bad->OnError = [&](TWireloAsyncHandle*, uint32_t c) { code = c; };
    bad->Connect(TEndpoint{false, "not-an-address", 80, 0});
    // One poll without waiting is enough here, unlike a refused connect, where one poll finds the
    // failure and another delivers it.
    EXPECT_TRUE(engine.Poll(0));
    EXPECT_EQ(code, static_cast<uint32_t>(EINVAL));
}

TEST(AsyncEngine, AThousandIdleSocketsCostNoCpuWhileWaiting) {
    // Each socket is a descriptor: make room for them under the soft limit.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The 1000 sockets need room beside the descriptors already open, hence 1200. A process may
    // raise its soft limit up to the hard one without privileges, and the change lasts for the
    // rest of the run.
    if (limit.rlim_cur < 1200 && limit.rlim_max >= 1200) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    TWireloAsyncEngine engine;
    int reads = 0;
    for (int i = 0; i < 1000; ++i) {
        TWireloAsyncUdp* h = engine.NewUdp();
        h->Bind(Local(0));
        // Needed although nothing is ever sent: a handle without OnRead is not watched, and the
        // poll would return at once instead of waiting.
        h->OnRead = [&](TWireloAsyncHandle*) { ++reads; };
    }
    const double cpuBefore = ProcessCpuMs();
    const uint64_t wallBefore = GetTickCount64();
    EXPECT_FALSE(engine.Poll(1000));  // the one fixed wait of these tests
    const uint64_t wall = GetTickCount64() - wallBefore;
    const double cpu = ProcessCpuMs() - cpuBefore;
    // Leaves 10 ms of slack below the requested 1000 ms for the resolution of the tick counter.
    EXPECT_GE(wall, 990u);
    EXPECT_LT(cpu, 50.0) << "CPU ms spent while idle";
    EXPECT_EQ(reads, 0);
}

TEST(AsyncEngine, ReadyHandlesRunInCreationOrderAndOnReadDecidesWatching) {
    Fd sender = BindUdp();
    TWireloAsyncEngine engine;
    std::vector<int> order;
    std::vector<TWireloAsyncUdp*> handles;
    for (int i = 0; i < 3; ++i) {
        TWireloAsyncUdp* h = engine.NewUdp();
        h->Bind(Local(0));
        handles.push_back(h);
    }
    auto sendTo = [&](TWireloAsyncHandle* h) {
        sockaddr_in to = Loopback4("127.0.0.1", LocalPort(h->Socket()));
        ASSERT_EQ(::sendto(sender.Get(), "d", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
        // Waiting until the datagram has arrived lets the polls below use a zero timeout without
        // racing its delivery.
        ASSERT_TRUE(WaitFor(h->Socket(), POLLIN, 5000));
    };
    // Without OnRead nothing is watched: a waiting datagram does not end the poll.
    sendTo(handles[2]);
    EXPECT_FALSE(engine.Poll(0));

    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop variable is gone by the time the handler
        // runs.
        handles[i]->OnRead = [&order, i](TWireloAsyncHandle* s) {
            char buffer[8];
            TEndpoint from;
            if (s->ReceiveFrom(from, buffer, sizeof buffer) == 1) order.push_back(i);
        };
    }
    sendTo(handles[1]);
    sendTo(handles[0]);
    EXPECT_TRUE(engine.Poll(1000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // Clearing OnRead stops the watching again.
    handles[0]->OnRead = nullptr;
    sendTo(handles[0]);
    EXPECT_FALSE(engine.Poll(0));
}

TEST(AsyncEngine, AThrowingErrorHandlerLeavesTheOtherErrorsForTheNextPoll) {
    TWireloAsyncEngine engine;
    std::vector<TWireloAsyncTcp*> handles;
    std::vector<int> deliveries(2, 0);
    std::vector<uint32_t> codes(2, 0);
    for (int i = 0; i < 2; ++i) {
        TWireloAsyncTcp* h = engine.NewTcp();
        h->OnError = [&deliveries, &codes, i](TWireloAsyncHandle*, uint32_t code) {
            // The count and the code are stored before the throw, so the delivery to handle 0 is
            // recorded even though its handler fails.
            ++deliveries[i];
            codes[i] = code;
            if (i == 0) throw EWireloException("handler failed");
        };
        h->Connect(Local(ClosedPort()));
        handles.push_back(h);
    }
    // Both refusals are in before the engine looks, so one poll finds both and the next
    // one delivers them together.
    for (TWireloAsyncTcp* h : handles) ASSERT_TRUE(WaitFor(h->Socket(), POLLOUT, 5000));
    engine.Poll(0);
    for (TWireloAsyncTcp* h : handles) ASSERT_EQ(h->State(), THandleState::hsErrorPending);

    // Handle 0 comes first and its exception leaves Poll before handle 1 is served, giving the
    // counts 1 and 0.
    EXPECT_THROW(engine.Poll(0), EWireloException);
    EXPECT_EQ(deliveries, (std::vector<int>{1, 0}));
    // The first of these polls can deliver the error left over; the others would expose a second
    // delivery to either handle.
    for (int i = 0; i < 3; ++i) engine.Poll(0);
    EXPECT_EQ(deliveries, (std::vector<int>{1, 1}));
    EXPECT_EQ(codes, (std::vector<uint32_t>(2, ECONNREFUSED)));
    // The handle whose handler threw is freed as well as the other one.
    EXPECT_EQ(engine.HandleCount(), 0u);
}
