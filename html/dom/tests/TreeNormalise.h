#pragma once
// One comparison form for parse trees, whoever wrote them: our tree (written by TreeText),
// the conformance files' expected trees and the oracle's trees are all in the conformance
// files' "| <tag>" form and are brought to one shape by Normalise:
// - the DOCTYPE line is dropped (our tree makes no DocumentType node);
// - a template's "content" level is folded into the template's children;
// - SVG and MathML element names are compared in ASCII lower case (our tree keeps them
//   lower case);
// - prefixed attribute names written "xlink href" are written as our tree names them,
//   "xlink:href", and the attributes of each element are put in name order again.
// Items are one a line; a text or comment that holds line feeds continues on lines that
// do not start with "| ".

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/tests/TreeText.h"

namespace quenvail::html::treetext {

inline std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Item {
    size_t depth = 0;
    std::string body;  // without "| " and the indentation; continuation lines included
};

inline std::vector<Item> ReadItems(std::string_view text) {
    std::vector<Item> items;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, 2) == "| " || line == "|") {
            Item item;
            size_t spaces = 0;
            while (2 + spaces < line.size() && line[2 + spaces] == ' ') ++spaces;
            item.depth = spaces / 2;
            item.body = std::string(line.substr(std::min(line.size(), 2 + 2 * item.depth)));
            items.push_back(std::move(item));
        } else if (!items.empty()) {
            items.back().body += "\n";
            items.back().body += line;
        }
    }
    return items;
}

inline bool IsAttribute(const Item& item) {
    const std::string& b = item.body;
    return !b.empty() && b[0] != '<' && b[0] != '"' && b != "content" && b.find("=\"") != std::string::npos;
}

// The one normaliser (see the top of this file).
inline std::string Normalise(std::string_view tree) {
    std::vector<Item> items = ReadItems(tree);
    std::vector<Item> kept;
    // Folding: each open "content" level lifts the items below it by one.
    std::vector<size_t> contentDepths;
    for (size_t i = 0; i < items.size(); ++i) {
        Item item = items[i];
        while (!contentDepths.empty() && item.depth <= contentDepths.back()) contentDepths.pop_back();
        if (item.body.rfind("<!DOCTYPE", 0) == 0) continue;
        if (item.body == "content") {
            // After the template's attributes.
            bool underTemplate = false;
            for (size_t j = i; j-- > 0;) {
                if (items[j].depth < item.depth) {
                    underTemplate = items[j].body == "<template>";
                    break;
                }
                if (!IsAttribute(items[j])) break;
            }
            if (underTemplate) {
                contentDepths.push_back(item.depth);
                continue;
            }
        }
        item.depth -= contentDepths.size();
        if (item.body.rfind("<svg ", 0) == 0 || item.body.rfind("<math ", 0) == 0) {
            item.body = Lower(item.body);
        } else if (IsAttribute(item)) {
            const size_t equals = item.body.find("=\"");
            const size_t space = item.body.find(' ');
            if (space < equals) {
                const std::string prefix = item.body.substr(0, space);
                if (prefix == "xlink" || prefix == "xml" || prefix == "xmlns") item.body[space] = ':';
            }
        }
        kept.push_back(std::move(item));
    }
    // Attributes in name order under each element.
    for (size_t i = 0; i < kept.size();) {
        if (!IsAttribute(kept[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < kept.size() && IsAttribute(kept[end]) && kept[end].depth == kept[i].depth) ++end;
        std::stable_sort(kept.begin() + i, kept.begin() + end,
                         [](const Item& a, const Item& b) { return a.body < b.body; });
        i = end;
    }
    std::string out;
    for (const Item& item : kept) out += "| " + std::string(2 * item.depth, ' ') + item.body + "\n";
    return out;
}

}  // namespace quenvail::html::treetext
