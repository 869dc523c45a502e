#pragma once
// The JSON model: a tree of TJsonNode objects owned by a TJsonDocument, a strict parser of
// UTF-16 or UTF-8 text (RFC 8259, no extensions) and a writer of compact or indented text.
// Numbers keep the text they were read as. Strings, names and positions are UTF-16.
//
// Misuse of the model raises EJsonError; bad text raises EJsonParseError with the position,
// line and column (all counted in UTF-16 units, from 1) where the parser stopped.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

class EJsonError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Message: "<reason> at line <Line>, column <Column>".
class EJsonParseError : public EJsonError {
public:
    EJsonParseError(const std::string& reason, int32_t position, int32_t line, int32_t column);
    // 1-based index of the UTF-16 unit the parser was at.
    int32_t Position() const noexcept { return position_; }
    int32_t Line() const noexcept { return line_; }
    int32_t Column() const noexcept { return column_; }
    // The reason alone, without the line and column.
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
    int32_t position_;
    int32_t line_;
    int32_t column_;
};

enum class TJsonNodeKind : uint8_t {
    jkNull = 0,
    jkBoolean = 1,  // Value "true" or "false"
    jkNumber = 2,   // Value: the number as written in the source
    jkString = 3,   // Value: the decoded string
    jkArray = 4,    // elements are the children
    jkObject = 5,   // members are the children, duplicates kept in order
};

// One value of a JSON tree; every node is its own heap object. A container owns its children
// (linked in document order); destroying a node destroys its whole subtree without recursing
// per level, so trees of any depth are freed. A node does not unlink itself from its parent
// when destroyed: a node with a parent is destroyed only through that parent.
class TJsonNode {
public:
    // A detached node; a boolean starts as "false".
    explicit TJsonNode(TJsonNodeKind kind);
    ~TJsonNode();
    TJsonNode(const TJsonNode&) = delete;
    TJsonNode& operator=(const TJsonNode&) = delete;

    static std::unique_ptr<TJsonNode> Create(TJsonNodeKind kind) { return std::make_unique<TJsonNode>(kind); }

    // Appends a detached child; the container owns it once this returns. An object needs
    // hasName and stores name as the child's Name; an array refuses hasName and clears the
    // child's Name. On error the caller keeps the child. Returns the new Count.
    int32_t AddChild(TJsonNode* child, std::u16string_view name, bool hasName);
    // As above, taking the child out of the pointer only when appending succeeds.
    int32_t AddChild(std::unique_ptr<TJsonNode>&& child, std::u16string_view name, bool hasName);
    // A new node of that kind appended here; when appending fails it is destroyed.
    TJsonNode* AddValue(TJsonNodeKind kind, std::u16string_view name, bool hasName);
    TJsonNode* AddMemberArray(std::u16string_view name) { return AddValue(TJsonNodeKind::jkArray, name, true); }
    TJsonNode* AddMemberObject(std::u16string_view name) { return AddValue(TJsonNodeKind::jkObject, name, true); }
    TJsonNode* AddObject() { return AddValue(TJsonNodeKind::jkObject, {}, false); }
    TJsonNode* AddMemberString(std::u16string_view name, std::u16string_view value);

    // The first member whose Name equals name unit for unit, or nullptr. Objects only.
    TJsonNode* Find(std::u16string_view name) const;
    bool TryFind(std::u16string_view name, TJsonNode*& node) const;

    // The value of a string node.
    const std::u16string& GetString() const;
    void SetString(std::u16string_view value);

    // This node as JSON text. In pretty mode each element or member goes on a line of its
    // own (newline, then indent once per level); compact mode writes no whitespace.
    std::u16string ToText(bool pretty, std::u16string_view indent, std::u16string_view newline) const;

    const TJsonNodeKind Kind;
    std::u16string Name;   // member name under an object; empty otherwise
    std::u16string Value;  // text of boolean, number and string nodes
    TJsonNode* Parent = nullptr;
    TJsonNode* FirstChild = nullptr;
    TJsonNode* LastChild = nullptr;
    TJsonNode* PrevSibling = nullptr;
    TJsonNode* NextSibling = nullptr;
    int32_t Count = 0;
};

// A JSON document: owns its root and with it the whole tree.
class TJsonDocument {
public:
    static constexpr int32_t DefaultMaxDepth = 256;

    TJsonDocument() = default;

    // A new node of that kind replaces the root (the old one is destroyed).
    TJsonNode* NewRoot(TJsonNodeKind kind);
    // Parses UTF-16 text. On success the parsed tree replaces the root; on any error the old
    // root stays and the exception propagates. MaxDepth below 1 raises EJsonError.
    void Parse(std::u16string_view text);
    // Strict UTF-8 (a leading byte order mark is skipped), then Parse. Malformed UTF-8
    // raises EXmlJsonUnicodeError.
    void ParseUTF8(std::string_view bytes);
    // The root as text; no root raises EJsonError.
    std::u16string ToText(bool pretty, std::u16string_view indent, std::u16string_view newline) const;
    // The root as UTF-8 (indent two spaces, newline LF when pretty), no byte order mark,
    // written at the stream's put position.
    void SaveToStream(std::ostream* stream, bool pretty) const;

    std::unique_ptr<TJsonNode> Root;
    // The deepest nesting of arrays and objects that parsing accepts.
    int32_t MaxDepth = DefaultMaxDepth;
};

}  // namespace quenvail::core
