// The shipped texts: the embedded "LANGUAGES" resource is complete in every language, its
// translations take the same arguments as their English texts, and every text the
// program's sources hand to the dictionary is in it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/i18n/Core.Lang.h"
#include "core/i18n/General.Lang.h"
#include "core/i18n/Orbique.Lang.h"
#include "core/i18n/tests/SourceTexts.h"
#include "core/identify/Orbique.Images.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Resources.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

using testing_i18n::FindProgramTexts;
using testing_i18n::FindSourceTexts;

// A view of the embedded bytes without a copy. The length comes from the span, so no terminating
// zero is needed.
std::string_view ResourceText() {
    const std::span<const uint8_t> bytes = rtl::FindResource("LANGUAGES");
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Section names in the order of the resource, straight from its lines.
std::vector<std::string> SectionOrder(std::string_view text) {
    // Read by hand because GetLanguages sorts its names and so can't show the order of the
    // resource. A repeated section would appear twice in this list.
    std::vector<std::string> names;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline. pos then ends up past the size, and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) names.emplace_back(line.substr(1, line.size() - 2));
        pos = end + 1;
    }
    return names;
}

// The argument conversions of a format text: argument index -> type letter (lower case);
// '*' widths and precisions take an integer argument. '?' marks an argument used with two
// different types, "!" a malformed specifier.
std::map<int, char> Conversions(std::string_view fmt) {
    // Keyed by argument index, so word order doesn't count: "%1:s %0:d" gives the same map as "%d
    // %s", and a translation may reorder its arguments.
    std::map<int, char> conv;
    // The index for a specifier that names none. An explicit index moves it too: in "%1:s %d" the
    // s takes argument 1 and the d argument 2.
    int next = 0;
    auto use = [&](int index, char type) {
        // try_emplace keeps the first type seen for an index. Using an argument twice with the
        // same type is fine.
        auto [it, added] = conv.try_emplace(index, type);
        if (!added && it->second != type) it->second = '?';
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') continue;
        ++i;
        // "%%" prints a percent sign and takes no argument. i already stands on the second sign,
        // so the loop steps past both.
        if (i < fmt.size() && fmt[i] == '%') continue;
        // Moves the shared i past a run of digits and returns the run, which may be empty.
        auto digits = [&]() {
            size_t b = i;
            while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
            return fmt.substr(b, i - b);
        };
        const size_t start = i;
        std::string_view index = digits();
        // Digits are an index only when a colon follows. In "%5d" there is none, so i goes back to
        // start and the 5 is read again as a width.
        if (!index.empty() && i < fmt.size() && fmt[i] == ':') {
            next = std::stoi(std::string(index));
            ++i;
        } else {
            i = start;
        }
        if (i < fmt.size() && fmt[i] == '-') ++i;
        if (i < fmt.size() && fmt[i] == '*') {
            // The star takes its argument ahead of the value: "%*d" uses argument 0 for the width
            // and argument 1 for the number.
            use(next++, 'd');
            ++i;
        } else {
            digits();
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                use(next++, 'd');
                ++i;
            } else {
                digits();
            }
        }
        if (i >= fmt.size()) {
            // The text ended inside a specifier, as in "100%". No real argument has index -1, so
            // the mark can't hide one.
            conv[-1] = '!';
            break;
        }
        use(next++, rtl::AsciiLower(fmt[i]));
    }
    return conv;
}

// Formats the text with a sample value of each conversion's type.
std::string FormatSample(std::string_view fmt, const std::map<int, char>& conv) {
    // The samples are declared before args and so outlive it, which keeps them valid for whatever
    // an argument refers to while formatting runs.
    const int64_t integer = 42;
    const double real = 1.5;
    const std::string text = "sample";
    const void* pointer = &integer;
    std::vector<rtl::format::FormatArg> args;
    // The map runs in ascending order, so each push lands at its own index once the inner loop has
    // filled skipped positions with integers. With only {2: 's'}, two integers go in first. An
    // entry at -1 would shift the rest, so callers must rule out a malformed text beforehand.
    for (const auto& [index, type] : conv) {
        while (static_cast<int>(args.size()) < index) args.push_back(rtl::format::MakeFormatArg(integer));
        switch (type) {
            case 's': args.push_back(rtl::format::MakeFormatArg(text)); break;
            case 'f': case 'e': case 'g': case 'n': case 'm': args.push_back(rtl::format::MakeFormatArg(real)); break;
            case 'p': args.push_back(rtl::format::MakeFormatArg(pointer)); break;
            default: args.push_back(rtl::format::MakeFormatArg(integer));
        }
    }
    return rtl::format::FormatArgs(fmt, args.data(), args.size());
}

