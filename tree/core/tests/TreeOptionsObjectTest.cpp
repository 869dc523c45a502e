// The options object on its own: the numbers a new object holds, the toFixedIndent rule, which
// changes reach the owner tree, and assignment through the destination's setters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/core/Ramulet.Core.Options.h"

using namespace quenvail::tree;

namespace {

// Records every change the options object reports, as "set:before->after".
class RecordingOwner : public TRamulTreeOptionsOwner {
public:
    std::vector<std::string> log;

    void PaintOptionsChanged(TRTPaintOptions b, TRTPaintOptions a) override { Note("paint", b.ToRaw(), a.ToRaw()); }
    void AutoOptionsChanged(TRTAutoOptions b, TRTAutoOptions a) override { Note("auto", b.ToRaw(), a.ToRaw()); }
    void SelectionOptionsChanged(TRTSelectionOptions b, TRTSelectionOptions a) override {
        Note("selection", b.ToRaw(), a.ToRaw());
    }
    void MiscOptionsChanged(TRTMiscOptions b, TRTMiscOptions a) override { Note("misc", b.ToRaw(), a.ToRaw()); }

private:
    void Note(const char* set, unsigned before, unsigned after) {
        log.push_back(std::string(set) + ":" + std::to_string(before) + "->" + std::to_string(after));
    }
};

TEST(TreeOptionsObject, NewObjectHoldsTheDocumentedNumbers) {
    TCustomRamulTreeOptions options(nullptr);
    EXPECT_EQ(options.PaintOptions().ToRaw(), 6833u);
    EXPECT_EQ(options.AnimationOptions().ToRaw(), 0u);
    EXPECT_EQ(options.AutoOptions().ToRaw(), 857u);
    EXPECT_EQ(options.SelectionOptions().ToRaw(), 580u);
    EXPECT_EQ(options.MiscOptions().ToRaw(), 10u);
    // Spot members by name, so a member list out of bit order shows.
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toUseBlendedImages));
    EXPECT_FALSE(options.PaintOptions().Contains(TRTPaintOption::toShowFilteredNodes));
    EXPECT_TRUE(options.AutoOptions().Contains(TRTAutoOption::toAutoChangeScale));
    EXPECT_TRUE(options.SelectionOptions().Contains(TRTSelectionOption::toSimpleDrawSelection));
    EXPECT_TRUE(options.MiscOptions().Contains(TRTMiscOption::toToggleOnDblClick));
    EXPECT_FALSE(options.MiscOptions().Contains(TRTMiscOption::toReadOnly));
}

TEST(TreeOptionsObject, FixedIndentBringsShowRootOnlyWhenNewlySet) {
    RecordingOwner owner;
    TCustomRamulTreeOptions options(&owner);
    TRTPaintOptions without = options.PaintOptions();
    without.Exclude(TRTPaintOption::toShowRoot);
    options.SetPaintOptions(without);
    ASSERT_FALSE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));

    options.SetPaintOptions(TRTPaintOptions(without).Include(TRTPaintOption::toFixedIndent));
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toFixedIndent));

    // Clearing toFixedIndent leaves toShowRoot set.
    options.SetPaintOptions(TRTPaintOptions(options.PaintOptions()).Exclude(TRTPaintOption::toFixedIndent));
    EXPECT_TRUE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));

    // With toFixedIndent kept, toShowRoot may be cleared: only a newly set toFixedIndent adds it.
    options.SetPaintOptions(TRTPaintOptions(options.PaintOptions()).Include(TRTPaintOption::toFixedIndent));
    options.SetPaintOptions(TRTPaintOptions(options.PaintOptions()).Exclude(TRTPaintOption::toShowRoot));
    EXPECT_FALSE(options.PaintOptions().Contains(TRTPaintOption::toShowRoot));
    EXPECT_EQ(owner.log.size(), 5u);
    // The owner sees the stored value, toShowRoot included.
    EXPECT_EQ(owner.log[1], "paint:6705->" + std::to_string(6705 + (1u << 18) + (1u << 7)));
}

TEST(TreeOptionsObject, OnlyChangesReachTheOwnerAndAnimationStoresOnly) {
    RecordingOwner owner;
    TCustomRamulTreeOptions options(&owner);
    options.SetPaintOptions(options.PaintOptions());
    options.SetAutoOptions(options.AutoOptions());
    options.SetSelectionOptions(options.SelectionOptions());
    options.SetMiscOptions(options.MiscOptions());
    options.SetAnimationOptions(TRTAnimationOptions{TRTAnimationOption::toAnimatedToggle});
    EXPECT_TRUE(owner.log.empty());
    EXPECT_EQ(options.AnimationOptions().ToRaw(), 1u);

    options.SetMiscOptions(TRTMiscOptions(options.MiscOptions()).Include(TRTMiscOption::toReadOnly));
    options.SetSelectionOptions(TRTSelectionOptions{TRTSelectionOption::toMultiSelect});
    options.SetAutoOptions(TRTAutoOptions{});
    EXPECT_EQ(owner.log, (std::vector<std::string>{"misc:10->26", "selection:580->32", "auto:857->0"}));
}

TEST(TreeOptionsObject, AssignGoesThroughTheDestinationsSettersInOrder) {
    TCustomRamulTreeOptions source(nullptr);
    source.SetPaintOptions(TRTPaintOptions{TRTPaintOption::toFixedIndent});  // gains toShowRoot
    source.SetAnimationOptions(TRTAnimationOptions{TRTAnimationOption::toAdvancedAnimatedToggle});
    source.SetAutoOptions(TRTAutoOptions{TRTAutoOption::toAutoSort});
    source.SetSelectionOptions(TRTSelectionOptions{TRTSelectionOption::toMultiSelect});
    source.SetMiscOptions(TRTMiscOptions{TRTMiscOption::toCheckSupport});

    RecordingOwner owner;
    TCustomRamulTreeOptions dest(&owner);
    dest.Assign(source);
    EXPECT_EQ(dest.PaintOptions(), source.PaintOptions());
    EXPECT_EQ(dest.AnimationOptions(), source.AnimationOptions());
    EXPECT_EQ(dest.AutoOptions(), source.AutoOptions());
    EXPECT_EQ(dest.SelectionOptions(), source.SelectionOptions());
    EXPECT_EQ(dest.MiscOptions(), source.MiscOptions());
    EXPECT_EQ(owner.log, (std::vector<std::string>{"paint:6833->" + std::to_string((1u << 18) | (1u << 7)),
                                                   "auto:857->16", "selection:580->32", "misc:10->1"}));
    dest.Assign(dest);  // assigning to itself changes nothing
    EXPECT_EQ(owner.log.size(), 4u);
}

}  // namespace
