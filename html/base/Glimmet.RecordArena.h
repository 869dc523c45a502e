#pragma once
// The memory of one kind of short-lived record (a style sheet's selectors, a document's
// render items): while a scope of an arena is open on a thread, the records of its kind that
// the thread makes come from that arena, taken from runs of a few pages and given back all at
// once when the arena goes or is reset; records made at any other time come from the general
// allocator. Each kind has its own open slot per thread, so the kinds never share an arena.
// A record freed while its arena lives gives nothing back until then. Its owner keeps the
// arena until the last record made from it is gone.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "html/base/Glimmet.FreshMemory.h"
#include "html/base/Glimmet.MemoryPoison.h"

namespace quenvail::html {

// Whether a list or a text has no storage of its own: an empty list, a text short enough for
// the string's inline room.
template <class TList>
bool ElementsInline(const TList& list) {
    return list.capacity() <= TList().capacity();
}

// LargestRun: see RunSizeAt. RecordAlignment: the alignment every record of the kind gets,
// which is also the size of the header in front of it; a kind whose records need less than
// the general allocator's alignment saves the difference on every record.
// MapsLargeRuns: see kMapAfter.
template <class TKind, std::size_t LargestRun = 512 * 1024, std::size_t RecordAlignment = alignof(std::max_align_t),
          bool MapsLargeRuns = false>
class TGlimmetRecordArena {
public:
    static constexpr std::size_t kRecordAlignment = RecordAlignment;
    static_assert(RecordAlignment >= alignof(void*) && (RecordAlignment & (RecordAlignment - 1)) == 0);
    static_assert(RecordAlignment <= alignof(std::max_align_t));

    TGlimmetRecordArena() = default;
    ~TGlimmetRecordArena() { UnpoisonRuns(); }
    TGlimmetRecordArena(const TGlimmetRecordArena&) = delete;
    TGlimmetRecordArena& operator=(const TGlimmetRecordArena&) = delete;

    // Opens a scope for the thread until destroyed (scopes nest).
    class TScope {
    public:
        explicit TScope(TGlimmetRecordArena& arena) : previous_(openArena_) { openArena_ = &arena; }
        ~TScope() { openArena_ = previous_; }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TGlimmetRecordArena* previous_;
    };

    // For the records' operator new and delete: a block from the open arena, or the heap.
    // The common cases, no arena open or room left in the open arena's current run, are
    // taken inline.
    static void* AllocateRecord(std::size_t size) {
        TGlimmetRecordArena* arena = openArena_;
        if (arena == nullptr) {
            void* raw = ::operator new(size + kRecordHeader);
            *static_cast<TGlimmetRecordArena**>(raw) = nullptr;
            return static_cast<std::byte*>(raw) + kRecordHeader;
        }
        if (size <= kRunSize) {
            const std::size_t need = BlockSize(size);
            if (need <= arena->capacity_ - arena->used_) {
                std::byte* raw = arena->current_ + arena->used_;
                arena->used_ += need;
                ++arena->live_;
                *reinterpret_cast<TGlimmetRecordArena**>(raw) = arena;
                return raw + kRecordHeader;
            }
        }
        return AllocateRecordSlow(size);
    }

    static void FreeRecord(void* block, std::size_t size) noexcept {
        if (block == nullptr) return;
        std::byte* raw = static_cast<std::byte*>(block) - kRecordHeader;
        TGlimmetRecordArena* arena = *reinterpret_cast<TGlimmetRecordArena**>(raw);
        if (arena == nullptr) {
            ::operator delete(raw);
            return;
        }
        --arena->live_;
        // Kept until the arena goes or is reset; poisoned so that a use after free is still
        // caught.
        PoisonMemory(block, size);
    }

    // When no record made from the arena is left, its runs are handed out again from the
    // start; otherwise nothing changes, and the arena keeps growing.
    void Reset() {
        if (live_ != 0 || runs_.empty()) return;
        UnpoisonRuns();
        runIndex_ = 0;
        current_ = runs_.front().data;
        used_ = 0;
        capacity_ = runs_.front().size;
    }

