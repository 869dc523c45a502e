// Writing a node as JSON text. The tree is walked through its own parent and sibling links
// with a depth counter, never by recursion, so trees built in code of any depth are written.
// The walk runs twice: once to measure the text, once to write it into a text of that size, so
// that a text of many megabytes is neither grown step by step nor copied.
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"

namespace quenvail::core {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";


// Where the writer's text goes: first only counted, then filled in.
class TCountingSink {
public:
    void Char(char16_t) { ++length_; }
    void Text(std::u16string_view text) { length_ += text.size(); }
    size_t Length() const { return length_; }

private:
    size_t length_ = 0;
};

// Writes into a text already sized to what the counting sink measured.
class TFillSink {
public:
    explicit TFillSink(char16_t* at) : at_(at) {}
    void Char(char16_t c) { *at_++ = c; }
    void Text(std::u16string_view text) { at_ += text.copy(at_, text.size()); }
    const char16_t* At() const { return at_; }

private:
    char16_t* at_;
};

template <typename Sink>
class TJsonWriter {
public:
    TJsonWriter(Sink& sink, bool pretty, std::u16string_view indent, std::u16string_view newline)
        : sink_(sink), pretty_(pretty), indent_(indent), newline_(newline) {}

    void Write(const TJsonNode& top);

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

    Sink& sink_;
    bool pretty_;
    std::u16string_view indent_;
    std::u16string_view newline_;
};

template <typename Sink>
void TJsonWriter<Sink>::Write(const TJsonNode& top) {
    const TJsonNode* node = &top;
    int32_t depth = 0;  // of node, counted from top
    for (;;) {
        // Write node's value, or open it and move down to its first child.
        const bool container = node->Kind == TJsonNodeKind::jkArray || node->Kind == TJsonNodeKind::jkObject;
        if (container) {
            sink_.Char(node->Kind == TJsonNodeKind::jkArray ? u'[' : u'{');
            if (node->FirstChild != nullptr) {
                node = node->FirstChild;
                ++depth;
                ChildHead(*node, depth);
                continue;
            }
            sink_.Char(Closer(*node));
        } else {
            Scalar(*node);
        }
        // node is complete: move on to its next sibling, closing the containers that end.
        while (node != &top && node->NextSibling == nullptr) {
            node = node->Parent;
            --depth;
            LineBreak(depth);
            sink_.Char(Closer(*node));
        }
        if (node == &top) break;
        node = node->NextSibling;
        sink_.Char(u',');
        ChildHead(*node, depth);
    }
}

template <typename Sink>
void TJsonWriter<Sink>::ChildHead(const TJsonNode& child, int32_t depth) {
    LineBreak(depth);
    if (child.Parent->Kind != TJsonNodeKind::jkObject) return;
    Quote(child.Name);
    sink_.Char(u':');
    if (pretty_) sink_.Char(u' ');
}

template <typename Sink>
void TJsonWriter<Sink>::LineBreak(int32_t depth) {
    if (!pretty_) return;
    sink_.Text(newline_);
    for (int32_t i = 0; i < depth; ++i) sink_.Text(indent_);
}

template <typename Sink>
void TJsonWriter<Sink>::Scalar(const TJsonNode& node) {
    switch (node.Kind) {
        case TJsonNodeKind::jkNull:
            sink_.Text(u"null");
            break;
        case TJsonNodeKind::jkString:
            Quote(node.Value);
            break;
        default:
            sink_.Text(node.Value);
            break;
    }
}

template <typename Sink>
void TJsonWriter<Sink>::Quote(std::u16string_view text) {
    sink_.Char(u'"');
    const size_t n = text.size();
    size_t run = 0;  // start of the units not yet written, all of them plain
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
        sink_.Text(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case u'\b': sink_.Text(u"\\b"); break;
            case u'\t': sink_.Text(u"\\t"); break;
            case u'\n': sink_.Text(u"\\n"); break;
            case u'\f': sink_.Text(u"\\f"); break;
            case u'\r': sink_.Text(u"\\r"); break;
            case u'"': sink_.Text(u"\\\""); break;
            case u'\\': sink_.Text(u"\\\\"); break;
            default:
                if (c < 0x20) {
                    const char16_t escape[] = {u'\\', u'u', u'0', u'0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
                    sink_.Text(std::u16string_view(escape, 6));
                } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
                    ++i;  // the pair is written as it stands, with the run that follows
                    run = i - 1;
                } else {
                    throw EJsonError("String contains an unpaired UTF-16 surrogate");
                }
                break;
        }
    }
    sink_.Text(text.substr(run, n - run));
    sink_.Char(u'"');
}

}  // namespace

std::u16string TJsonNode::ToText(bool pretty, std::u16string_view indent, std::u16string_view newline) const {
    TCountingSink counter;
    TJsonWriter<TCountingSink>(counter, pretty, indent, newline).Write(*this);
    if (counter.Length() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw rtl::ERangeError("Text is too long to write");
    std::u16string text(counter.Length(), u'\0');
    TFillSink sink(text.data());
    TJsonWriter<TFillSink>(sink, pretty, indent, newline).Write(*this);
    // The tree cannot change between the passes, so the second fills exactly what the first
    // measured.
    if (sink.At() != text.data() + text.size()) std::abort();
    return text;
}

}  // namespace quenvail::core
