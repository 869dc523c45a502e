#pragma once
// The opaque handles a canvas hands out. Each is made by the canvas implementation; 0 is
// nil and stands for none.

#include <cstdint>

namespace quenvail::html {

using TGlimmetFont = uint64_t;
using TGlimmetImageHandle = uint64_t;
using TGlimmetMemoryFont = uint64_t;

// Where a window paint draws: the implementation's own drawing context, passed through
// untouched by the engine.
using TGlimmetPaintTarget = void*;

}  // namespace quenvail::html
