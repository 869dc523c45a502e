#pragma once
// HTML tree construction: the tokens of one text become a tree of nodes, as the HTML
// standard builds it with scripting off. ParseHtmlDocument and ParseHtmlFragment are the
// only way in; the document model turns the node tree into its elements. Nothing raises for
// any input: every text gives a tree, bounded in depth (a nesting limit), time and memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.RecordArena.h"
#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace quenvail::html {

enum class TGlimmetHtmlNodeKind : uint8_t {
    nkDocument = 0,
    nkElement = 1,
    nkText = 2,
    nkWhitespace = 3,  // text of nothing but tab, LF, FF, CR and space
    nkComment = 4,
};

enum class TGlimmetNamespace : uint8_t { nsHtml = 0, nsSvg = 1, nsMathMl = 2 };

// An element's attributes in source order. The list is shared by an element and the shallow
// clones made of it (reopened formatting elements), so reopening copies no attributes however
// many there are; changing the list through Mutable copies it first when another node holds
// it too. Reads as a vector.
class TGlimmetNodeAttributes {
public:
    using value_type = TGlimmetHtmlAttribute;
    using const_iterator = TGlimmetHtmlAttributes::const_iterator;
    using iterator = const_iterator;

    TGlimmetNodeAttributes() = default;
    // Takes the tokenizer's list as it is, without copying.
    explicit TGlimmetNodeAttributes(std::unique_ptr<TGlimmetHtmlAttributes> list);
    // Takes the list's entries, leaving it empty with its room: the tokenizer keeps the list
    // for its next tag.
    explicit TGlimmetNodeAttributes(TGlimmetHtmlAttributes&& list);

    const_iterator begin() const { return List().begin(); }
    const_iterator end() const { return List().end(); }
    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const TGlimmetHtmlAttribute& operator[](size_t index) const { return (*list_)[index]; }
    const TGlimmetHtmlAttribute& front() const { return list_->front(); }
    const TGlimmetHtmlAttribute& back() const { return list_->back(); }

    // The list itself, read-only (an empty one when there are no attributes).
    const TGlimmetHtmlAttributes& List() const;
    // The list to change, made this node's own first when it is shared.
    TGlimmetHtmlAttributes& Mutable();
    // True when both hold the very same list, as a clone does until either is changed.
    bool SharesListWith(const TGlimmetNodeAttributes& other) const { return list_ && list_ == other.list_; }

private:
    std::shared_ptr<TGlimmetHtmlAttributes> list_;  // null: no attributes
};

// The memory of parse-tree nodes (Glimmet.RecordArena.h), for a caller that frees the tree
// before the arena.
struct TGlimmetHtmlNodeRecords;
using TGlimmetHtmlNodeArena = TGlimmetRecordArena<TGlimmetHtmlNodeRecords, 64 * 1024>;

class TGlimmetHtmlNode {
public:
    explicit TGlimmetHtmlNode(TGlimmetHtmlNodeKind kind);
    // Frees the whole subtree without recursing (trees may be deep).
    ~TGlimmetHtmlNode();
    TGlimmetHtmlNode(const TGlimmetHtmlNode&) = delete;
    TGlimmetHtmlNode& operator=(const TGlimmetHtmlNode&) = delete;
    // Nodes made while a scope of a node arena is open on the thread come from that arena
    // (a parse whose tree lives no longer than the arena), all others from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    TGlimmetHtmlNodeKind kind;
    std::string name;  // elements: lower-case tag name; the marker: "#marker"
    std::string text;  // text and comments
    TGlimmetNamespace ns = TGlimmetNamespace::nsHtml;
    TGlimmetNodeAttributes attributes;
    uint8_t quirksMode = 0;  // document: 0 no quirks, 1 quirks, 2 limited quirks

    TGlimmetHtmlNode* Parent() const { return parent_; }
    const std::vector<std::unique_ptr<TGlimmetHtmlNode>>& Children() const { return children_; }

    // Moves the child from its current parent, if any, to the end of this node's children.
    void AppendChild(std::unique_ptr<TGlimmetHtmlNode> child);
    void AppendChild(TGlimmetHtmlNode* child);  // a node already in some tree
    // As AppendChild, just before reference; appended when reference is not a child.
    void InsertBefore(TGlimmetHtmlNode* child, TGlimmetHtmlNode* reference);
    void InsertBefore(std::unique_ptr<TGlimmetHtmlNode> child, TGlimmetHtmlNode* reference);
    // Detaches the child and hands it to the caller.
    std::unique_ptr<TGlimmetHtmlNode> RemoveChild(TGlimmetHtmlNode* child);
    // Moves all of other's children, in order, to the end of this node's.
    void TakeChildren(TGlimmetHtmlNode* other);
    // Same kind, name, text, namespace and attributes (the list shared); no children.
    std::unique_ptr<TGlimmetHtmlNode> CloneShallow() const;
    // The first attribute of exactly that name.
    const std::string& GetAttribute(std::string_view attributeName) const;
    bool HasAttribute(std::string_view attributeName) const;

private:
    TGlimmetHtmlNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TGlimmetHtmlNode>> children_;
};

// The one marker of every list of active formatting elements, compared by identity; never
// in a tree.
TGlimmetHtmlNode* FormattingMarker();

// What one parse cost, for tests that hold the builder to linear work: stack entries visited,
// nodes cloned or moved and list entries compared (work), and the deepest stack seen.
struct TGlimmetParseStats {
    uint64_t work = 0;
    size_t maxOpenElements = 0;
    uint64_t tokens = 0;
};

// A whole document: the document node (kind 0) with its quirks mode.
[[nodiscard]] std::unique_ptr<TGlimmetHtmlNode> ParseHtmlDocument(std::string_view text);
// A fragment in the context of an element of that tag name: a document node whose one child
// is an html element holding the fragment's nodes.
[[nodiscard]] std::unique_ptr<TGlimmetHtmlNode> ParseHtmlFragment(std::string_view text,
                                                                  std::string_view contextTagName);
// The same, also giving what the parse cost.
[[nodiscard]] std::unique_ptr<TGlimmetHtmlNode> ParseHtmlDocument(std::string_view text, TGlimmetParseStats& stats);
[[nodiscard]] std::unique_ptr<TGlimmetHtmlNode> ParseHtmlFragment(std::string_view text,
                                                                  std::string_view contextTagName,
                                                                  TGlimmetParseStats& stats);

}  // namespace quenvail::html
