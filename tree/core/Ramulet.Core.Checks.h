#pragma once
// Check boxes of nodes: the state a click leads to, and which glyph of the check-box strip
// shows a check type in a state.

#include <cstdint>

#include "tree/core/Ramulet.Core.Types.h"

namespace quenvail::tree {

const char* CheckTypeName(TCheckType type);
const char* CheckStateName(TCheckState state);

// The state a click on a check of this type in this state leads to; a pressed state counts
// as its normal state.
TCheckState NextCheckStateFor(TCheckType type, TCheckState state);
// A check box held down shows its pressed variant; released, the normal one again.
TCheckState PressedCheckState(TCheckState state);
TCheckState ReleasedCheckState(TCheckState state);

// The check-box glyph strip that painting draws from: twelve box glyphs (unchecked, checked,
// mixed; each normal, hot, pressed, disabled), then eight radio-button glyphs (unchecked,
// checked; each normal, hot, pressed, disabled).
enum class TCheckGlyph : int32_t {
    BoxUnchecked = 0,
    BoxUncheckedHot = 1,
    BoxUncheckedPressed = 2,
    BoxUncheckedDisabled = 3,
    BoxChecked = 4,
    BoxCheckedHot = 5,
    BoxCheckedPressed = 6,
    BoxCheckedDisabled = 7,
    BoxMixed = 8,
    BoxMixedHot = 9,
    BoxMixedPressed = 10,
    BoxMixedDisabled = 11,
    RadioUnchecked = 12,
    RadioUncheckedHot = 13,
    RadioUncheckedPressed = 14,
    RadioUncheckedDisabled = 15,
    RadioChecked = 16,
    RadioCheckedHot = 17,
    RadioCheckedPressed = 18,
    RadioCheckedDisabled = 19,
};
inline constexpr int32_t kCheckGlyphCount = 20;

// The glyph index of a check from the constant table over type, state, enabled and hot;
// -1 for ctNone. A tri-state box is drawn as a plain box.
int32_t CheckImageIndexFor(TCheckType type, TCheckState state, bool enabled, bool hot);

}  // namespace quenvail::tree
