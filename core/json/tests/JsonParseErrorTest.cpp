// Every parse error with the place the parser reports it: position, line and column count
// UTF-16 units, and a failed parse leaves the document as it was.
#include <gtest/gtest.h>

#include <string>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"

namespace quenvail::core {
namespace {

// Feeds malformed JSON to TJsonDocument and checks the exception that comes back. A table of texts
// goes through ParseError, which turns the thrown EJsonParseError into a return value, so that
// each row can compare reason, line and column. Separate tests cover positions beyond the first
// line, UTF-8 input, which fails with EXmlJsonUnicodeError when the bytes themselves are
// malformed, and the document's root, which must be the same node after a failed parse as before
// it.
struct ErrorCase {
    std::u16string text;
    std::string reason;
    // Both count from 1 and name the next unconsumed unit, so an error at the end of the text
    // stands one past its last unit.
    int32_t line, column;
};

// The error Parse raises for text, checked to be an EJsonParseError whose message carries
// its line and column.
EJsonParseError ParseError(const std::u16string& text) {
    TJsonDocument doc;
    try {
        doc.Parse(text);
    } catch (const EJsonParseError& e) {
        EXPECT_EQ(e.what(), e.Reason() + " at line " + std::to_string(e.Line()) + ", column " +
                                std::to_string(e.Column()));
        return e;
    }
    // FAIL() returns void and cannot be used in a function with a result, so the failure is
    // recorded and a placeholder error with zero positions goes back to the caller.
    ADD_FAILURE() << "parsed without an error";
    return EJsonParseError("(none)", 0, 0, 0);
}

TEST(JsonParseError, ReasonLineAndColumn) {
    // Built by count, because a literal passed as a pointer would end at the NUL and give an empty
    // string.
    const std::u16string nul(1, u'\0');
    // The column depends on whether the offending unit was consumed before the error was raised.
    // In [1 2] the 2 is only looked at and the error stands on it, column 4; in "\x" the x is the
    // third unit and already consumed, so the column is 4. A cut literal such as [tru] is reported
    // at its first letter, column 2, while truex matches true first and fails at the x, column 5.
    const ErrorCase cases[] = {
        {u"", "Expected JSON value", 1, 1},
        {u"   ", "Expected JSON value", 1, 4},
        {u"\uFEFF", "Expected JSON value", 1, 2},
        {u"x", "Expected JSON value", 1, 1},
        {u"[", "Expected JSON value", 1, 2},
        {u"[1,]", "Expected JSON value", 1, 4},
        {u"[1,,2]", "Expected JSON value", 1, 4},
        {u"\u00A0" u"1", "Expected JSON value", 1, 1},  // only four characters are whitespace
        {u"+1", "Expected JSON value", 1, 1},
        {u"{\"a\":1,}", "Expected object member name", 1, 8},
        {u"{", "Expected object member name", 1, 2},
        {u"{a:1}", "Expected object member name", 1, 2},
        {u"[1 2]", "Expected comma or closing bracket", 1, 4},
        {u"[1", "Expected comma or closing bracket", 1, 3},
        {u"[1}", "Expected comma or closing bracket", 1, 3},
        {u"{\"a\":1 \"b\":2}", "Expected comma or closing brace", 1, 8},
        {u"{\"a\":1]", "Expected comma or closing brace", 1, 7},
        {u"{\"a\" 1}", "Expected colon after object member name", 1, 7},  // the wrong character is consumed
        {u"{\"a\"", "Expected colon after object member name", 1, 5},
        {u"01", "Leading zero in number", 1, 2},
        {u"-01", "Leading zero in number", 1, 3},
        {u"-", "Invalid number", 1, 2},
        {u"-a", "Invalid number", 1, 2},
        {u"1.", "Fraction requires a digit", 1, 3},
        {u"1.e5", "Fraction requires a digit", 1, 3},
        {u"1e+", "Exponent requires a digit", 1, 4},
        {u"1E", "Exponent requires a digit", 1, 3},
        {u"1\uFF11", "Unexpected text after JSON value", 1, 2},  // a full-width digit is no digit
        {u"true x", "Unexpected text after JSON value", 1, 6},
        {u"truex", "Unexpected text after JSON value", 1, 5},
        {u"[] []", "Unexpected text after JSON value", 1, 4},
        {u"nul", "Invalid literal", 1, 1},
        {u"[tru]", "Invalid literal", 1, 2},
        {u"True", "Expected JSON value", 1, 1},
        {u"fals", "Invalid literal", 1, 1},
        {u"\"abc", "Unterminated string", 1, 5},
        {u"\"\\\"", "Unterminated string", 1, 4},
        {u"\"a\tb\"", "Unescaped control character in string", 1, 4},
        {u"\"a\nb\"", "Unescaped control character in string", 2, 1},  // the line feed was consumed
        {u"\"\\x\"", "Invalid string escape", 1, 4},
        {u"\"\\", "Invalid string escape", 1, 3},
        {u"\"\\U0041\"", "Invalid string escape", 1, 4},
        {u"\"\\u12G4\"", "Invalid Unicode escape", 1, 7},
        {u"\"\\u12\"", "Invalid Unicode escape", 1, 7},
        {u"\"\\u12", "Invalid Unicode escape", 1, 6},
        {u"\"\\uD800\"", "High surrogate must be followed by a low surrogate", 1, 8},
        {u"\"\\uD800\\n\"", "High surrogate must be followed by a low surrogate", 1, 8},
        {u"\"\\uD800\\u0041\"", "High surrogate must be followed by a low surrogate", 1, 14},
        {u"\"\\uD800\\uD800\"", "High surrogate must be followed by a low surrogate", 1, 14},
        {u"\"\\uDC00\"", "Unpaired low surrogate", 1, 8},
        {u"\"\\udfff\"", "Unpaired low surrogate", 1, 8},
        {std::u16string({u'"', 0xD800, u'x', u'"'}), "Unpaired high surrogate", 1, 3},
        {std::u16string({u'"', 0xD800, u'"'}), "Unpaired high surrogate", 1, 3},
        {std::u16string({u'"', 0xD800}), "Unpaired high surrogate", 1, 3},
        {std::u16string({u'"', 0xDC00, u'"'}), "Unpaired low surrogate", 1, 3},
        {std::u16string({u'"', 0xD83D, 0xDE00, 0xDE00, u'"'}), "Unpaired low surrogate", 1, 5},
        // Line breaks: CR LF counts once, a lone CR and a lone LF once each.
        {u"[1,\r\n2 3]", "Expected comma or closing bracket", 2, 3},
        {u"[1,\r2 3]", "Expected comma or closing bracket", 2, 3},
        {u"[1,\n2 3]", "Expected comma or closing bracket", 2, 3},
        {u"[\n\r\n\r\r1 2]", "Expected comma or closing bracket", 5, 3},
        {u"[\n\n1 2]", "Expected comma or closing bracket", 3, 3},
        {u"[\r\n\"a\r\"]", "Unescaped control character in string", 3, 1},
        // The raw NUL scan runs first and knows only line feeds.
        {u"[1,x" + nul, "Raw null character is not allowed", 1, 5},
        {u"\r\n\r" + nul, "Raw null character is not allowed", 2, 2},
        {u"\"a\nb\r\r" + nul, "Raw null character is not allowed", 2, 4},
    };
    for (const ErrorCase& c : cases) {
        // Narrows each unit to a char, which is enough for a label in the failure output; the
        // comparisons use the UTF-16 text.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const EJsonParseError e = ParseError(c.text);
        EXPECT_EQ(e.Reason(), c.reason);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.Column(), c.column);
        if (c.line == 1) {
            EXPECT_EQ(e.Position(), c.column);
        }
    }
    EXPECT_STREQ(ParseError(u"").what(), "Expected JSON value at line 1, column 1");
}

TEST(JsonParseError, PositionCountsUnitsOnEveryLine) {
    const EJsonParseError crlf = ParseError(u"[1,\r\n2 3]");
    EXPECT_EQ(crlf.Position(), 8);
    // The length 4 keeps the trailing NUL, which the pointer constructor would drop.
    const EJsonParseError nul = ParseError(std::u16string(u"\r\n\r\0", 4));
    EXPECT_EQ(nul.Position(), 4);
}

TEST(JsonParseError, PositionsOfUtf8TextCountUtf16Units) {
    // 'é' is two bytes and one unit, the emoji four bytes and two units.
    TJsonDocument doc;
    try {
        // The x is the twelfth byte but the ninth UTF-16 unit, since é saves one byte and the
        // emoji two.
        doc.ParseUTF8("[\"\xC3\xA9\xF0\x9F\x98\x80\", x]");
        FAIL() << "parsed";
    } catch (const EJsonParseError& e) {
        EXPECT_STREQ(e.what(), "Expected JSON value at line 1, column 9");
        EXPECT_EQ(e.Position(), 9);
    }
    // A skipped byte order mark is gone before the parser counts.
    try {
        doc.ParseUTF8("\xEF\xBB\xBF[\"\xC3\xA9\"\n , x]");
        FAIL() << "parsed";
    } catch (const EJsonParseError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_EQ(e.Column(), 4);
        EXPECT_EQ(e.Position(), 9);
    }
}

TEST(JsonParseError, MalformedUtf8IsAUnicodeError) {
    TJsonDocument doc;
    // C0 80 is an overlong form of NUL, and EF BB a byte order mark cut short; neither reaches the
    // grammar checks.
    EXPECT_THROW(doc.ParseUTF8("[\"\xC0\x80\"]"), EXmlJsonUnicodeError);
    EXPECT_THROW(doc.ParseUTF8("\xEF\xBB"), EXmlJsonUnicodeError);
    doc.ParseUTF8("\xEF\xBB\xBF{}");
    ASSERT_TRUE(doc.Root);
    EXPECT_EQ(doc.Root->Kind, TJsonNodeKind::jkObject);
}

TEST(JsonParseError, FailedParseKeepsTheOldRoot) {
    TJsonDocument doc;
    doc.Parse(u"{\"keep\":[1,2]}");
    // Comparing the address shows that the node was not replaced; the text written at the end of
    // the test shows that its children are intact too.
    const TJsonNode* old = doc.Root.get();
    // Errors deep inside containers (which are freed) and after a complete value alike.
    for (const std::u16string bad : {u"[[1,{\"a\":[true,", u"{\"a\":1} x", u"[1,2", u"\"\\u"}) {
        EXPECT_THROW(doc.Parse(bad), EJsonParseError);
        ASSERT_EQ(doc.Root.get(), old);
    }
    // Fails while decoding, before there is any text to parse, and must keep the root just the
    // same.
    EXPECT_THROW(doc.ParseUTF8("[\xFF]"), EXmlJsonUnicodeError);
    EXPECT_EQ(doc.Root.get(), old);
    doc.MaxDepth = 0;
    // The text 1 has no container, so the error can come only from the setting, not from nesting.
    // The EJsonParseError handler stands first so that a parse error is not taken for the expected
    // EJsonError.
    try {
        doc.Parse(u"1");
        FAIL() << "parsed with MaxDepth 0";
    } catch (const EJsonParseError&) {
        FAIL() << "a depth below one is misuse, not bad text";
    } catch (const EJsonError& e) {
        EXPECT_STREQ(e.what(), "MaxDepth must be at least one");
    }
    EXPECT_EQ(doc.Root.get(), old);
    EXPECT_EQ(doc.ToText(false, u"", u""), u"{\"keep\":[1,2]}");
}

}  // namespace
}  // namespace quenvail::core
