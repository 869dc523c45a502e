// The header's heights: scaled initial values, group view doubling and halving, and the
// layout adjustment that leaves initial values to the resolution rule.

#include <gtest/gtest.h>

#include "tree/core/Ramulet.Core.Header.h"

using namespace quenvail::tree;

namespace {

TEST(TreeHeader, InitialValuesAtTwoResolutions) {
    struct Case {
        int ppi;
        int32_t height, minHeight;
    };
    for (const Case& c : {Case{96, 25, 10}, Case{120, 31, 13}}) {  // 31.25, 12.5
        TRTHeader header(c.ppi);
        EXPECT_EQ(header.Height(), c.height);
        EXPECT_EQ(header.DefaultHeight(), c.height);
        EXPECT_EQ(header.MinHeight(), c.minHeight);
        EXPECT_EQ(header.MaxHeight(), 10000);
        EXPECT_EQ(header.Options().Raw(), 554u);
        EXPECT_EQ(header.SortDirection(), TSortDirection::sdAscending);
    }
}

TEST(TreeHeader, GroupViewDoublesAndHalvesTheHeight) {
    struct Case {
        int32_t height, doubled, halvedAfterChange;
    };
    // After switching on, the height is set to an odd value before switching off.
    for (const Case& c : {Case{25, 50, 22}, Case{31, 62, 22}, Case{1, 2, 22}}) {
        TRTHeader header(96);
        header.SetHeight(c.height);
        header.SetOptions(header.Options() | TRTHeaderOption::hoGroupView);
        EXPECT_EQ(header.Height(), c.doubled);
        header.SetOptions(header.Options() | TRTHeaderOption::hoVisible);  // still on: no change
        EXPECT_EQ(header.Height(), c.doubled);
        header.SetHeight(45);
        header.SetOptions(header.Options() - TRTHeaderOption::hoGroupView);
        EXPECT_EQ(header.Height(), c.halvedAfterChange);  // integer halving
    }
}

TEST(TreeHeader, ScaleByFactorsLeavesInitialValues) {
    TRTHeader header(96);
    header.ScaleByFactors(2.0, 2.0);
    EXPECT_EQ(header.Height(), 25);
    EXPECT_EQ(header.MinHeight(), 10);
    header.SetHeight(30);
    header.SetDefaultHeight(18);
    header.SetMinHeight(5);
    header.ScaleByFactors(3.0, 1.25);
    EXPECT_EQ(header.Height(), 38);         // 37.5 to the even neighbour
    EXPECT_EQ(header.DefaultHeight(), 22);  // 22.5
    EXPECT_EQ(header.MinHeight(), 6);       // 6.25
}

}  // namespace
