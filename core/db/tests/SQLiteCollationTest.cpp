// The collations "USER" and "USERNOCASE" against ICU's own comparison in the same locale,
// and the case functions "uupper" and "ulower".

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "core/db/tests/SQLiteTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

using testing::TTestDB;
using testsupport::ScopedEnv;

// The collation locale from the environment alone: the process's own stays "C".
class TCollationLocale {
public:
    // The tests declare this before their TTestDB, so the variables are in place when the database
    // opens and until it has closed.
    explicit TCollationLocale(const std::optional<std::string>& all, const std::optional<std::string>& collate,
                              const std::optional<std::string>& lang)
        : all_("LC_ALL", all), collate_("LC_COLLATE", collate), lang_("LANG", lang) {}

private:
    ScopedEnv all_, collate_, lang_;
};

// ICU's comparison of whole texts in a locale, as -1, 0 or 1.
int IcuOrder(const char* locale, UColAttributeValue strength, const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // Tertiary strength tells case and accents apart; secondary strength keeps accents but ignores
    // case. This is the difference between the two collations under test.
    ucol_setStrength(collator, strength);
    // The lengths are passed explicitly, so the comparison does not depend on a terminating zero.
    const UCollationResult order =
        ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), &status);
    ucol_close(collator);
    return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
}

// The order SQL gives two texts under a collation, as -1, 0 or 1.
int SqlOrder(TSQLiteDB& db, const std::string& collation, const std::string& a, const std::string& b) {
    // Equality is tested first, then less, and what remains counts as greater. Each name occurs
    // twice but is one parameter, so one bind fills both places. The collation is joined into the
    // text because SQL cannot bind a name.
    TSQLiteStatement statement(db, "SELECT CASE WHEN :A = :B COLLATE " + collation + " THEN 0 WHEN :A < :B COLLATE " +
                                       collation + " THEN -1 ELSE 1 END");
    db.BindText("A", a);
    db.BindText("B", b);
    EXPECT_TRUE(db.Step());
    return db.ColumnAsInteger(0);
}

// Replaces the rows of T with the words, keyed by their index, and reads them back in collation
// order. There is no second sort key, so words the collation calls equal may come back in either
// order.
std::vector<std::string> SqlSorted(TSQLiteDB& db, const std::string& collation, const std::vector<std::string>& words) {
    db.Exec("DELETE FROM T");
    for (size_t i = 0; i < words.size(); ++i) {
        TSQLiteStatement insert(db, "INSERT INTO T (K, V) VALUES (:K, :V)");
        db.BindInteger("K", static_cast<int32_t>(i));
        db.BindText("V", words[i]);
        db.Execute();
    }
    std::vector<std::string> sorted;
    TSQLiteStatement query(db, "SELECT V FROM T ORDER BY V COLLATE " + collation);
    while (db.Step()) sorted.push_back(db.FieldAsString("V"));
    return sorted;
}

// Pairs whose first differing characters order them as their whole texts do, so the
// character-wise "USER" must agree with ICU on the whole words.
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"Apfel", "apfel"},   {"Äpfel", "Apfel"},     {"Zorn", "Ärger"},  {"öl", "zebra"},
    {"Ofen", "öl"},       {"straße", "strasse"},  {"résumé", "resume"}, {"Müller", "Mueller"},
    {"abc", "abd"},       {"ab", "abc"},          {"same", "same"},   {"Ångström", "Zulu"},
    {"", "a"},
};

TEST(SQLiteCollationTest, CollationsAgreeWithIcuInTheUsersLocale) {
    for (const char* locale : {"de_DE", "sv_SE", "en_US"}) {
        // LC_COLLATE has to win over the C in LANG, or the three locales would not differ.
        TCollationLocale environment(std::nullopt, std::string(locale) + ".UTF-8", "C");
        TTestDB db(":memory:");
        for (const auto& [a, b] : kPairs) {
            // Each pair is compared in both directions, so a comparison that favours one side
            // cannot pass. The locale matters: "Zorn" against "Ärger" gives 1 in German, but -1 in
            // Swedish, where Ä follows Z.
            EXPECT_EQ(SqlOrder(db, "USER", a, b), IcuOrder(locale, UCOL_TERTIARY, a, b)) << locale << ' ' << a << ' ' << b;
            EXPECT_EQ(SqlOrder(db, "USER", b, a), IcuOrder(locale, UCOL_TERTIARY, b, a)) << locale << ' ' << b << ' ' << a;
            EXPECT_EQ(SqlOrder(db, "USERNOCASE", a, b), IcuOrder(locale, UCOL_SECONDARY, a, b))
                << locale << ' ' << a << ' ' << b;
            EXPECT_EQ(SqlOrder(db, "USERNOCASE", b, a), IcuOrder(locale, UCOL_SECONDARY, b, a))
                << locale << ' ' << b << ' ' << a;
        }
    }
}

