/*
 * Checks the text rules behind the file dialogs by calling plain functions, with no dialog run.
 * Filter texts are parsed into names and patterns, a filter yields an extension, a pattern is made
 * case-blind, and a typed file name is completed. Most cases sit in local tables walked by a loop;
 * the expectations are non-fatal, so one wrong row does not hide the rows after it. The tests
 * share no state and need no order.
 */
#include <gtest/gtest.h>

#include "platform/widgets/Widgets.Dialogs.Filter.h"
#include "platform/widgets/Widgets.Errors.h"

namespace quenvail::widgets {
namespace {

TEST(DialogsFilter, WellFormedTextsGiveTheirFilters) {
    using F = std::vector<TFileFilter>;
    // Names and pattern lists alternate between bars, and semicolons split a list:
    // "CSV|*.csv;*.tsv" is one filter with two patterns. Empty text is valid and gives no filters,
    // and spaces around a pattern are dropped.
    const struct {
        const char* text;
        F expected;
    } cases[] = {
        {"", F{}},
        {"TXT|*.txt", F{{"TXT", {"*.txt"}}}},
        {"Text files|*.txt|CSV|*.csv;*.tsv",
         F{{"Text files", {"*.txt"}}, {"CSV", {"*.csv", "*.tsv"}}}},
        {"Audio files|*.wav;*.mp3;*.ogg", F{{"Audio files", {"*.wav", "*.mp3", "*.ogg"}}}},
        {"All|*", F{{"All", {"*"}}}},
        {"Spaced| *.a ; *.b ", F{{"Spaced", {"*.a", "*.b"}}}},
        {"TXT|*.txt|CSV|*.csv|HTML|*.htm|XML|*.xml|JSON|*.json",
         F{{"TXT", {"*.txt"}}, {"CSV", {"*.csv"}}, {"HTML", {"*.htm"}}, {"XML", {"*.xml"}},
           {"JSON", {"*.json"}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFileFilter(c.text), c.expected) << c.text;
}

TEST(DialogsFilter, MalformedTextsAreRefusedSayingWhy) {
    const struct {
        const char* text;
        // An odd count of parts leaves a name without patterns, so "TXT|*.txt|CSV" is refused with
        // "3 parts". Filters are numbered from 1, and a name or pattern of only spaces counts as
        // empty.
        const char* reason;  // a part of the message
    } cases[] = {
        {"TXT", "1 parts"},
        {"TXT|*.txt|CSV", "3 parts"},
        {"TXT|", "empty pattern"},
        {"TXT|*.txt;", "empty pattern"},
        {"TXT|*.txt;;*.text", "empty pattern"},
        {"TXT| ", "empty pattern"},
        {"|*.txt", "name of filter 1 is empty"},
        {"TXT|*.txt| |*.csv", "name of filter 2 is empty"},
        {"Report|report.txt", "pattern \"report.txt\" of filter \"Report\" has no \"*\""},
        {"Some|*.a;b.c", "pattern \"b.c\""},
    };
    for (const auto& c : cases) {
        try {
            ParseFileFilter(c.text);
            // Reached only when the parser did not throw.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EWidgetError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // The message must also quote the whole filter text, not just the faulty piece.
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
    }
}

TEST(DialogsFilter, ExtensionOfAFilterIsItsFirstConcretePattern) {
    const struct {
        // Only a star, a dot and one plain extension count: wildcards, a second dot as in
        // "*.tar.gz", or a prefix as in "x*.txt" give an empty result. Keep each list non-empty,
        // since the failure message reads its front.
        std::vector<std::string> patterns;
        const char* expected;
    } cases[] = {
        {{"*.csv", "*.tsv"}, ".csv"}, {{"*.json"}, ".json"}, {{"*"}, ""},
        {{"*.*"}, ""},              {{"*.t?t"}, ""},       {{"data*"}, ""},
        {{"*.tar.gz"}, ""},         {{"*."}, ""},          {{"x*.txt"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterExtension({"F", c.patterns}), c.expected) << c.patterns.front();
}

TEST(DialogsFilter, PatternsMatchEitherCase) {
    // Each letter becomes a bracket pair matching both cases; the star, dot and digits stay as
    // they are.
    EXPECT_EQ(CaseBlindPattern("*.txt"), "*.[tT][xX][tT]");
    EXPECT_EQ(CaseBlindPattern("*.mp3"), "*.[mM][pP]3");
    EXPECT_EQ(CaseBlindPattern("*"), "*");
}

TEST(DialogsFilter, DefaultExtensionRules) {
    const TFileFilter csv{"CSV", {"*.csv"}};
    const TFileFilter all{"All", {"*"}};
    const struct {
        const char* name;
        const char* defaultExt;
        // Null means no filter is chosen. Otherwise the filter's extension wins over the default,
        // but an empty or lone-dot default adds nothing, even with the CSV filter.
        const TFileFilter* filter;
        const char* expected;
    } cases[] = {
        {"/tmp/report", ".txt", nullptr, "/tmp/report.txt"},
        {"/tmp/report", "txt", nullptr, "/tmp/report.txt"},
        {"/tmp/report", ".txt", &csv, "/tmp/report.csv"},      // the chosen filter's
        {"/tmp/report", ".txt", &all, "/tmp/report.txt"},      // a filter without one
        {"/tmp/report.json", ".txt", &csv, "/tmp/report.json"},  // has its own
        {"/tmp/REPORT.TXT", ".txt", nullptr, "/tmp/REPORT.TXT"},
        {"/tmp/report.", ".txt", nullptr, "/tmp/report.txt"},  // trailing dot replaced
        {"/tmp/.profile", ".txt", nullptr, "/tmp/.profile.txt"},  // a leading dot is no extension
        {"/tmp/v1.2/report", ".txt", nullptr, "/tmp/v1.2/report.txt"},  // a dot in the folder
        {"/tmp/report", "", &csv, "/tmp/report"},  // no default extension: nothing added
        {"/tmp/report", ".", nullptr, "/tmp/report"},
        {"report", ".txt", nullptr, "report.txt"},
        {"", ".txt", nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddDefaultExtension(c.name, c.defaultExt, c.filter), c.expected) << c.name;
}

}  // namespace
}  // namespace quenvail::widgets
