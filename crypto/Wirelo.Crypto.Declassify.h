#pragma once
// Constant-time code works on secrets with masks only. Where a verdict derived from a
// secret must steer the program (a key out of range, a point at infinity), it is made
// public here, at one commented place per verdict. In the constant-time check build this
// tells memcheck that the value may now be branched on; elsewhere it costs nothing.

#include <cstddef>

#ifdef QUENVAIL_CONSTTIME_CHECK
#include <valgrind/memcheck.h>
#endif

namespace quenvail::crypto {

template <typename T>
inline T Declassify(T value) {
#ifdef QUENVAIL_CONSTTIME_CHECK
    VALGRIND_MAKE_MEM_DEFINED(&value, sizeof value);
#endif
    return value;
}

}  // namespace quenvail::crypto
