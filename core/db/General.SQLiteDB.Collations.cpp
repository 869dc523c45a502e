// The collations "USER" and "USERNOCASE" (the user's collation locale through ICU) and the
// SQL functions "uupper" and "ulower" (Unicode simple case mapping, no locale).

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf8.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/db/General.SQLiteDB.Errors.h"
#include "core/db/General.SQLiteDB.h"

namespace quenvail::core {

namespace {

bool IsPlainCLocale(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// The ICU locale id of the user's collation locale: the process's LC_COLLATE when the
// program chose one, else the environment as the C library would read it. "de_DE.UTF-8@euro"
// becomes "de_DE"; the C and POSIX locales become ICU's root.
std::string CollationLocaleId() {
    std::string name;
    if (const char* current = std::setlocale(LC_COLLATE, nullptr)) name = current;
    if (IsPlainCLocale(name)) {
        name.clear();
        for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') {
                name = value;
                break;
            }
        }
    }
    name = name.substr(0, name.find_first_of(".@"));
    if (IsPlainCLocale(name)) return "";
    return name;
}

// One collator per collation and connection, freed when SQLite drops the collation.
UCollator* OpenCollator(const std::string& localeId, UColAttributeValue strength) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(localeId.c_str(), &status);
    if (U_FAILURE(status)) {
        if (collator != nullptr) ucol_close(collator);
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
        if (U_FAILURE(status)) {
            if (collator != nullptr) ucol_close(collator);
            return nullptr;
        }
    }
    ucol_setStrength(collator, strength);
    return collator;
}

void CloseCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

int Sign(int value) { return (value > 0) - (value < 0); }

// The whole UTF-8 character of text that holds the byte at position; false when the bytes
// there are not one valid character.
bool CharacterAt(const unsigned char* text, int length, int position, int& start, int& end) {
    start = position;
    for (int back = 0; back < 3 && start > 0 && (text[start] & 0xC0) == 0x80; ++back) --start;
    int next = start;
    UChar32 c = 0;
    U8_NEXT(text, next, length, c);
    if (c < 0 || next <= position) return false;
    end = next;
    return true;
}

// Byte order up to the first difference; there the two characters that hold it are
// compared by the collator, and their bytes decide when it calls them equal.
int CompareUser(void* collator, int lengthA, const void* a, int lengthB, const void* b) {
    const auto* textA = static_cast<const unsigned char*>(a);
    const auto* textB = static_cast<const unsigned char*>(b);
    const int common = lengthA < lengthB ? lengthA : lengthB;
    int at = 0;
    while (at < common && textA[at] == textB[at]) ++at;
    if (at == common) return Sign(lengthA - lengthB);
    int startA = 0, endA = 0, startB = 0, endB = 0;
    if (collator != nullptr && CharacterAt(textA, lengthA, at, startA, endA) &&
        CharacterAt(textB, lengthB, at, startB, endB)) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order = ucol_strcollUTF8(
            static_cast<const UCollator*>(collator), reinterpret_cast<const char*>(textA + startA), endA - startA,
            reinterpret_cast<const char*>(textB + startB), endB - startB, &status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
    }
    return textA[at] < textB[at] ? -1 : 1;
}

// Whole texts by the collator at secondary strength: case is ignored, accents are not.
int CompareUserNoCase(void* collator, int lengthA, const void* a, int lengthB, const void* b) {
    if (collator == nullptr) {
        const int order = std::memcmp(a, b, static_cast<size_t>(lengthA < lengthB ? lengthA : lengthB));
        return order != 0 ? Sign(order) : Sign(lengthA - lengthB);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order = ucol_strcollUTF8(static_cast<const UCollator*>(collator),
                                                    static_cast<const char*>(a), lengthA,
                                                    static_cast<const char*>(b), lengthB, &status);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

// Maps every character of the argument by the given simple case mapping; bytes that are
// not valid UTF-8 are kept as they are. NULL reads as the empty text.
void MapCase(sqlite3_context* context, sqlite3_value* argument, UChar32 (*map)(UChar32)) {
    const auto* text = sqlite3_value_text(argument);
    const int length = text != nullptr ? sqlite3_value_bytes(argument) : 0;
    std::string result;
    result.reserve(static_cast<size_t>(length));
    int at = 0;
    while (at < length) {
        const int start = at;
        UChar32 c = 0;
        U8_NEXT(text, at, length, c);
        if (c < 0) {
            result.append(reinterpret_cast<const char*>(text + start), static_cast<size_t>(at - start));
            continue;
        }
        char encoded[U8_MAX_LENGTH];
        int size = 0;
        U8_APPEND_UNSAFE(encoded, size, map(c));
        result.append(encoded, static_cast<size_t>(size));
    }
    sqlite3_result_text(context, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

void UpperFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    MapCase(context, arguments[0], u_toupper);
}

void LowerFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    MapCase(context, arguments[0], u_tolower);
}

}  // namespace

void TSQLiteDB::RegisterCollations(sqlite3* connection) {
    const std::string localeId = CollationLocaleId();
    struct Collation {
        const char* name;
        UColAttributeValue strength;
        int (*compare)(void*, int, const void*, int, const void*);
    };
    for (const Collation& collation : {Collation{"USER", UCOL_TERTIARY, CompareUser},
                                       Collation{"USERNOCASE", UCOL_SECONDARY, CompareUserNoCase}}) {
        UCollator* collator = OpenCollator(localeId, collation.strength);
        const int result = sqlite3_create_collation_v2(connection, collation.name, SQLITE_UTF8, collator,
                                                       collation.compare, collator != nullptr ? CloseCollator : nullptr);
        // Unlike its other interfaces, SQLite leaves the user data to the caller when this fails.
        if (result != SQLITE_OK && collator != nullptr) ucol_close(collator);
        sqlitedb::CheckResult(result, connection);
    }
}

void TSQLiteDB::RegisterFunctions() {
    Check(sqlite3_create_function(handle_, "uupper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UpperFunction,
                                  nullptr, nullptr));
    Check(sqlite3_create_function(handle_, "ulower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LowerFunction,
                                  nullptr, nullptr));
}

}  // namespace quenvail::core
