#pragma once
// Prefix codes of the lossless stream: canonical codes turned into lookup tables with an
// 8-bit root and second-level tables, read in their simple or normal coded form.
//
// Departures kept on purpose: incomplete codes are accepted (entries no code reaches decode
// as symbol 0 and consume no bits), over-subscribed codes and codes whose table needs more
// than kMaxPrefixTableSize entries are refused, and a simple code's symbols must lie inside
// the alphabet.

#include <cstdint>

#include "html/media/codecs/Glimmet.WebP.LosslessBits.h"

namespace quenvail::html::lossless {

// One table entry: a leaf gives the symbol and the bits it takes; a root entry with more
// than 8 bits points value entries ahead to a second-level table of 2^(bits - 8) entries.
struct TPrefixEntry {
    uint8_t bits;
    uint16_t value;
};

inline constexpr int kRootBits = 8;
inline constexpr int kMaxCodeLength = 15;
inline constexpr int kMaxPrefixTableSize = 4096;
inline constexpr int kMaxAlphabetSize = 256 + 24 + (1 << 11);  // 2328 with the largest cache
inline constexpr int kCodeLengthCodes = 19;

// Work areas reused by every code of one decode.
struct TPrefixScratch {
    int lengths[kMaxAlphabetSize];
    uint16_t sorted[kMaxAlphabetSize];
};

// Builds the table for count code lengths into table (room for kMaxPrefixTableSize entries).
// Returns its size in entries, or 0 when the lengths do not form a usable code.
int BuildPrefixTable(TPrefixEntry* table, const int* lengths, int count, uint16_t* sorted);

// Reads one prefix code over an alphabet of n symbols and builds its table. Returns the table
// size, or 0 when the code is invalid.
int ReadPrefixCode(int n, TBitReader& reader, TPrefixScratch& scratch, TPrefixEntry* table);

// Decodes one symbol.
inline int ReadSymbol(const TPrefixEntry* table, TBitReader& reader) {
    const uint64_t bits = reader.Peek();
    const TPrefixEntry* entry = table + (bits & 0xFF);
    if (entry->bits > kRootBits) {
        reader.Skip(kRootBits);
        entry += entry->value + ((bits >> kRootBits) & ((1u << (entry->bits - kRootBits)) - 1));
    }
    reader.Skip(entry->bits);
    return entry->value;
}

}  // namespace quenvail::html::lossless