// "Text{one}" -> ("Text", "one"); a key without a brace suffix gives an empty suffix.
std::pair<std::string_view, std::string_view> SplitSuffix(std::string_view key) {
    if (!key.ends_with('}')) return {key, {}};
    // The last brace counts, so a brace earlier in the text stays part of it.
    const size_t open = key.rfind('{');
    if (open == std::string_view::npos) return {key, {}};
    // For "%d days ago{one}" the brace is at 11 and the size is 16, so the suffix is the 16 - 11 -
    // 2 = 3 characters from position 12. Both parts are views into key and must not outlive it.
    return {key.substr(0, open), key.substr(open + 1, key.size() - open - 2)};
}

// "1" and "-1" are counts. An empty suffix is not, nor is a lone "-", as nothing is left after the
// sign; a plain key is therefore never taken for an exact count.
bool IsCount(std::string_view s) {
    if (s.starts_with('-')) s.remove_prefix(1);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The entries of PluralSuffixes carry their braces, which are cut off before comparing: "{one}"
// matches "one".
bool IsCategory(std::string_view s) {
    for (std::string_view suffix : PluralSuffixes)
        if (suffix.substr(1, suffix.size() - 2) == s) return true;
    return false;
}

// The category keys a rule needs: every category it gives to some count, except the
// ones the plain key carries.
std::set<std::string> NeededCategories(uint8_t rule) {
    std::set<std::string> needed;
    // Rule 3 needs {one} and {few}, rule 9 {zero} and {one}, and rule 0 nothing, since each of its
    // counts is other.
    for (int64_t n = 0; n <= 1000; ++n) {
        const TPluralCategory c = PluralCategoryOf(rule, n);
        if (c == TPluralCategory::pcOther || c == TPluralCategory::pcMany) continue;
        // Indexed by the category's value, so PluralSuffixes has to stay in the order of the
        // enumerators.
        needed.insert(std::string(PluralSuffixes[static_cast<size_t>(c)]));
    }
    return needed;
}

// Loads the embedded resource anew for each test and selects no language: the tests read the
// tables directly. A text the loader refuses throws in SetUp and fails the test there.
class LangResource : public ::testing::Test {
protected:
    void SetUp() override { lang.LoadFromText(ResourceText()); }

    const TLanguage::TTable& English() const { return *lang.Table("English"); }

    // Plural texts: keys that carry a category or a count somewhere, and the plural texts
    // the sources use.
    std::set<std::string> PluralKeys() const {
        // One language with a suffixed key is enough to make its base a plural text for all of
        // them: "%d days ago{few}" in one section puts "%d days ago" in the set.
        std::set<std::string> keys;
        for (const std::string& name : lang.GetLanguages())
            for (const auto& [key, value] : *lang.Table(name)) {
                auto [base, suffix] = SplitSuffix(key);
                if (IsCategory(suffix) || IsCount(suffix)) keys.emplace(base);
            }
        for (const auto& t : FindProgramTexts(QUENVAIL_SOURCE_DIR))
            if (!t.Plural.empty()) keys.insert(t.Plural);
        return keys;
    }

    TLanguage lang;
};

// Both the names and their order must match LanguageRules, so a language added to the table needs
// its section at the same place in the resource.
TEST_F(LangResource, HasTheShippedSectionsInOrder) {
    std::vector<std::string> expected;
    for (const TLanguageRule& r : LanguageRules) expected.emplace_back(r.Name);
    // Loading refused nothing (no repeated section or key) and found each section once.
    EXPECT_EQ(SectionOrder(ResourceText()), expected);
    EXPECT_EQ(lang.GetLanguages().size(), 33u);
    ASSERT_NE(lang.Table("English"), nullptr);
}

// The keys are the English texts, so an entry maps to itself. Just an exact count such as {1} may
// have its own wording, and it needs the base text beside it.
TEST_F(LangResource, EnglishMapsItsTextsToThemselves) {
    for (const auto& [key, value] : English()) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(key.ends_with("...")) << "the dictionary never looks up a trailing ...";
        EXPECT_FALSE(value.empty());
        auto [base, suffix] = SplitSuffix(key);
        EXPECT_FALSE(IsCategory(suffix)) << "English never reads category keys";
        if (IsCount(suffix)) {
            EXPECT_TRUE(English().contains(base)) << "an exact count of a text English lacks";
        } else {
            EXPECT_EQ(value, key);
        }
    }
    // The texts of the display of devices are there.
    for (const char* key : {"Today", "Yesterday", "%d days ago", "%d months ago", "%s is not a valid range"})
        EXPECT_TRUE(English().contains(key)) << key;
}

