#include "html/dom/Glimmet.HtmlEntities.h"

#include <array>
#include <cstddef>

namespace quenvail::html {

namespace {

#include "html/dom/Glimmet.HtmlEntities.Table.inc"

constexpr size_t kRowCount = std::size(kEntityRows);
constexpr size_t kLongestName = 31;

// The values 0x80..0x9F of a numeric reference name the characters that the old Windows code
// page put there; the five it leaves unassigned stay as they are.
constexpr std::array<int32_t, 32> kNumericRemap = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80..0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88..0x8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90..0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98..0x9F
};

uint32_t HashName(std::string_view name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

// The name dictionary: open addressing over the rows of the table, each slot holding row
// index + 1 (0 is empty), with a flag per row for the names that may stand without ';'.
// Built once on first use and read-only afterwards, so a look-up only hashes and compares.
class TEntityDictionary {
public:
    TEntityDictionary() {
        for (size_t row = 0; row < kRowCount; ++row) {
            size_t slot = HashName(kEntityRows[row].name) & kMask;
            while (slots_[slot] != 0) slot = (slot + 1) & kMask;
            slots_[slot] = static_cast<uint16_t>(row + 1);
        }
        for (const char* name : kLegacyEntityNames) legacy_[static_cast<size_t>(Find(name))] = true;
    }

    // The row of the name, or -1.
    int Find(std::string_view name) const {
        if (name.empty() || name.size() > kLongestName) return -1;
        size_t slot = HashName(name) & kMask;
        while (const uint16_t entry = slots_[slot]) {
            if (kEntityRows[entry - 1].name == name) return entry - 1;
            slot = (slot + 1) & kMask;
        }
        return -1;
    }

    bool IsLegacy(int row) const { return row >= 0 && legacy_[static_cast<size_t>(row)]; }

private:
    static constexpr size_t kSlots = 8192;  // a quarter full: probe runs stay short
    static constexpr size_t kMask = kSlots - 1;
    static_assert(kSlots > 2 * kRowCount);
    std::array<uint16_t, kSlots> slots_{};
    std::array<bool, kRowCount> legacy_{};
};

const TEntityDictionary& Dictionary() {
    static const TEntityDictionary dictionary;
    return dictionary;
}

}  // namespace

std::span<const TGlimmetEntityEntry> EntityTable() { return kEntityRows; }

std::span<const char* const> LegacyEntityNames() { return kLegacyEntityNames; }

bool LookupEntity(std::string_view name, TGlimmetEntityData& data) {
    const int row = Dictionary().Find(name);
    if (row < 0) return false;
    data.first = kEntityRows[row].first;
    data.second = kEntityRows[row].second;
    return true;
}

bool IsLegacyEntity(std::string_view name) {
    const TEntityDictionary& dictionary = Dictionary();
    return dictionary.IsLegacy(dictionary.Find(name));
}

int32_t RemapNumericReference(uint32_t value) {
    if (value >= 0x80 && value <= 0x9F) return kNumericRemap[value - 0x80];
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return static_cast<int32_t>(value);
}

}  // namespace quenvail::html
