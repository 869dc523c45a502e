#pragma once
// The constant-time check: each case runs library code on values that memcheck sees as
// undefined, so any branch or memory address that depends on them is reported. Cases
// register themselves with QV_CONSTTIME_CASE; the check's main runs them all.

#include "crypto/Wirelo.Crypto.Types.h"

#include <valgrind/memcheck.h>

#include <cstddef>
#include <cstdint>

namespace quenvail::crypto::consttime {

// Marks the bytes as secret (undefined for memcheck).
inline void Secret(void* data, std::size_t size) { VALGRIND_MAKE_MEM_UNDEFINED(data, size); }
inline void Secret(TBytes& bytes) { Secret(bytes.data(), bytes.size()); }

// n bytes of a fixed pattern, marked secret.
TBytes SecretBytes(std::size_t n, uint8_t seed);

// Keeps a result alive without reading it as a defined value.
void Consume(const TBytes& bytes);

using TCaseFunction = void (*)();
struct TCaseRegistration {
    TCaseRegistration(const char* name, TCaseFunction run);
};

}  // namespace quenvail::crypto::consttime

#define QV_CONSTTIME_CASE(name)                                                         \
    static void QvConstTimeCase_##name();                                              \
    static const ::quenvail::crypto::consttime::TCaseRegistration QvConstTimeReg_##name( \
        #name, &QvConstTimeCase_##name);                                               \
    static void QvConstTimeCase_##name()
