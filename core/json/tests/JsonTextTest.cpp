// Parsed values, the text the writer makes of them, and the depth bound.
#include <gtest/gtest.h>

#include <string>

#include "core/json/XmlJson.Json.h"

namespace quenvail::core {
namespace {

using K = TJsonNodeKind;

// Parses text into TJsonNode trees, builds others by hand, and compares their kinds, values and
// written form. Most checks go both ways: what is parsed is written out, and what is written is
// parsed again and must give the same content. Compact passes an indent and a newline that must
// leave no trace in the output, since they count only for pretty writing. The last test changes
// MaxDepth on one document, whose root carries over from one parse to the next.
std::u16string Compact(const TJsonNode& node) { return node.ToText(false, u"  ", u"\n"); }

TEST(JsonText, ScalarsKeepTheirSourceText) {
    struct Case {
        std::u16string text;
        K kind;
        std::u16string value;
    };
    // Numbers keep their digits, sign and exponent as written, while strings are stored decoded.
    // Null, the empty string and empty containers all have an empty Value, so only Kind tells them
    // apart.
    const Case cases[] = {
        {u" 42 ", K::jkNumber, u"42"},
        {u"-0.50e+3", K::jkNumber, u"-0.50e+3"},
        {u"0", K::jkNumber, u"0"},
        {u"-0", K::jkNumber, u"-0"},
        {u"1E-07", K::jkNumber, u"1E-07"},
        {u"123456789012345678901234567890", K::jkNumber, u"123456789012345678901234567890"},
        {u"\ttrue\r\n", K::jkBoolean, u"true"},
        {u"false", K::jkBoolean, u"false"},
        {u"null", K::jkNull, u""},
        {u"\"\"", K::jkString, u""},
        {u"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", K::jkString, u"a\"\\/\b\f\n\r\t"},
        {u"\"\\u00e9\\u00C9\\u0000\"", K::jkString, std::u16string(u"\u00E9\u00C9\0", 3)},
        {u"\"\\ud83d\\uDE00 \U0001F600\"", K::jkString, u"\U0001F600 \U0001F600"},
        {u"\"\u007F\u0080\uFFFF\"", K::jkString, u"\u007F\u0080\uFFFF"},
        {u"\uFEFF{}", K::jkObject, u""},
        {u"\uFEFF []", K::jkArray, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        TJsonDocument doc;
        doc.Parse(c.text);
        ASSERT_TRUE(doc.Root);
        EXPECT_EQ(doc.Root->Kind, c.kind);
        EXPECT_EQ(doc.Root->Value, c.value);
        EXPECT_EQ(doc.Root->Count, 0);
    }
    TJsonDocument doc;
    // 1E400 is too large for a double; it comes out unchanged because the writer uses the stored
    // text.
    doc.Parse(u"[-0.50e+3, 1E400]");
    EXPECT_EQ(Compact(*doc.Root), u"[-0.50e+3,1E400]");
}

TEST(JsonText, QuotingEscapesOnlyWhatItMust) {
    TJsonNode array(K::jkArray);
    std::u16string all;
    for (char16_t c = 0; c < 0x20; ++c) all.push_back(c);
    const struct {
        std::u16string value;
        std::u16string written;
    } cases[] = {
        {u"\t\"\u0001", u"\"\\t\\\"\\u0001\""},
        {u"\u00E9/\u007F\uFFFF\U0001F600", u"\"\u00E9/\u007F\uFFFF\U0001F600\""},
        {u"back\\slash", u"\"back\\\\slash\""},
        {all,
         u"\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000B\\f\\r\\u000E\\u000F"
         u"\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001A\\u001B\\u001C"
         u"\\u001D\\u001E\\u001F\""},
    };
    for (const auto& c : cases) {
        TJsonNode value(K::jkString);
        value.SetString(c.value);
        EXPECT_EQ(Compact(value), c.written);
        // What is written reads back to the same string.
        TJsonDocument doc;
        doc.Parse(c.written);
        EXPECT_EQ(doc.Root->GetString(), c.value);
    }
    TJsonNode object(K::jkObject);
    // Member names go through the same escaping as values.
    object.AddMemberString(u"\n\"", u"");
    EXPECT_EQ(Compact(object), u"{\"\\n\\\"\":\"\"}");
}

TEST(JsonText, PrettyAndCompactLayout) {
    const std::u16string pretty = u"{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}";
    const std::u16string compact = u"{\"a\":[1,2],\"b\":{}}";

    TJsonDocument built;
    TJsonNode* root = built.NewRoot(K::jkObject);
    TJsonNode* a = root->AddMemberArray(u"a");
    // The number's text is put straight into Value, and the writer emits it without quotes.
    a->AddValue(K::jkNumber, u"", false)->Value = u"1";
    a->AddValue(K::jkNumber, u"", false)->Value = u"2";
    root->AddMemberObject(u"b");
    EXPECT_EQ(built.ToText(true, u"  ", u"\n"), pretty);
    EXPECT_EQ(built.ToText(false, u"  ", u"\n"), compact);

    // Parsing either form gives the same tree.
    for (const std::u16string& text : {pretty, compact}) {
        TJsonDocument doc;
        doc.Parse(text);
        EXPECT_EQ(doc.ToText(true, u"  ", u"\n"), pretty);
        EXPECT_EQ(doc.ToText(false, u"", u""), compact);
    }

    // Other indent and newline texts; empty containers stay closed at any depth.
    TJsonDocument doc;
    doc.Parse(u"[[], {}, [[]], {\"x\": {\"y\": []}}]");
    EXPECT_EQ(doc.ToText(true, u"\t", u"\r\n"),
              u"[\r\n\t[],\r\n\t{},\r\n\t[\r\n\t\t[]\r\n\t],\r\n\t{\r\n\t\t\"x\": {\r\n\t\t\t\"y\": []\r\n\t\t}\r\n\t}\r\n]");
    // Even with empty indent and newline, pretty writing puts a space after each colon, so it
    // differs from compact output.
    EXPECT_EQ(doc.ToText(true, u"", u""), u"[[],{},[[]],{\"x\": {\"y\": []}}]");

    // A node inside a tree is written on its own, from depth 0, without its name.
    EXPECT_EQ(doc.Root->LastChild->ToText(true, u" ", u"\n"), u"{\n \"x\": {\n  \"y\": []\n }\n}");
    // The node is the member x, and only its value is written.
    EXPECT_EQ(Compact(*doc.Root->LastChild->FirstChild), u"{\"y\":[]}");
}

TEST(JsonText, DepthBoundOfParsing) {
    auto nested = [](int depth) { return std::u16string(depth, u'[') + std::u16string(depth, u']'); };
    TJsonDocument doc;
    // A new document accepts 256 levels without MaxDepth being set.
    doc.Parse(nested(256));
    int depth = 0;
    // Each array holds just the next one, so following FirstChild from the root counts the levels.
    for (const TJsonNode* n = doc.Root.get(); n != nullptr; n = n->FirstChild) ++depth;
    EXPECT_EQ(depth, 256);

    try {
        doc.Parse(nested(257));
        FAIL() << "257 levels parsed";
    } catch (const EJsonParseError& e) {
        EXPECT_EQ(e.Reason(), "Maximum nesting depth exceeded");
        EXPECT_EQ(e.Column(), 257);
    }
    // Objects count as levels too, and levels closed again free their depth.
    const std::u16string objects = u"{\"a\":{\"a\":[{}]}}";
    doc.MaxDepth = 3;
    EXPECT_THROW(doc.Parse(objects), EJsonParseError);
    doc.MaxDepth = 4;
    doc.Parse(objects);
    // Opens ten containers but never more than four at once, so it parses only if closing a
    // container gives its level back.
    doc.Parse(u"[[[[]]],[[[]]],{\"a\":[{}]}]");
    doc.MaxDepth = 1;
    // Scalars take no level: [1,2] fits a limit of 1, but the inner array of [1,[]] does not. The
    // failed parse then leaves [1,2] as the root.
    doc.Parse(u"[1,2]");
    EXPECT_THROW(doc.Parse(u"[1,[]]"), EJsonParseError);
    EXPECT_EQ(Compact(*doc.Root), u"[1,2]");
}

}  // namespace
}  // namespace quenvail::core