// Two passes per language: the first finds what is missing, the second what is too much. Russian
// needs "%d days ago" plain, with {one} and with {few}. A {many} entry would be reported as
// superfluous, because the plain key carries that form.
TEST_F(LangResource, EveryLanguageHasEveryTextAndItsPluralForms) {
    const std::set<std::string> pluralKeys = PluralKeys();
    for (const TLanguageRule& r : LanguageRules) {
        if (r.Name == "English") continue;
        SCOPED_TRACE(r.Name);
        const TLanguage::TTable* table = lang.Table(r.Name);
        ASSERT_NE(table, nullptr);
        const std::set<std::string> categories = NeededCategories(r.Rule);
        std::set<std::string> needed;
        // Exact counts in English are left out, as each language decides for itself whether it
        // wants one.
        for (const auto& [key, value] : English())
            if (!IsCount(SplitSuffix(key).second)) needed.insert(key);
        for (const std::string& plural : pluralKeys)
            for (const std::string& suffix : categories) needed.insert(plural + suffix);
        // The failures here are not fatal, so one run lists all the gaps of a language.
        for (const std::string& key : needed) {
            auto it = table->find(key);
            if (it == table->end())
                ADD_FAILURE() << "missing \"" << key << "\"";
            else
                EXPECT_FALSE(it->second.empty()) << "empty \"" << key << "\"";
        }
        for (const auto& [key, value] : *table) {
            if (needed.contains(key)) continue;
            auto [base, suffix] = SplitSuffix(key);
            // An exact count is the one extra that is allowed, and only on a known plural text.
            const bool exactCount = IsCount(suffix) && pluralKeys.contains(std::string(base));
            EXPECT_TRUE(exactCount) << "\"" << key << "\" is not a text of the program or a form its rule needs";
            EXPECT_FALSE(value.empty()) << key;
        }
    }
}

// A translation gets the arguments that were meant for its English text, so a different type or
// index would break the formatting at run time.
TEST_F(LangResource, TranslationsTakeTheArgumentsOfTheirEnglishText) {
    for (const std::string& name : lang.GetLanguages()) {
        SCOPED_TRACE(name);
        for (const auto& [key, value] : *lang.Table(name)) {
            SCOPED_TRACE(key);
            auto [base, suffix] = SplitSuffix(key);
            // A suffix is cut only when it is a count or a category. Any other ending in braces is
            // part of the text itself.
            const std::string english(IsCount(suffix) || IsCategory(suffix) ? base : std::string_view(key));
            const std::map<int, char> expected = Conversions(english);
            const std::map<int, char> actual = Conversions(value);
            // Has to come before FormatSample, which places its samples by index and can't deal
            // with the mark at -1.
            ASSERT_FALSE(expected.contains(-1)) << "malformed English text";
            // The text for {1} may say "the selected device" without %d, but it may not use an
            // argument the base lacks or change a type.
            if (IsCount(suffix)) {
                // One exact count may leave the count out of its wording.
                for (const auto& [index, type] : actual) {
                    auto it = expected.find(index);
                    EXPECT_TRUE(it != expected.end() && it->second == type) << value;
                }
            } else {
                EXPECT_EQ(actual, expected) << value;
            }
            // Formats with samples for the English conversions, not for those found in the
            // translation, as the program would pass them.
            EXPECT_NO_THROW(FormatSample(value, expected)) << value;
        }
    }
}

// The opposite direction to the checks above: from the calls in the sources to the resource. A new
// literal text in a call needs its English entry, and through the completeness test a translation
// in each language.
TEST_F(LangResource, EveryTextTheSourcesTranslateIsInEnglish) {
    for (const auto& t : FindProgramTexts(QUENVAIL_SOURCE_DIR)) {
        SCOPED_TRACE(t.File + ":" + std::to_string(t.Line) + " " + t.Function);
        if (t.Function == "Translate") {
            std::string_view key = t.Singular;
            // Cut here just as Translate does it, so "Scan Now..." needs the key "Scan Now".
            if (key.ends_with("...")) key.remove_suffix(3);
            EXPECT_TRUE(English().contains(key)) << "\"" << key << "\"";
        } else {
            // Only the plural text is a key; the singular argument needs no entry.
            EXPECT_TRUE(English().contains(t.Plural)) << "\"" << t.Plural << "\"";
            EXPECT_FALSE(t.Singular.ends_with("...") || t.Plural.ends_with("..."));
        }
    }
}