    // Whether a live block of the kind came from the heap rather than from an arena.
    static bool FromHeap(const void* block) {
        const std::byte* raw = static_cast<const std::byte*>(block) - kRecordHeader;
        return *reinterpret_cast<const TGlimmetRecordArena* const*>(raw) == nullptr;
    }

    // Whether a scope of an arena of the kind is open on the thread.
    static bool IsOpen() { return openArena_ != nullptr; }

    // The records made from the arena and not yet freed.
    std::size_t LiveRecords() const { return live_; }

    // Whether a live block of the kind (a record, or a record's list storage) was made from
    // this arena, rather than from the heap or another arena of the kind.
    bool Holds(const void* block) const {
        const std::byte* raw = static_cast<const std::byte*>(block) - kRecordHeader;
        return *reinterpret_cast<const TGlimmetRecordArena* const*>(raw) == this;
    }

    // Whether a list's or a text's elements sit in the object itself (see ElementsInline) or
    // in storage made from this arena.
    template <class TList>
    bool HoldsElements(const TList& list) const {
        return ElementsInline(list) || Holds(list.data());
    }

private:
    // Each record block starts with a header naming the arena it came from (none: the heap);
    // its size keeps the record at the kind's alignment (runs and heap blocks start at the
    // general allocator's, which is at least as strict).
    static constexpr std::size_t kRecordHeader = RecordAlignment;
    static_assert(kRecordHeader >= sizeof(TGlimmetRecordArena*));
    // The size of an arena's first run, and the largest block it holds (a larger one comes
    // from the heap). Each further run is twice the one before, up to LargestRun: a big sheet
    // then asks the allocator for a few large runs instead of hundreds of small ones. A kind
    // whose arenas come and go by the tens of megabytes keeps its runs below the size the
    // allocator maps from the system for each, so that a freed run is used again, not
    // unmapped and faulted in afresh.
    static constexpr std::size_t kRunSize = 32 * 1024;
    static_assert(LargestRun >= kRunSize);
    static constexpr std::size_t RunSizeAt(std::size_t index) {
        return index >= 16 || (kRunSize << index) >= LargestRun ? LargestRun : kRunSize << index;
    }
    // Past this many bytes of runs, an arena of a kind that maps large runs holds thousands of
    // records scattered over many pages: its further runs are mapped from the system as whole
    // huge pages (see Glimmet.FreshMemory.h), which cost one fault each instead of hundreds
    // and keep the records' addresses in far fewer translation entries; runs given back are
    // kept present for the next big arena, even when other work ran in between, whereas the
    // general allocator may have returned its freed memory to the system by then. For a kind
    // whose big arenas come one after another with little else in between, the general
    // allocator keeps the memory present from one to the next, which costs less: it does not
    // map.
    static constexpr std::size_t kMapAfter = 1 * 1024 * 1024;

    // One run: from the general allocator, or mapped.
    class TRun {
    public:
        TRun(std::size_t size, std::size_t runsSoFar)
            : data(MapsLargeRuns && runsSoFar >= kMapAfter ? static_cast<std::byte*>(MapRun()) : nullptr),
              size(data != nullptr ? kMappedRunSize : size),
              mapped(data != nullptr) {
            if (!mapped) data = static_cast<std::byte*>(::operator new(size));
        }
        ~TRun() { Free(); }
        TRun(TRun&& other) noexcept
            : data(std::exchange(other.data, nullptr)), size(other.size), mapped(other.mapped) {}
        TRun& operator=(TRun&& other) noexcept {
            if (this != &other) {
                Free();
                data = std::exchange(other.data, nullptr);
                size = other.size;
                mapped = other.mapped;
            }
            return *this;
        }
        TRun(const TRun&) = delete;
        TRun& operator=(const TRun&) = delete;

        std::byte* data;
        std::size_t size;
        bool mapped;

