// The document's elements mirror the parse tree: every applicable html5lib tree
// construction input (scripting off, HTML fragment contexts, less the tree builder's listed
// cases) is built into a document, or as a fragment into an element of its context, and
// walked beside ParseHtmlDocument's or ParseHtmlFragment's tree: the same tags and
// attributes, the same comments, and each text node's text as the concatenation of the
// word and white-space runs the container cut it into. Script and style elements keep their
// text instead of children, and a table leaves out the children its filter refuses.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElComment.h"
#include "html/dom/Glimmet.ElScript.h"
#include "html/dom/Glimmet.ElTable.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/dom/tests/TreeCases.h"

namespace quenvail::html {
namespace {

using treetext::TreeCase;

// Where the element children differ from the node's children; empty when they mirror them.
std::string Mismatch(const TGlimmetHtmlNode& node, const TGlimmetElement& element, const std::string& path);

// Whether a table takes the node's element; a table takes no text.
bool TableTakes(const TGlimmetHtmlNode& node, const TGlimmetElement& table) {
    if (node.kind != TGlimmetHtmlNodeKind::nkElement) return false;
    const TGlimmetHtmlAttributes attributes(node.attributes.begin(), node.attributes.end());
    return TGlimmetElTable::TakesChild(*table.Document()->CreateElement(node.name, attributes));
}

// The texts of the node's text children.
std::string NodeText(const TGlimmetHtmlNode& node) {
    std::string text;
    for (const auto& child : node.Children())
        if (child->kind == TGlimmetHtmlNodeKind::nkText || child->kind == TGlimmetHtmlNodeKind::nkWhitespace)
            text += child->text;
    return text;
}

std::string MismatchChildren(const TGlimmetHtmlNode& node, const TGlimmetElement& element, const std::string& path) {
    const auto& elements = element.Children();
    const bool isTable = dynamic_cast<const TGlimmetElTable*>(&element) != nullptr;
    size_t at = 0;
    for (const auto& child : node.Children()) {
        if (isTable && !TableTakes(*child, element)) continue;
        const std::string here = path + "/" + (child->kind == TGlimmetHtmlNodeKind::nkElement ? child->name : "#");
        if (child->kind == TGlimmetHtmlNodeKind::nkText || child->kind == TGlimmetHtmlNodeKind::nkWhitespace) {
            // Runs up to the node's length: the tree may hold two text nodes side by side.
            std::string text;
            while (at < elements.size() && text.size() < child->text.size())
                if (auto* run = dynamic_cast<const TGlimmetElText*>(elements[at])) {
                    text += run->Text();
                    ++at;
                } else {
                    break;
                }
            if (text != child->text) return here + ": text \"" + text + "\", not \"" + child->text + "\"";
            continue;
        }
        if (at == elements.size()) return here + ": missing";
        if (std::string problem = Mismatch(*child, *elements[at++], here); !problem.empty()) return problem;
    }
    return at == elements.size() ? std::string() : path + ": " + std::to_string(elements.size() - at) + " more";
}

std::string Mismatch(const TGlimmetHtmlNode& node, const TGlimmetElement& element, const std::string& path) {
    if (node.kind == TGlimmetHtmlNodeKind::nkComment) {
        auto* comment = dynamic_cast<const TGlimmetElComment*>(&element);
        return comment && comment->Text() == node.text ? std::string() : path + ": not the comment";
    }
    if (const auto* script = dynamic_cast<const TGlimmetElScript*>(&element))
        return node.name == "script" && script->Text() == NodeText(node) ? std::string() : path + ": script";
    if (const auto* style = dynamic_cast<const TGlimmetElStyle*>(&element))
        return node.name == "style" && style->Text() == NodeText(node) ? std::string() : path + ": style";
    if (!dynamic_cast<const TGlimmetHtmlTag*>(&element) || element.GetTagName() != node.name)
        return path + ": element " + element.GetTagName();
    for (const TGlimmetHtmlAttribute& attribute : node.attributes)
        if (element.GetAttribute(attribute.name, kNoAttribute) != attribute.value)
            return path + ": attribute " + attribute.name;
    return MismatchChildren(node, element, path);
}

// The last top-level element of the parse tree against the document's root.
std::string MismatchDocument(const TreeCase& c, testing::RecordingContainer& container) {
    const auto tree = ParseHtmlDocument(c.input);
    // A one-rule master sheet: the build is under test, not the built-in sheet.
    const auto document = TGlimmetDocument::CreateFromString(c.input, &container, "html { display: block }", "");
    const TGlimmetHtmlNode* last = nullptr;
    for (const auto& node : tree->Children())
        if (node->kind == TGlimmetHtmlNodeKind::nkElement) last = node.get();
    if (!last || !document->Root()) return last || document->Root() ? "root" : "";
    if (document->QuirksMode() != tree->quirksMode) return "quirks mode";
    return Mismatch(*last, *document->Root(), "");
}

// A fragment set into an element of its context, against the fragment's wrapper.
std::string MismatchFragment(const TreeCase& c, testing::RecordingContainer& container) {
    const auto tree = ParseHtmlFragment(c.input, c.context);
    TGlimmetDocument document(&container);
    TGlimmetElement* host = document.CreateElement(c.context, {});
    document.SetInnerHtml(host, c.input);
    // An empty text is not parsed at all (in an html context the parse would make a head and a body).
    if (c.input.empty()) return host->Children().empty() ? "" : "children of an empty text";
    const TGlimmetHtmlNode& wrapper = *tree->Children().front();
    std::string text;
    if (const auto* script = dynamic_cast<const TGlimmetElScript*>(host)) text = script->Text();
    if (const auto* style = dynamic_cast<const TGlimmetElStyle*>(host)) text = style->Text();
    if (!text.empty()) return text == NodeText(wrapper) ? "" : "text of " + c.context;
    return MismatchChildren(wrapper, *host, c.context);
}

TEST(DocumentMirror, Html5libInputsBuildTheParseTree) {
    const auto folder = quenvail::testsupport::SharedTestData("html5lib-tests/tree-construction");
    if (!folder) GTEST_SKIP() << "the html5lib tree construction cases are not beside the source tree";
    const std::vector<TreeCase> cases = treetext::ReadTreeCases(*folder);
    const auto skips = treetext::ReadTreeSkips(treetext::kTreeSkipsPath);
    size_t built = 0;
    for (const TreeCase& c : cases) {
        if (c.scriptOn || c.context.find(' ') != std::string::npos || treetext::SkipReason(skips, c)) continue;
        testing::RecordingContainer container;
        const std::string problem = c.fragment ? MismatchFragment(c, container) : MismatchDocument(c, container);
        EXPECT_EQ(problem, "") << c.key << " " << c.context << "\ninput:\n" << c.input;
        ++built;
    }
    EXPECT_GT(built, 1400u);
}

}  // namespace
}  // namespace quenvail::html
