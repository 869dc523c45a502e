#pragma once
// The named character references of HTML and the fix-up of numeric ones. The tables are
// generated from the standard's list of names (Glimmet.HtmlEntities.Table.inc) and are
// read-only; the tokenizer consumes references with them.

#include <cstdint>
#include <span>
#include <string_view>

namespace quenvail::html {

struct TGlimmetEntityEntry {
    const char* name;     // without the terminating ';'
    int32_t first;
    int32_t second;       // 0 when the name stands for one code point
};

struct TGlimmetEntityData {
    int32_t first = 0;
    int32_t second = 0;
};

// The 2,125 names in ascending byte order.
std::span<const TGlimmetEntityEntry> EntityTable();
// The 106 names that may stand without ';', ascending.
std::span<const char* const> LegacyEntityNames();

// Case-sensitive, name without ';'.
[[nodiscard]] bool LookupEntity(std::string_view name, TGlimmetEntityData& data);
bool IsLegacyEntity(std::string_view name);
// 0x80..0x9F through the standard's remap table; 0, surrogates and values above U+10FFFF
// give U+FFFD; anything else stays.
int32_t RemapNumericReference(uint32_t value);

}  // namespace quenvail::html