// Pins down what the scanner takes for a call. Adjacent literals are joined, escaped quotes are
// resolved and a blank before the parenthesis is allowed. The declaration, the longer name
// MyTranslate and TranslateStrings are passed over, which leaves four finds.
TEST(LangSourceScan, FindsLiteralCallsOnly) {
    const std::string src =
        "x = Lang->Translate(\"Scan Now...\");\n"
        "y = Lang->FormatPlural(\"%d day ago\",\n    \"%d days \" \"ago\", n);\n"
        "z = Lang->FormatPluralArgs(\"a \\\"%s\\\"\", \"b\", n, s);\n"
        "std::string Translate(std::string_view text) const;\n"
        "MyTranslate(\"not ours\"); TranslateStrings(\"TXT|*.txt\", '|');\n"
        "w = Lang->TranslatePlural (\"one\", \"many\", 2);\n";
    const auto found = FindSourceTexts(src, "x.cpp");
    // Fatal, since the lines below index all four entries.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].Function, "Translate");
    EXPECT_EQ(found[0].Singular, "Scan Now...");
    EXPECT_EQ(found[1].Function, "FormatPlural");
    EXPECT_EQ(found[1].Plural, "%d days ago");
    EXPECT_EQ(found[1].Line, 2);
    EXPECT_EQ(found[2].Singular, "a \"%s\"");
    EXPECT_EQ(found[3].Function, "TranslatePlural");
    EXPECT_EQ(found[3].Plural, "many");
}

// Only LANG is set, so the result doesn't depend on the machine. The test runs the whole start:
// detection, loading the resource, selecting and formatting.
TEST(LangStart, BuildsTheGlobalDictionaryInTheDetectedLanguage) {
    testsupport::ScopedEnv language("LANGUAGE", std::nullopt);
    testsupport::ScopedEnv all("LC_ALL", std::nullopt);
    testsupport::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    testsupport::ScopedEnv langVar("LANG", "ru_RU.UTF-8");
    // Nothing run earlier in this process may have left the dictionary started, or the start below
    // would keep that one.
    ASSERT_EQ(Lang, nullptr);
    StartLanguage();
    ASSERT_NE(Lang, nullptr);
    TLanguage* first = Lang;
    StartLanguage();  // a second start keeps the dictionary
    EXPECT_EQ(Lang, first);
    EXPECT_EQ(Lang->LanguageName(), "Russian");
    EXPECT_EQ(Lang->GetLanguages().size(), 33u);
    EXPECT_EQ(Lang->Translate("Yesterday"), "Вчера");
    EXPECT_EQ(Lang->FormatPlural("%d day ago", "%d days ago", 22), "22 дня назад");
    // 22 is few and has its own entry. 25 is many, which the shipped texts keep under the plain
    // key.
    EXPECT_EQ(Lang->FormatPlural("%d day ago", "%d days ago", 25), "25 дней назад");
    // 101 ends in 1 but not in 11, so it takes the singular form.
    EXPECT_EQ(Lang->FormatPlural("%d month ago", "%d months ago", 101), "101 месяц назад");
    Lang->SetLanguage("English");
    EXPECT_EQ(Lang->FormatPlural("%d day ago", "%d days ago", 1), "1 day ago");
    // The name tables and the icon cache start with the dictionary and stop with it.
    EXPECT_NE(OrbiqueLang, nullptr);
    EXPECT_NE(DeviceClassLang, nullptr);
    EXPECT_NE(OrbiqueImageIndexCache, nullptr);
    // Puts the globals back to null, which the first check of this test relies on when it is
    // repeated in the same process.
    StopLanguage();
    EXPECT_EQ(Lang, nullptr);
    EXPECT_EQ(OrbiqueLang, nullptr);
    EXPECT_EQ(DeviceClassLang, nullptr);
    EXPECT_EQ(OrbiqueImageIndexCache, nullptr);
    EXPECT_EQ(Lang, nullptr);
}

}  // namespace
}  // namespace quenvail::core
