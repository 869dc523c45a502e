/*
 * Turns the code lengths of a canonical prefix code into a two-level lookup table, and reads such
 * codes from the bit stream. ReadPrefixCode fills scratch.lengths, directly for a simple code or
 * through ReadCodeLengths for a normal one, and hands them to BuildPrefixTable. A normal code runs
 * the builder twice over the same table and sorted area: first for the code that compresses the
 * lengths, then for the final code, which overwrites it. A result of 0 or false means the code is
 * refused.
 */
#include "html/media/codecs/Glimmet.WebP.LosslessPrefix.h"

#include <cstring>

namespace quenvail::html::lossless {
namespace {

// The order in which the code length code's lengths are stored.
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                        7,  8,  9, 10, 11, 12, 13, 14, 15};

// The next code of length len in bit-reversed form (codes are looked up LSB first).
uint32_t NextReversedKey(uint32_t key, int len) {
    // Adds one to a code stored with its bits reversed, so the carry runs from bit len - 1
    // downwards until it finds a clear bit. With len 3, key 101 (code 101) becomes 011 (code 110).
    // When all len bits are set there is no next code and key comes back unchanged.
    uint32_t step = 1u << (len - 1);
    while (key & step) step >>= 1;
    return step ? (key & (step - 1)) + step : key;
}

// Writes entry at every step-th position of a table of size entries, starting at first.
void Replicate(TPrefixEntry* table, uint32_t first, uint32_t step, uint32_t size, TPrefixEntry entry) {
    for (uint32_t i = first; i < size; i += step) table[i] = entry;
}

// Size exponent of the second-level table that starts with a code of length len: it grows
// while the codes of the following lengths still fit under the same root entry.
int SecondLevelTableBits(const int* remaining, int len) {
    // With one code of 9 bits and two of 10 remaining, left goes 2 - 1 = 1, doubles to 2 and
    // reaches 0 at length 10, so the table gets 2 bits, or 4 entries.
    int left = 1 << (len - kRootBits);
    while (len < kMaxCodeLength) {
        left -= remaining[len];
        if (left <= 0) break;
        ++len;
        left <<= 1;
    }
    return len - kRootBits;
}

}  // namespace

int BuildPrefixTable(TPrefixEntry* table, const int* lengths, int count, uint16_t* sorted) {
    int counts[kMaxCodeLength + 1] = {};
    for (int s = 0; s < count; ++s) {
        if (lengths[s] > kMaxCodeLength || lengths[s] < 0) return 0;
        ++counts[lengths[s]];
    }
    if (counts[0] == count) return 0;
    for (int len = 1; len < kMaxCodeLength; ++len)
        if (counts[len] > (1 << len)) return 0;

    // A counting sort: symbols end up ordered by length and then by value, the order in which
    // canonical codes are handed out.
    int offsets[kMaxCodeLength + 2] = {};
    for (int len = 1; len <= kMaxCodeLength; ++len) offsets[len + 1] = offsets[len] + counts[len];
    const int used = offsets[kMaxCodeLength + 1];
    for (int s = 0; s < count; ++s)
        if (lengths[s] > 0) sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);

    std::memset(table, 0, sizeof(TPrefixEntry) * kMaxPrefixTableSize);
    // A lone symbol takes no bits whatever its stored length, so each root entry yields it with
    // bits 0.
    if (used == 1) {
        Replicate(table, 0, 1, 1u << kRootBits, TPrefixEntry{0, sorted[0]});
        return 1 << kRootBits;
    }

    // open counts the codes still free at each length. Lengths 1, 2, 2, 2 give 2 - 1 = 1, then 2 -
    // 3 = -1, and are refused.
    int open = 1;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        open = 2 * open - counts[len];
        if (open < 0) return 0;
    }

    uint32_t key = 0;
    int next = 0;
    for (int len = 1; len <= kRootBits; ++len)
        for (int i = 0; i < counts[len]; ++i) {
            Replicate(table, key, 1u << len, 1u << kRootBits, TPrefixEntry{static_cast<uint8_t>(len), sorted[next++]});
            // Moving on to a longer length appends a zero to the code; reversed, that is a clear
            // high bit, so key carries over as it is.
            key = NextReversedKey(key, len);
        }

    int remaining[kMaxCodeLength + 1];
    std::memcpy(remaining, counts, sizeof(remaining));
    uint32_t size = 1u << kRootBits;
    uint32_t subStart = 0, subSize = 0, low = ~0u;
    for (int len = kRootBits + 1; len <= kMaxCodeLength; ++len)
        for (; remaining[len] > 0; --remaining[len]) {
            if ((key & 0xFF) != low) {
                const int bits = SecondLevelTableBits(remaining, len);
                subStart = size;
                subSize = 1u << bits;
                if (size + subSize > static_cast<uint32_t>(kMaxPrefixTableSize)) return 0;
                size += subSize;
                low = key & 0xFF;
                // ReadSymbol adds value to the position of the root entry itself, so the offset is
                // relative to low.
                table[low] = TPrefixEntry{static_cast<uint8_t>(kRootBits + bits), static_cast<uint16_t>(subStart - low)};
            }
            Replicate(table + subStart, key >> kRootBits, 1u << (len - kRootBits), subSize,
                      TPrefixEntry{static_cast<uint8_t>(len - kRootBits), sorted[next++]});
            key = NextReversedKey(key, len);
        }
    return static_cast<int>(size);
}

