// Plural rules: the cases of the rule table, and every shipped language's category of
// each count from 0 to 1000 against ICU's plural rules for that language.

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "core/i18n/General.Lang.h"

namespace quenvail::core {
namespace {

using enum TPluralCategory;

// The rows sit on the edges of each rule. Rule 3 looks at the last digit and the last two: 21 is
// one, but 11 and 111 are many. Rule 6 repeats by hundreds: 101 is few like 1 to 19 of each later
// hundred, while 120 is other.
TEST(LangPlural, RuleTable) {
    struct Case {
        uint8_t rule;
        // Signed, because a category goes by the magnitude: -22 under rule 3 is few, just like 22.
        int64_t count;
        TPluralCategory expected;
    };
    const Case cases[] = {
        {0, 0, pcOther},   {0, 1, pcOther},   {0, 2, pcOther},
        {1, 1, pcOne},     {1, 0, pcOther},   {1, 2, pcOther},   {1, -1, pcOne},   {1, 21, pcOther},
        {2, 0, pcOne},     {2, 1, pcOne},     {2, 2, pcOther},   {2, -1, pcOne},
        {3, 1, pcOne},     {3, 2, pcFew},     {3, 5, pcMany},    {3, 11, pcMany},  {3, 12, pcMany},
        {3, 21, pcOne},    {3, 22, pcFew},    {3, 111, pcMany},  {3, 0, pcMany},   {3, -22, pcFew},
        {4, 1, pcOne},     {4, 21, pcMany},   {4, 22, pcFew},    {4, 12, pcMany},  {4, 0, pcMany},
        {5, 1, pcOne},     {5, 2, pcFew},     {5, 4, pcFew},     {5, 5, pcOther},  {5, 22, pcOther},
        {6, 0, pcFew},     {6, 1, pcOne},     {6, 19, pcFew},    {6, 20, pcOther}, {6, 101, pcFew},
        {6, 120, pcOther},
        {7, 1, pcOne},     {7, 2, pcTwo},     {7, 3, pcFew},     {7, 4, pcFew},    {7, 5, pcOther},
        {7, 101, pcOne},   {7, 102, pcTwo},   {7, 0, pcOther},
        {8, 1, pcOne},     {8, 11, pcOther},  {8, 21, pcOne},    {8, 10, pcOther}, {8, 9, pcFew},
        {8, 12, pcOther},  {8, 0, pcOther},
        {9, 0, pcZero},    {9, 11, pcZero},   {9, 1, pcOne},     {9, 21, pcOne},   {9, 2, pcOther},
        {9, 10, pcZero},   {9, 111, pcZero},
        // The most negative count has a magnitude too (2^63: i10 = 8, i100 = 8).
        {3, INT64_MIN, pcMany}, {8, INT64_MIN, pcFew},
    };
    for (const Case& c : cases) {
        // The cast to int matters, as a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "rule " << int(c.rule) << ", count " << c.count);
        EXPECT_EQ(PluralCategoryOf(c.rule, c.count), c.expected);
    }
}

// The grouping below is a second, separate record of each language's rule. A new language, or a
// changed rule, has to be entered here as well as in LanguageRules.
TEST(LangPlural, LanguageRulesTable) {
    const std::map<uint8_t, std::set<std::string_view>> byRule = {
        {0, {"Japanese", "Chinese (Simplified)", "Chinese (Traditional)", "Korean", "Indonesian", "Thai", "Vietnamese"}},
        {1, {"English", "German", "Dutch", "Danish", "Italian", "Spanish", "Swedish", "Norwegian", "Finnish",
             "Greek", "Turkish", "Hungarian", "Bulgarian", "Estonian"}},
        {2, {"French", "Portuguese"}},
        {3, {"Russian", "Ukrainian", "Croatian"}},
        {4, {"Polish"}},
        {5, {"Czech", "Slovak"}},
        {6, {"Romanian"}},
        {7, {"Slovenian"}},
        {8, {"Lithuanian"}},
        {9, {"Latvian"}},
    };
    std::set<std::string_view> seen;
    for (const TLanguageRule& r : LanguageRules) {
        SCOPED_TRACE(r.Name);
        EXPECT_TRUE(seen.insert(r.Name).second) << "listed twice";
        // Fatal, because at() on the next line throws for a rule number the map doesn't have.
        ASSERT_TRUE(byRule.contains(r.Rule));
        EXPECT_TRUE(byRule.at(r.Rule).contains(r.Name));
        // The lookup by name must agree with the number stored in the table row.
        EXPECT_EQ(GetPluralRule(r.Name), r.Rule);
    }
    // The map above holds 33 names. As each name seen is one of them and none is repeated,
    // reaching 33 also proves that none is missing.
    EXPECT_EQ(seen.size(), 33u);
    // An unknown name, a name in the wrong case and an empty one all get rule 1, the English rule.
    EXPECT_EQ(GetPluralRule("Klingon"), 1);
    EXPECT_EQ(GetPluralRule("russian"), 1);
    EXPECT_EQ(GetPluralRule(""), 1);
}

TEST(LangPlural, SelectedLanguageGivesItsRule) {
    TLanguage lang;
    lang.LoadFromText("[English]\r\n[Croatian]\r\n");
    lang.SetLanguage("Croatian");
    EXPECT_EQ(lang.PluralCategory(21), pcOne);
    EXPECT_EQ(lang.PluralCategory(-3), pcFew);
    lang.SetLanguage("Thai");  // no section: English
    EXPECT_EQ(lang.PluralCategory(21), pcOther);
    // This count tells the rules apart: Thai's own rule 0 gives other for 1 as well as for 21, so
    // one can only come from the English rule.
    EXPECT_EQ(lang.PluralCategory(1), pcOne);
}

// The list must follow the order of the enumerators, since the enum value is the index. The words
// are ICU's own keywords, which lets the comparison below work on plain text.
std::string_view CategoryName(TPluralCategory c) {
    static constexpr std::string_view names[] = {"zero", "one", "two", "few", "many", "other"};
    return names[static_cast<size_t>(c)];
}

// ICU's locale for each shipped language.
const std::map<std::string_view, const char*>& IcuLocales() {
    // Built once, on the first call. The keys are views of string literals, so they stay valid for
    // the whole run. A shipped language without a row here fails the ICU comparison.
    static const std::map<std::string_view, const char*> locales = {
        {"English", "en"},     {"Russian", "ru"},    {"Chinese (Simplified)", "zh_Hans"},
        {"Dutch", "nl"},       {"French", "fr"},     {"Swedish", "sv"},
        {"Czech", "cs"},       {"Italian", "it"},    {"Portuguese", "pt"},
        {"German", "de"},      {"Polish", "pl"},     {"Norwegian", "nb"},
        {"Chinese (Traditional)", "zh_Hant"},        {"Spanish", "es"},
        {"Japanese", "ja"},    {"Korean", "ko"},     {"Finnish", "fi"},
        {"Danish", "da"},      {"Ukrainian", "uk"},  {"Greek", "el"},
        {"Turkish", "tr"},     {"Romanian", "ro"},   {"Hungarian", "hu"},
        {"Bulgarian", "bg"},   {"Slovak", "sk"},     {"Slovenian", "sl"},
        {"Croatian", "hr"},    {"Indonesian", "id"}, {"Thai", "th"},
        {"Vietnamese", "vi"},  {"Lithuanian", "lt"}, {"Latvian", "lv"},
        {"Estonian", "et"},
    };
    return locales;
}

// Where the program's rules knowingly part from ICU's for whole counts: language, the
// program's category, ICU's category. Croatian shares the East Slavic rule, whose third
// form is "many"; ICU calls that form "other". The translations put it under the plain
// key either way.
const std::set<std::tuple<std::string_view, std::string_view, std::string>> kKnownDifferences = {
    {"Croatian", "many", "other"},
};

// Works in both directions: a difference that isn't listed fails at its count, and a listed one
// that no longer occurs fails at the end.
TEST(LangPlural, AgreesWithIcuForWholeCounts) {
    std::set<std::tuple<std::string_view, std::string_view, std::string>> differences;
    for (const TLanguageRule& r : LanguageRules) {
        SCOPED_TRACE(r.Name);
        // ICU calls do nothing when handed a status that already holds a failure, so each language
        // starts with a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        const auto it = IcuLocales().find(r.Name);
        ASSERT_NE(it, IcuLocales().end());
        // forLocale hands ownership of the rules to the caller, and the unique_ptr frees them.
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(it->second), status));
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        for (int32_t n = 0; n <= 1000; ++n) {
            // toUTF8String appends, so the string has to start empty for each count.
            std::string icuCategory;
            rules->select(n).toUTF8String(icuCategory);
            const std::string_view ours = CategoryName(PluralCategoryOf(r.Rule, n));
            if (ours == icuCategory) continue;
            auto key = std::make_tuple(r.Name, ours, icuCategory);
            // For Croatian and 5, rule 3 gives many and ICU gives other. That pair is listed, so
            // it passes and is only recorded.
            if (!kKnownDifferences.contains(key))
                ADD_FAILURE() << "count " << n << ": ours " << ours << ", ICU " << icuCategory;
            // The set folds repeats together: the many counts at which Croatian differs leave one
            // entry. The key is moved last, after its final use.
            differences.insert(std::move(key));
        }
    }
    // Every listed difference still happens, so the list says what is true.
    for (const auto& known : kKnownDifferences)
        EXPECT_TRUE(differences.contains(known)) << std::get<0>(known) << " no longer differs";
}

}  // namespace
}  // namespace quenvail::core
