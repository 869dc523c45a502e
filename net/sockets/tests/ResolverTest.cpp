#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "net/sockets/Wirelo.Resolver.Async.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::net;
using quenvail::rtl::GetTickCount64;

namespace {

// Threads of this process. The first thread a process starts may bring a sanitizer's
// helper thread with it, so the count is taken after one thread has come and gone.
size_t ThreadCount() {
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TResolveStatus WaitResolved(TWireloAsyncResolver& resolver, TWireloResolveHandle* h, uint64_t limitMs = 10000) {
    const uint64_t start = GetTickCount64();
    TResolveStatus status = resolver.GetStatus(h);
    while (status == TResolveStatus::rsPending && GetTickCount64() - start < limitMs) {
        quenvail::rtl::TEvent idle;
        idle.WaitFor(5);
        status = resolver.GetStatus(h);
    }
    return status;
}

}  // namespace

TEST(Resolver, LiteralsAndTextsWithAColonResolveAtOnceWithoutAThread) {
    const size_t threadsBefore = ThreadCount();
    TWireloAsyncResolver resolver(2);
    struct Case {
        const char* host;
        TResolveStatus status;
    };
    const Case cases[] = {
        {"10.1.2.3", TResolveStatus::rsResolved},
        {"fe80::1", TResolveStatus::rsResolved},
        // Not a literal, so never sent to a name service from the caller's thread.
        {"printer.lan:80", TResolveStatus::rsFailed},
        {"[::1]", TResolveStatus::rsFailed},
    };
    for (const Case& c : cases) {
        TWireloResolveHandle* h = resolver.Resolve(c.host, 161, true);
        EXPECT_EQ(resolver.GetStatus(h), c.status) << c.host;
        if (c.status == TResolveStatus::rsResolved) {
            const TEndpointArray list = resolver.GetAddresses(h);
            ASSERT_EQ(list.size(), 1u) << c.host;
            EXPECT_EQ(list[0].Address, c.host);
            EXPECT_EQ(list[0].Port, 161);
        } else {
            EXPECT_TRUE(resolver.GetAddresses(h).empty());
        }
        resolver.Release(h);
    }
    EXPECT_EQ(resolver.HandleCount(), 0u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(Resolver, NamesResolveOnAWorkerThread) {
    const size_t threadsBefore = ThreadCount();
    auto resolver = std::make_unique<TWireloAsyncResolver>(1);
    EXPECT_EQ(resolver->MaxThreads(), 1);
    // "localhost" comes from the hosts file: no query leaves the machine.
    TWireloResolveHandle* h = resolver->Resolve("localhost", 8080, false);
    EXPECT_EQ(ThreadCount(), threadsBefore + 1);
    EXPECT_EQ(resolver->HandleCount(), 1u);
    ASSERT_EQ(WaitResolved(*resolver, h), TResolveStatus::rsResolved);
    const TEndpointArray list = resolver->GetAddresses(h);
    ASSERT_FALSE(list.empty());
    bool sawLoopback = false;
    for (const TEndpoint& e : list) {
        EXPECT_EQ(e.Port, 8080);
        sawLoopback |= e.Address == "127.0.0.1" || e.Address == "::1";
    }
    EXPECT_TRUE(sawLoopback);

    // A second name reuses the worker; an empty name fails there.
    TWireloResolveHandle* empty = resolver->Resolve("", 1, false);
    EXPECT_EQ(WaitResolved(*resolver, empty), TResolveStatus::rsFailed);
    EXPECT_EQ(ThreadCount(), threadsBefore + 1);
    resolver->Release(h);
    EXPECT_EQ(resolver->HandleCount(), 1u);
    // Handles still held when the resolver goes are freed with it.
    resolver.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(Resolver, ACountBelowOneMeansOneThread) {
    TWireloAsyncResolver resolver(0);
    EXPECT_EQ(resolver.MaxThreads(), 1);
    resolver.Release(nullptr);
    EXPECT_EQ(resolver.GetStatus(nullptr), TResolveStatus::rsFailed);
}
