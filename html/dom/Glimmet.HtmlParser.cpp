// The parse tree's nodes, the shared marker and the two ways into the tree builder.

#include "html/dom/Glimmet.HtmlParser.h"

#include <algorithm>
#include <iterator>

#include "html/dom/Glimmet.HtmlTreeBuilder.h"

namespace quenvail::html {

// An empty list is not kept: most elements have no attributes, and a null list costs
// nothing to hold or to share.
TGlimmetNodeAttributes::TGlimmetNodeAttributes(std::unique_ptr<TGlimmetHtmlAttributes> list) {
    if (list && !list->empty()) list_ = std::move(list);
}

// The entries move into a list of their exact size; the given list keeps its room, so the
// tokenizer's next tags add attributes without growing it again.
TGlimmetNodeAttributes::TGlimmetNodeAttributes(TGlimmetHtmlAttributes&& list) {
    if (!list.empty()) {
        auto own = std::make_shared<TGlimmetHtmlAttributes>();
        own->reserve(list.size());
        own->insert(own->end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        list_ = std::move(own);
    }
    list.clear();
}

const TGlimmetHtmlAttributes& TGlimmetNodeAttributes::List() const {
    static const TGlimmetHtmlAttributes kNone;
    return list_ ? *list_ : kNone;
}

TGlimmetHtmlAttributes& TGlimmetNodeAttributes::Mutable() {
    if (!list_) list_ = std::make_shared<TGlimmetHtmlAttributes>();
    else if (list_.use_count() > 1) list_ = std::make_shared<TGlimmetHtmlAttributes>(*list_);
    return *list_;
}

TGlimmetHtmlNode::TGlimmetHtmlNode(TGlimmetHtmlNodeKind kind) : kind(kind) {}

// Deep trees are freed from a work list: each node's children are moved out before the node
// goes, so no destructor ever finds children of its own.
void* TGlimmetHtmlNode::operator new(std::size_t size) { return TGlimmetHtmlNodeArena::AllocateRecord(size); }

void TGlimmetHtmlNode::operator delete(void* block, std::size_t size) noexcept {
    TGlimmetHtmlNodeArena::FreeRecord(block, size);
}

TGlimmetHtmlNode::~TGlimmetHtmlNode() {
    if (children_.empty()) return;
    std::vector<std::unique_ptr<TGlimmetHtmlNode>> pending = std::move(children_);
    children_.clear();
    while (!pending.empty()) {
        std::unique_ptr<TGlimmetHtmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children_) pending.push_back(std::move(child));
        node->children_.clear();
    }
}

namespace {

// The child's slot in the parent's list, searched from the end: the tree builder detaches and
// inserts near the end almost always.
size_t IndexOf(const std::vector<std::unique_ptr<TGlimmetHtmlNode>>& children, const TGlimmetHtmlNode* child) {
    for (size_t i = children.size(); i-- > 0;)
        if (children[i].get() == child) return i;
    return children.size();
}

std::unique_ptr<TGlimmetHtmlNode> Detach(TGlimmetHtmlNode* child) {
    TGlimmetHtmlNode* parent = child->Parent();
    if (!parent) return std::unique_ptr<TGlimmetHtmlNode>(child);
    return parent->RemoveChild(child);
}

}  // namespace

void TGlimmetHtmlNode::AppendChild(std::unique_ptr<TGlimmetHtmlNode> child) {
    if (!child) return;
    child->parent_ = this;
    // Room for a few at once: rows and lists rarely stop at one or two children.
    if (children_.empty()) children_.reserve(4);
    children_.push_back(std::move(child));
}

void TGlimmetHtmlNode::AppendChild(TGlimmetHtmlNode* child) {
    if (!child) return;
    AppendChild(Detach(child));
}

void TGlimmetHtmlNode::InsertBefore(std::unique_ptr<TGlimmetHtmlNode> child, TGlimmetHtmlNode* reference) {
    if (!child) return;
    const size_t at = reference ? IndexOf(children_, reference) : children_.size();
    child->parent_ = this;
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), std::move(child));
}

void TGlimmetHtmlNode::InsertBefore(TGlimmetHtmlNode* child, TGlimmetHtmlNode* reference) {
    if (!child || child == reference) return;
    InsertBefore(Detach(child), reference);
}

std::unique_ptr<TGlimmetHtmlNode> TGlimmetHtmlNode::RemoveChild(TGlimmetHtmlNode* child) {
    const size_t at = IndexOf(children_, child);
    if (at == children_.size()) return nullptr;
    std::unique_ptr<TGlimmetHtmlNode> out = std::move(children_[at]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(at));
    out->parent_ = nullptr;
    return out;
}

void TGlimmetHtmlNode::TakeChildren(TGlimmetHtmlNode* other) {
    if (!other || other == this) return;
    if (children_.empty()) {
        children_.swap(other->children_);
    } else {
        children_.reserve(children_.size() + other->children_.size());
        for (auto& child : other->children_) children_.push_back(std::move(child));
        other->children_.clear();
    }
    for (auto& child : children_)
        if (child->parent_ == other) child->parent_ = this;
}

std::unique_ptr<TGlimmetHtmlNode> TGlimmetHtmlNode::CloneShallow() const {
    auto copy = std::make_unique<TGlimmetHtmlNode>(kind);
    copy->name = name;
    copy->text = text;
    copy->ns = ns;
    copy->attributes = attributes;
    return copy;
}

const std::string& TGlimmetHtmlNode::GetAttribute(std::string_view attributeName) const {
    static const std::string kEmpty;
    for (const auto& a : attributes)
        if (a.name == attributeName) return a.value;
    return kEmpty;
}

bool TGlimmetHtmlNode::HasAttribute(std::string_view attributeName) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const TGlimmetHtmlAttribute& a) { return a.name == attributeName; });
}

TGlimmetHtmlNode* FormattingMarker() {
    static TGlimmetHtmlNode* const marker = [] {
        // From the heap even inside a parse's arena scope: the marker outlives every parse.
        auto* node = ::new TGlimmetHtmlNode(TGlimmetHtmlNodeKind::nkComment);
        node->name = "#marker";
        return node;
    }();
    return marker;
}

std::unique_ptr<TGlimmetHtmlNode> ParseHtmlDocument(std::string_view text, TGlimmetParseStats& stats) {
    TGlimmetTreeBuilder builder(text);
    auto document = builder.Run();
    stats = builder.Stats();
    return document;
}

std::unique_ptr<TGlimmetHtmlNode> ParseHtmlDocument(std::string_view text) {
    TGlimmetParseStats stats;
    return ParseHtmlDocument(text, stats);
}

std::unique_ptr<TGlimmetHtmlNode> ParseHtmlFragment(std::string_view text, std::string_view contextTagName,
                                                    TGlimmetParseStats& stats) {
    TGlimmetTreeBuilder builder(text);
    auto document = builder.ParseFragment(contextTagName);
    stats = builder.Stats();
    return document;
}

std::unique_ptr<TGlimmetHtmlNode> ParseHtmlFragment(std::string_view text, std::string_view contextTagName) {
    TGlimmetParseStats stats;
    return ParseHtmlFragment(text, contextTagName, stats);
}

}  // namespace quenvail::html
