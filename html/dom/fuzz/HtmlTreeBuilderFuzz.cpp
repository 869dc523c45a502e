// Feeds one text to the HTML tree builder.
//
// The first byte picks what is parsed: 0 to 15 a fragment in the context of one of the
// elements below (whose content the tokenizer reads in each of its text states, or a table
// part, or foreign-content neighbours), anything else a whole document. The tree must hold
// together (every child's parent is the node that lists it), stay within the nesting band
// and a fixed number of nodes per input byte, keep text kinds true to their text (kind 3
// exactly for all-white-space text), hold only valid UTF-8, and answer the same tree text
// when parsed again; the work counter must stay within a fixed multiple of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.Utf8.h"
#include "html/dom/tests/TreeText.h"

using namespace quenvail::html;

namespace {

constexpr std::string_view kContexts[] = {"div",      "title", "textarea", "style",  "script", "plaintext",
                                          "template", "table", "tbody",    "tr",     "td",     "select",
                                          "html",     "body",  "head",     "caption"};

void Require(bool condition) {
    if (!condition) std::abort();
}

bool AllWhitespace(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
    return true;
}

void CheckTree(const TGlimmetHtmlNode& root, size_t inputSize) {
    size_t nodes = 0;
    std::vector<std::pair<const TGlimmetHtmlNode*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        ++nodes;
        Require(depth <= 600);
        std::string storage;
        Require(RepairUtf8(node->text, storage).data() == node->text.data());
        if (node->kind == TGlimmetHtmlNodeKind::nkText || node->kind == TGlimmetHtmlNodeKind::nkWhitespace) {
            Require(!node->text.empty());
            Require((node->kind == TGlimmetHtmlNodeKind::nkWhitespace) == AllWhitespace(node->text));
            Require(node->Children().empty());
        }
        for (const auto& child : node->Children()) {
            Require(child->Parent() == node);
            stack.emplace_back(child.get(), depth + 1);
        }
    }
    Require(nodes <= 16 * inputSize + 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool fragment = data[0] < std::size(kContexts);
    TGlimmetParseStats stats;
    const auto tree = fragment ? ParseHtmlFragment(text, kContexts[data[0]], stats) : ParseHtmlDocument(text, stats);
    CheckTree(*tree, size);
    Require(stats.work <= 4096 * (size + 16));
    const auto again = fragment ? ParseHtmlFragment(text, kContexts[data[0]]) : ParseHtmlDocument(text);
    Require(treetext::TreeText(*tree) == treetext::TreeText(*again));
    return 0;
}
