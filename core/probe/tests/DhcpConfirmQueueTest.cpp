// The DHCP listener's waiting requests: repeats of a MAC left out, the turns and shares of
// the senders, and the bounds a flood meets.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/probe/Core.DHCP.Queue.h"

using namespace quenvail::core;
using namespace quenvail::net;
using TAdmission = TDhcpConfirmQueue::TAdmission;

namespace {

TDhcpRequest Request(uint8_t n) {
    TDhcpRequest request;
    request.Addr = IPv4Addr(HostToNetLong(0x0a4d4300u | n));
    request.MAC = THWAddr{0x02, 0x77, 0x00, 0x00, 0x00, n};
    return request;
}

// What the next Take hands out: "sender/n", or "-" for nothing.
std::string TakeText(TDhcpConfirmQueue& queue, std::vector<TDhcpConfirmQueue::TTaken>* taken = nullptr) {
    const std::optional<TDhcpConfirmQueue::TTaken> next = queue.Take();
    if (!next) return "-";
    if (taken != nullptr) taken->push_back(*next);
    return next->Sender + "/" + std::to_string(next->Request.MAC[5]);
}

TEST(DhcpConfirmQueue, AMacIsConfirmedOnceAtATimeAndRestsAMinuteAfterItsResult) {
    TDhcpConfirmQueue queue({.MaxWaiting = 8, .MaxRunningPerSender = 2, .RestMs = 60000, .MaxResting = 16});
    EXPECT_EQ(queue.Add(Request(1), "a", 1000), TAdmission::Queued);
    EXPECT_EQ(queue.Add(Request(1), "b", 1001), TAdmission::Busy) << "waiting, from any sender";
    std::vector<TDhcpConfirmQueue::TTaken> taken;
    EXPECT_EQ(TakeText(queue, &taken), "a/1");
    EXPECT_EQ(queue.Add(Request(1), "a", 2000), TAdmission::Busy) << "being confirmed";
    queue.Done(taken[0], 9000);
    EXPECT_EQ(queue.Resting(), 1u);
    EXPECT_EQ(queue.Add(Request(1), "a", 9000 + 59999), TAdmission::Resting);
    EXPECT_EQ(queue.Add(Request(1), "a", 9000 + 60000), TAdmission::Queued);
    EXPECT_EQ(queue.Resting(), 0u);
    EXPECT_EQ(queue.Dropped(), 0u);
}

TEST(DhcpConfirmQueue, SendersTakeTurnsAndNoneRunsMoreThanItsShare) {
    TDhcpConfirmQueue queue({.MaxWaiting = 16, .MaxRunningPerSender = 2, .RestMs = 60000, .MaxResting = 16});
    for (uint8_t n = 1; n <= 5; ++n) ASSERT_EQ(queue.Add(Request(n), "flood", 0), TAdmission::Queued);
    ASSERT_EQ(queue.Add(Request(20), "0.0.0.0", 0), TAdmission::Queued);
    std::vector<TDhcpConfirmQueue::TTaken> taken;
    EXPECT_EQ(TakeText(queue, &taken), "flood/1");
    EXPECT_EQ(TakeText(queue, &taken), "0.0.0.0/20") << "the other sender's turn comes next";
    EXPECT_EQ(TakeText(queue, &taken), "flood/2");
    EXPECT_FALSE(queue.CanTake());
    EXPECT_EQ(TakeText(queue), "-") << "the flood runs its share already";
    EXPECT_EQ(queue.Running(), 3u);
    EXPECT_EQ(queue.Waiting(), 3u);

    // A request of another sender still finds its turn at once.
    ASSERT_EQ(queue.Add(Request(21), "10.77.67.21", 0), TAdmission::Queued);
    EXPECT_TRUE(queue.CanTake());
    EXPECT_EQ(TakeText(queue, &taken), "10.77.67.21/21");
    // The flood's next request once one of its own is done.
    queue.Done(taken[0], 10);
    EXPECT_EQ(TakeText(queue), "flood/3");
    EXPECT_EQ(TakeText(queue), "-");
}

TEST(DhcpConfirmQueue, WhenFullTheOldestRequestOfTheBusiestSenderIsDroppedAndCounted) {
    TDhcpConfirmQueue queue({.MaxWaiting = 4, .MaxRunningPerSender = 2, .RestMs = 60000, .MaxResting = 2});
    ASSERT_EQ(queue.Add(Request(200), "0.0.0.0", 0), TAdmission::Queued);
    for (uint8_t n = 1; n <= 50; ++n) ASSERT_EQ(queue.Add(Request(n), "flood", n), TAdmission::Queued);
    EXPECT_EQ(queue.Waiting(), 4u);
    EXPECT_EQ(queue.PeakWaiting(), 4u);
    EXPECT_EQ(queue.Dropped(), 47u);
    // The flood pushed out its own requests, never the other sender's; a dropped MAC is
    // free to come again.
    EXPECT_EQ(TakeText(queue), "0.0.0.0/200");
    std::vector<TDhcpConfirmQueue::TTaken> taken;
    EXPECT_EQ(TakeText(queue, &taken), "flood/48");
    EXPECT_EQ(queue.Add(Request(1), "flood", 60), TAdmission::Queued);
    EXPECT_EQ(queue.Dropped(), 47u) << "one taken left room";

    // The MACs resting are bounded too: beyond the bound the oldest rest ends early.
    EXPECT_EQ(TakeText(queue, &taken), "flood/49");
    queue.Done(taken[0], 100);
    queue.Done(taken[1], 101);
    EXPECT_EQ(TakeText(queue, &taken), "flood/50");
    queue.Done(taken[2], 102);
    EXPECT_EQ(queue.Resting(), 2u);
    EXPECT_EQ(queue.Add(Request(48), "flood", 103), TAdmission::Queued);
    EXPECT_EQ(queue.Add(Request(49), "flood", 103), TAdmission::Resting);
}

}  // namespace
