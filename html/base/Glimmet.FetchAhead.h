#pragma once
// Walks over lists of pointers to records that a big page scatters far beyond the caches (its
// elements, its render items): the records a few places on are asked for while the current
// one is worked on, so that their waits for memory overlap instead of coming one by one.

#include <cstddef>

namespace quenvail::html {

// How far ahead a walk asks: enough to cover a loop that only reads a field of each record.
inline constexpr size_t kFetchAhead = 4;

// Calls visit(list[i]) for every i in order, an entry by reference where the list may be
// written; the list keeps its length during the walk.
template <class List, class Visit>
void VisitFetchingAhead(List& list, Visit&& visit) {
    const size_t count = list.size();
    for (size_t i = 1; i < kFetchAhead && i < count; ++i) __builtin_prefetch(list[i]);
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) __builtin_prefetch(list[i + kFetchAhead]);
        visit(list[i]);
    }
}

}  // namespace quenvail::html