namespace {

// Reads the code lengths of a normal code: first the code length code, then the lengths
// themselves with their repeat codes. Returns false when the code cannot be decoded.
bool ReadCodeLengths(int n, TBitReader& reader, TPrefixScratch& scratch, TPrefixEntry* table) {
    int lengthCodeLengths[kCodeLengthCodes] = {};
    const int stored = static_cast<int>(reader.Read(4)) + 4;
    for (int i = 0; i < stored; ++i) lengthCodeLengths[kCodeLengthOrder[i]] = static_cast<int>(reader.Read(3));
    if (BuildPrefixTable(table, lengthCodeLengths, kCodeLengthCodes, scratch.sorted) == 0) return false;

    int maxCodes = n;
    // maxCodes limits the length symbols read, a repeat counting as one. Lengths not reached keep
    // the 0 that ReadPrefixCode stored.
    if (reader.Read(1)) {
        const int width = 2 + 2 * static_cast<int>(reader.Read(3));
        maxCodes = 2 + static_cast<int>(reader.Read(width));
        if (maxCodes > n) return false;
    }
    int* lengths = scratch.lengths;
    // Code 16 repeats the last nonzero length, or 8 when none has come yet.
    int previous = 8;
    for (int i = 0; i < n && maxCodes > 0; --maxCodes) {
        const int code = ReadSymbol(table, reader);
        if (code < 16) {
            lengths[i++] = code;
            if (code != 0) previous = code;
            continue;
        }
        static constexpr int kExtraBits[3] = {2, 3, 7};
        static constexpr int kBase[3] = {3, 3, 11};
        const int repeat = static_cast<int>(reader.Read(kExtraBits[code - 16])) + kBase[code - 16];
        if (i + repeat > n) return false;
        const int value = code == 16 ? previous : 0;
        for (int k = 0; k < repeat; ++k) lengths[i++] = value;
        if (reader.PastEnd()) return false;
    }
    return true;
}

}  // namespace

int ReadPrefixCode(int n, TBitReader& reader, TPrefixScratch& scratch, TPrefixEntry* table) {
    std::memset(scratch.lengths, 0, sizeof(int) * static_cast<size_t>(n));
    if (reader.Read(1)) {
        const int symbols = static_cast<int>(reader.Read(1)) + 1;
        const int first = static_cast<int>(reader.Read(reader.Read(1) ? 8 : 1));
        if (first >= n) return 0;
        scratch.lengths[first] = 1;
        // A second symbol equal to the first leaves a single length set, which the builder treats
        // as a lone symbol.
        if (symbols == 2) {
            const int second = static_cast<int>(reader.Read(8));
            if (second >= n) return 0;
            scratch.lengths[second] = 1;
        }
    } else if (!ReadCodeLengths(n, reader, scratch, table)) {
        return 0;
    }
    return BuildPrefixTable(table, scratch.lengths, n, scratch.sorted);
}

}  // namespace quenvail::html::lossless
