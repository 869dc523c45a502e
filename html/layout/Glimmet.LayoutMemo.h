#pragma once
// What one document layout remembers and counts. Measuring passes (content mode) are
// remembered per item by the containing size they were given, so that boxes nested in
// measured boxes are measured once per size instead of once per measuring of every
// ancestor; final passes lay out, but inside a sizing scope (below), where boxes in a context
// of their own are remembered the same way. An item in its parent's formatting context is
// remembered only while that context holds no floats from elsewhere. A layout starts when an
// item is rendered with no layout running; entries of an earlier layout are never served.
// The work counter counts the item layouts of the current layout and the steps of its line
// building (items added, searched for a break and finished).

#include <cstdint>

namespace quenvail::html {

namespace layoutmemo {
// Layout runs on the main thread only. Inline: every item layout reads and counts it, a few
// hundred thousand times in a layout of a big grid.
struct TLayoutState {
    uint64_t generation = 0;
    uint64_t work = 0;
    int32_t depth = 0;
    int32_t sizingDepth = 0;
    bool memoEnabled = true;
};
inline TLayoutState layoutState;
}  // namespace layoutmemo

// The item layouts and line-building steps since the current (or last) document layout
// started.
inline uint64_t LayoutWorkCount() { return layoutmemo::layoutState.work; }
// On by default; the tests compare geometry with it off.
inline void SetLayoutMemoEnabled(bool enabled) { layoutmemo::layoutState.memoEnabled = enabled; }
inline bool LayoutMemoEnabled() { return layoutmemo::layoutState.memoEnabled; }

namespace layoutmemo {

// Opens a layout when none is running (a new generation of the memo, the counter at 0)
// and closes it at the end of the scope.
class TLayoutScope {
public:
    TLayoutScope() {
        if (layoutState.depth++ > 0) return;
        ++layoutState.generation;
        layoutState.work = 0;
    }
    ~TLayoutScope() { --layoutState.depth; }
    TLayoutScope(const TLayoutScope&) = delete;
    TLayoutScope& operator=(const TLayoutScope&) = delete;
};

inline uint64_t Generation() { return layoutState.generation; }
inline void CountLayout() { ++layoutState.work; }

// Marks a layout whose boxes are laid out again before anything reads them: only the sizes
// it answers count. Inside one, a final layout of a box at a containing size it was laid out
// at before in the same scope answers the sizes remembered from then.
class TSizingScope {
public:
    TSizingScope() { ++layoutState.sizingDepth; }
    ~TSizingScope() { --layoutState.sizingDepth; }
    TSizingScope(const TSizingScope&) = delete;
    TSizingScope& operator=(const TSizingScope&) = delete;
};
inline bool Sizing() { return layoutState.sizingDepth > 0; }

}  // namespace layoutmemo

}  // namespace quenvail::html
