// Check boxes: the state a click leads to for every type and state, and the glyph table.

#include <gtest/gtest.h>

#include <set>

#include "tree/core/Ramulet.Core.Checks.h"
#include "tree/paint/Ramulet.Rendering.h"

using namespace quenvail::tree;

namespace {

using enum TCheckState;

// Each row gives a type and where it goes from three states. Every state is tried in its normal
// and its pressed form, and the answer is a normal form in both cases.
TEST(TreeChecks, NextCheckStateForEveryTypeAndState) {
    // Columns: unchecked, checked, mixed; pressed and normal variants lead alike.
    struct Row {
        TCheckType type;
        TCheckState fromUnchecked, fromChecked, fromMixed;
    };
    // A tri-state box goes round through mixed, while a plain box turns a mixed state into
    // checked. A radio button stays checked, since a click cannot clear it. A node without a box
    // gives mixed whatever it had.
    const Row rows[] = {
        {TCheckType::ctTriStateCheckBox, csCheckedNormal, csMixedNormal, csUncheckedNormal},
        {TCheckType::ctCheckBox, csCheckedNormal, csUncheckedNormal, csCheckedNormal},
        {TCheckType::ctRadioButton, csCheckedNormal, csCheckedNormal, csCheckedNormal},
        {TCheckType::ctNone, csMixedNormal, csMixedNormal, csMixedNormal},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(CheckTypeName(r.type));
        EXPECT_EQ(NextCheckStateFor(r.type, csUncheckedNormal), r.fromUnchecked);
        EXPECT_EQ(NextCheckStateFor(r.type, csUncheckedPressed), r.fromUnchecked);
        EXPECT_EQ(NextCheckStateFor(r.type, csCheckedNormal), r.fromChecked);
        EXPECT_EQ(NextCheckStateFor(r.type, csCheckedPressed), r.fromChecked);
        EXPECT_EQ(NextCheckStateFor(r.type, csMixedNormal), r.fromMixed);
        EXPECT_EQ(NextCheckStateFor(r.type, csMixedPressed), r.fromMixed);
    }
}

// The answer of one call is fed into the next, which shows that the single steps join into closed
// cycles of three and two clicks.
TEST(TreeChecks, ClickCycles) {
    TCheckState s = csUncheckedNormal;
    const TCheckState triState[] = {csCheckedNormal, csMixedNormal, csUncheckedNormal};
    // The assignment inside the check is intended: the macro evaluates its arguments once, so s
    // moves one step per turn. The loop ends at unchecked, which is where the plain box below has
    // to start.
    for (TCheckState expected : triState) EXPECT_EQ(s = NextCheckStateFor(TCheckType::ctTriStateCheckBox, s), expected);
    const TCheckState box[] = {csCheckedNormal, csUncheckedNormal};
    for (TCheckState expected : box) EXPECT_EQ(s = NextCheckStateFor(TCheckType::ctCheckBox, s), expected);
}

TEST(TreeChecks, GlyphTableRows) {
    // Rows: type, state, then the glyph for (disabled, not hot), (disabled, hot),
    // (enabled, not hot), (enabled, hot).
    struct Row {
        TCheckType type;
        TCheckState state;
        // The columns are named for enabled and hot only; pressed is part of the state and so has
        // rows of its own.
        int disabled, disabledHot, enabled, enabledHot;
    };
    // Glyphs come in groups of four: normal, hot, pressed, disabled. An unchecked box has 9, 10,
    // 11 and 12. Disabled wins over hot and pressed, and pressed wins over hot, so a pressed box
    // gives 11 in both enabled columns. Mixed radio buttons share the box's group from 17, and -1
    // means that nothing is drawn.
    const Row rows[] = {
        {TCheckType::ctNone, csCheckedNormal, -1, -1, -1, -1},
        {TCheckType::ctNone, csUncheckedPressed, -1, -1, -1, -1},
        {TCheckType::ctCheckBox, csUncheckedNormal, 12, 12, 9, 10},
        {TCheckType::ctCheckBox, csUncheckedPressed, 12, 12, 11, 11},
        {TCheckType::ctCheckBox, csCheckedNormal, 16, 16, 13, 14},
        {TCheckType::ctCheckBox, csCheckedPressed, 16, 16, 15, 15},
        {TCheckType::ctCheckBox, csMixedNormal, 20, 20, 17, 18},
        {TCheckType::ctCheckBox, csMixedPressed, 20, 20, 19, 19},
        {TCheckType::ctRadioButton, csUncheckedNormal, 4, 4, 1, 2},
        {TCheckType::ctRadioButton, csUncheckedPressed, 4, 4, 3, 3},
        {TCheckType::ctRadioButton, csCheckedNormal, 8, 8, 5, 6},
        {TCheckType::ctRadioButton, csCheckedPressed, 8, 8, 7, 7},
        {TCheckType::ctRadioButton, csMixedNormal, 20, 20, 17, 18},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(CheckTypeName(r.type)) + " " + CheckStateName(r.state));
        // The last two arguments are enabled and then hot, in the order of the columns.
        EXPECT_EQ(CheckImageIndexFor(r.type, r.state, false, false), r.disabled);
        EXPECT_EQ(CheckImageIndexFor(r.type, r.state, false, true), r.disabledHot);
        EXPECT_EQ(CheckImageIndexFor(r.type, r.state, true, false), r.enabled);
        EXPECT_EQ(CheckImageIndexFor(r.type, r.state, true, true), r.enabledHot);
    }
    // A tri-state box draws as a plain one, and every glyph of the strip is used.
    std::set<int> used;
    // Six states, enabled or not, hot or not, make 24 combinations. The cast relies on the states
    // being numbered from 0 to 5 without gaps.
    for (int s = 0; s < 6; ++s)
        for (int e = 0; e < 2; ++e)
            for (int h = 0; h < 2; ++h) {
                const auto state = static_cast<TCheckState>(s);
                EXPECT_EQ(CheckImageIndexFor(TCheckType::ctTriStateCheckBox, state, e, h),
                          CheckImageIndexFor(TCheckType::ctCheckBox, state, e, h));
                // Neither type reaches the whole strip alone: radio buttons bring 1 to 8, boxes
                // bring 9 to 16, and both bring the mixed glyphs 17 to 20.
                used.insert(CheckImageIndexFor(TCheckType::ctCheckBox, state, e, h));
                used.insert(CheckImageIndexFor(TCheckType::ctRadioButton, state, e, h));
            }
    // The size, the smallest and the largest value together rule out gaps: 20 different whole
    // numbers from 1 to 20 must be all of them.
    EXPECT_EQ(used.size(), static_cast<size_t>(kCheckGlyphCount));
    EXPECT_EQ(*used.begin(), 1);
    EXPECT_EQ(*used.rbegin(), kCheckGlyphCount);
    // The numbers are the renderer's: each group starts where its glyphs do.
    EXPECT_EQ(CheckImageIndexFor(TCheckType::ctRadioButton, csUncheckedNormal, true, false), kCheckRadioUnchecked);
    // The enabled glyph that is not hot is the first of its group, so the constants have to match
    // 1, 5, 9, 13 and 17 from the table above.
    EXPECT_EQ(CheckImageIndexFor(TCheckType::ctRadioButton, csCheckedNormal, true, false), kCheckRadioChecked);
    EXPECT_EQ(CheckImageIndexFor(TCheckType::ctCheckBox, csUncheckedNormal, true, false), kCheckBoxUnchecked);
    EXPECT_EQ(CheckImageIndexFor(TCheckType::ctCheckBox, csCheckedNormal, true, false), kCheckBoxChecked);
    EXPECT_EQ(CheckImageIndexFor(TCheckType::ctCheckBox, csMixedNormal, true, false), kCheckMixed);
}

}  // namespace
