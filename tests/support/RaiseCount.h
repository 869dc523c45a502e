#pragma once
// Counts every exception the process raises, caught or not, so that a fuzz target can hold
// a reader to answering hostile input without raising at all: a throw caught inside the
// reader is invisible from outside, but still allocates its exception object here.
// It takes the place of the run-time's exception allocation and hands each request on to
// it. The hook is weak so that several fuzz targets built into one program may each include
// it: the linker keeps one copy, and it still comes before the run-time's.

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

namespace quenvail::testsupport {
inline std::atomic<unsigned long> raisedExceptions{0};

// The exceptions raised so far.
inline unsigned long RaisedExceptions() { return raisedExceptions.load(std::memory_order_relaxed); }
}  // namespace quenvail::testsupport

extern "C" [[gnu::weak]] void* __cxa_allocate_exception(std::size_t size) noexcept {
    using TAllocate = void* (*)(std::size_t) noexcept;
    static const auto allocate = reinterpret_cast<TAllocate>(dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
    quenvail::testsupport::raisedExceptions.fetch_add(1, std::memory_order_relaxed);
    return allocate(size);
}
