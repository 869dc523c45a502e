#pragma once
// What every list of the program shares. So far: the natural order in which lists sort
// their cell texts.

#include <cstdint>
#include <string_view>

namespace quenvail::app {

// Natural order of two UTF-8 texts: negative, 0 or positive. An empty text comes first;
// runs of the digits 0-9 compare by their value, whatever their length ("10.0.0.2" before
// "10.0.0.10"), and before any other character; other characters compare by code point
// after Unicode simple case folding ("b" and "B" alike). Texts alike by those rules (by
// letter case or leading zeros only) are ordered by their bytes, so only equal texts
// compare 0 and the order is total. Ill-formed UTF-8 compares byte by byte past the valid
// code points.
//
// Where this differs from the order of the system comparison of the original platform:
// letters compare by code point, not by a language's collation ("é" after "z"); texts that
// differ only in letter case or leading zeros are not equal but ordered by their bytes;
// only ASCII digits form numbers; punctuation is not skipped or weighted ("a-b" and "ab"
// differ at "-").
[[nodiscard]] int32_t CompareNatural(std::string_view a, std::string_view b);

}  // namespace quenvail::app
