// The options object on its own: the numbers a new object holds, the toFixedIndent rule and
// assignment. What a change means for a tree is in TreePropertiesTest.

#include <gtest/gtest.h>

#include "tree/core/Ramulet.Core.Options.h"

using namespace quenvail::tree;

namespace {

// Each raw number is the sum of its members' bits, so the same default is checked once as a number
// and once by name. For the selection set 580 is 512 + 64 + 4, three bits for the three members
// named below.
TEST(TreeOptionsObject, NewObjectHoldsTheDocumentedNumbers) {
    TCustomRamulTreeOptions options(nullptr);
    EXPECT_EQ(options.PaintOptions().Raw(), 6833u);
    EXPECT_EQ(options.AnimationOptions().Raw(), 0u);
    EXPECT_EQ(options.AutoOptions().Raw(), 857u);
    EXPECT_EQ(options.SelectionOptions().Raw(), 580u);
    EXPECT_EQ(options.MiscOptions().Raw(), 10u);
    // Members by name, so a member list out of bit order shows.
    const TRTPaintOptions paint{TRTPaintOption::toHideFocusRect, TRTPaintOption::toShowButtons,
                                TRTPaintOption::toShowDropmark,  TRTPaintOption::toShowRoot,
                                TRTPaintOption::toShowTreeLines, TRTPaintOption::toThemeAware,
                                TRTPaintOption::toUseBlendedImages};
    EXPECT_EQ(options.PaintOptions(), paint);
    const TRTAutoOptions autoOptions{TRTAutoOption::toAutoDropExpand,       TRTAutoOption::toAutoScrollOnExpand,
                                     TRTAutoOption::toAutoSort,             TRTAutoOption::toAutoTristateTracking,
                                     TRTAutoOption::toAutoDeleteMovedNodes, TRTAutoOption::toAutoChangeScale};
    EXPECT_EQ(options.AutoOptions(), autoOptions);
    const TRTSelectionOptions selection{TRTSelectionOption::toFullRowSelect, TRTSelectionOption::toRightClickSelect,
                                        TRTSelectionOption::toSimpleDrawSelection};
    EXPECT_EQ(options.SelectionOptions(), selection);
    const TRTMiscOptions misc{TRTMiscOption::toFullRepaintOnResize, TRTMiscOption::toToggleOnDblClick};
    EXPECT_EQ(options.MiscOptions(), misc);
    // The last members sit where their sets' widths allow.
    EXPECT_EQ(TRTPaintOptions(TRTPaintOption::toShowFilteredNodes).Raw(), 1u << 19);
    // The value of a set with one member is 1 shifted by the member's position, so a member added
    // or removed before this one changes the number.
    EXPECT_EQ(TRTAutoOptions(TRTAutoOption::toAutoBidiColumnOrdering).Raw(), 1u << 11);
    EXPECT_EQ(TRTSelectionOptions(TRTSelectionOption::toRestoreSelection).Raw(), 1u << 11);
    EXPECT_EQ(TRTMiscOptions(TRTMiscOption::toReverseFullExpandHotKey).Raw(), 1u << 9);
}

// Setting toFixedIndent adds toShowRoot only on the change from unset to set. The steps depend on
// each other, since every call starts from the set the previous one left.
TEST(TreeOptionsObject, FixedIndentBringsShowRootOnlyWhenNewlySet) {
    TCustomRamulTreeOptions options(nullptr);
    TRTPaintOptions paint = options.PaintOptions();
    paint.Exclude(TRTPaintOption::toShowRoot);
    options.SetPaintOptions(paint);
    // The default contains toShowRoot, so without this check the next expectation could pass
    // without the rule doing anything.
    ASSERT_FALSE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));

    paint.Include(TRTPaintOption::toFixedIndent);
    // The set passed in has no toShowRoot; the object stores more than it was given.
    options.SetPaintOptions(paint);
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));

    // Clearing toFixedIndent leaves toShowRoot set.
    options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toFixedIndent);
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));

    // While toFixedIndent stays set, toShowRoot may be cleared.
    options.SetPaintOptions(options.PaintOptions() | TRTPaintOption::toFixedIndent);
    // toFixedIndent is already in the stored set and in the new one, so it is not newly set and
    // the rule does not bring toShowRoot back.
    options.SetPaintOptions(options.PaintOptions() - TRTPaintOption::toShowRoot);
    EXPECT_FALSE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toFixedIndent));
}

TEST(TreeOptionsObject, AssignCopiesEverySet) {
    TCustomRamulTreeOptions source(nullptr);
    source.SetPaintOptions(TRTPaintOption::toFixedIndent);  // gains toShowRoot
    source.SetAnimationOptions(TRTAnimationOption::toAdvancedAnimatedToggle);
    source.SetAutoOptions(TRTAutoOption::toAutoSort);
    source.SetSelectionOptions(TRTSelectionOption::toMultiSelect);
    source.SetMiscOptions(TRTMiscOption::toCheckSupport);

    // Starts with the defaults, not with empty sets, so the exact numbers below prove that
    // AssignTo replaces each set and does not merge into it.
    TCustomRamulTreeOptions dest(nullptr);
    source.AssignTo(dest);
    // Bit 18 is toFixedIndent and bit 7 the toShowRoot that the source gained from it, together
    // 262272.
    EXPECT_EQ(dest.PaintOptions().Raw(), (1u << 18) | (1u << 7));
    EXPECT_EQ(dest.AnimationOptions().Raw(), 2u);
    EXPECT_EQ(dest.AutoOptions().Raw(), 16u);
    EXPECT_EQ(dest.SelectionOptions().Raw(), 32u);
    EXPECT_EQ(dest.MiscOptions().Raw(), 1u);
}

}  // namespace
