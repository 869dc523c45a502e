#pragma once
// Walks over lists of pointers to records that a big page scatters far beyond the caches (its
// elements, its render items): the records a few places on are asked for while the current
// one is worked on, so that their waits for memory overlap instead of coming one by one.

#include <cstddef>
#include <memory>

namespace quenvail::html {

// How far ahead a walk asks: enough to cover a loop that only reads a field of each record.
inline constexpr size_t kFetchAhead = 16;

// Asks for every cache line of the bytes [from, from + kSize): one request a line's width
// apart and one for the last byte, as many as the size needs wherever the bytes start.
template <size_t kSize>
void FetchBytes(const void* from) {
    static_assert(kSize > 0);
    constexpr size_t kLine = 64;
    const char* bytes = static_cast<const char*>(from);
    for (size_t offset = 0; offset < kSize; offset += kLine) __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + kSize - 1);
}

// The record an entry points to; nullptr for an empty entry, which the cache ignores.
template <class T>
const T* RecordOf(const T* record) { return record; }
template <class T>
const T* RecordOf(const std::unique_ptr<T>& record) { return record.get(); }

// Asks for the record's base part, whose fields the walks read; nothing for nullptr.
template <class T>
void FetchRecord(const T* record) {
    if (record) FetchBytes<sizeof(T)>(record);
}

// Calls visit(list[i]) for every i in order, an entry by reference where the list may be
// written; the entries are pointers or own their records, and the list keeps its length
// during the walk.
template <class List, class Visit>
void VisitFetchingAhead(List& list, Visit&& visit) {
    const size_t count = list.size();
    for (size_t i = 1; i < kFetchAhead && i < count; ++i) FetchRecord(RecordOf(list[i]));
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) FetchRecord(RecordOf(list[i + kFetchAhead]));
        visit(list[i]);
    }
}

// The same from the last entry to the first.
template <class List, class Visit>
void VisitBackwardFetchingAhead(List& list, Visit&& visit) {
    const size_t count = list.size();
    for (size_t i = count; i-- > 0;) {
        if (i >= kFetchAhead) FetchRecord(RecordOf(list[i - kFetchAhead]));
        visit(list[i]);
    }
}

}  // namespace quenvail::html
