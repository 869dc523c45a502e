// The tree builder's own rules: the trees of small documents and fragments as tables of
// source and expected tree text, the quirks decision, the nesting limit, the list of active
// formatting elements with its limits, and bounds on hostile input checked by the work
// counter and the tree's shape (never by timing).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/tests/TreeText.h"

using namespace quenvail::html;
using treetext::TreeText;

namespace {

std::string Doc(std::string_view source) { return TreeText(*ParseHtmlDocument(source)); }
std::string Frag(std::string_view source, std::string_view context) {
    return TreeText(*ParseHtmlFragment(source, context), true);
}

std::string Repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct TShape {
    size_t nodes = 0;
    size_t depth = 0;
};

// Node count and depth, walked without recursion.
TShape ShapeOf(const TGlimmetHtmlNode& root) {
    TShape shape;
    std::vector<std::pair<const TGlimmetHtmlNode*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        ++shape.nodes;
        shape.depth = std::max(shape.depth, depth);
        for (const auto& child : node->Children()) stack.emplace_back(child.get(), depth + 1);
    }
    return shape;
}

// The body element of a parsed document.
const TGlimmetHtmlNode& Body(const TGlimmetHtmlNode& document) {
    const auto& html = *document.Children().back();
    return *html.Children().back();
}

// How many elements of the name enclose the first text node (depth-first), counting from the
// body down.
size_t EnclosingOfFirstText(const TGlimmetHtmlNode& body, std::string_view name) {
    std::vector<std::pair<const TGlimmetHtmlNode*, size_t>> stack{{&body, 0}};
    while (!stack.empty()) {
        const auto [node, count] = stack.back();
        stack.pop_back();
        if (node->kind == TGlimmetHtmlNodeKind::nkText) return count;
        const size_t inner = count + (node->kind == TGlimmetHtmlNodeKind::nkElement && node->name == name ? 1 : 0);
        for (size_t i = node->Children().size(); i-- > 0;) stack.emplace_back(node->Children()[i].get(), inner);
    }
    return SIZE_MAX;
}

struct TTreeCase {
    const char* source;
    const char* tree;
};

TEST(HtmlTreeBuilder, DocumentTrees) {
    const TTreeCase cases[] = {
        {"", "| <html>\n|   <head>\n|   <body>"},
        {"<p>a<!--c-->b", "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       \"a\"\n|       <!-- c -->\n|       \"b\""},
        {"<pre>\nx</pre>", "| <html>\n|   <head>\n|   <body>\n|     <pre>\n|       \"x\""},
        {"<pre>\r\nx</pre>", "| <html>\n|   <head>\n|   <body>\n|     <pre>\n|       \"x\""},
        {"<textarea>\nx</textarea>", "| <html>\n|   <head>\n|   <body>\n|     <textarea>\n|       \"x\""},
        {"<b><p>x</b>y", "| <html>\n|   <head>\n|   <body>\n|     <b>\n|     <p>\n|       <b>\n|         \"x\"\n|       \"y\""},
        {"a<table>b", "| <html>\n|   <head>\n|   <body>\n|     \"ab\"\n|     <table>"},
        {"<template><td>x</td></template>",
         "| <html>\n|   <head>\n|     <template>\n|       <td>\n|         \"x\"\n|   <body>"},
        {"<svg viewbox=1 zoomandpan=2><linearGradient/></svg>",
         "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       viewBox=\"1\"\n|       zoomandpan=\"2\"\n"
         "|       <svg lineargradient>"},
        {"<svg><p>x", "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|     <p>\n|       \"x\""},
        {"<math definitionurl=u><mi><b>x",
         "| <html>\n|   <head>\n|   <body>\n|     <math math>\n|       definitionURL=\"u\"\n|       <math mi>\n"
         "|         <b>\n|           \"x\""},
        {"<svg><a xlink:href=u>", "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       <svg a>\n"
                                  "|         xlink:href=\"u\""},
        {"<frameset><frame></frameset>", "| <html>\n|   <head>\n|   <frameset>\n|     <frame>"},
        {"<select><option>a<option>b</select>",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <option>\n|         \"a\"\n|       <option>\n"
         "|         \"b\""},
        {"<table><td>x<select><td>y", "| <html>\n|   <head>\n|   <body>\n|     <table>\n|       <tbody>\n"
                                      "|         <tr>\n|           <td>\n|             \"x\"\n|             <select>\n"
                                      "|           <td>\n|             \"y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Doc(c.source), c.tree) << c.source;
}

TEST(HtmlTreeBuilder, QuirksFromTheDoctype) {
    const struct {
        const char* source;
        int quirks;
    } cases[] = {
        {"", 1},
        {"<p>x", 1},
        {"<!DOCTYPE html>", 0},
        {"<!doctype HTML>", 0},
        {"<!DOCTYPE htm>", 1},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", 1},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">", 2},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", 0},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">", 2},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" \"x\">", 2},
        {"<!DOCTYPE html PUBLIC \"-//IETF//DTD HTML 2.0//EN\">", 1},
        {"<!DOCTYPE html PUBLIC \"-//WebTechs//DTD Mozilla HTML 2.0//EN\">", 1},
        {"<!DOCTYPE html PUBLIC \"HTML\">", 1},
        {"<!DOCTYPE html PUBLIC \"-//W3O//DTD W3 HTML Strict 3.0//EN//\">", 1},
        {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">", 1},
        {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd2\">", 0},
        {"<!DOCTYPE>", 1},
        {"<!-- c --><!DOCTYPE html>", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHtmlDocument(c.source)->quirksMode, c.quirks) << c.source;
    // An empty text still gives html, head and body.
    EXPECT_EQ(Doc(""), "| <html>\n|   <head>\n|   <body>");
}

