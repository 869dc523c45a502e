#include "html/base/Glimmet.FreshMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace quenvail::html {

namespace {

// Runs given back are kept for the next ones asked for, up to a bound: a big sheet read
// again and again would otherwise have the system zero and map every run afresh each time.
// The bound holds both arenas of a sheet of a few megabytes (its selectors and styles, and
// the tokens its values keep). A kept run is lent back to the system, which may take its
// pages when memory runs short.
constexpr std::size_t kKeptRuns = 32;

struct TKeptRuns {
    std::mutex mutex;
    std::array<void*, kKeptRuns> runs{};
    std::size_t count = 0;
};

TKeptRuns& KeptRuns() {
    static TKeptRuns* kept = new TKeptRuns;  // never destroyed: runs may be given back at exit
    return *kept;
}

void* TakeKeptRun() noexcept {
    TKeptRuns& kept = KeptRuns();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.count > 0 ? kept.runs[--kept.count] : nullptr;
}

bool KeepRun(void* run) noexcept {
    TKeptRuns& kept = KeptRuns();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.count == kKeptRuns) return false;
    kept.runs[kept.count++] = run;
    return true;
}

}  // namespace

void PrepareForWriting([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

void AdviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + kMappedRunSize - 1) & ~(kMappedRunSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(kMappedRunSize - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

void* MapRun() noexcept {
    // A kept run's pages are present unless the system took them back meanwhile, which only
    // a shortage of memory makes it do: asking for them all again would cost more than the
    // rare faults.
    if (void* run = TakeKeptRun()) return run;
    // Twice the size, then the unaligned ends given back: what is left starts on a huge page.
    constexpr std::size_t span = 2 * kMappedRunSize;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kMappedRunSize - 1) & ~(uintptr_t{kMappedRunSize} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = aligned + kMappedRunSize;
    if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
    void* run = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(run, kMappedRunSize, MADV_HUGEPAGE);
#endif
    PrepareForWriting(run, kMappedRunSize);
    return run;
}

void UnmapRun(void* run) noexcept {
    if (run == nullptr) return;
#ifdef MADV_FREE
    madvise(run, kMappedRunSize, MADV_FREE);
#endif
    if (!KeepRun(run)) munmap(run, kMappedRunSize);
}

}  // namespace quenvail::html
