// The HTML text helpers and the formatted error's two messages.

#include <gtest/gtest.h>

#include <string>

#include "core/probe/Core.Common.h"
#include "core/probe/Core.HtmlText.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {
namespace {

// Pins down how plain text turns into HTML in three steps, each adding to the one before:
// HtmlEscape replaces markup characters, TextToHtml also converts line breaks, tabs and runs of
// spaces, and FormatHtml sets formatted values in bold between converted literal text.
// EFormattedError carries that HTML beside the plain message. The first two tests walk tables of
// input and expected text; the FormatHtml tests also cover argument order and mismatches.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(HtmlEscape, EscapesTheFourMarkupCharactersOnly) {
    const TextCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"<i>x</i>", "&lt;i&gt;x&lt;/i&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},                        // the apostrophe stays
        {"&lt; &amp;", "&amp;lt; &amp;amp;"},    // an entity in the input is escaped again
        {"&<>\"", "&amp;&lt;&gt;&quot;"},        // inserted entities are not escaped twice
        {"\t\r\n  ", "\t\r\n  "},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.input), c.expected) << c.input;
}

// In a run of spaces every second one becomes non-breaking: four give plain, non-breaking, plain,
// non-breaking.
TEST(TextToHtml, LineBreaksTabsAndRunsOfSpaces) {
    const TextCase cases[] = {
        {"one\r\ntwo\r\n", "one<br>two<br>"},     // one break per CR LF, no CR left
        {"one\rtwo\nthree", "one<br>two<br>three"},
        {"\n\r\n\r", "<br><br><br>"},             // LF, CR LF, lone CR
        {"a\tb", "a &nbsp; &nbsp;b"},             // a tab is four spaces
        {"a b", "a b"},
        {"a  b", "a &nbsp;b"},
        {"a   b", "a &nbsp; b"},
        {"a    b", "a &nbsp; &nbsp;b"},
        {"x < y\n\"q\"", "x &lt; y<br>&quot;q&quot;"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToHtml(c.input), c.expected) << c.input;
}

// A value is converted before the bold tags go round it, so its own markup is escaped and the tags
// are not. The %% belongs to the literal text and stays outside the bold, and an empty value keeps
// its tags.
TEST(FormatHtml, ValuesInBoldLiteralTextEscaped) {
    EXPECT_EQ(FormatHtml("Cannot %s: %d%%", "a<b", 5), "Cannot <b>a&lt;b</b>: <b>5</b>%");
    EXPECT_EQ(FormatHtml("100%% of %s", "x"), "100% of <b>x</b>");
    EXPECT_EQ(FormatHtml("line\none %s", "a\nb"), "line<br>one <b>a<br>b</b>");
    EXPECT_EQ(FormatHtml("R&D <%s>", "Tom & \"Jerry\""), "R&amp;D &lt;<b>Tom &amp; &quot;Jerry&quot;</b>&gt;");
    EXPECT_EQ(FormatHtml("no values & no conversions"), "no values &amp; no conversions");
    EXPECT_EQ(FormatHtml(""), "");
    EXPECT_EQ(FormatHtml("%s", ""), "<b></b>");
}

// An explicit index also moves the position for what follows: %1:s takes "second", so the next %s
// takes argument 2. A * uses up an argument of its own: with 4, 7, "next" the width is 4, the
// value 7, and %s gets the third.
TEST(FormatHtml, ConversionsTakeTheArgumentsThatFormatGivesThem) {
    // Each value is what rtl::Format makes of it, through TextToHtml (padding as &nbsp;).
    EXPECT_EQ(FormatHtml("%1:s then %s", "first", "second", "third"), "<b>second</b> then <b>third</b>");
    EXPECT_EQ(FormatHtml("%1:s %0:s %s", "a", "b"), "<b>b</b> <b>a</b> <b>b</b>");
    EXPECT_EQ(FormatHtml("[%*d] %s", 4, 7, "next"), "[<b> &nbsp; 7</b>] <b>next</b>");
    EXPECT_EQ(FormatHtml("[%-*s] %d", 3, "a", 9), "[<b>a &nbsp;</b>] <b>9</b>");
    EXPECT_EQ(FormatHtml("%.*f %s", 1, 1.25, "z"), "<b>1.2</b> <b>z</b>");
    EXPECT_EQ(FormatHtml("%*.*f|%u", 5, 2, 3.5, 8u), "<b> 3.50</b>|<b>8</b>");
    EXPECT_EQ(FormatHtml("%3d|%12:x", 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255),
              "<b> &nbsp;5</b>|<b>FF</b>");                // digits without ":" are a width
    EXPECT_EQ(FormatHtml("%S=%D %X", "k", -3, 255), "<b>k</b>=<b>-3</b> <b>FF</b>");
}

TEST(FormatHtml, AConversionThatDoesNotFitRaisesTheFormattersError) {
    EXPECT_THROW(FormatHtml("%d", "text"), rtl::EConvertError);
    EXPECT_THROW(FormatHtml("%s", 5), rtl::EConvertError);
    EXPECT_THROW(FormatHtml("%s and %s", "only one"), rtl::EConvertError);
    EXPECT_THROW(FormatHtml("%3:s", "a", "b"), rtl::EConvertError);
    EXPECT_THROW(FormatHtml("%*d", "not a width", 5), rtl::EConvertError);
    EXPECT_THROW(FormatHtml("trailing %5", 1), rtl::EConvertError);      // no conversion letter
    // An index too large for an integer must raise, not wrap round to an argument that exists.
    EXPECT_THROW(FormatHtml("%99999999999999999999999:s", "a"), rtl::EConvertError);
}

TEST(FormattedError, PlainMessageIsFormatHtmlMessageIsFormatHtml) {
    try {
        throw EFormattedError("%s is not a valid range", "10.0.0.9-<x>");
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "10.0.0.9-<x> is not a valid range");
        // The handler catches the base class, which gives the plain message; the HTML one needs
        // the cast.
        const auto* formatted = dynamic_cast<const EFormattedError*>(&e);
        ASSERT_NE(formatted, nullptr);
        EXPECT_EQ(formatted->HtmlMessage, "<b>10.0.0.9-&lt;x&gt;</b> is not a valid range");
    }

    const rtl::format::FormatArg args[] = {rtl::format::MakeFormatArg(3), rtl::format::MakeFormatArg("a&b")};
    const EFormattedError fromList("%d items in %s", args, 2);
    EXPECT_EQ(fromList.Message(), "3 items in a&b");
    EXPECT_EQ(fromList.HtmlMessage, "<b>3</b> items in <b>a&amp;b</b>");

    // A bad format fails while the exception is being built, so the caller gets EConvertError in
    // its place.
    EXPECT_THROW(EFormattedError("%d is not a valid range", "x"), rtl::EConvertError);
}

}  // namespace
}  // namespace quenvail::core
