#pragma once
// A small reader that turns the text of an SVG document into a tree of element and text
// nodes. It validates nothing and reports no errors: it reads what it can, and the only
// failure is a text with no root element. Namespace prefixes are cut off, tag names are
// lower-cased (attribute names keep their case), and everything kept is UTF-8.
//
// The reader works with an explicit stack of open elements and frees trees iteratively, so
// neither the nesting depth of a text nor the size of a tree ever deepens the call stack.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::html {

inline constexpr uint8_t kXmlElementNode = 0;
inline constexpr uint8_t kXmlTextNode = 1;

// Elements below this many open ancestors receive children; deeper elements keep their
// attributes but their content is skipped.
inline constexpr int kSimpleXmlMaxDepth = 256;

// Base of every node, used as is for text nodes. A node owns its children (the first child
// and its next siblings); sibling and parent links are weak.
class TGlimmetXmlNode {
public:
    TGlimmetXmlNode() = default;
    explicit TGlimmetXmlNode(uint8_t kind) : Kind(kind) {}
    TGlimmetXmlNode(const TGlimmetXmlNode&) = delete;
    TGlimmetXmlNode& operator=(const TGlimmetXmlNode&) = delete;
    // Frees the whole subtree without recursion.
    virtual ~TGlimmetXmlNode();

    // Links child (a new, unlinked node, now owned by this one) as the last child.
    void AppendChild(TGlimmetXmlNode* child);

    uint8_t Kind = kXmlTextNode;
    std::string Text;  // character data of a text node; empty for elements
    TGlimmetXmlNode* FirstChild = nullptr;
    TGlimmetXmlNode* LastChild = nullptr;
    TGlimmetXmlNode* NextSibling = nullptr;
    TGlimmetXmlNode* PreviousSibling = nullptr;
    TGlimmetXmlNode* ParentNode = nullptr;
};

class TGlimmetXmlElement : public TGlimmetXmlNode {
public:
    TGlimmetXmlElement() : TGlimmetXmlNode(kXmlElementNode) {}
    ~TGlimmetXmlElement() override;

    // The value of the first attribute named exactly name (case-sensitive); empty when there
    // is none, so an absent attribute and an empty value read alike.
    [[nodiscard]] std::string_view GetAttribute(std::string_view name) const;

    std::string TagName;                  // prefix cut, ASCII lower-cased
    std::vector<std::string> AttrNames;   // document order, prefix cut, case kept; duplicates kept
    std::vector<std::string> AttrValues;  // same index as the names, references decoded
};

// The root element is owned here but is not a child: the document's own links stay empty and
// the root's ParentNode is null.
class TGlimmetXmlDocument : public TGlimmetXmlNode {
public:
    TGlimmetXmlDocument() : TGlimmetXmlNode(kXmlElementNode) {}
    ~TGlimmetXmlDocument() override;

    TGlimmetXmlElement* DocumentElement = nullptr;
};

// The tree of a text (repaired to valid UTF-8 first), or null when no root element could be
// read: an empty text, text before the root, or only a prolog.
[[nodiscard]] std::unique_ptr<TGlimmetXmlDocument> ParseSimpleXml(std::string_view text);

}  // namespace quenvail::html
