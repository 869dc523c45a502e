// Seeded streams of mixed operations; after every step the tree's incremental bookkeeping
// must match a recount from the links, and no user-data object may leak or be freed twice.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tree/core/tests/TreeOpStream.h"

namespace quenvail::tree {
namespace {

TEST(OpStream, BookkeepingMatchesARecountAfterEveryStep) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(3 * 400);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        testing::TTreeOpStream stream;
        std::span<const uint8_t> rest(bytes);
        for (int step = 0; stream.Step(rest); ++step) {
            const std::string problem = stream.Check();
            ASSERT_EQ(problem, "") << "seed " << seed << " step " << step << " op " << int(bytes[3 * step] % testing::TTreeOpStream::OperationCount);
        }
        ASSERT_EQ(stream.Finish(), "") << "seed " << seed;
    }
}

TEST(OpStream, CatchesABrokenCount) {
    // The check itself: a count the tree did not keep is reported.
    testing::TTreeOpStream stream;
    stream.Tree().SetRootNodeCount(3);
    ASSERT_EQ(stream.Check(), "");
    stream.Tree().RootNode()->FirstChild->TotalHeight += 1;
    EXPECT_EQ(stream.Check(), "TotalHeight wrong");
    stream.Tree().RootNode()->FirstChild->TotalHeight -= 1;
}

}  // namespace
}  // namespace quenvail::tree
