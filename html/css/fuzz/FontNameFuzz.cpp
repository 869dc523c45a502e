// Feeds arbitrary bytes to the font family name reader, as a copy of exactly their size so
// that any read past them is caught. The answer is never longer than the data can hold: at
// most 3 bytes of UTF-8 per 2 input bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "html/css/Glimmet.FontFace.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

QUENVAIL_FUZZ_TARGET(FontNameFuzz) {
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string name = ReadFontFamilyName(bytes);
    if (name.size() > size * 3 / 2 + 1) std::abort();
    return 0;
}