TEST(SQLiteCollationTest, OrderByFollowsTheLocale) {
    const std::vector<std::string> words = {"zebra", "Ärger", "apfel", "Äpfel", "öl", "Ofen", "Apfel", "Zorn", "Müller"};
    for (const char* locale : {"de_DE", "sv_SE"}) {
        TCollationLocale environment(std::string(locale) + ".UTF-8", std::nullopt, std::nullopt);
        TTestDB db(":memory:");
        std::vector<std::string> expected = words;
        // No two of the words are equal at tertiary strength, so there is exactly one right order
        // to compare with.
        std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
            return IcuOrder(locale, UCOL_TERTIARY, a, b) < 0;
        });
        EXPECT_EQ(SqlSorted(db, "USER", words), expected) << locale;

        // Without case, "Apfel" and "apfel" tie and their order is open. The test therefore checks
        // that no word was lost or added and that no neighbours stand in the wrong order.
        const std::vector<std::string> noCase = SqlSorted(db, "USERNOCASE", words);
        EXPECT_TRUE(std::is_permutation(noCase.begin(), noCase.end(), words.begin(), words.end()));
        EXPECT_TRUE(std::is_sorted(noCase.begin(), noCase.end(), [&](const std::string& a, const std::string& b) {
            return IcuOrder(locale, UCOL_SECONDARY, a, b) < 0;
        })) << locale;
    }
}

