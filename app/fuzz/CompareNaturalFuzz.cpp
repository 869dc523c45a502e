// Three texts of arbitrary bytes (the input split at its first two zero bytes): the natural
// order must be antisymmetric, say 0 for equal texts only, and be transitive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/GUI.CommonTree.h"
#include "tests/fuzz/FuzzTarget.h"

namespace CompareNaturalFuzz {

int Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::string_view TakeText(std::string_view& rest) {
    const size_t end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return text;
}

}  // namespace CompareNaturalFuzz

QUENVAIL_FUZZ_TARGET(CompareNaturalFuzz) {
    using quenvail::app::CompareNatural;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view a = TakeText(rest), b = TakeText(rest), c = rest;
    const int ab = Sign(CompareNatural(a, b)), ba = Sign(CompareNatural(b, a));
    const int bc = Sign(CompareNatural(b, c)), ac = Sign(CompareNatural(a, c));
    if (ab != -ba || (ab == 0) != (a == b) || CompareNatural(a, a) != 0) std::abort();
    if (ab <= 0 && bc <= 0 && ac > 0) std::abort();
    if (ab >= 0 && bc >= 0 && ac < 0) std::abort();
    return 0;
}
