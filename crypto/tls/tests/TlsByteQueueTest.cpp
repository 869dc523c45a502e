// The connection byte queue: FIFO order across compaction and growth, zero-filling of every
// byte that leaves the live region, and range faults that leave the queue untouched.

#include "crypto/tls/Wirelo.Tls.Types.h"
#include "crypto/tls/tests/TlsErrorSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace quenvail::crypto::tls {
namespace {

using testsupport::TlsErrorOf;
using testsupport::TlsErrorInfo;

// Makes n bytes that count up from first and wrap after 255: Bytes(50, 151) is 151 to 200, and
// Bytes(300) passes through 0 once and ends at 44. The distinct values show which part of an
// earlier append is still queued.
TBytes Bytes(std::size_t n, uint8_t first = 1) {
    TBytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

// Whatever the mix of appends, reads, peeks and discards, the queue hands out exactly the
// bytes put in, in order, and never keeps a byte outside [Head, Tail) that is not zero.
TEST(TlsByteQueue, RandomOperationsKeepFifoOrderAndWipeTheRest) {
    // The fixed seed makes each run repeat the same steps, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(7);
    TWireloTlsByteQueue queue;
    // Reference copy of what should be queued; each branch applies the same operation to both.
    std::deque<uint8_t> model;
    uint8_t next = 1;
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 4);
        // Appending whenever fewer than 8 bytes are queued also guarantees that the other branches
        // see a non-empty model, which the modulo by its size in the peek branch needs.
        if (op == 0 || model.size() < 8) {
            TBytes chunk(rng() % 700);
            for (auto& b : chunk) {
                b = next;
                next = static_cast<uint8_t>(next % 255 + 1);  // never 0, so leftovers show
            }
            // A chunk may be empty, and then the modulo would divide by zero. Otherwise the offset
            // lies below the size, so at least one byte is appended.
            const int64_t offset = chunk.empty() ? 0 : static_cast<int64_t>(rng() % chunk.size());
            queue.Append(chunk, offset, static_cast<int64_t>(chunk.size()) - offset);
            model.insert(model.end(), chunk.begin() + offset, chunk.end());
        } else if (op == 1) {
            TBytes dest(300, 0);
            // Reads into dest[10] to dest[299]; the 290 is exactly the room left after the offset.
            // Fewer queued bytes give a short read.
            const int32_t got = queue.Read(dest, 10, 290);
            ASSERT_EQ(got, static_cast<int32_t>(std::min<std::size_t>(290, model.size())));
            for (int32_t i = 0; i < got; ++i) {
                ASSERT_EQ(dest[10 + i], model.front());
                model.pop_front();
            }
        } else if (op == 2) {
            const int64_t offset = static_cast<int64_t>(rng() % model.size());
            // The + 1 lets the range reach the end of the queue, and a count of 0 is drawn too.
            const int64_t count = static_cast<int64_t>(rng() % (model.size() - offset + 1));
            const TBytes peeked = queue.Peek(offset, count);
            ASSERT_EQ(peeked, TBytes(model.begin() + offset, model.begin() + offset + count));
            ASSERT_EQ(queue.PeekByte(offset), model[offset]);
        } else {
            // The + 1 includes discarding everything, which leads to the empty case checked below.
            const int64_t n = static_cast<int64_t>(rng() % (model.size() + 1));
            queue.Discard(n);
            model.erase(model.begin(), model.begin() + n);
        }
        ASSERT_EQ(queue.Count(), static_cast<int32_t>(model.size()));
        const auto storage = queue.Storage();
        // Walks the whole allocation, not just the live part, so stale bytes left by a read, a
        // discard, a move or a reallocation would show up.
        for (int32_t i = 0; i < queue.Capacity(); ++i) {
            if (i < queue.Head() || i >= queue.Tail()) {
                ASSERT_EQ(storage[i], 0) << "step " << step << " byte " << i;
            }
        }
        if (model.empty()) {
            ASSERT_EQ(queue.Head(), 0);
            ASSERT_EQ(queue.Tail(), 0);
        }
    }
}

TEST(TlsByteQueue, CompactsInPlaceBeforeGrowing) {
    TWireloTlsByteQueue queue;
    queue.Append(Bytes(200));
    ASSERT_EQ(queue.Capacity(), 256);
    queue.Discard(150);
    EXPECT_EQ(queue.Head(), 150);
    // 50 live bytes, 56 free at the tail: 100 more fit only after moving to the front.
    queue.Append(Bytes(100, 101));
    EXPECT_EQ(queue.Capacity(), 256);
    EXPECT_EQ(queue.Head(), 0);
    // The 50 bytes kept plus the 100 new ones.
    EXPECT_EQ(queue.Tail(), 150);
    // The first append held 1 to 200 and 150 bytes were dropped, so 151 to 200 must have survived
    // the move.
    EXPECT_EQ(queue.Peek(0, 50), Bytes(50, 151));
    EXPECT_EQ(queue.Peek(50, 100), Bytes(100, 101));
    // Now it must grow: doubling from 256 until 150 + 400 fit.
    queue.Append(Bytes(400));
    // 550 bytes exceed 256 and 512, so the doubling stops at 1024.
    EXPECT_EQ(queue.Capacity(), 1024);
    EXPECT_EQ(queue.Count(), 550);
    EXPECT_EQ(queue.Peek(0, 50), Bytes(50, 151));
}

