#pragma once
// Reading and writing code points in the engine's texts. Every text of the engine is a
// byte string meant to hold UTF-8; these functions are the only way the engine decodes,
// encodes, steps through and classifies code points in them, so that every ill-formed
// byte sequence reads as U+FFFD in one place.
//
// Positions: a byte position in a text is an int64_t counted from 1 (1 is the first byte,
// length + 1 the end). The whole engine uses this one representation.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::html {

inline constexpr int32_t kReplacementCharacter = 0xFFFD;

// The code point at pos; pos moves past the bytes it took. Each maximal ill-formed subpart
// gives one U+FFFD without consuming the byte that ended it. Past the end (or before 1): 0,
// pos unchanged. A 00 byte also gives 0 (and is consumed): compare pos with the length first
// to tell it from the end.
inline int32_t DecodeUtf8(std::string_view text, int64_t& pos);
// Moves pos back to the first byte of the code point before it (not below 1): it steps over
// continuation bytes to the byte before them, whatever that byte is. A pos past the end
// counts as the end.
void StepBackUtf8(std::string_view text, int64_t& pos);
// The UTF-8 bytes of the code point, written to bytes, and their count; 0 for surrogates,
// values above U+10FFFF and negative values.
size_t EncodeUtf8(int32_t codePoint, char (&bytes)[4]);
// Appends the UTF-8 bytes of the code point to a string of any allocator; nothing for
// surrogates, values above U+10FFFF and negative values.
template <class TString>
void AppendUtf8(TString& text, int32_t codePoint) {
    char bytes[4];
    text.append(bytes, EncodeUtf8(codePoint, bytes));
}
// The text with every ill-formed subpart replaced by EF BF BD. The view of a valid text is
// returned as it is, uncopied; otherwise the repaired text is built in storage (the text may
// be a view into storage itself).
[[nodiscard]] std::string_view RepairUtf8(std::string_view text, std::string& storage);
// The position after count UTF-16 code units from pos (a code point above U+FFFF counts 2,
// and is stepped over whole even when one unit is left; an ill-formed sequence counts 1).
// Stops at the end; a pos below 1 is answered as it is.
int64_t AdvanceUtf16Units(std::string_view text, int64_t pos, int64_t count);

// 0 none, 1 L, 2 V, 3 T, 4 LV, 5 LVT, 6 tone mark.
uint8_t HangulSyllableType(int32_t codePoint);
// 0 other, 1 a line may break on either side, 2 Hangul.
uint8_t CjkClass(int32_t codePoint);
uint8_t LineBreakClass(int32_t codePoint);
// True when the Hangul rules keep the two code points in one grapheme cluster.
bool HangulNoBreak(int32_t previous, int32_t next);
bool IsGraphemeExtend(int32_t codePoint);
// The position just after the grapheme cluster that starts at pos (length + 1 at the end),
// by simplified rules: CR LF, Hangul syllable sequences, marks and joiners attached to what
// precedes them, anything but a regional indicator after a zero width joiner, regional
// indicators in pairs at the start of a cluster. A pos below 1 or past the end is answered
// as it is.
int64_t NextGraphemeBoundary(std::string_view text, int64_t pos);

namespace utf8_detail {
// DecodeUtf8 of everything but an ASCII byte inside the text.
int32_t DecodeUtf8Rest(std::string_view text, int64_t& pos);
}  // namespace utf8_detail

// ASCII, most of the engine's texts, is read inline; the callers decode a code point at a
// time in their inner loops.
inline int32_t DecodeUtf8(std::string_view text, int64_t& pos) {
    if (pos >= 1 && pos <= static_cast<int64_t>(text.size())) {
        const auto b = static_cast<unsigned char>(text[static_cast<size_t>(pos - 1)]);
        if (b < 0x80) {
            ++pos;
            return b;
        }
    }
    return utf8_detail::DecodeUtf8Rest(text, pos);
}

}  // namespace quenvail::html
