#pragma once
// Sorting node addresses (or addresses with their low bit used as a mark) in ascending
// unsigned order, for arrays that are searched by node identity.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quenvail::tree {

// Quicksort over items[lo..hi] with the middle element as pivot. The smaller side is sorted
// by a nested call and the larger one by the loop, so the nesting stays logarithmic.
inline void SortAddresses(uintptr_t* items, ptrdiff_t lo, ptrdiff_t hi) {
    while (lo < hi) {
        const uintptr_t pivot = items[lo + (hi - lo) / 2];
        ptrdiff_t i = lo;
        ptrdiff_t j = hi;
        while (i <= j) {
            while (items[i] < pivot) ++i;
            while (items[j] > pivot) --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            if (lo < j) SortAddresses(items, lo, j);
            lo = i;
        } else {
            if (i < hi) SortAddresses(items, i, hi);
            hi = j;
        }
    }
}

}  // namespace quenvail::tree