TEST(TlsByteQueue, DiscardingEverythingStartsAgainAtTheFront) {
    TWireloTlsByteQueue queue;
    queue.Append(Bytes(10));
    queue.Discard(10);
    EXPECT_EQ(queue.Head(), 0);
    EXPECT_EQ(queue.Tail(), 0);
    queue.Append(Bytes(3, 9));
    EXPECT_EQ(queue.Head(), 0);
    EXPECT_EQ(queue.Tail(), 3);
    // The filler shows that a short read leaves the rest of the destination untouched.
    TBytes dest(5, 0xEE);
    EXPECT_EQ(queue.Read(dest, 0, 5), 3);  // only what is queued
    EXPECT_EQ(dest, (TBytes{9, 10, 11, 0xEE, 0xEE}));
    EXPECT_EQ(queue.Read(dest, 0, 5), 0);  // empty: no error
}

TEST(TlsByteQueue, EmptyAppendChangesNothing) {
    TWireloTlsByteQueue queue;
    queue.Append(TBytes{}, 0, 0);
    // An append of nothing does not even allocate.
    EXPECT_EQ(queue.Capacity(), 0);
    EXPECT_EQ(queue.Count(), 0);
    queue.Append(Bytes(4));
    // An offset equal to the length is valid when the count is 0; the fault cases below use offset
    // 5 on the same four bytes, which is not.
    queue.Append(Bytes(4), 4, 0);
    EXPECT_EQ(queue.Count(), 4);
}

TEST(TlsByteQueue, RangeFaultsRaiseAlert80AndLeaveTheQueueAlone) {
    struct Case {
        const char* what;
        std::function<void(TWireloTlsByteQueue&)> call;
        const char* message;
    };
    // The append cases capture this by reference, so it has to outlive the loop that calls them.
    const TBytes four = Bytes(4);
    // The limits follow from the 6 live bytes each case starts with. Growing by 2147483642 would
    // make 2147483648, one more than a signed 32-bit size can hold; peeking 3 bytes at offset 4
    // would end at 7.
    const std::vector<Case> cases = {
        {"negative growth", [](auto& q) { q.Reserve(-1); }, "Negative TLS buffer growth"},
        {"growth past 2^31-1", [](auto& q) { q.Reserve(2147483647 - 5); }, "TLS buffer size overflow"},
        {"append offset < 0", [&](auto& q) { q.Append(four, -1, 1); }, "TLS input range is out of bounds"},
        {"append count < 0", [&](auto& q) { q.Append(four, 0, -1); }, "TLS input range is out of bounds"},
        {"append offset > length", [&](auto& q) { q.Append(four, 5, 0); }, "TLS input range is out of bounds"},
        {"append past the end", [&](auto& q) { q.Append(four, 2, 3); }, "TLS input range is out of bounds"},
        {"read into too short", [](auto& q) { TBytes d(3); q.Read(d, 1, 3); }, "TLS output range is out of bounds"},
        {"read offset < 0", [](auto& q) { TBytes d(3); q.Read(d, -1, 1); }, "TLS output range is out of bounds"},
        {"peek past the queue", [](auto& q) { (void)q.Peek(4, 3); }, "TLS buffer range is out of bounds"},
        {"peek count < 0", [](auto& q) { (void)q.Peek(0, -1); }, "TLS buffer range is out of bounds"},
        {"peek offset > count", [](auto& q) { (void)q.Peek(7, 0); }, "TLS buffer range is out of bounds"},
        {"peek byte at count", [](auto& q) { (void)q.PeekByte(6); }, "TLS buffer offset is out of bounds"},
        {"peek byte < 0", [](auto& q) { (void)q.PeekByte(-1); }, "TLS buffer offset is out of bounds"},
        {"discard too many", [](auto& q) { q.Discard(7); }, "TLS discard range is out of bounds"},
        {"discard < 0", [](auto& q) { q.Discard(-1); }, "TLS discard range is out of bounds"},
    };
    for (const Case& c : cases) {
        // A fresh queue for each case, with its head at 2 so that an unwanted compaction or reset
        // would be noticed.
        TWireloTlsByteQueue queue;
        queue.Append(Bytes(8));
        queue.Discard(2);
        const auto fault = TlsErrorOf([&] { c.call(queue); });
        EXPECT_EQ(fault, (TlsErrorInfo{c.message, 80})) << c.what;
        EXPECT_EQ(queue.Count(), 6) << c.what;
        EXPECT_EQ(queue.Head(), 2) << c.what;
        // Bytes 3 to 8 are what remains of 1 to 8 after the discard.
        EXPECT_EQ(queue.Peek(0, 6), Bytes(6, 3)) << c.what;
    }
}

// Clear gives up the capacity along with the content, and the queue remains usable: the next
// append allocates again.
TEST(TlsByteQueue, ClearReleasesTheBuffer) {
    TWireloTlsByteQueue queue;
    queue.Append(Bytes(300));
    queue.Clear();
    EXPECT_EQ(queue.Capacity(), 0);
    EXPECT_EQ(queue.Count(), 0);
    queue.Append(Bytes(2));
    EXPECT_EQ(queue.Peek(0, 2), Bytes(2));
}

}  // namespace
}  // namespace quenvail::crypto::tls
