// Writing a node as JSON text. The tree is walked through its own parent and sibling links
// with a depth counter, never by recursion, so trees built in code of any depth are written.
#include <string>
#include <string_view>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"

namespace quenvail::core {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class TJsonWriter {
public:
    TJsonWriter(bool pretty, std::u16string_view indent, std::u16string_view newline)
        : pretty_(pretty), indent_(indent), newline_(newline) {}

    std::u16string Write(const TJsonNode& top);

private:
    void Quote(std::u16string_view text);
    void Scalar(const TJsonNode& node);
    // In pretty mode: the newline text, then the indent depth times.
    void LineBreak(int32_t depth);
    // Before a child: its line in pretty mode and, under an object, its quoted name.
    void ChildHead(const TJsonNode& child, int32_t depth);
    static char16_t Closer(const TJsonNode& container) {
        return container.Kind == TJsonNodeKind::jkArray ? u']' : u'}';
    }

    bool pretty_;
    std::u16string_view indent_;
    std::u16string_view newline_;
    TUnicodeBuilder out_;
};

std::u16string TJsonWriter::Write(const TJsonNode& top) {
    const TJsonNode* node = &top;
    int32_t depth = 0;  // of node, counted from top
    for (;;) {
        // Write node's value, or open it and move down to its first child.
        const bool container = node->Kind == TJsonNodeKind::jkArray || node->Kind == TJsonNodeKind::jkObject;
        if (container) {
            out_.AppendChar(node->Kind == TJsonNodeKind::jkArray ? u'[' : u'{');
            if (node->FirstChild != nullptr) {
                node = node->FirstChild;
                ++depth;
                ChildHead(*node, depth);
                continue;
            }
            out_.AppendChar(Closer(*node));
        } else {
            Scalar(*node);
        }
        // node is complete: move on to its next sibling, closing the containers that end.
        while (node != &top && node->NextSibling == nullptr) {
            node = node->Parent;
            --depth;
            LineBreak(depth);
            out_.AppendChar(Closer(*node));
        }
        if (node == &top) break;
        node = node->NextSibling;
        out_.AppendChar(u',');
        ChildHead(*node, depth);
    }
    out_.Buffer.resize(static_cast<size_t>(out_.Count));
    return std::move(out_.Buffer);
}

void TJsonWriter::ChildHead(const TJsonNode& child, int32_t depth) {
    LineBreak(depth);
    if (child.Parent->Kind != TJsonNodeKind::jkObject) return;
    Quote(child.Name);
    out_.AppendChar(u':');
    if (pretty_) out_.AppendChar(u' ');
}

void TJsonWriter::LineBreak(int32_t depth) {
    if (!pretty_) return;
    out_.Append(newline_);
    for (int32_t i = 0; i < depth; ++i) out_.Append(indent_);
}

void TJsonWriter::Scalar(const TJsonNode& node) {
    switch (node.Kind) {
        case TJsonNodeKind::jkNull:
            out_.Append(u"null");
            break;
        case TJsonNodeKind::jkString:
            Quote(node.Value);
            break;
        default:
            out_.Append(node.Value);
            break;
    }
}

void TJsonWriter::Quote(std::u16string_view text) {
    out_.AppendChar(u'"');
    const size_t n = text.size();
    size_t run = 0;  // start of the units not yet written, all of them plain
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
        out_.Append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case u'\b': out_.Append(u"\\b"); break;
            case u'\t': out_.Append(u"\\t"); break;
            case u'\n': out_.Append(u"\\n"); break;
            case u'\f': out_.Append(u"\\f"); break;
            case u'\r': out_.Append(u"\\r"); break;
            case u'"': out_.Append(u"\\\""); break;
            case u'\\': out_.Append(u"\\\\"); break;
            default:
                if (c < 0x20) {
                    const char16_t escape[] = {u'\\', u'u', u'0', u'0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
                    out_.Append(std::u16string_view(escape, 6));
                } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
                    ++i;  // the pair is written as it stands, with the run that follows
                    run = i - 1;
                } else {
                    throw EJsonError("String contains an unpaired UTF-16 surrogate");
                }
                break;
        }
    }
    out_.Append(text.substr(run, n - run));
    out_.AppendChar(u'"');
}

}  // namespace

std::u16string TJsonNode::ToText(bool pretty, std::u16string_view indent, std::u16string_view newline) const {
    return TJsonWriter(pretty, indent, newline).Write(*this);
}

}  // namespace quenvail::core
