#pragma once
// What one document layout remembers and counts. Measuring passes (content mode) of items
// that establish their own formatting context, or that are laid out in a context without
// floats and add none, are remembered per item by the containing size they were given, so
// that boxes nested in measured boxes are measured once per size instead of once per
// measuring of every ancestor; final passes always lay out. A layout
// starts when an item is rendered with no layout running; entries of an earlier layout are
// never served. The work counter counts the item layouts of the current layout.

#include <cstdint>

namespace quenvail::html {

// The item layouts run since the current (or last) document layout started.
uint64_t LayoutWorkCount();
// On by default; the tests compare geometry with it off.
void SetLayoutMemoEnabled(bool enabled);
bool LayoutMemoEnabled();

namespace layoutmemo {

// Opens a layout when none is running (a new generation of the memo, the counter at 0)
// and closes it at the end of the scope.
class TLayoutScope {
public:
    TLayoutScope();
    ~TLayoutScope();
    TLayoutScope(const TLayoutScope&) = delete;
    TLayoutScope& operator=(const TLayoutScope&) = delete;
};

uint64_t Generation();
void CountLayout();

}  // namespace layoutmemo

}  // namespace quenvail::html