TEST(HtmlTreeBuilder, TableStartClosesParagraphOnlyOutsideQuirks) {
    EXPECT_EQ(Doc("<p><table>"), "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       <table>");
    EXPECT_EQ(Doc("<!DOCTYPE html><p><table>"), "| <html>\n|   <head>\n|   <body>\n|     <p>\n|     <table>");
}

TEST(HtmlTreeBuilder, WhitespaceKindFollowsMergedText) {
    auto document = ParseHtmlDocument("<div>  \n<!--c--> \n</div><p> \n<i></i></p>");
    const auto& div = *Body(*document).Children()[0];
    ASSERT_EQ(div.Children().size(), 3u);
    EXPECT_EQ(div.Children()[0]->kind, TGlimmetHtmlNodeKind::nkWhitespace);
    EXPECT_EQ(div.Children()[2]->kind, TGlimmetHtmlNodeKind::nkWhitespace);
    // Text split only by a token that adds nothing stays one node, which turns to kind 2 when a
    // letter joins it.
    auto merged = ParseHtmlDocument("<p> \n</x>a");
    const auto& p = *Body(*merged).Children()[0];
    ASSERT_EQ(p.Children().size(), 1u);
    EXPECT_EQ(p.Children()[0]->text, " \na");
    EXPECT_EQ(p.Children()[0]->kind, TGlimmetHtmlNodeKind::nkText);
}

TEST(HtmlTreeBuilder, FosteredTextIsNotMergedWithTextBeforeTheTable) {
    auto document = ParseHtmlDocument("a<table>b");
    const auto& body = Body(*document);
    ASSERT_EQ(body.Children().size(), 3u);
    EXPECT_EQ(body.Children()[0]->text, "a");
    EXPECT_EQ(body.Children()[1]->text, "b");
    EXPECT_EQ(body.Children()[2]->name, "table");
    // White space alone stays in the table.
    EXPECT_EQ(Doc("<table> <tr>"), "| <html>\n|   <head>\n|   <body>\n|     <table>\n|       \" \"\n"
                                   "|       <tbody>\n|         <tr>");
}

