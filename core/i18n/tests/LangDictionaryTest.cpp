// The dictionary class: the resource format, selecting a language, translating plain and
// plural texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/General.Lang.h"

namespace quenvail::core {
namespace {

// Reads the raw table instead of calling Translate, which hands back the text itself on a miss and
// so would hide a missing entry. Null means no such section or no such key. The pointer leads into
// the dictionary's table, so don't keep it across a reload.
const std::string* Entry(const TLanguage& lang, std::string_view section, std::string_view key) {
    const TLanguage::TTable* table = lang.Table(section);
    if (table == nullptr) return nullptr;
    auto it = table->find(key);
    return it == table->end() ? nullptr : &it->second;
}

// Each row loads into a new dictionary, so no row sees another's entries. The section name is the
// line without its first and last character, whatever the last one is: "[Czech" gives "Czec".
TEST(LangLoader, ReadsTheFormatTable) {
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        const char* value;  // null: no such entry
    };
    const std::vector<Case> cases = {
        {"byte-order mark skipped", "\xEF\xBB\xBF[German]\r\nScan=Scannen\r\n", "German", "Scan", "Scannen"},
        {"CR LF does not reach the value", "[German]\r\nA=B\r\nC=D\r\n", "German", "A", "B"},
        {"trimmed key and value", "[German]\r\n  Scan Now \t= Jetzt scannen  \r\n", "German", "Scan Now", "Jetzt scannen"},
        {"second = belongs to the value", "[German]\r\na=b=c\r\n", "German", "a", "b=c"},
        {"section line without ]", "[Czech\r\nX=Y\r\n", "Czec", "X", "Y"},
        {"blank and ; is an entry", "[German]\r\n ;x=y\r\n", "German", ";x", "y"},
        {"; at the start is a comment", "[German]\r\n;x=y\r\n", "German", ";x", nullptr},
        {"entries before the first section are ignored", "A=B\r\n[German]\r\n", "German", "A", nullptr},
        {"line without = ignored", "[German]\r\nnothing here\r\nA=B\r\n", "German", "nothing here", nullptr},
        {"LF alone ends a line too", "[German]\nA=B\n", "German", "A", "B"},
        {"empty value", "[German]\r\nA=\r\n", "German", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLanguage lang;
        lang.LoadFromText(c.text);
        // Checked first, as Entry also gives null for a missing section and a row that expects no
        // entry would then pass for the wrong reason.
        ASSERT_NE(lang.Table(c.section), nullptr);
        const std::string* value = Entry(lang, c.section, c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            // Must be fatal, since the next line dereferences the pointer.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, c.value);
        }
    }
}

// Lines ahead of the first section are dropped, so this text yields no language at all.
// SetLanguage then finds neither the name nor an English section to fall back to, and nothing
// becomes selected.
TEST(LangLoader, EntriesBeforeAnySectionMakeNoTable) {
    TLanguage lang;
    lang.LoadFromText("A=B\r\n; comment\r\n");
    EXPECT_TRUE(lang.GetLanguages().empty());
    lang.SetLanguage("English");
    EXPECT_EQ(lang.LanguageName(), "");
    EXPECT_EQ(lang.Current(), nullptr);
    // Nothing selected: translating must not fail and gives the text back.
    EXPECT_EQ(lang.Translate("Scan..."), "Scan...");
    // Without a table the count alone picks between the two arguments. The %d stays in the result
    // because TranslatePlural chooses a text and doesn't format it.
    EXPECT_EQ(lang.TranslatePlural("%d day", "%d days", 1), "%d day");
}

TEST(LangLoader, RefusesRepeatedSectionsAndKeys) {
    TLanguage lang;
    EXPECT_THROW(lang.LoadFromText("[German]\r\n[German]\r\n"), ELanguageLoadError);
    // Keys are compared after trimming, so " A " repeats "A".
    EXPECT_THROW(lang.LoadFromText("[German]\r\nA=1\r\n A = 2\r\n"), ELanguageLoadError);
    // The same key in two sections is fine; keys differing only in case are two keys.
    EXPECT_NO_THROW(lang.LoadFromText("[German]\r\nA=1\r\na=2\r\n[French]\r\nA=3\r\n"));
    lang.SetLanguage("German");
    // A refused text leaves the loaded tables and the selection as they were.
    EXPECT_THROW(lang.LoadFromText("[Polish]\r\n[Czech]\r\nB=1\r\nB=2\r\n"), ELanguageLoadError);
    // Loading is all or nothing. The text fails at the second B in Czech, after a good Polish
    // section, and yet Polish must not show up in the tables.
    EXPECT_EQ(lang.LanguageName(), "German");
    EXPECT_EQ(lang.Translate("a"), "2");
    EXPECT_EQ(lang.Table("Polish"), nullptr);
}

// The selection survives a reload by name, not by table. When the new text has no section of that
// name, the dictionary moves to English.
TEST(LangLoader, ReloadKeepsTheSelectedLanguageWhileItHasASection) {
    TLanguage lang;
    lang.LoadFromText("[English]\r\n[Polish]\r\nA=a\r\n");
    lang.SetLanguage("Polish");
    lang.LoadFromText("[English]\r\n[Polish]\r\nA=b\r\n");
    EXPECT_EQ(lang.LanguageName(), "Polish");
    // No SetLanguage call follows the reload, so "b" shows that the selection already points to
    // the new table and not to the replaced one.
    EXPECT_EQ(lang.Translate("A"), "b");
    EXPECT_EQ(lang.PluralRule(), 4);
    lang.LoadFromText("[English]\r\nA=e\r\n");
    EXPECT_EQ(lang.LanguageName(), "English");
    EXPECT_EQ(lang.Translate("A"), "e");
}

// SetUp loads the text but selects nothing, so a test has to call SetLanguage before it expects
// translations. The gaps are deliberate: the Russian "Forget" text has no {many} entry, which
// drives the step down to the plain key. The framework builds a new fixture for each test, so a
// test may load another text without touching the others.
class LangSelected : public ::testing::Test {
protected:
    void SetUp() override {
        lang.LoadFromText(
            "[English]\r\n"
            "Open=Open\r\n"
            "Forget %d selected devices?{1}=Forget the selected device?\r\n"
            "%d days ago=%d days ago\r\n"
            "[Russian]\r\n"
            "Open=Открыть\r\n"
            "Save as=Сохранить как\r\n"
            "TXT=Текст\r\n"
            "Forget %d selected devices?{1}=Забыть выбранное устройство?\r\n"
            "Forget %d selected devices?{-1}=минус один\r\n"
            "Forget %d selected devices?{one}=Забыть %d выбранное устройство?\r\n"
            "Forget %d selected devices?{few}=Забыть %d выбранных устройства?\r\n"
            "Forget %d selected devices?=Забыть %d выбранных устройств?\r\n"
            "%d days ago{one}=%d день назад\r\n"
            "%d days ago{few}=%d дня назад\r\n"
            "%d days ago{many}=%d дней назад\r\n"
            "%d days ago=дней: %d\r\n"
            "[Latvian]\r\n"
            "%d days ago{zero}=pirms %d dienām\r\n"
            "%d days ago{one}=pirms %d dienas\r\n"
            "%d days ago=pirms %d dienām\r\n");
    }
    TLanguage lang;
};

TEST_F(LangSelected, SetLanguageSelectsOrFallsBackToEnglish) {
    EXPECT_EQ(lang.LanguageName(), "");
    lang.SetLanguage("");  // nothing selected, empty name: nothing changes
    EXPECT_EQ(lang.LanguageName(), "");
    EXPECT_EQ(lang.Current(), nullptr);

    lang.SetLanguage("Russian");
    EXPECT_EQ(lang.LanguageName(), "Russian");
    // The plural rule changes along with the table, so the two can't belong to different
    // languages.
    EXPECT_EQ(lang.PluralRule(), 3);
    EXPECT_FALSE(lang.IsEnglish());
    EXPECT_EQ(lang.Current(), lang.Table("Russian"));

    // There is no such section, but there is an English one, so English is selected with its table
    // and its rule 1.
    lang.SetLanguage("Klingon");
    EXPECT_EQ(lang.LanguageName(), "English");
    EXPECT_EQ(lang.PluralRule(), 1);
    EXPECT_TRUE(lang.IsEnglish());

    // Names compare byte for byte.
    lang.SetLanguage("russian");
    EXPECT_EQ(lang.LanguageName(), "English");
}

TEST_F(LangSelected, SetLanguageWithoutEnglishKeepsTheSelection) {
    // A load replaces the tables and doesn't merge into them. The fixture's English section is
    // gone after this, which leaves the later request for German without a fallback.
    lang.LoadFromText("[Russian]\r\nOpen=Открыть\r\n");
    lang.SetLanguage("Russian");
    lang.SetLanguage("German");
    EXPECT_EQ(lang.LanguageName(), "Russian");
    EXPECT_EQ(lang.Translate("Open"), "Открыть");
}

// A trailing "..." is cut off, the rest is looked up, and the dots are put back on the result, so
// "Open" serves both menu forms. Two dots are not an ellipsis: "Open.." is looked up as it stands,
// misses and comes back unchanged.
TEST_F(LangSelected, TranslateCutsAndRestoresTheEllipsis) {
    lang.SetLanguage("Russian");
    EXPECT_EQ(lang.Translate("Open"), "Открыть");
    EXPECT_EQ(lang.Translate("Open..."), "Открыть...");
    EXPECT_EQ(lang.Translate("Missing..."), "Missing...");
    EXPECT_EQ(lang.Translate("..."), "...");
    EXPECT_EQ(lang.Translate("Open.."), "Open..");
    EXPECT_EQ(lang.Translate("open"), "open");
    EXPECT_EQ(lang.Translate(""), "");
}

// Each piece between delimiters is translated on its own, and a piece without an entry, such as
// *.txt, stays as it is. Text and pattern therefore keep their places in a filter list.
TEST_F(LangSelected, TranslateStringsSplitsOnlyAtTheDelimiter) {
    lang.SetLanguage("Russian");
    EXPECT_EQ(lang.TranslateStrings("TXT|*.txt|Save as|*.csv", '|'), "Текст|*.txt|Сохранить как|*.csv");
    EXPECT_EQ(lang.TranslateStrings("Open...", '|'), "Открыть...");
    // Three pieces, the outer two empty. Empty pieces are kept, so the number of delimiters
    // doesn't change.
    EXPECT_EQ(lang.TranslateStrings("|Open|", '|'), "|Открыть|");
    EXPECT_EQ(lang.TranslateStrings("", '|'), "");
}

// The plural text is the key for each lookup; the singular is just the last resort for a count of
// 1 or -1. For 5 there is no {5}, rule 3 gives many, {many} is missing too, and so the plain key
// answers.
TEST_F(LangSelected, TranslatePluralTriesExactCountThenCategoryThenPlain) {
    lang.SetLanguage("Russian");
    const std::string_view one = "Forget the selected device?";
    const std::string_view many = "Forget %d selected devices?";
    struct Case {
        int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {1, "Забыть выбранное устройство?"},         // {1}
        {-1, "минус один"},                           // {-1}, with its sign
        {21, "Забыть %d выбранное устройство?"},      // {one}
        {-21, "Забыть %d выбранное устройство?"},     // {one} by the absolute value
        {22, "Забыть %d выбранных устройства?"},      // {few}
        {5, "Забыть %d выбранных устройств?"},        // {many} missing: the plain key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(lang.TranslatePlural(one, many, c.count), c.expected);
    }
    // The {many} entry is found when there is one.
    EXPECT_EQ(lang.TranslatePlural("%d day ago", "%d days ago", 5), "%d дней назад");
    // Nothing at all under the plural text: the English singular for |count| = 1.
    EXPECT_EQ(lang.TranslatePlural("%d hour", "%d hours", -1), "%d hour");
    EXPECT_EQ(lang.TranslatePlural("%d hour", "%d hours", 2), "%d hours");
}

// English reads no category or plain entry, since the caller's two arguments already are those
// texts. For 21 there is no {21}, so the plural argument comes back and not "plain".
TEST_F(LangSelected, EnglishTriesOnlyTheExactCount) {
    // The selection is made before the load and carries over, as the new text has an English
    // section as well.
    lang.SetLanguage("English");
    // The English table has the plain plural key mapped to itself and no category key, so
    // use a table where finding the category or plain key would show.
    lang.LoadFromText(
        "[English]\r\n"
        "%d days ago{1}=just one\r\n"
        "%d days ago{one}=category\r\n"
        "%d days ago=plain\r\n");
    ASSERT_TRUE(lang.IsEnglish());
    EXPECT_EQ(lang.TranslatePlural("%d day ago", "%d days ago", 1), "just one");
    // The exact key carries the sign, so {1} doesn't match -1. The magnitude 1 then picks the
    // singular argument.
    EXPECT_EQ(lang.TranslatePlural("%d day ago", "%d days ago", -1), "%d day ago");
    EXPECT_EQ(lang.TranslatePlural("%d day ago", "%d days ago", 21), "%d days ago");
    EXPECT_EQ(lang.TranslatePlural("%d day ago", "%d days ago", 0), "%d days ago");
}

TEST_F(LangSelected, FormatPluralFormatsTheChosenForm) {
    lang.SetLanguage("Latvian");
    // Rule 9 puts 11 in the zero category and 21 in one, hence the two different endings.
    EXPECT_EQ(lang.FormatPlural("%d day ago", "%d days ago", 11), "pirms 11 dienām");
    EXPECT_EQ(lang.FormatPlural("%d day ago", "%d days ago", 21), "pirms 21 dienas");
    // The category comes from the magnitude, while the formatted number keeps its sign.
    EXPECT_EQ(lang.FormatPlural("%d day ago", "%d days ago", -1), "pirms -1 dienas");
    lang.SetLanguage("English");
    // The chosen text has no %d, so the count goes unused. That is not an error.
    EXPECT_EQ(lang.FormatPlural("Forget the selected device?", "Forget %d selected devices?", 1),
              "Forget the selected device?");
    EXPECT_EQ(lang.FormatPlural("Forget the selected device?", "Forget %d selected devices?", 3),
              "Forget 3 selected devices?");
    // The first 2 only chooses the form. The arguments after it are the ones formatted, so the
    // count is passed again for %d.
    EXPECT_EQ(lang.FormatPluralArgs("%s: %d file", "%s: %d files", 2, "Share", 2), "Share: 2 files");
    // The arguments must fit the chosen text.
    EXPECT_THROW(lang.FormatPluralArgs("%s: %d file", "%s: %d files", 2, 2), rtl::EConvertError);
}

// The order is by bytes: "Ch" sorts before "Cz", and "(S" before "(T". Sections without entries
// count as languages too.
TEST(LangLoader, GetLanguagesIsSortedWhateverTheSectionOrder) {
    TLanguage lang;
    lang.LoadFromText("[Thai]\r\n[English]\r\n[Chinese (Traditional)]\r\n[Chinese (Simplified)]\r\n[Czech]\r\n");
    const std::vector<std::string> expected = {"Chinese (Simplified)", "Chinese (Traditional)", "Czech",
                                               "English", "Thai"};
    EXPECT_EQ(lang.GetLanguages(), expected);
    // The old content must be gone afterwards: this overload replaces the caller's list and
    // doesn't append to it.
    std::vector<std::string> list = {"stale"};
    lang.GetLanguages(list);
    EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace quenvail::core
