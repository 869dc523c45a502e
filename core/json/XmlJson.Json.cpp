// The node model and the document; parsing and writing have units of their own.
#include "core/json/XmlJson.Json.h"

#include <utility>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.Parser.h"

namespace quenvail::core {

EJsonParseError::EJsonParseError(const std::string& reason, int32_t position, int32_t line, int32_t column)
    : EJsonError(reason + " at line " + std::to_string(line) + ", column " + std::to_string(column)),
      reason_(reason),
      position_(position),
      line_(line),
      column_(column) {}

// A boolean keeps its value as the word itself, which the writer copies out unchanged, so a new
// one starts as false.
TJsonNode::TJsonNode(TJsonNodeKind kind) : Kind(kind) {
    if (kind == TJsonNodeKind::jkBoolean) Value = u"false";
}

TJsonNode::~TJsonNode() {
    // The subtree is freed through one work list threaded through NextSibling: a node taken
    // from it hands its children to the list before it is deleted, so each delete meets a
    // node without children and nothing recurses, however deep the tree.
    TJsonNode* pending = FirstChild;
    // The links are cut first, so this node no longer refers to children that are about to be
    // deleted.
    FirstChild = LastChild = nullptr;
    while (pending != nullptr) {
        TJsonNode* node = pending;
        pending = node->NextSibling;
        if (node->FirstChild != nullptr) {
            // The children go in front of the waiting nodes: with A and B listed and A holding x
            // and y, taking A leaves x, y, B. LastChild makes this a single step however many
            // children there are.
            node->LastChild->NextSibling = pending;
            pending = node->FirstChild;
            // Without this the delete below would free the same children a second time.
            node->FirstChild = node->LastChild = nullptr;
        }
        node->Parent = nullptr;
        delete node;
    }
}

// Takes ownership of child on success and returns the new child count. The checks come before any
// change, so a refused call leaves both nodes as they were and the child still belongs to the
// caller.
int32_t TJsonNode::AddChild(TJsonNode* child, std::u16string_view name, bool hasName) {
    if (child == nullptr) throw EJsonError("Child is not assigned");
    if (child->Parent != nullptr) throw EJsonError("Child already has a parent");
    if (Kind == TJsonNodeKind::jkObject) {
        if (!hasName) throw EJsonError("Object values require a member name");
    } else if (Kind == TJsonNodeKind::jkArray) {
        if (hasName) throw EJsonError("Array values cannot have a member name");
    } else {
        throw EJsonError("Values can only be added to arrays or objects");
    }
    // A detached child is the top of its own tree; only a container among its descendants
    // (or itself) would close a loop. Leaves are the common case and cost nothing here.
    if (child == this || child->FirstChild != nullptr) {
        for (const TJsonNode* up = this; up != nullptr; up = up->Parent)
            if (up == child) throw EJsonError("Child cannot hold its own container");
    }
    // The name is set before any link, since copying it may fail for lack of memory. An array
    // clears it, so a node that once sat in an object does not keep its old name. Duplicate names
    // are not refused.
    if (Kind == TJsonNodeKind::jkObject)
        child->Name.assign(name);
    else
        child->Name.clear();
    child->Parent = this;
    child->PrevSibling = LastChild;
    child->NextSibling = nullptr;
    if (LastChild != nullptr)
        LastChild->NextSibling = child;
    else
        FirstChild = child;
    LastChild = child;
    return ++Count;
}

// Released only after the raw overload has linked the node; if that throws, the caller's pointer
// still owns it.
int32_t TJsonNode::AddChild(std::unique_ptr<TJsonNode>&& child, std::u16string_view name, bool hasName) {
    const int32_t count = AddChild(child.get(), name, hasName);
    child.release();
    return count;
}

// The returned node belongs to this container. LastChild is the new node because children are
// added at the end.
TJsonNode* TJsonNode::AddValue(TJsonNodeKind kind, std::u16string_view name, bool hasName) {
    auto node = Create(kind);
    AddChild(std::move(node), name, hasName);
    return LastChild;
}

TJsonNode* TJsonNode::AddMemberString(std::u16string_view name, std::u16string_view value) {
    TJsonNode* node = AddValue(TJsonNodeKind::jkString, name, true);
    node->SetString(value);
    return node;
}

// Searches in order and compares units exactly, so with duplicate names the first wins: in
// {"a":1,"a":2}, a finds the 1. Cost grows with the number of members.
TJsonNode* TJsonNode::Find(std::u16string_view name) const {
    if (Kind != TJsonNodeKind::jkObject) throw EJsonError("Member lookup requires an object");
    for (TJsonNode* child = FirstChild; child != nullptr; child = child->NextSibling)
        if (child->Name == name) return child;
    return nullptr;
}

// A missing member sets node to null, replacing what it held; a node that is not an object still
// raises, as in Find.
bool TJsonNode::TryFind(std::u16string_view name, TJsonNode*& node) const {
    node = Find(name);
    return node != nullptr;
}

const std::u16string& TJsonNode::GetString() const {
    if (Kind != TJsonNodeKind::jkString) throw EJsonError("Value is not a string");
    return Value;
}

void TJsonNode::SetString(std::u16string_view value) {
    if (Kind != TJsonNodeKind::jkString) throw EJsonError("Value is not a string");
    Value.assign(value);
}

// The previous tree is freed, so pointers to its nodes must not be used after this call.
TJsonNode* TJsonDocument::NewRoot(TJsonNodeKind kind) {
    Root = TJsonNode::Create(kind);
    return Root.get();
}

// The result is built apart and moved into Root at the end, so a failed parse leaves the document
// with its old tree. Nodes copy their text, so the input need only last for the call.
void TJsonDocument::Parse(std::u16string_view text) {
    if (MaxDepth < 1) throw EJsonError("MaxDepth must be at least one");
    TJsonParser parser(text, MaxDepth);
    std::unique_ptr<TJsonNode> parsed = parser.ParseDocument();
    Root = std::move(parsed);
}

// The converted text is a temporary that lives until Parse returns, long enough for the parser's
// view of it. Parse errors therefore count UTF-16 units, not bytes.
void TJsonDocument::ParseUTF8(std::string_view bytes) { Parse(Utf8ToUnicode(bytes, true)); }

std::u16string TJsonDocument::ToText(bool pretty, std::u16string_view indent, std::u16string_view newline) const {
    if (!Root) throw EJsonError("Document has no root value");
    return Root->ToText(pretty, indent, newline);
}

// The whole text is built and converted before the stream is touched, so a missing root or an
// unpaired surrogate raises with nothing written.
void TJsonDocument::SaveToStream(std::ostream* stream, bool pretty) const {
    WriteUtf8ToStream(stream, UnicodeToUtf8(ToText(pretty, u"  ", u"\n")));
}

}  // namespace quenvail::core
