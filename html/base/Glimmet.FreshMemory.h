#pragma once
// Fresh memory the caller is about to fill. The system otherwise supplies its pages one
// fault at a time as the writes reach them, which on a virtual machine costs several
// microseconds a page: asking for the whole range in one call costs a fraction of that, and
// a range of whole huge pages needs one page where it needed five hundred.

#include <cstddef>

namespace quenvail::html {

// Only a hint: pages already present are left as they are, and where the system does not
// know the request the writes fault as usual. The whole pages inside the range are affected.
void PrepareForWriting(void* start, std::size_t size) noexcept;

// Asks for the whole huge pages inside the range to be backed by huge pages when they are
// first written: a large table read at random places then needs a few address translation
// entries instead of one per small page. Only a hint, given before the range is written.
void AdviseHugePages(void* start, std::size_t size) noexcept;

// The size of a mapped run: one huge page where the system has them.
inline constexpr std::size_t kMappedRunSize = 2 * 1024 * 1024;

// kMappedRunSize bytes mapped from the system, aligned to their size, asked for as huge
// pages and made present, ready to be written; nullptr when the system refuses. A run given
// back may be handed out again as it is, its pages present unless the system took them back:
// its contents are not specified.
void* MapRun() noexcept;
// Gives a run back: a few are kept, lent to the system meanwhile, and the rest unmapped.
void UnmapRun(void* run) noexcept;

}  // namespace quenvail::html