TEST(HtmlTreeBuilder, Fragments) {
    const struct {
        const char* source;
        const char* context;
        const char* tree;
    } cases[] = {
        {"<b>x</b></textarea>", "textarea", "| \"<b>x</b></textarea>\""},
        {"<td>x", "tr", "| <td>\n|   \"x\""},
        {"<td>x", "div", "| \"x\""},
        {"<option>a", "SELECT", "| <option>\n|   \"a\""},
        {"a<!--c-->", "template", "| \"a\"\n| <!-- c -->"},
        {"<tr><td>x", "table", "| <tbody>\n|   <tr>\n|     <td>\n|       \"x\""},
        {"<p>x</script>", "script", "| \"<p>x</script>\""},
        {"<svg><![CDATA[a<b]]></svg>", "div", "| <svg svg>\n|   \"a<b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Frag(c.source, c.context), c.tree) << c.context << ": " << c.source;
    // The fragment's nodes hang under one html element of the document node.
    auto fragment = ParseHtmlFragment("x", "div");
    ASSERT_EQ(fragment->Children().size(), 1u);
    EXPECT_EQ(fragment->Children()[0]->name, "html");
}

TEST(HtmlTreeBuilder, NestingLimitDropsDeepStartTagsAndTheirEndTags) {
    // 600 divs: html, body and 510 divs fill 512 places; 90 start tags are dropped and the first
    // 64 names remembered, so the first 64 end tags are dropped too and the 6 after them close
    // divs: the text sits in 504 divs.
    auto document = ParseHtmlDocument(Repeat("<div>", 600) + Repeat("</div>", 70) + "x");
    const auto& body = Body(*document);
    EXPECT_EQ(EnclosingOfFirstText(body, "div"), 504u);
    // Without the remembered names the end tags would close 70 divs; all 600 close everything.
    auto closed = ParseHtmlDocument(Repeat("<div>", 600) + Repeat("</div>", 600) + "x");
    EXPECT_EQ(TreeText(Body(*closed)).substr(0, 10), "| <div>\n| ");
    EXPECT_EQ(Body(*closed).Children().back()->text, "x");
    // Elements popped at once still open in the band above the limit.
    auto band = ParseHtmlDocument(Repeat("<div>", 600) + "<br><span>");
    const auto shape = ShapeOf(*band);
    EXPECT_EQ(EnclosingOfFirstText(Body(*band), "div"), SIZE_MAX);
    EXPECT_EQ(shape.depth, 1u + 2u + 510u);  // document, html, body, divs, then the br
}

TEST(HtmlTreeBuilder, LineFeedAfterPreListingAndTextareaIsSkipped) {
    const struct {
        const char* source;
        const char* element;
        const char* text;
    } cases[] = {
        {"<pre>\nx</pre>", "pre", "x"},          {"<pre>\r\nx</pre>", "pre", "x"},
        {"<listing>\nx</listing>", "listing", "x"}, {"<textarea>\nx</textarea>", "textarea", "x"},
        {"<pre>\n\nx</pre>", "pre", "\nx"},       {"<pre>x\n</pre>", "pre", "x\n"},
    };
    for (const auto& c : cases) {
        auto document = ParseHtmlDocument(c.source);
        const auto& element = *Body(*document).Children()[0];
        EXPECT_EQ(element.name, c.element) << c.source;
        ASSERT_EQ(element.Children().size(), 1u) << c.source;
        EXPECT_EQ(element.Children()[0]->text, c.text) << c.source;
    }
}

TEST(HtmlTreeBuilder, ActiveFormattingListKeepsThreeEqualAndSixteenEntries) {
    // Twenty b elements inside a p: after the p closes, the text is put in copies of the list's
    // entries: the last three equal ones, or the last sixteen different ones.
    std::string different = "<p>";
    for (int i = 0; i < 20; ++i) different += "<b id=" + std::to_string(i) + ">";
    different += "</p>";
    // The p holds the twenty originals; the text after it sits in the copies.
    auto countAfterP = [](const std::string& source) {
        auto document = ParseHtmlDocument(source + "y");
        const auto& body = Body(*document);
        size_t count = 0;
        const TGlimmetHtmlNode* node = body.Children().back().get();
        while (node->kind == TGlimmetHtmlNodeKind::nkElement) {
            ++count;
            node = node->Children().back().get();
        }
        return count;
    };
    EXPECT_EQ(countAfterP("<p>" + Repeat("<b class=x>", 20) + "</p>"), 3u);
    EXPECT_EQ(countAfterP(different), 16u);
    // Attribute sets compare as sets: order does not matter, values do.
    EXPECT_EQ(countAfterP("<p><b a=1 c=2><b c=2 a=1><b a=1 c=2><b c=2 a=1></p>"), 3u);
    EXPECT_EQ(countAfterP("<p><b a=1><b a=2><b a=1><b a=2></p>"), 4u);
    // Closing a template leaves the marker of the object inside it behind: twenty such markers
    // still leave the list at sixteen entries once a formatting element is pushed.
    EXPECT_EQ(countAfterP(Repeat("<template><object></template>", 20) + different), 16u);
}

TEST(HtmlTreeBuilder, TwentyNestedBoldEndTagsCloseAllTwenty) {
    std::string source;
    for (int i = 0; i < 20; ++i) source += "<b id=" + std::to_string(i) + ">";
    source += Repeat("</b>", 20) + "x";
    auto document = ParseHtmlDocument(source);
    const auto& body = Body(*document);
    ASSERT_EQ(body.Children().size(), 2u);
    EXPECT_EQ(body.Children()[1]->text, "x");
    EXPECT_EQ(ShapeOf(*body.Children()[0]).depth, 19u);
}

// Hostile inputs of N and 4N repetitions: depth within the band, nodes within a fixed multiple
// of tokens, and the work counter growing no faster than the input.
TEST(HtmlTreeBuilder, HostileInputStaysBoundedAndLinear) {
    // Nesting: 25,000 tags, far past the 512 the builder keeps open; repaired misnesting:
    // 10,000 repetitions (fewer would leave the small run in the climb to that limit).
    constexpr size_t kNested = 6250;
    constexpr size_t kRepeated = 2500;
    const struct {
        const char* name;
        std::string prefix;
        const char* piece;
        size_t n;
    } cases[] = {
        {"div", "", "<div>", kNested},
        {"b", "", "<b>", kNested},
        {"a", "", "<a>x", kNested},
        {"cells", "<table>", "<tr><td>", kNested},
        {"nested tables", "", "<table><tr><td>", kNested},
        {"svg", "", "<svg>", kNested},
        {"select", "", "<select><option>", kNested},
        {"end of file in templates", "", "<template>", kNested},
        {"fostered", "<table>", "x<b>", kNested},
        {"misnested", "", "<b><p>x</b>y</p>", kRepeated},
        {"misnested deep", "<div>", "<a><b><i><div>x</a>y</b>z</i>", kRepeated},
        {"formatting per cell", "<table><tr>", "<td><b><i><u><s>x", kRepeated},
        {"formatting reopened", "<p>", "<b><i></p><p>x", kRepeated},
        {"many attributes", "", "<b a=1 b=2 c=3 d=4 e=5 f=6><b f=6 e=5 d=4 c=3 b=2 a=1>", kRepeated},
        {"markers left by templates", "", "<template><object></template><template><object></template><b><span><div></b>",
         kRepeated},
    };
    for (const auto& c : cases) {
        TGlimmetParseStats small;
        TGlimmetParseStats large;
        const std::string smallText = c.prefix + Repeat(c.piece, c.n);
        const std::string largeText = c.prefix + Repeat(c.piece, 4 * c.n);
        const auto smallTree = ParseHtmlDocument(smallText, small);
        const auto largeTree = ParseHtmlDocument(largeText, large);
        const TShape shape = ShapeOf(*largeTree);
        EXPECT_LE(large.maxOpenElements, 520u) << c.name;
        EXPECT_LE(shape.depth, 530u) << c.name;
        EXPECT_LE(shape.nodes, 8 * large.tokens + 8) << c.name;
        EXPECT_LE(large.work, 5 * small.work + 10000) << c.name << ": " << small.work << " then " << large.work;
    }
}

// Five equal b elements of 1000 attributes, then thousands of paragraphs whose text reopens
// the three the list keeps. A reopened element shares its original's attribute list, so the
// tree holds the 5000 attributes of the input however many copies it makes; copying them
// would hold 3000 more for every paragraph.
TEST(HtmlTreeBuilder, ReopenedFormattingElementsShareTheirAttributes) {
    constexpr size_t kAttributes = 1000;
    constexpr size_t kParagraphs = 4000;
    std::vector<std::string> names;
    std::string tag = "<b";
    for (size_t i = 0; i < kAttributes; ++i) {
        names.push_back("a" + std::to_string(i));
        tag += " " + names.back() + "=v";
    }
    tag += ">";
    const auto document = ParseHtmlDocument("<p>" + Repeat(tag, 5) + Repeat("</p><p>x", kParagraphs));
    const auto& body = Body(*document);

    // The tree as before: the first paragraph holds the five originals, each later one three
    // copies around its text, and every b has the tag's attributes in source order.
    ASSERT_EQ(body.Children().size(), kParagraphs + 1);
    std::unordered_set<const TGlimmetHtmlAttribute*> lists;  // each distinct list once, by address
    size_t stored = 0;
    size_t elements = 0;
    for (size_t p = 0; p < body.Children().size(); ++p) {
        const TGlimmetHtmlNode* node = body.Children()[p].get();
        ASSERT_EQ(node->name, "p");
        size_t depth = 0;
        while (!node->Children().empty() && node->Children()[0]->kind == TGlimmetHtmlNodeKind::nkElement) {
            node = node->Children()[0].get();
            ASSERT_EQ(node->name, "b");
            ++depth;
            ++elements;
            const auto& attributes = node->attributes;
            ASSERT_EQ(attributes.size(), kAttributes);
            if (!lists.insert(&attributes[0]).second) continue;
            stored += attributes.size();
            for (size_t i = 0; i < kAttributes; ++i) {
                ASSERT_EQ(attributes[i].name, names[i]);
                ASSERT_EQ(attributes[i].value, "v");
            }
        }
        ASSERT_EQ(depth, p == 0 ? 5u : 3u) << "paragraph " << p;
        if (p > 0) {
            ASSERT_EQ(node->Children().size(), 1u);
            EXPECT_EQ(node->Children()[0]->text, "x");
        }
    }
    EXPECT_EQ(elements, 5 + 3 * kParagraphs);
    EXPECT_LE(stored, 2 * 5 * kAttributes) << lists.size() << " distinct lists";
}

// A clone reads its original's list until one of them changes it; the change is its own.
TEST(HtmlTreeBuilder, ClonedAttributesAreCopiedOnlyWhenChanged) {
    TGlimmetHtmlNode original(TGlimmetHtmlNodeKind::nkElement);
    original.name = "b";
    original.attributes = TGlimmetNodeAttributes(
        std::make_unique<TGlimmetHtmlAttributes>(TGlimmetHtmlAttributes{{"id", "1"}, {"class", "x"}}));
    const TGlimmetHtmlAttribute* originalList = &original.attributes[0];

    auto clone = original.CloneShallow();
    EXPECT_TRUE(clone->attributes.SharesListWith(original.attributes));
    EXPECT_EQ(&clone->attributes[0], originalList);

    clone->attributes.Mutable().push_back({"title", "t"});
    EXPECT_FALSE(clone->attributes.SharesListWith(original.attributes));
    EXPECT_EQ(clone->GetAttribute("title"), "t");
    EXPECT_EQ(clone->attributes.size(), 3u);
    EXPECT_EQ(original.attributes.size(), 2u);
    EXPECT_FALSE(original.HasAttribute("title"));
    EXPECT_EQ(&original.attributes[0], originalList);

    // The original now holds its list alone and changes it in place.
    original.attributes.Mutable()[0].value = "2";
    EXPECT_EQ(&original.attributes[0], originalList);
    EXPECT_EQ(original.GetAttribute("id"), "2");
    EXPECT_EQ(clone->GetAttribute("id"), "1");

    // No attributes: nothing held, and the first change makes a list.
    TGlimmetHtmlNode bare(TGlimmetHtmlNodeKind::nkElement);
    bare.attributes = TGlimmetNodeAttributes(std::make_unique<TGlimmetHtmlAttributes>());
    EXPECT_TRUE(bare.attributes.empty());
    EXPECT_EQ(bare.attributes.begin(), bare.attributes.end());
    EXPECT_FALSE(bare.CloneShallow()->attributes.SharesListWith(bare.attributes));
    bare.attributes.Mutable().push_back({"a", "b"});
    EXPECT_EQ(bare.GetAttribute("a"), "b");
}

}  // namespace