TEST(SQLiteCollationTest, LocaleComesFromLcAllThenLcCollateThenLang) {
    // "öl" sorts before "zebra" in German and after it in Swedish; C means ICU's root.
    const struct {
        // In the third case the empty LC_ALL is passed over like an unset one, and the Swedish
        // LC_COLLATE decides despite its utf8 spelling and its modifier. In the sixth, C in LC_ALL
        // hides the Swedish value below it and gives -1.
        std::optional<std::string> all, collate, lang;
        int expected;
    } cases[] = {
        {"sv_SE.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", 1},
        {std::nullopt, "sv_SE.UTF-8", "de_DE.UTF-8", 1},
        {"", "sv_SE.utf8@euro", "de_DE.UTF-8", 1},
        {std::nullopt, std::nullopt, "sv_SE", 1},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", -1},
        {"C", "sv_SE.UTF-8", std::nullopt, -1},
        {"POSIX", std::nullopt, "sv_SE.UTF-8", -1},
        {std::nullopt, std::nullopt, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        TCollationLocale environment(c.all, c.collate, c.lang);
        TTestDB db(":memory:");
        EXPECT_EQ(SqlOrder(db, "USER", "öl", "zebra"), c.expected)
            << c.all.value_or("-") << ' ' << c.collate.value_or("-") << ' ' << c.lang.value_or("-");
    }
}

// Sets the process's collation locale for one scope; false when it is not installed.
class TProcessCollation {
public:
    // Passing a null name only asks for the current locale. The answer is copied into a string
    // because a later setlocale call may overwrite the storage it points to.
    explicit TProcessCollation(const char* name) : previous_(std::setlocale(LC_COLLATE, nullptr)) {
        // A failed call returns null and leaves the locale unchanged, so restoring the previous
        // name in the destructor is right in both cases.
        set_ = std::setlocale(LC_COLLATE, name) != nullptr;
    }
    ~TProcessCollation() { std::setlocale(LC_COLLATE, previous_.c_str()); }
    bool IsSet() const { return set_; }

private:
    std::string previous_;
    bool set_ = false;
};

TEST(SQLiteCollationTest, AProcessLocaleOfCInUtf8DefersToTheEnvironment) {
    TCollationLocale environment("sv_SE.UTF-8", std::nullopt, std::nullopt);
    TProcessCollation process("C.UTF-8");
    ASSERT_TRUE(process.IsSet());
    TTestDB db(":memory:");
    // The result 1 is the Swedish order, so the name C.UTF-8 was treated as no choice of language.
    EXPECT_EQ(SqlOrder(db, "USER", "öl", "zebra"), 1);
}

TEST(SQLiteCollationTest, TheProcessLocaleWinsOverTheEnvironment) {
    TCollationLocale environment("sv_SE.UTF-8", std::nullopt, std::nullopt);
    TProcessCollation process("de_DE.UTF-8");
    // This locale may be absent from a system, so the test is skipped there, while C.UTF-8 above
    // is required.
    if (!process.IsSet()) GTEST_SKIP() << "de_DE.UTF-8 is not installed (Debian's locales-all, in make deps)";
    TTestDB db(":memory:");
    // German order gives -1; the Swedish environment alone would give 1.
    EXPECT_EQ(SqlOrder(db, "USER", "öl", "zebra"), -1);
}

TEST(SQLiteCollationTest, UserFallsBackToBytesWhereTheCollatorCannotDecide) {
    TCollationLocale environment(std::nullopt, "de_DE.UTF-8", std::nullopt);
    TTestDB db(":memory:");
    // The first pair differs in the last byte of a three-byte character, 8B against 8C, hence -1.
    // The pair ending in C3 and C3 A4 shares its first bytes, so the shorter text comes first.
    const struct {
        std::string a, b;
        int expected;
    } cases[] = {
        // Two ignorable characters the collator calls equal: their bytes decide.
        {"x\u200By", "x\u200Cy", -1},
        {"x\u200Cy", "x\u200By", 1},
        // Bytes that are not UTF-8.
        {"a\xFF", "a\xFE", 1},
        {"a\xC3", "a\xC3\xA4", -1},
        {"a\x80z", "a\xE4z", -1},
        // Equal bytes: the shorter text first.
        {"abc", "abc", 0},
        {"abc", "abcd", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqlOrder(db, "USER", c.a, c.b), c.expected) << c.a << " / " << c.b;
        // Swapping the texts must flip the sign, and 0 stays 0; an index relies on such a
        // consistent order.
        EXPECT_EQ(SqlOrder(db, "USER", c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
    // Case is ignored, accents are not.
    EXPECT_EQ(SqlOrder(db, "USERNOCASE", "ÄPFEL", "äpfel"), 0);
    EXPECT_EQ(SqlOrder(db, "USERNOCASE", "Apfel", "äpfel"), -1);
}

TEST(SQLiteCollationTest, CaseFunctionsMapEachCharacterWithoutLocale) {
    // Turkish rules would map i to a dotted capital, so the expected "II" shows that the
    // environment has no influence.
    TCollationLocale environment("tr_TR.UTF-8", std::nullopt, std::nullopt);
    TTestDB db(":memory:");
    // Each character maps to one character, so ß stays as it is instead of becoming SS. The
    // literal after \xFF is split because the following B would otherwise be read as another hex
    // digit.
    const struct {
        std::string sql;
        std::string expected;
    } cases[] = {
        {"uupper('straße ÄÖÜ ǅ')", "STRAßE ÄÖÜ Ǆ"},
        {"ulower('straße ÄÖÜ ǅ')", "straße äöü ǆ"},
        {"ulower('ΣΑΣ Istanbul')", "σασ istanbul"},   // no final sigma, no Turkish dotless i
        {"uupper('iı')", "II"},
        {"uupper('')", ""},
        {"uupper(NULL)", ""},
        {"typeof(uupper(NULL))", "text"},
        {"uupper(12)", "12"},
        {"uupper(CAST(x'61ff62c3' AS TEXT))", "A\xFF" "B\xC3"},   // invalid bytes kept as they are
        {"ulower(CAST(x'41e282' AS TEXT))", "a\xE2\x82"},
    };
    for (const auto& c : cases) {
        TSQLiteStatement statement(db, "SELECT " + c.sql);
        ASSERT_TRUE(db.Step()) << c.sql;
        // A NULL argument comes back as empty text, so even that case must not yield a NULL
        // column.
        EXPECT_FALSE(db.ColumnIsNull(0)) << c.sql;
        EXPECT_EQ(db.ColumnAsString(0), c.expected) << c.sql;
    }
}

}  // namespace
}  // namespace quenvail::core
