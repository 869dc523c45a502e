#pragma once
// The translation dictionary: every text the user reads is written in English where it is
// used and looked up here by that exact English text. The dictionary holds one table per
// language, loaded from the built-in resource "LANGUAGES"; one language is selected at a
// time, and its plural rule picks the form of texts that carry a count.
//
// Resource format (UTF-8, an optional byte-order mark, lines ending in CR LF or LF):
//   [German]                 a section: the line without its first and last character
//   ; comment                a line whose first character is ";"
//   Scan Now = Jetzt scannen an entry of the current section: key before the first "=",
//                            value after it, both trimmed of characters of code 32 or below
// Blank lines, lines without "=" and lines before the first section are ignored. Section
// names and keys compare byte for byte; a repeated section or a repeated key within one
// section is refused with ELanguageLoadError.
//
// Plural texts: a pair of English texts ("%d day ago", "%d days ago") is looked up under
// the plural text. A table may hold an entry for one exact count ("...{1}", "...{-3}") and
// entries for the plural categories of its language ("...{one}", "...{few}"); the plain
// plural key carries every other form.
//
// Only the main thread uses the dictionary; after loading the tables are only read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::core {

// A repeated section or key in the text the dictionary loads.
class ELanguageLoadError : public rtl::Exception {
public:
    using Exception::Exception;
};

enum class TPluralCategory : uint8_t { pcZero = 0, pcOne, pcTwo, pcFew, pcMany, pcOther };

// Key suffixes of the plural categories, indexed by TPluralCategory.
inline constexpr std::array<std::string_view, 6> PluralSuffixes = {
    "{zero}", "{one}", "{two}", "{few}", "{many}", "{other}"};

struct TLanguageRule {
    std::string_view Name;
    uint8_t Rule;  // 0..9, see PluralCategoryOf
};

// The 33 languages the program ships, in the order of the resource's sections, each with
// its plural rule. These names are the section names, the results of the interface
// language detection and the keys of the other per-language tables.
extern const std::array<TLanguageRule, 33> LanguageRules;

// The rule of the named language; 1 for a name that is not in LanguageRules.
uint8_t GetPluralRule(std::string_view languageName);

// The category of a count under a plural rule (the absolute value of the count decides);
// a rule above 9 is treated as rule 0.
TPluralCategory PluralCategoryOf(uint8_t rule, int64_t count);

// Hash of text keys that also takes string views, so look-ups copy nothing.
struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class TLanguage {
public:
    // English text -> translated text.
    using TTable = std::unordered_map<std::string, std::string, TTextHash, std::equal_to<>>;

    // Empty: no tables, nothing selected. StartLanguage (Core.Lang.h) builds the program's
    // dictionary from the resource.
    TLanguage() = default;
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    // Reads the resource "LANGUAGES" (rtl::EResNotFound when it is not linked in), loads
    // it and selects the given language (English when it has no section).
    void LoadFromResource(std::string_view languageName);
    // Replaces every table by the sections of the text (the whole resource, byte-order mark
    // and all), then selects the previously selected language again (English when it no
    // longer has a section). A refused text (ELanguageLoadError) changes nothing.
    void LoadFromText(std::string_view text);
    // As LoadFromText, from lines without their line ends.
    void LoadFromStrings(const std::vector<std::string>& lines);

    // Selects the named language, or English when it has no section; the plural rule
    // follows the selected name. The name already selected changes nothing; when neither
    // has a section the selection stays as it was.
    void SetLanguage(std::string_view languageName);

    // The selected language's name; empty until one is selected.
    const std::string& LanguageName() const { return languageName_; }
    bool IsEnglish() const { return languageName_ == "English"; }
    uint8_t PluralRule() const { return pluralRule_; }
    // The selected table, null until a language is selected.
    const TTable* Current() const { return current_; }
    // The table of a loaded language, null when it has none.
    const TTable* Table(std::string_view languageName) const;

    // The text in the selected language, or the text itself. A trailing "..." is not part
    // of the key and is kept on the result.
    std::string Translate(std::string_view text) const;
    // Translates each piece of the text between delimiters and joins them again with the
    // delimiter ("TXT|*.txt|CSV|*.csv" with '|').
    std::string TranslateStrings(std::string_view text, char delimiter) const;

    // The loaded language names, sorted.
    std::vector<std::string> GetLanguages() const;
    // Replaces the list's contents by GetLanguages().
    void GetLanguages(std::vector<std::string>& list) const { list = GetLanguages(); }

    TPluralCategory PluralCategory(int64_t count) const { return PluralCategoryOf(pluralRule_, count); }

    // The form of a plural text for the count: the exact-count entry ("<plural>{<count>}"),
    // then (not in English) the category entry and the plain plural entry; with none, the
    // English singular text when |count| is 1, else the English plural text.
    std::string TranslatePlural(std::string_view singular, std::string_view plural, int64_t count) const;

    // TranslatePlural, formatted with the count as its one argument ("%d").
    std::string FormatPlural(std::string_view singular, std::string_view plural, int64_t count) const {
        return rtl::Format(TranslatePlural(singular, plural, count), count);
    }

    // TranslatePlural, formatted with the given arguments; the count only chooses the form.
    template <class... Args>
    std::string FormatPluralArgs(std::string_view singular, std::string_view plural, int64_t count,
                                 const Args&... args) const {
        return rtl::Format(TranslatePlural(singular, plural, count), args...);
    }

private:
    const std::string* Find(std::string_view key) const;

    // Language name -> table; the nodes never move, so current_ stays valid until the
    // tables are replaced.
    std::unordered_map<std::string, TTable, TTextHash, std::equal_to<>> tables_;
    std::string languageName_;
    const TTable* current_ = nullptr;
    uint8_t pluralRule_ = 1;
};

}  // namespace quenvail::core
