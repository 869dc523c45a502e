// The probe worker's own rules that need no host to probe.

#include <gtest/gtest.h>

#include <memory>

#include "core/probe/Core.ThreadPool.h"

using namespace quenvail::core;
using namespace quenvail::net;

// Checks a worker's fields from outside, once after a run with no attempts and once straight after
// construction. The first test follows the order a caller needs: construct, set Identifier, Start,
// WaitFor, and only then read the results, which the thread may still be writing before that.
TEST(ProbeWorker, NoAttemptsEndTheWorkerAtOnceWithNothingFound) {
    TIPAddr target{};
    ASSERT_TRUE(TryStrToIPAddr("10.77.200.1", target));
    for (const int32_t attempts : {0, -1}) {
        SCOPED_TRACE(attempts);
        bool identifierCalled = false;
        TWorkerThread worker(target, true, attempts, std::make_shared<const TDnsTable>());
        worker.Identifier = [&](const THWAddr&, const TIPAddr&, const std::string&, TDeviceId&) {
            identifierCalled = true;
            return true;
        };
        // -1 means no echo time, since 0 is a possible measured time.
        EXPECT_EQ(worker.PingTime, -1);
        worker.Start();
        worker.WaitFor();
        EXPECT_EQ(worker.Flags, 0);
        EXPECT_EQ(worker.PingTime, -1);
        EXPECT_EQ(worker.HWAddr, ZeroHWAddr);
        EXPECT_EQ(worker.HostName, "");
        EXPECT_EQ(worker.WebPort, 0);
        EXPECT_FALSE(worker.Identified);
        EXPECT_FALSE(identifierCalled);
        EXPECT_TRUE(worker.Target == target);
    }
}

TEST(ProbeWorker, CreationCopiesTheSettings) {
    TIPAddr target{};
    ASSERT_TRUE(TryStrToIPAddr("fd77::5", target));
    auto table = std::make_shared<const TDnsTable>(TDnsTable{{3, {target}}});
    // Never started, so the fields hold just what the constructor set.
    const TWorkerThread worker(target, true, 5, table);
    EXPECT_TRUE(worker.Target == target);
    EXPECT_TRUE(worker.Identify);
    EXPECT_EQ(worker.RetryAttempts, 5);
    // Compares pointers: the worker shares the caller's table instead of copying it.
    EXPECT_EQ(worker.DnsTable, table);
    EXPECT_EQ(worker.PingTime, -1);
    EXPECT_EQ(worker.Flags, 0);
    EXPECT_FALSE(worker.Identified);
    EXPECT_TRUE(worker.DeviceId.IsEmpty());
}
