#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "html/base/Glimmet.FreshMemory.h"

using namespace quenvail::html;

namespace {

TEST(FreshMemory, PreparingForWritingKeepsWhatIsAlreadyWritten) {
    // Unaligned ends and a range inside one page included: only whole pages are touched,
    // and pages already present keep their contents.
    std::vector<uint8_t> bytes(3 * 4096 + 100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    for (const auto& [from, size] : std::vector<std::pair<size_t, size_t>>{{0, bytes.size()}, {13, 5000}, {100, 10}}) {
        PrepareForWriting(bytes.data() + from, size);
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7)) << from;
    }
}

// Asking for huge pages changes no byte, whether the range holds whole huge pages or none,
// starts and ends anywhere, or is empty; the memory stays writable throughout.
TEST(FreshMemory, AskingForHugePagesKeepsTheBytes) {
    std::vector<uint8_t> bytes(2 * kMappedRunSize + 12345);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    for (const auto& [from, size] : std::vector<std::pair<size_t, size_t>>{
             {0, bytes.size()}, {4097, kMappedRunSize + 3}, {100, 10}, {7, 0}}) {
        AdviseHugePages(bytes.data() + from, size);
        for (size_t i = 0; i < bytes.size(); i += 511) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 13)) << from;
    }
    std::memset(bytes.data(), 0x3C, bytes.size());
    EXPECT_EQ(bytes[kMappedRunSize + 1], 0x3C);
    EXPECT_EQ(bytes.back(), 0x3C);
}

TEST(FreshMemory, AMappedRunIsAlignedToItsSizeAndWritableThroughout) {
    std::vector<void*> runs;
    for (int i = 0; i < 3; ++i) {
        void* run = MapRun();
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % kMappedRunSize, 0u);
        auto* bytes = static_cast<uint8_t*>(run);
        std::memset(bytes, i + 1, kMappedRunSize);
        runs.push_back(run);
    }
    for (int i = 0; i < 3; ++i) {
        const auto* bytes = static_cast<const uint8_t*>(runs[static_cast<size_t>(i)]);
        EXPECT_EQ(bytes[0], i + 1);
        EXPECT_EQ(bytes[kMappedRunSize / 2], i + 1);
        EXPECT_EQ(bytes[kMappedRunSize - 1], i + 1);
    }
    for (void* run : runs) UnmapRun(run);
    UnmapRun(nullptr);
}

// Runs given back are handed out again, last first, up to the number kept; past that they
// are unmapped. Each one handed out is whole and writable whichever way it came.
TEST(FreshMemory, RunsGivenBackAreHandedOutAgain) {
    void* first = MapRun();
    ASSERT_NE(first, nullptr);
    UnmapRun(first);
    void* again = MapRun();
    EXPECT_EQ(again, first);
    std::vector<void*> runs{again};
    for (int i = 0; i < 40; ++i) runs.push_back(MapRun());
    for (void* run : runs) {
        ASSERT_NE(run, nullptr);
        std::memset(run, 0x5A, kMappedRunSize);
    }
    for (void* run : runs) UnmapRun(run);
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> reused;
        for (int i = 0; i < 40; ++i) {
            reused.push_back(MapRun());
            ASSERT_NE(reused.back(), nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(reused.back()) % kMappedRunSize, 0u);
            std::memset(reused.back(), round, kMappedRunSize);
        }
        for (void* run : reused) EXPECT_EQ(static_cast<const uint8_t*>(run)[kMappedRunSize - 1], round);
        for (void* run : reused) UnmapRun(run);
    }
}

}  // namespace
