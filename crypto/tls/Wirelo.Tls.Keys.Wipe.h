#pragma once
// Zero-filling of the secret byte arrays of the key derivations: a guard for the
// temporaries of one computation, and the wipe of the result records' members.

#include "crypto/Wirelo.Crypto.Functions.h"

#include <array>
#include <cstddef>

namespace quenvail::crypto::tls {

// Zero-fills and releases the listed arrays when the scope ends, also when an error
// passes. Never list the array a function returns: it would go out empty.
template <std::size_t N>
class TWipeBytesOnExit {
public:
    template <typename... T>
    explicit TWipeBytesOnExit(T&... arrays) : arrays_{&arrays...} {}
    ~TWipeBytesOnExit() {
        for (TBytes* bytes : arrays_) WipeBytes(*bytes);
    }
    TWipeBytesOnExit(const TWipeBytesOnExit&) = delete;
    TWipeBytesOnExit& operator=(const TWipeBytesOnExit&) = delete;

private:
    std::array<TBytes*, N> arrays_;
};

template <typename... T>
TWipeBytesOnExit(T&...) -> TWipeBytesOnExit<sizeof...(T)>;

// Zero-fills and releases every array given.
template <typename... T>
void WipeEach(T&... arrays) noexcept {
    (WipeBytes(arrays), ...);
}

}  // namespace quenvail::crypto::tls
