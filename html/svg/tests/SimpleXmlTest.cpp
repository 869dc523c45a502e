// The simple XML reader: what the tree keeps of names, attributes, text and references, how
// unterminated and malformed input ends, the depth limit, and that a million nested elements
// are read and freed without deep recursion.

#include "html/svg/Glimmet.SimpleXml.h"

#include <gtest/gtest.h>

#include <string>

#include "html/svg/tests/SimpleXmlTreeText.h"

namespace quenvail::html {
namespace {

using test::TreeText;

// Turns a parse into one comparable string, so a table row can expect a refused input as easily as
// a tree. The picture starts at DocumentElement, so nothing that stood before or after the root
// can show in it.
std::string Parsed(const std::string& text) {
    const auto document = ParseSimpleXml(text);
    return document == nullptr ? "(null)" : TreeText(document->DocumentElement);
}

// One row of a table. The name becomes part of the test's own name, so it must be unique within
// its table and use only letters, digits and underscores, as GoogleTest requires. The input is a
// std::string because some rows are put together from pieces at run time.
struct TTreeCase {
    const char* name;
    std::string input;
    std::string tree;
};

class SimpleXmlTreeTest : public ::testing::TestWithParam<TTreeCase> {};

TEST_P(SimpleXmlTreeTest, GivesTree) { EXPECT_EQ(Parsed(GetParam().input), GetParam().tree); }

// Names lose their prefix and tags are lowered, while attribute names keep their case. An
// attribute without a quoted value does not fail the parse: in width=100 the value is empty
// because no quote follows, and 100 is then read as a bare attribute that is its own value. A
// slash ends the start tag even when no > follows, so the remaining b="1">t becomes text of the
// parent.
const TTreeCase kNames[] = {
    {"PrefixCutAndTagLowered", R"(<svg:SVG xmlns:svg="http://www.w3.org/2000/svg"/>)", "svg[svg=http://www.w3.org/2000/svg]"},
    {"AttributeCaseKept", R"(<Rect WIDTH="3"/>)", "rect[WIDTH=3]"},
    {"BareAttributeIsItsOwnValue", "<a download/>", "a[download=download]"},
    {"UnquotedValueMakesTwoAttributes", "<rect width=100/>", "rect[width= 100=100]"},
    {"StrayBytesSkipped", R"(<a = "x" b='y'/>)", "a[\"x\"=\"x\" b=y]"},
    {"DuplicatesKept", R"(<a x="1" x="2"/>)", "a[x=1 x=2]"},
    {"SlashEndsStartTag", R"(<g><a / b="1">t</g>)", "g{a\" b=\"1\">t\"}"},
    {"SpacesAroundEquals", "<a x \t=\n 'v'/>", "a[x=v]"},
};
INSTANTIATE_TEST_SUITE_P(Names, SimpleXmlTreeTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

// A run of only white space is kept inside text and its tspan, but dropped between the children of
// g. Text with other content keeps its spaces and line breaks as written. An empty CDATA section
// adds no node, and markup between two runs leaves two text nodes, "a" and "b", that are not
// joined.
const TTreeCase kText[] = {
    {"WhitespaceKeptOnlyInText", "<svg><text> <tspan> </tspan> </text><g> <b/> </g></svg>",
     "svg{text{\" \"tspan{\" \"}\" \"}g{b}}"},
    {"TextUntrimmed", "<text>  a  </text>", "text{\"  a  \"}"},
    {"TextOutsideTextUntrimmed", "<g>\n x \n</g>", "g{\"\n x \n\"}"},
    {"CrLfKept", "<g>a\r\nb</g>", "g{\"a\r\nb\"}"},
    {"ValueKeepsLineBreakAndTab", "<a v=\"1\r\n\t2\"/>", "a[v=1\r\n\t2]"},
    {"CData", "<g><![CDATA[ <x> ]]><![CDATA[]]></g>", "g{\" <x> \"}"},
    {"CDataNotDecoded", "<g><![CDATA[&lt;]]></g>", "g{\"&lt;\"}"},
    {"CommentsAndPisLeaveNothing", "<g>a<!-- c --><?pi x?><!DECL>b</g>", "g{\"a\"\"b\"}"},
};
INSTANTIATE_TEST_SUITE_P(Text, SimpleXmlTreeTest, ::testing::ValuesIn(kText),
                         [](const auto& info) { return std::string(info.param.name); });

// Malformed input still yields a tree as long as a root was found. An end tag closes the innermost
// open element whatever its name, and the end of input closes the rest, keeping a half-read value
// or CDATA text. Null is left for input where no root element comes first: text before the root
// refuses the document, while text after it is never reached.
const TTreeCase kStructure[] = {
    {"EndTagNameNotCompared", "<a></b>", "a"},
    {"EndTagClosesInnermost", "<a><b></a>", "a{b}"},
    {"ReadingStopsAfterRoot", "<a/><b/>text", "a"},
    {"EndsInsideComment", "<a><b/><!-- open", "a{b}"},
    {"EndsInsideStartTag", "<a><b x=\"1", "a{b[x=1]}"},
    {"EndsInsideCData", "<a><![CDATA[xy", "a{\"xy\"}"},
    {"EmptyNameAfterLessThanDropped", "<a>< b/>x</a>", "a{\" b/>x\"}"},
    {"Bom", "\xEF\xBB\xBF<a/>", "a"},
    {"Prolog", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE svg [<!ENTITY e \"<x>\">]>\n<a/>", "a"},
    {"PrologCDataIsDeclaration", "<![CDATA[<]]>><a/>", "a"},
    {"InvalidUtf8Repaired", "<a v=\"\xFF\">\xC3</a>", "a[v=\xEF\xBF\xBD]{\"\xEF\xBF\xBD\"}"},
    {"Empty", "", "(null)"},
    {"OnlyProlog", "<?xml?> <!-- x --> ", "(null)"},
    {"TextBeforeRoot", "x<a/>", "(null)"},
    {"EmptyRootName", "< a/>", "(null)"},
    {"Utf16Bom", "\xFF\xFE<\0a\0/\0>\0", "(null)"},
};
INSTANTIATE_TEST_SUITE_P(Structure, SimpleXmlTreeTest, ::testing::ValuesIn(kStructure),
                         [](const auto& info) { return std::string(info.param.name); });

// A reference that cannot be read stays as literal text, but a well-formed number that is a
// surrogate or too large becomes U+FFFD. The length limit counts the bytes between & and the
// semicolon: # with 30 zeros and 65 makes 33 and decodes to A, and one more zero makes 34 and
// stays literal.
const TTreeCase kReferences[] = {
    {"Decoded", "<g>&lt;&#65;&#x42;&#X43;</g>", "g{\"<ABC\"}"},
    {"Predefined", "<g v=\"&quot;&apos;&gt;&amp;\"/>", "g[v=\"'>&]"},
    {"StayLiteral", "<g>&#0;&#;&#x;&LT;&nbsp;&#6a5;&#</g>", "g{\"&#0;&#;&#x;&LT;&nbsp;&#6a5;&#\"}"},
    {"OutOfRangeAndSurrogate", "<g>&#xD800;&#99999999999;&#x110000;</g>", "g{\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
    {"AmpersandWithoutReference", "<g>a & b &amp c</g>", "g{\"a & b &amp c\"}"},
    {"ThirtyThreeByteName", "<g>&#" + std::string(30, '0') + "65;</g>", "g{\"A\"}"},
    {"ThirtyFourByteNameLiteral", "<g>&#" + std::string(31, '0') + "65;</g>",
     "g{\"&#" + std::string(31, '0') + "65;\"}"},
    {"NameStopsAtQuote", "<g v='&amp'/>", "g[v=&amp]"},
    {"WhitespaceOnlyAfterDecodingDropped", "<g>&#32;</g>", "g"},
    {"Astral", "<g>&#x1F600;</g>", "g{\"\xF0\x9F\x98\x80\"}"},
};
INSTANTIATE_TEST_SUITE_P(References, SimpleXmlTreeTest, ::testing::ValuesIn(kReferences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimpleXmlTest, GetAttributeFindsFirstByExactName) {
    const auto document = ParseSimpleXml(R"(<svg xlink:href="#a" href="#b" Width="1"/>)");
    ASSERT_NE(document, nullptr);
    const TGlimmetXmlElement& root = *document->DocumentElement;
    // Both attributes are stored as href once the prefix is cut, so the first one wins and asking
    // for xlink:href finds nothing.
    EXPECT_EQ(root.GetAttribute("href"), "#a");
    EXPECT_EQ(root.GetAttribute("xlink:href"), "");
    EXPECT_EQ(root.GetAttribute("width"), "");
    EXPECT_EQ(root.GetAttribute("Width"), "1");
    // The root has no parent and is not listed as a child of the document. Code that climbs
    // ParentNode and casts each step to an element, as StyledSvgDocument::Resolve does, relies on
    // this null.
    EXPECT_EQ(root.ParentNode, nullptr);
    EXPECT_EQ(document->FirstChild, nullptr);
}

TEST(SimpleXmlTest, LinksAreConsistent) {
    const auto document = ParseSimpleXml("<a><b/>t<c/></a>");
    ASSERT_NE(document, nullptr);
    const TGlimmetXmlElement* a = document->DocumentElement;
    const TGlimmetXmlNode* b = a->FirstChild;
    const TGlimmetXmlNode* t = b->NextSibling;
    const TGlimmetXmlNode* c = t->NextSibling;
    EXPECT_EQ(a->LastChild, c);
    EXPECT_EQ(c->NextSibling, nullptr);
    EXPECT_EQ(c->PreviousSibling, t);
    EXPECT_EQ(t->PreviousSibling, b);
    EXPECT_EQ(b->PreviousSibling, nullptr);
    for (const TGlimmetXmlNode* n : {b, t, c}) EXPECT_EQ(n->ParentNode, a);
    EXPECT_EQ(t->Kind, kXmlTextNode);
    EXPECT_EQ(b->Kind, kXmlElementNode);
}

// The depth of the deepest element and whether that element has children.
int Depth(const TGlimmetXmlElement* root, bool& deepestHasChildren) {
    // Follows first children only, so the result is the full depth just for trees whose deepest
    // chain runs through them, as the nested inputs here do.
    int depth = 1;
    const TGlimmetXmlNode* node = root;
    while (node->FirstChild != nullptr && node->FirstChild->Kind == kXmlElementNode) {
        node = node->FirstChild;
        ++depth;
    }
    // A text as first child ends the loop above but still counts here, so false means the last
    // element is empty.
    deepestHasChildren = node->FirstChild != nullptr;
    return depth;
}

std::string Nested(int count, const std::string& inner) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "<g>";
    text += inner;
    for (int i = 0; i < count; ++i) text += "</g>";
    return text;
}

TEST(SimpleXmlTest, DepthLimitSkipsContentAndResumesInParent) {
    // 300 nested groups holding a text, then a sibling of the 256th-level group's child.
    std::string text;
    for (int i = 0; i < 256; ++i) text += "<g>";
    // The first of these 44 groups is the 257th level and is kept, but empty. The content holds a
    // > inside a quoted value and </g> inside CDATA, a comment and a processing instruction; if
    // skipping took one of them for markup, the level count would slip and the after element would
    // land in the wrong parent.
    text += Nested(44, "<x a='>'/>deep<![CDATA[</g>]]><!-- </g> --><?p </g>?>");
    text += "<after/>";
    for (int i = 0; i < 256; ++i) text += "</g>";
    const auto document = ParseSimpleXml(text);
    ASSERT_NE(document, nullptr);
    bool deepestHasChildren = true;
    EXPECT_EQ(Depth(document->DocumentElement, deepestHasChildren), kSimpleXmlMaxDepth + 1);
    EXPECT_FALSE(deepestHasChildren);
    const TGlimmetXmlNode* level256 = document->DocumentElement;
    // Takes 255 steps, from the root at level 1 to level 256.
    for (int i = 1; i < 256; ++i) level256 = level256->FirstChild;
    ASSERT_NE(level256->LastChild, nullptr);
    EXPECT_EQ(TreeText(level256), "g{gafter}");  // the skipped group, then its sibling
}

TEST(SimpleXmlTest, MillionNestedElementsKeep257Levels) {
    constexpr int kCount = 1'000'000;
    // The x at the bottom must vanish too: it may not be attached to the last kept element.
    const auto document = ParseSimpleXml(Nested(kCount, "x"));
    ASSERT_NE(document, nullptr);
    bool deepestHasChildren = true;
    EXPECT_EQ(Depth(document->DocumentElement, deepestHasChildren), kSimpleXmlMaxDepth + 1);
    EXPECT_FALSE(deepestHasChildren);
}

TEST(SimpleXmlTest, DeepTreeBuiltByHandFreesIteratively) {
    auto* root = new TGlimmetXmlElement();
    TGlimmetXmlNode* node = root;
    // Built by hand because the reader's depth limit would never produce a chain this long.
    for (int i = 0; i < 300'000; ++i) {
        auto* child = new TGlimmetXmlElement();
        node->AppendChild(child);
        node = child;
    }
    delete root;  // a recursive destructor would overflow the stack here
}

}  // namespace
}  // namespace quenvail::html
