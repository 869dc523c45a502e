#pragma once
// Poisoning for the engine's own memory reuse (the CSS token block cache, the record arenas):
// under AddressSanitizer a block that was given back is marked unreadable until it is handed
// out again, so a use after free is still caught; elsewhere the marks compile to nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUENVAIL_MEMORY_POISON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVAIL_MEMORY_POISON_ASAN 1
#endif
#endif

#ifdef QUENVAIL_MEMORY_POISON_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace quenvail::html {

inline void PoisonMemory([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) {
#ifdef QUENVAIL_MEMORY_POISON_ASAN
    ASAN_POISON_MEMORY_REGION(block, size);
#endif
}

inline void UnpoisonMemory([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) {
#ifdef QUENVAIL_MEMORY_POISON_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

}  // namespace quenvail::html
