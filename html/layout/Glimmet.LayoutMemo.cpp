/*
 * Keeps the state of the running layout in one object: a generation number, a work counter, two
 * nesting depths and the memo switch. Scope objects raise a depth on construction and lower it on
 * destruction.
 */
#include "html/layout/Glimmet.LayoutMemo.h"

namespace quenvail::html {

namespace {

// Layout runs on the main thread only.
struct TLayoutState {
    uint64_t generation = 0;
    uint64_t work = 0;
    int32_t depth = 0;
    int32_t sizingDepth = 0;
    bool memoEnabled = true;
};

TLayoutState state;

}  // namespace

uint64_t LayoutWorkCount() { return state.work; }
void SetLayoutMemoEnabled(bool enabled) { state.memoEnabled = enabled; }
bool LayoutMemoEnabled() { return state.memoEnabled; }

namespace layoutmemo {

TLayoutScope::TLayoutScope() {
    // A nested scope leaves the generation and the counter alone, and the closing one does not
    // reset them, so the count stays readable after the layout.
    if (state.depth++ > 0) return;
    ++state.generation;
    state.work = 0;
}

TLayoutScope::~TLayoutScope() { --state.depth; }

uint64_t Generation() { return state.generation; }
void CountLayout() { ++state.work; }

TSizingScope::TSizingScope() { ++state.sizingDepth; }
TSizingScope::~TSizingScope() { --state.sizingDepth; }
bool Sizing() { return state.sizingDepth > 0; }

}  // namespace layoutmemo

}  // namespace quenvail::html
