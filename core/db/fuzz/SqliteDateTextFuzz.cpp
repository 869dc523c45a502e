// Reads arbitrary text as a stored date and checks what comes out: never an exception or a
// crash; a text that reads as a date writes back to the same fields and reads back to the
// same value, in both forms.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/db/General.SQLiteDB.h"
#include "tests/fuzz/FuzzTarget.h"

using quenvail::core::DateToText;
using quenvail::core::TextToDate;

namespace SqliteDateTextFuzz {

using quenvail::fuzzing::Require;

// The digits of a written form stand where the same digits stood in an ASCII input of
// that form (its separators may have been other characters).
void CheckSameDigits(std::string_view input, const std::string& written) {
    Require(input.size() == written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (!separator) Require(input[i] == written[i]);
    }
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace SqliteDateTextFuzz

QUENVAIL_FUZZ_TARGET(SqliteDateTextFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quenvail::rtl::TDateTime value = TextToDate(text);
    Require(std::isfinite(value));
    if (value == 0) return 0;

    const std::string dateTime = DateToText(value, true);
    const std::string date = DateToText(value, false);
    Require(dateTime.size() == 19 && date.size() == 10 && dateTime.compare(0, 10, date) == 0);
    Require(TextToDate(dateTime) == value);
    Require(TextToDate(date) == std::floor(value));
    if (IsAscii(text)) CheckSameDigits(text, text.size() == 19 ? dateTime : date);
    return 0;
}
