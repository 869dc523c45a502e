/*
 * Turns a counter value into marker text by way of the list-style type's index. FormatListCounter
 * picks the numbering; letters and Greek run through one shared bijective digit loop, roman
 * numerals through a greedy walk down a table of steps. The digit loop hands out the last letter
 * first, so both of its callers turn the order round. A value that a numbering cannot express
 * falls back to decimal in the wrappers, not in the digit loop, which yields nothing for values
 * below 1. There is no shared mutable state.
 */
#include "html/css/Glimmet.ListCounter.h"

#include <array>

#include "html/base/Glimmet.Utf8.h"

namespace quenvail::html {
namespace {

// The numbers are positions in kListStyleTypeList, counted from 0, so any change to the order of
// that list must be repeated here.
enum class ListStyleType : uint8_t {
    decimal = 6,
    decimalLeadingZero = 7,
    lowerAlpha = 14,
    lowerGreek = 15,
    lowerLatin = 16,
    lowerRoman = 17,
    upperAlpha = 18,
    upperLatin = 19,
    upperRoman = 20,
};

std::string Decimal(int32_t value) { return std::to_string(value); }

constexpr std::array<char, 26> kLowerLetters = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                                'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};
constexpr std::array<char, 26> kUpperLetters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
                                                'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

// Alpha to omega without the final sigma, which only ends words.
constexpr std::array<uint32_t, 24> kGreekLetters = {
    0x3B1, 0x3B2, 0x3B3, 0x3B4, 0x3B5, 0x3B6, 0x3B7, 0x3B8, 0x3B9, 0x3BA, 0x3BB, 0x3BC,
    0x3BD, 0x3BE, 0x3BF, 0x3C0, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9};

// One numeral and the amount it stands for, in both cases so that a single table serves lower and
// upper roman.
struct RomanStep {
    int32_t value;
    const char* lower;
    const char* upper;
};
// Must stay in descending order, with the subtractive pairs as steps of their own; Roman takes the
// first step that fits and never looks back.
constexpr std::array<RomanStep, 13> kRomanSteps = {{{1000, "m", "M"},
                                                     {900, "cm", "CM"},
                                                     {500, "d", "D"},
                                                     {400, "cd", "CD"},
                                                     {100, "c", "C"},
                                                     {90, "xc", "XC"},
                                                     {50, "l", "L"},
                                                     {40, "xl", "XL"},
                                                     {10, "x", "X"},
                                                     {9, "ix", "IX"},
                                                     {5, "v", "V"},
                                                     {4, "iv", "IV"},
                                                     {1, "i", "I"}}};

// Takes the largest step that still fits until nothing is left: 1994 gives M (994 left), CM (94),
// XC (4), IV. The upper limit is where M could no longer be written at most three times.
std::string Roman(int32_t value, bool upper) {
    if (value < 1 || value > 3999) return Decimal(value);
    std::string result;
    for (const RomanStep& step : kRomanSteps) {
        while (value >= step.value) {
            result += upper ? step.upper : step.lower;
            value -= step.value;
        }
    }
    return result;
}

// The digits of a bijective numbering, least significant first, each an index in 0..base-1.
template <typename Append>
void BijectiveDigits(int32_t value, int32_t base, Append append) {
    int64_t n = value;
    while (n > 0) {
        // There is no zero digit, so 1 is subtracted before the remainder is taken. With base 26,
        // 28 gives digit 1 (b) and leaves 27 / 26 = 1, which gives digit 0 (a): "ab".
        const int64_t digit = (n - 1) % base;
        append(static_cast<size_t>(digit));
        n = (n - digit) / base;
    }
}

}  // namespace

std::string FormatAlphabetic(int32_t value, std::span<const char> letters) {
    std::string reversed;
    // An empty alphabet would make the base 0 and the remainder undefined.
    if (letters.empty()) return reversed;
    BijectiveDigits(value, static_cast<int32_t>(letters.size()), [&](size_t d) { reversed += letters[d]; });
    return std::string(reversed.rbegin(), reversed.rend());
}

// Works on whole letters because one letter may take several UTF-8 bytes; reversing the finished
// string as FormatAlphabetic does would tear those sequences apart.
std::string FormatAlphabeticCodePoints(int32_t value, std::span<const uint32_t> letters) {
    std::string result;
    if (letters.empty()) return result;
    // Letters are found last to first; each is put in front of what is already there.
    BijectiveDigits(value, static_cast<int32_t>(letters.size()), [&](size_t d) {
        std::string letter;
        AppendUtf8(letter, static_cast<int32_t>(letters[d]));
        result.insert(0, letter);
    });
    return result;
}

// The test is needed because FormatAlphabetic answers a value below 1 with empty text, which would
// leave the marker blank.
std::string FormatLowerAlpha(int32_t value) { return value > 0 ? FormatAlphabetic(value, kLowerLetters) : Decimal(value); }

std::string FormatUpperAlpha(int32_t value) { return value > 0 ? FormatAlphabetic(value, kUpperLetters) : Decimal(value); }

std::string FormatLowerGreek(int32_t value) {
    // With 24 letters, 24 is a single omega and 25 is two alphas.
    return value > 0 ? FormatAlphabeticCodePoints(value, kGreekLetters) : Decimal(value);
}

std::string FormatLowerRoman(int32_t value) { return Roman(value, false); }

std::string FormatUpperRoman(int32_t value) { return Roman(value, true); }

std::string FormatListCounter(int32_t value, uint8_t listStyleType) {
    // The cast is valid for every uint8_t because the enum has a fixed underlying type; numbers
    // without an enumerator reach the default.
    switch (static_cast<ListStyleType>(listStyleType)) {
        case ListStyleType::decimalLeadingZero: {
            std::string text = Decimal(value);
            // Pads a single digit only: 7 becomes "07", 12 stays.
            return text.size() == 1 ? "0" + text : text;
        }
        case ListStyleType::lowerAlpha:
        case ListStyleType::lowerLatin: return FormatLowerAlpha(value);
        case ListStyleType::lowerGreek: return FormatLowerGreek(value);
        case ListStyleType::lowerRoman: return FormatLowerRoman(value);
        case ListStyleType::upperAlpha:
        case ListStyleType::upperLatin: return FormatUpperAlpha(value);
        case ListStyleType::upperRoman: return FormatUpperRoman(value);
        // Also serves the decimal type itself, which has no case of its own.
        default: return Decimal(value);
    }
}

}  // namespace quenvail::html
