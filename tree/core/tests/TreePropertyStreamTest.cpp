// Property changes among seeded streams of structural operations: after a density, a default
// height or a layout adjustment, whatever the tree looked like, its heights and counts still
// match a recount from the links.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tree/core/tests/TreeOpStream.h"

namespace quenvail::tree {
namespace {

// Runs a seeded stream of tree operations and, after each step, may change the density, the
// default node height or the scale, then asks the stream to check the tree. The stream owns the
// tree, and each property change goes through its Guarded call. One generator, started from the
// seed, supplies both the operation bytes and the property choices, so the seed named in a failure
// is enough to replay the run. When the stream ends, Finish gives the last verdict for that seed.
TEST(PropertyStream, HeightChangesKeepTheBookkeeping) {
    const double factors[] = {0.8, 1.25, 1.5};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(3 * 300);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        testing::TTreeOpStream stream;
        TBaseRamulTree& tree = stream.Tree();
        std::span<const uint8_t> rest(bytes);
        for (int step = 0; stream.Step(rest); ++step) {
            std::string change;
            // Three draws in ten change a property. The other seven leave `change` empty, and the
            // check below still runs on the operation alone.
            switch (random() % 10) {
                case 0: {
                    const auto density = static_cast<TRTDensity>(random() % 3);
                    stream.Guarded([&] { tree.SetDensity(density); });
                    change = std::string("density ") + DensityName(density);
                    break;
                }
                case 1: {
                    // The range is 0 to 39, so a default height of zero is covered too.
                    const uint32_t height = random() % 40;
                    stream.Guarded([&] { tree.SetDefaultNodeHeight(height); });
                    change = "default height " + std::to_string(height);
                    break;
                }
                case 2: {
                    const double f = factors[random() % 3];
                    stream.Guarded([&] { tree.ScaleMetrics(f, f); });
                    change = "scale " + std::to_string(f);
                    break;
                }
                default: break;
            }
            const std::string problem = stream.Check();
            ASSERT_EQ(problem, "") << "seed " << seed << " step " << step << " after " << change;
            // The root's own height must equal the default height after every step, including
            // steps that scaled the metrics.
            ASSERT_EQ(tree.RootNode()->NodeHeight, tree.DefaultNodeHeight()) << "seed " << seed << " step " << step;
        }
        ASSERT_EQ(stream.Finish(), "") << "seed " << seed;
    }
}

}  // namespace
}  // namespace quenvail::tree
