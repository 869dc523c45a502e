#include "tree/core/Ramulet.Core.Checks.h"

namespace quenvail::tree {

const char* CheckTypeName(TCheckType type) {
    switch (type) {
        case TCheckType::ctNone: return "ctNone";
        case TCheckType::ctTriStateCheckBox: return "ctTriStateCheckBox";
        case TCheckType::ctCheckBox: return "ctCheckBox";
        case TCheckType::ctRadioButton: return "ctRadioButton";
    }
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
            return unchecked ? csCheckedNormal : checked ? csMixedNormal : csUncheckedNormal;
        case TCheckType::ctCheckBox:
            return checked ? csUncheckedNormal : csCheckedNormal;
        case TCheckType::ctRadioButton:
            return csCheckedNormal;
        case TCheckType::ctNone:
            break;
    }
    return csMixedNormal;
}

namespace {

// [type][state][enabled][hot]; rows of states in the order of TCheckState.
constexpr int32_t kCheckImageTable[4][6][2][2] = {
    // ctNone: no check is drawn.
    {{{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}},
     {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}, {{-1, -1}, {-1, -1}}},
    // ctTriStateCheckBox: the box glyphs.
    {{{3, 3}, {0, 1}}, {{3, 3}, {2, 2}}, {{7, 7}, {4, 5}},
     {{7, 7}, {6, 6}}, {{11, 11}, {8, 9}}, {{11, 11}, {10, 10}}},
    // ctCheckBox
    {{{3, 3}, {0, 1}}, {{3, 3}, {2, 2}}, {{7, 7}, {4, 5}},
     {{7, 7}, {6, 6}}, {{11, 11}, {8, 9}}, {{11, 11}, {10, 10}}},
    // ctRadioButton: a radio button is never mixed; a mixed one shows unchecked.
    {{{15, 15}, {12, 13}}, {{15, 15}, {14, 14}}, {{19, 19}, {16, 17}},
     {{19, 19}, {18, 18}}, {{15, 15}, {12, 13}}, {{15, 15}, {14, 14}}},
};

}  // namespace

int32_t CheckImageIndexFor(TCheckType type, TCheckState state, bool enabled, bool hot) {
    if (type == TCheckType::ctTriStateCheckBox) type = TCheckType::ctCheckBox;
    const auto t = static_cast<unsigned>(type);
    const auto s = static_cast<unsigned>(state);
    if (t >= 4 || s >= 6) return -1;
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
