#pragma once
// The memory of render items (Glimmet.RecordArena.h): the items a document builds its render
// tree from come from the document's arena while it builds; items made at any other time, in
// layout for instance, come from the heap. A big tree takes tens of megabytes a build, so its
// runs stay small. Items hold nothing wider than a pointer, so they are aligned to 8 bytes
// only, with a header of 8: an item is built for every word of a page.

#include <cstddef>

#include "html/base/Glimmet.RecordArena.h"

namespace quenvail::html {

struct TGlimmetRenderItemRecords;
inline constexpr std::size_t kRenderItemRun = 64 * 1024;
inline constexpr std::size_t kRenderItemAlignment = 8;
using TGlimmetRenderItemArena = TGlimmetRecordArena<TGlimmetRenderItemRecords, kRenderItemRun, kRenderItemAlignment>;

}  // namespace quenvail::html
