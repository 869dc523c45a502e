#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

TEST(FreshMemory, AMappedRunIsAlignedToItsSizeAndWritableThroughout) {
    std::vector<void*> runs;
    for (int i = 0; i < 3; ++i) {
        void* run = MapRun();
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(run) % kMappedRunSize, 0u);
        auto* bytes = static_cast<uint8_t*>(run);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[kMappedRunSize - 1], 0);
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

}  // namespace
