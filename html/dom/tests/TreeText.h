#pragma once
// A parse tree written as the html5lib tree-construction cases write it: one line per node,
// "| " then two spaces per level below the document; elements as <name> (<svg name> and
// <math name> outside HTML), then their attributes one level deeper, sorted by name, as
// name="value"; text as "text" (adjacent text nodes merged, as a reader of the DOM sees
// them); comments as <!-- data -->. Walks without recursing, so deep trees are fine.
// Prefixed foreign attributes are kept as written (xlink:href), which the suite writes as
// "xlink href"; the suite's harness maps one to the other.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"

namespace quenvail::html::treetext {

inline bool IsTextKind(const TGlimmetHtmlNode& node) {
    return node.kind == TGlimmetHtmlNodeKind::nkText || node.kind == TGlimmetHtmlNodeKind::nkWhitespace;
}

inline void WriteIndent(std::string& out, size_t depth) {
    out += "| ";
    out.append(depth * 2, ' ');
}

// The lines of one node's own part (not its children).
inline void WriteNode(std::string& out, const TGlimmetHtmlNode& node, size_t depth) {
    switch (node.kind) {
        case TGlimmetHtmlNodeKind::nkElement: {
            WriteIndent(out, depth);
            out += '<';
            if (node.ns == TGlimmetNamespace::nsSvg) out += "svg ";
            if (node.ns == TGlimmetNamespace::nsMathMl) out += "math ";
            out += node.name;
            out += ">\n";
            std::vector<std::pair<std::string_view, std::string_view>> attributes;
            for (const auto& a : node.attributes) attributes.emplace_back(a.name, a.value);
            std::stable_sort(attributes.begin(), attributes.end(),
                             [](const auto& l, const auto& r) { return l.first < r.first; });
            for (const auto& [name, value] : attributes) {
                WriteIndent(out, depth + 1);
                out.append(name).append("=\"").append(value).append("\"\n");
            }
            break;
        }
        case TGlimmetHtmlNodeKind::nkComment:
            WriteIndent(out, depth);
            out.append("<!-- ").append(node.text).append(" -->\n");
            break;
        default:
            break;
    }
}

// The children of the node (the document's children for a document, or the html element's
// children when a fragment's tree is given with fragment true), in the suite's format,
// without a trailing newline.
inline std::string TreeText(const TGlimmetHtmlNode& root, bool fragment = false) {
    const TGlimmetHtmlNode* top = &root;
    if (fragment && !root.Children().empty()) top = root.Children().front().get();
    std::string out;
    struct Frame {
        const TGlimmetHtmlNode* node;
        size_t next;
    };
    std::vector<Frame> stack{{top, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& children = frame.node->Children();
        if (frame.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        const size_t depth = stack.size() - 1;
        const TGlimmetHtmlNode& child = *children[frame.next];
        if (IsTextKind(child)) {
            std::string text;
            while (frame.next < children.size() && IsTextKind(*children[frame.next]))
                text += children[frame.next++]->text;
            WriteIndent(out, depth);
            out.append("\"").append(text).append("\"\n");
            continue;
        }
        ++frame.next;
        WriteNode(out, child, depth);
        if (child.kind == TGlimmetHtmlNodeKind::nkElement) stack.push_back({&child, 0});
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace quenvail::html::treetext
