#pragma once
// The largest single heap block asked for while a scope runs, seen through the address
// sanitizer's allocation hook. Without the sanitizer nothing is seen and Available() is
// false, so a test skips rather than passing blindly.

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVAIL_ALLOCATION_HOOK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUENVAIL_ALLOCATION_HOOK 1
#endif

#ifdef QUENVAIL_ALLOCATION_HOOK
#include <sanitizer/allocator_interface.h>
#endif

namespace quenvail::html::testing {

class TLargestAllocation {
public:
    TLargestAllocation() {
        Install();
        Largest().store(0);
    }
    static bool Available() {
#ifdef QUENVAIL_ALLOCATION_HOOK
        return true;
#else
        return false;
#endif
    }
    size_t Bytes() const { return Largest().load(); }

private:
    static std::atomic<size_t>& Largest() {
        static std::atomic<size_t> largest{0};
        return largest;
    }
#ifdef QUENVAIL_ALLOCATION_HOOK
    static void OnMalloc(const volatile void*, size_t size) {
        size_t seen = Largest().load(std::memory_order_relaxed);
        while (size > seen && !Largest().compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    static void OnFree(const volatile void*) {}
    static void Install() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
    }
#else
    static void Install() {}
#endif
};

}  // namespace quenvail::html::testing