    private:
        void Free() noexcept {
            if (data == nullptr) return;
            if (mapped)
                UnmapRun(data);
            else
                ::operator delete(data);
        }
    };
    // A record of that size with its header, rounded up to the header's alignment.
    static constexpr std::size_t BlockSize(std::size_t size) {
        return (size + 2 * kRecordHeader - 1) / kRecordHeader * kRecordHeader;
    }

    // Kept out of line, so that the common case above saves no registers and needs no frame.
    [[gnu::noinline]] static void* AllocateRecordSlow(std::size_t size) {
        TGlimmetRecordArena* arena = openArena_;
        void* raw = arena != nullptr ? arena->Allocate(size + kRecordHeader) : nullptr;
        if (raw == nullptr) {
            raw = ::operator new(size + kRecordHeader);
            arena = nullptr;
        } else {
            ++arena->live_;
        }
        *static_cast<TGlimmetRecordArena**>(raw) = arena;
        return static_cast<std::byte*>(raw) + kRecordHeader;
    }

    // A block from the current run, or from the next one (kept from before a reset, or new);
    // nullptr when the size exceeds a run.
    void* Allocate(std::size_t size) {
        size = (size + kRecordHeader - 1) / kRecordHeader * kRecordHeader;
        if (size > kRunSize) return nullptr;
        if (capacity_ - used_ < size) {
            const std::size_t next = runs_.empty() ? 0 : runIndex_ + 1;
            if (next == runs_.size()) {
                runs_.emplace_back(RunSizeAt(next), runBytes_);
                runBytes_ += runs_.back().size;
            }
            runIndex_ = next;
            current_ = runs_[next].data;
            used_ = 0;
            capacity_ = runs_[next].size;
        }
        void* block = current_ + used_;
        used_ += size;
        return block;
    }

    // Freed blocks were poisoned; the runs are handed out again or go back to the allocator
    // whole.
    void UnpoisonRuns() {
        for (const TRun& run : runs_) UnpoisonMemory(run.data, run.size);
    }

    static inline thread_local TGlimmetRecordArena* openArena_ = nullptr;
    std::vector<TRun> runs_;
    std::size_t runBytes_ = 0;   // the size of all runs
    std::size_t runIndex_ = 0;   // the run handed out from
    std::byte* current_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t live_ = 0;
};

// The storage of a record's own list from the same place as the records of its kind: the
// open arena, or the heap. Stateless, so lists move between records freely.
template <class T, class TArena>
struct TGlimmetRecordAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = TGlimmetRecordAllocator<U, TArena>;
    };
    TGlimmetRecordAllocator() noexcept = default;
    template <class U>
    TGlimmetRecordAllocator(const TGlimmetRecordAllocator<U, TArena>&) noexcept {}
    static_assert(alignof(T) <= TArena::kRecordAlignment);
    T* allocate(std::size_t count) { return static_cast<T*>(TArena::AllocateRecord(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { TArena::FreeRecord(block, count * sizeof(T)); }
    template <class U>
    bool operator==(const TGlimmetRecordAllocator<U, TArena>&) const noexcept {
        return true;
    }
};

// A single object of the kind's, owned like a unique_ptr, from the same place: the open arena,
// or the heap. The deleter is empty, so the box is one pointer wide.
template <class T, class TArena>
struct TGlimmetRecordDelete {
    void operator()(T* object) const noexcept {
        object->~T();
        TArena::FreeRecord(object, sizeof(T));
    }
};
template <class T, class TArena>
using TGlimmetRecordBox = std::unique_ptr<T, TGlimmetRecordDelete<T, TArena>>;

template <class T, class TArena, class... TArgs>
TGlimmetRecordBox<T, TArena> MakeRecordBox(TArgs&&... args) {
    static_assert(alignof(T) <= TArena::kRecordAlignment);
    void* block = TArena::AllocateRecord(sizeof(T));
    try {
        return TGlimmetRecordBox<T, TArena>(new (block) T(std::forward<TArgs>(args)...));
    } catch (...) {
        TArena::FreeRecord(block, sizeof(T));
        throw;
    }
}

}  // namespace quenvail::html
