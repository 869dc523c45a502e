#pragma once
// Check boxes of nodes: the state a click leads to, and which glyph of the check-box strip
// shows a check type in a state.

#include <cstdint>

#include "tree/paint/Ramulet.Core.Types.h"

namespace quenvail::tree {

const char* CheckTypeName(TCheckType type);
const char* CheckStateName(TCheckState state);

// The state a click on a check of this type in this state leads to; a pressed state counts
// as its normal state.
TCheckState NextCheckStateFor(TCheckType type, TCheckState state);
// A check box held down shows its pressed variant; released, the normal one again.
TCheckState PressedCheckState(TCheckState state);
TCheckState ReleasedCheckState(TCheckState state);

// The check glyphs as the renderer numbers them (the kCheck groups of tree/paint): the
// radio button unchecked and checked, then the box unchecked, checked and mixed; each group
// normal, hot, pressed, disabled.
enum class TCheckGlyph : int32_t {
    RadioUnchecked = 1,
    RadioUncheckedHot = 2,
    RadioUncheckedPressed = 3,
    RadioUncheckedDisabled = 4,
    RadioChecked = 5,
    RadioCheckedHot = 6,
    RadioCheckedPressed = 7,
    RadioCheckedDisabled = 8,
    BoxUnchecked = 9,
    BoxUncheckedHot = 10,
    BoxUncheckedPressed = 11,
    BoxUncheckedDisabled = 12,
    BoxChecked = 13,
    BoxCheckedHot = 14,
    BoxCheckedPressed = 15,
    BoxCheckedDisabled = 16,
    BoxMixed = 17,
    BoxMixedHot = 18,
    BoxMixedPressed = 19,
    BoxMixedDisabled = 20,
};
inline constexpr int32_t kCheckGlyphCount = 20;

// The glyph index of a check from the constant table over type, state, enabled and hot;
// -1 for ctNone. A tri-state box is drawn as a plain box, a mixed radio button as a mixed box.
int32_t CheckImageIndexFor(TCheckType type, TCheckState state, bool enabled, bool hot);

}  // namespace quenvail::tree
