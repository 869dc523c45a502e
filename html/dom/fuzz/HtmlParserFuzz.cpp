// Feeds one text to the HTML tree builder, as a whole document or as a fragment.
//
// The first byte sets the parse up: its top bit picks a fragment, its low bits the context
// element from the list below; the rest is the text. The tree must then hold: the document
// node alone at the root with its one html element for a fragment; every child's parent
// link pointing at the node that holds it; element names lower case, never empty, with
// valid UTF-8 names and attribute values; text and comment nodes without children, text
// never empty, kind 3 exactly when the text is all white space; valid UTF-8 in every text;
// a depth within the band the nesting limit keeps (512 open elements, a few void or
// text-only elements above them, the text under those); at most a fixed number of nodes per
// input byte and a builder work count within a fixed multiple of the input; and the same
// tree text when the same input is parsed again. The walk is a loop, like the freeing of
// the tree, so a deep tree cannot overflow the stack here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Utf8.h"
#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/tests/TreeText.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace HtmlParserFuzz {

// 512 open elements, up to 8 more of the elements that still open past the limit, the
// implied table parts and the text or comment inside: 560 leaves room for those.
constexpr size_t kDepthBand = 560;

constexpr const char* kContexts[] = {"body", "div", "td", "th", "tr", "tbody", "table", "caption",
                                     "colgroup", "select", "template", "html", "head", "title",
                                     "textarea", "style", "script", "plaintext", "xmp", "p",
                                     "li", "frameset", "noscript", "iframe", "a", "button",
                                     "option", "svg", "math", "TD", "Select", "pre"};

using quenvail::fuzzing::Require;

void RequireValidUtf8(const std::string& text) {
    std::string storage;
    Require(RepairUtf8(text, storage).data() == text.data());
}

bool AllWhiteSpace(const std::string& text) {
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
    return true;
}

void CheckNode(const TGlimmetHtmlNode& node) {
    switch (node.kind) {
        case TGlimmetHtmlNodeKind::nkDocument:
            Require(false);  // only at the root
            break;
        case TGlimmetHtmlNodeKind::nkElement:
            Require(!node.name.empty());
            Require(node.name != "#marker");
            RequireValidUtf8(node.name);
            for (const char c : node.name) Require(c < 'A' || c > 'Z');
            for (const auto& attribute : node.attributes) {
                RequireValidUtf8(attribute.name);
                RequireValidUtf8(attribute.value);
            }
            break;
        case TGlimmetHtmlNodeKind::nkText:
            Require(!node.text.empty() && !AllWhiteSpace(node.text));
            RequireValidUtf8(node.text);
            Require(node.Children().empty());
            break;
        case TGlimmetHtmlNodeKind::nkWhitespace:
            Require(!node.text.empty() && AllWhiteSpace(node.text));
            Require(node.Children().empty());
            break;
        case TGlimmetHtmlNodeKind::nkComment:
            RequireValidUtf8(node.text);
            Require(node.Children().empty());
            break;
        default:
            Require(false);
    }
}

// Returns the number of nodes below the document.
size_t CheckTree(const TGlimmetHtmlNode& document, bool fragment) {
    Require(document.kind == TGlimmetHtmlNodeKind::nkDocument);
    Require(document.Parent() == nullptr);
    Require(document.quirksMode <= 2);
    if (fragment) {
        Require(document.Children().size() == 1);
        const TGlimmetHtmlNode& html = *document.Children().front();
        Require(html.kind == TGlimmetHtmlNodeKind::nkElement && html.name == "html");
    }
    struct Frame {
        const TGlimmetHtmlNode* node;
        size_t next;
    };
    std::vector<Frame> stack{{&document, 0}};
    size_t nodes = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& children = frame.node->Children();
        if (frame.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        const TGlimmetHtmlNode* child = children[frame.next++].get();
        Require(child != nullptr);
        Require(child->Parent() == frame.node);
        CheckNode(*child);
        Require(stack.size() <= kDepthBand);
        stack.push_back({child, 0});
        ++nodes;
    }
    return nodes;
}

}  // namespace HtmlParserFuzz

QUENVAIL_FUZZ_TARGET(HtmlParserFuzz) {
    if (size == 0) return 0;
    const bool fragment = (data[0] & 0x80) != 0;
    const char* context = kContexts[(data[0] & 0x7F) % std::size(kContexts)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TGlimmetParseStats stats;
    const auto tree = fragment ? ParseHtmlFragment(text, context, stats) : ParseHtmlDocument(text, stats);
    Require(tree != nullptr);
    // Every byte makes at most a few nodes (a start tag may imply a few table parts and a
    // reopened formatting list of at most 16 clones); the html, head and body are extra.
    Require(CheckTree(*tree, fragment) <= 16 * size + 64);
    Require(stats.work <= 4096 * (size + 16));
    const auto again = fragment ? ParseHtmlFragment(text, context) : ParseHtmlDocument(text);
    Require(treetext::TreeText(*tree) == treetext::TreeText(*again));
    return 0;
}
