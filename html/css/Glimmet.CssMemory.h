#pragma once
// Poisoning for the CSS code's own memory reuse (the token block cache, the selector arena):
// under AddressSanitizer a block that was given back is marked unreadable until it is handed
// out again, so a use after free is still caught; elsewhere the marks compile to nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUENVAIL_CSS_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVAIL_CSS_MEMORY_ASAN 1
#endif
#endif

#ifdef QUENVAIL_CSS_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace quenvail::html {

inline void PoisonCssMemory([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) {
#ifdef QUENVAIL_CSS_MEMORY_ASAN
    ASAN_POISON_MEMORY_REGION(block, size);
#endif
}

inline void UnpoisonCssMemory([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) {
#ifdef QUENVAIL_CSS_MEMORY_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

}  // namespace quenvail::html
