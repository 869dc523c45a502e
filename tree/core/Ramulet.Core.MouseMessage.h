#pragma once
// The platform-neutral mouse and window message the window layer hands to the tree and its
// header: what happened, the buttons and modifier keys held, and the point in client
// coordinates (signed 16-bit, as window messages carry them).

#include <cstdint>

#include "tree/paint/Ramulet.Sets.h"

namespace quenvail::tree {

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

enum class TShiftStateMember : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssMeta };
using TShiftState = TEnumSet<TShiftStateMember, uint16_t>;

enum class TRTMessageKind : uint8_t {
    Size,
    KillFocus,
    KeyDown,  // Key holds the key code
    MouseMove,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    RButtonDblClk,
    MButtonDown,
    MButtonUp,
    MButtonDblClk,
    MouseLeave,
    BiDiModeChanged,
};

constexpr uint16_t kKeyEscape = 27;

// The modifier keys of a message's key state, without the buttons.
inline TShiftState ModifiersOf(TShiftState keys) {
    return keys & TShiftState{TShiftStateMember::ssShift, TShiftStateMember::ssAlt, TShiftStateMember::ssCtrl,
                              TShiftStateMember::ssMeta};
}

struct TRTMouseMessage {
    TRTMessageKind Kind = TRTMessageKind::MouseMove;
    TShiftState Keys;
    int16_t X = 0;
    int16_t Y = 0;
    uint16_t Key = 0;
    int32_t Result = 0;  // set by a handler that consumes the message
};

}  // namespace quenvail::tree
