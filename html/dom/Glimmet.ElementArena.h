#pragma once
// The memory of elements (Glimmet.RecordArena.h): the elements a document makes from its
// parse tree come from the document's arena and go back all at once with the document, a
// big page's hundred thousand text runs included; elements made at any other time (new
// content, generated elements, anonymous boxes) come from the heap, so that a document whose
// content keeps changing gives their memory back.

#include <cstddef>

#include "html/base/Glimmet.RecordArena.h"

namespace quenvail::html {

struct TGlimmetElementRecords;
// Runs kept below the size the allocator maps from the system for each, as the render
// items' are: documents come and go, and a freed run is then used again, not faulted in anew.
inline constexpr std::size_t kElementRun = 64 * 1024;
using TGlimmetElementArena = TGlimmetRecordArena<TGlimmetElementRecords, kElementRun>;

}  // namespace quenvail::html
