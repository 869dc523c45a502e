#pragma once
// The value types of scrolling: the kinds of scroll bars, the edges auto-scrolling runs at,
// and the host-neutral requests (a bar's request, a wheel turn) that the window layer feeds
// from its toolkit's events.

#include <cstdint>

#include "tree/paint/Ramulet.Sets.h"

namespace quenvail::tree {

enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum class TScrollDirection : uint8_t { sdLeft, sdUp, sdRight, sdDown };
using TScrollDirections = TEnumSet<TScrollDirection, uint8_t>;

// What SetScrollOffsets does beside moving the offsets.
enum class TScrollUpdateOption : uint8_t { suoRepaintHeader, suoRepaintScrollBars, suoScrollClientArea, suoUpdateScrollBars };
using TScrollUpdateOptions = TEnumSet<TScrollUpdateOption, uint8_t>;
inline constexpr TScrollUpdateOptions kAllScrollUpdates{
    TScrollUpdateOption::suoRepaintHeader, TScrollUpdateOption::suoRepaintScrollBars,
    TScrollUpdateOption::suoScrollClientArea, TScrollUpdateOption::suoUpdateScrollBars};

// A scroll bar's request. Line and page requests step towards the start (Back: left, up)
// or the end (Forward: right, down); the thumb requests carry the bar's track position.
enum class TScrollRequestKind : uint8_t {
    srLineBack, srLineForward, srPageBack, srPageForward, srThumbPosition, srThumbTrack, srStart, srEnd,
    srEndScroll,
};

struct TScrollRequest {
    TScrollRequestKind Kind = TScrollRequestKind::srEndScroll;
    int32_t TrackPosition = 0;
};

// One turn of the wheel: Delta in the toolkit-neutral unit of 120 per notch (fractions of a
// notch for smooth wheels and touchpads) and the modifier keys held.
struct TWheelTurn {
    double Delta = 0;
    bool Shift = false;
    bool Ctrl = false;
};

// Lines one wheel notch scrolls.
inline constexpr int32_t kWheelScrollLines = 3;

}  // namespace quenvail::tree
