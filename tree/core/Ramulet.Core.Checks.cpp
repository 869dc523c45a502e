/*
 * Maps a check's type and state to the state a click gives, to a glyph index, to its pressed or
 * released twin, and to names for both enums. The functions are pure and share no mutable state,
 * so calls need no order. A caller can turn a state into its pressed twin while the button is
 * held, ask for the glyph, and turn it back on release.
 */
#include "tree/core/Ramulet.Core.Checks.h"

namespace quenvail::tree {

const char* CheckTypeName(TCheckType type) {
    switch (type) {
        case TCheckType::ctNone: return "ctNone";
        case TCheckType::ctTriStateCheckBox: return "ctTriStateCheckBox";
        case TCheckType::ctCheckBox: return "ctCheckBox";
        case TCheckType::ctRadioButton: return "ctRadioButton";
    }
    // Reached by a value outside the enumerators; the switch has no default, so compilers can warn
    // when a new type lacks a name.
    return "?";
}

const char* CheckStateName(TCheckState state) {
    switch (state) {
        case TCheckState::csUncheckedNormal: return "csUncheckedNormal";
        case TCheckState::csUncheckedPressed: return "csUncheckedPressed";
        case TCheckState::csCheckedNormal: return "csCheckedNormal";
        case TCheckState::csCheckedPressed: return "csCheckedPressed";
        case TCheckState::csMixedNormal: return "csMixedNormal";
        case TCheckState::csMixedPressed: return "csMixedPressed";
    }
    return "?";
}

TCheckState NextCheckStateFor(TCheckType type, TCheckState state) {
    using enum TCheckState;
    const bool unchecked = state == csUncheckedNormal || state == csUncheckedPressed;
    const bool checked = state == csCheckedNormal || state == csCheckedPressed;
    switch (type) {
        case TCheckType::ctTriStateCheckBox:
            // Clicks cycle unchecked, checked, mixed, then unchecked again.
            return unchecked ? csCheckedNormal : checked ? csMixedNormal : csUncheckedNormal;
        case TCheckType::ctCheckBox:
            // A mixed plain box becomes checked, as only the two checked states lead to unchecked.
            return checked ? csUncheckedNormal : csCheckedNormal;
        case TCheckType::ctRadioButton:
            // Clicking a checked radio button leaves it checked; it is cleared when a sibling gets
            // checked.
            return csCheckedNormal;
        case TCheckType::ctNone:
            break;
    }
    return csMixedNormal;
}

namespace {

// [type][state][enabled][hot]; rows of states in the order of TCheckState; the values are
// the renderer's glyph indexes (TCheckGlyph).
constexpr int32_t kCheckImageTable[4][6][2][2] = {
    // ctNone: no check is drawn.
    {{{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}},
     {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}},
    // ctTriStateCheckBox: the box glyphs.
    {{{12, 12}, {9, 10}}, {{12, 12}, {11, 11}}, {{16, 16}, {13, 14}},
     {{16, 16}, {15, 15}}, {{20, 20}, {17, 18}}, {{20, 20}, {19, 19}}},
    // ctCheckBox
    {{{12, 12}, {9, 10}}, {{12, 12}, {11, 11}}, {{16, 16}, {13, 14}},
     {{16, 16}, {15, 15}}, {{20, 20}, {17, 18}}, {{20, 20}, {19, 19}}},
    // ctRadioButton: a mixed one shows the mixed glyph, which has no radio form.
    {{{4, 4}, {1, 2}}, {{4, 4}, {3, 3}}, {{8, 8}, {5, 6}},
     {{8, 8}, {7, 7}}, {{20, 20}, {17, 18}}, {{20, 20}, {19, 19}}},
};

}  // namespace

int32_t CheckImageIndexFor(TCheckType type, TCheckState state, bool enabled, bool hot) {
    if (type == TCheckType::ctTriStateCheckBox) type = TCheckType::ctCheckBox;
    const auto t = static_cast<unsigned>(type);
    const auto s = static_cast<unsigned>(state);
    // Guards the table access: as unsigned, a negative value would turn large and fail the same
    // upper bound.
    if (t >= 4 || s >= 6) return -1;
    // An enabled, hot radio button in csCheckedNormal reads [3][2][1][1], which is 6,
    // RadioCheckedHot. Disabled, it gives 8 whether hot or not.
    return kCheckImageTable[t][s][enabled ? 1 : 0][hot ? 1 : 0];
}

TCheckState PressedCheckState(TCheckState state) {
    using enum TCheckState;
    switch (state) {
        case csUncheckedNormal:
        case csUncheckedPressed: return csUncheckedPressed;
        case csCheckedNormal:
        case csCheckedPressed: return csCheckedPressed;
        case csMixedNormal:
        case csMixedPressed: return csMixedPressed;
    }
    return state;
}

// Normal states pass through the default unchanged, so releasing one that was not pressed has no
// effect.
TCheckState ReleasedCheckState(TCheckState state) {
    using enum TCheckState;
    switch (state) {
        case csUncheckedPressed: return csUncheckedNormal;
        case csCheckedPressed: return csCheckedNormal;
        case csMixedPressed: return csMixedNormal;
        default: return state;
    }
}


}  // namespace quenvail::tree
