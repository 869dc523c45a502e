#pragma once
// Zero-filling of the secret byte arrays of the key derivations: a guard for the
// temporaries of one computation, and the wipe of the result records' members.

#include "crypto/Wirelo.Crypto.Functions.h"

#include <array>
#include <cstddef>
#include <utility>

namespace quenvail::crypto::tls {

// Zero-fills and releases the listed arrays when the scope ends, also when an error
// passes. A listed array that the function returns leaves through Release.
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

// Hands a guarded array to the caller: the guard then wipes an empty array, and the
// bytes are wiped with it only when an error passes before this point.
inline TBytes Release(TBytes& bytes) noexcept { return std::exchange(bytes, TBytes()); }

// The secret arrays of a result record, named once: wiped when the record goes, and wiped
// before a move-assignment puts the other record's arrays in their place.
template <auto... Members>
struct TSecretMembers {
    template <typename T>
    static void Wipe(T& record) noexcept {
        (WipeBytes(record.*Members), ...);
    }
    template <typename T>
    static T& MoveAssign(T& target, T& source) noexcept {
        if (&target != &source) {
            Wipe(target);
            ((target.*Members = std::move(source.*Members)), ...);
        }
        return target;
    }
};

}  // namespace quenvail::crypto::tls
