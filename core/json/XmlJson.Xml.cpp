// The bounded XML reader: one loop over the bytes with an explicit stack of open elements.

#include "core/json/XmlJson.Xml.h"

#include <cstring>
#include <string_view>

#include "core/json/XmlJson.Common.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::core {

using rtl::TParseKind;
using rtl::TParseResult;

// Turns UTF-8 XML bytes into a tree of TXmlElement and writes such a tree back as text. ReadXml
// checks size and encoding, then runs a TXmlReader over the bytes into a local tree that replaces
// the caller's root only on success. Inside the reader a fault travels as a thrown TFault, which
// ReadXml converts into a TParseResult. Reader and writer each keep an explicit stack of elements
// instead of recursing. The writer's escaping of attribute values mirrors the way the reader
// treats white space in them.
const std::string* TXmlElement::Attribute(std::string_view name) const {
    // The result points into the Attributes vector, so adding an attribute later may leave it
    // dangling.
    for (const auto& attribute : Attributes)
        if (attribute.first == name) return &attribute.second;
    return nullptr;
}

// Looks at direct children only. Each child is its own heap object, so the result stays valid when
// Children grows, until that child is destroyed.
const TXmlElement* TXmlElement::Child(std::string_view name) const {
    for (const auto& child : Children)
        if (child->Name == name) return child.get();
    return nullptr;
}

namespace {

// A failure on its way out of the reader.
struct TFault {
    TParseKind kind;
    // Points at a string literal, so it outlives the reader that threw it.
    const char* text;
    // Counted from the first byte the reader was given; ReadXml adds back the length of a skipped
    // byte order mark.
    uint64_t offset;
};

class TXmlReader {
public:
    // Keeps references to the bytes and the limits, so both must outlive the reader.
    TXmlReader(std::span<const uint8_t> bytes, const TXmlLimits& limits)
        : in_(bytes, TParseKind::Truncated, "the document ends inside markup"), limits_(limits) {}

    void Read(TXmlElement& root) {
        SkipMisc();
        if (AtEnd()) Fail(TParseKind::Truncated, "the document has no element");
        // With this check passed, the first turn of the loop below must take the start tag branch,
        // because SkipMisc has consumed comments and instructions. The branches that use
        // open.back() therefore do not meet an empty stack.
        if (!StartsWith("<") || StartsWith("</") || StartsWith("<![CDATA["))
            Fail(TParseKind::Malformed, "the document does not begin with an element");
        // The path from the root to the innermost open element. The raw pointers stay valid while
        // Children vectors grow, because each child is held by its own unique_ptr.
        std::vector<TXmlElement*> open;
        bool rootDone = false;
        for (;;) {
            if (rootDone) {
                SkipMisc();
                if (!AtEnd()) Fail(TParseKind::Malformed, "content after the document element");
                return;
            }
            if (AtEnd()) Fail(TParseKind::Truncated, "the document ends inside an element");
            if (StartsWith("<!--")) {
                SkipComment();
            } else if (StartsWith("<?")) {
                // Order matters in this chain: the longer openers are tested before "<!" and "<",
                // which are prefixes of them. Testing "<!" first would refuse comments and CDATA
                // sections as document type declarations.
                SkipInstruction();
            } else if (StartsWith("<![CDATA[")) {
                in_.Skip(9);
                ReadCData(open.back()->Text);
            } else if (StartsWith("<!")) {
                Fail(TParseKind::Unsupported, "document type declarations are not accepted");
            } else if (StartsWith("</")) {
                // Remembered so that a mismatch is reported at the "</" rather than after the tag.
                const uint64_t at = in_.Offset();
                in_.Skip(2);
                const std::string name = ReadName();
                SkipSpace();
                Expect('>');
                if (name != open.back()->Name) Fault(TParseKind::Malformed, "the end tag does not match", at);
                open.pop_back();
                rootDone = open.empty();
            } else if (StartsWith("<")) {
                TXmlElement* element = nullptr;
                if (open.empty()) {
                    root = TXmlElement();
                    element = &root;
                } else {
                    // The root is on the stack too, so with MaxDepth 64 an element inside 64 open
                    // ones is refused, even if it is written as an empty tag.
                    if (open.size() >= limits_.MaxDepth) Fail(TParseKind::Limit, "the elements nest too deeply");
                    // The root is not counted in elements_, hence >=: with MaxElements 3 the root
                    // and two more elements pass, and the third increment fails.
                    if (++elements_ >= limits_.MaxElements) Fail(TParseKind::Limit, "too many elements");
                    open.back()->Children.push_back(std::make_unique<TXmlElement>());
                    element = open.back()->Children.back().get();
                }
                if (ReadStartTag(*element)) {
                    open.push_back(element);
                } else {
                    // An empty tag is not pushed, so the stack is empty here only when the root
                    // itself was written that way, as in "<a/>".
                    rootDone = open.empty();
                }
            } else {
                if (open.empty()) Fail(TParseKind::Malformed, "text outside the document element");
                ReadText(open.back()->Text);
            }
        }
    }

private:
    [[noreturn]] void Fault(TParseKind kind, const char* text, uint64_t offset) { throw TFault{kind, text, offset}; }
    [[noreturn]] void Fail(TParseKind kind, const char* text) { Fault(kind, text, in_.Offset()); }

    bool AtEnd() const { return in_.Remaining() == 0; }
    // Reads a byte and seeks back. The result is int so that the end can be -1, which is neither a
    // space nor a name character and so stops the scanning loops.
    int Peek() {
        if (AtEnd()) return -1;
        const uint64_t at = in_.Offset();
        const uint8_t byte = in_.U8();
        static_cast<void>(in_.Seek(at));
        return byte;
    }
    uint8_t Next() {
        if (AtEnd()) Fail(TParseKind::Truncated, "the document ends inside markup");
        return in_.U8();
    }
    // Leaves the position unchanged. Too few bytes left is simply no match, so callers can probe
    // near the end.
    bool StartsWith(std::string_view text) {
        if (in_.Remaining() < text.size()) return false;
        const uint64_t at = in_.Offset();
        const auto bytes = in_.Bytes(text.size());
        static_cast<void>(in_.Seek(at));
        return std::memcmp(bytes.data(), text.data(), text.size()) == 0;
    }
    void Expect(char c) {
        // Next has already moved past the byte, so one is subtracted to report the byte itself.
        if (Next() != static_cast<uint8_t>(c)) Fault(TParseKind::Malformed, "unexpected character", in_.Offset() - 1);
    }
    static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Works on single bytes: from 0x80 up, each byte of a multi-byte UTF-8 character is accepted.
    // Digits, "-" and "." may not come first.
    static bool IsNameChar(int c, bool first) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80) return true;
        return !first && ((c >= '0' && c <= '9') || c == '-' || c == '.');
    }
    void SkipSpace() {
        while (IsSpace(Peek())) in_.Skip(1);
    }
    // Skips up to and past the terminator.
    void SkipPast(std::string_view terminator) {
        while (!StartsWith(terminator)) Next();
        in_.Skip(terminator.size());
    }
    // Skipping all four opening bytes first keeps their dashes from counting towards the
    // terminator: "<!-->" does not end the comment.
    void SkipComment() { in_.Skip(4), SkipPast("-->"); }
    void SkipInstruction() { in_.Skip(2), SkipPast("?>"); }
    // Whitespace, comments and processing instructions outside the document element.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (StartsWith("<!--"))
                SkipComment();
            else if (StartsWith("<?"))
                SkipInstruction();
            else if (StartsWith("<!") && !StartsWith("<![CDATA["))
                Fail(TParseKind::Unsupported, "document type declarations are not accepted");
            else
                return;
        }
    }
    std::string ReadName() {
        std::string name;
        if (!IsNameChar(Peek(), true)) Fail(TParseKind::Malformed, "a name was expected");
        while (IsNameChar(Peek(), false)) {
            // Tested before appending, so a name of exactly MaxNameBytes bytes passes and one more
            // byte fails.
            if (name.size() >= limits_.MaxNameBytes) Fail(TParseKind::Limit, "a name is too long");
            name += static_cast<char>(in_.U8());
        }
        return name;
    }
    // After "<": the name and attributes; true when the element stays open.
    bool ReadStartTag(TXmlElement& element) {
        in_.Skip(1);
        element.Name = ReadName();
        for (;;) {
            // Must be noted before SkipSpace consumes the evidence. Space is required only before
            // an attribute: "<a/>" passes, while the c in <a b="1"c="2"> is refused.
            const bool spaced = IsSpace(Peek());
            SkipSpace();
            const int c = Peek();
            if (c == '>') {
                in_.Skip(1);
                return true;
            }
            if (c == '/') {
                in_.Skip(1);
                Expect('>');
                return false;
            }
            if (!spaced) Fail(TParseKind::Malformed, "attributes must be separated by white space");
            const uint64_t at = in_.Offset();
            std::string name = ReadName();
            // A linear search per attribute; the limit on the next line bounds its cost.
            if (element.Attribute(name) != nullptr) Fault(TParseKind::Malformed, "an attribute is repeated", at);
            if (element.Attributes.size() >= limits_.MaxAttributes) Fault(TParseKind::Limit, "too many attributes", at);
            SkipSpace();
            Expect('=');
            SkipSpace();
            const uint8_t quote = Next();
            if (quote != '"' && quote != '\'') Fault(TParseKind::Malformed, "an attribute value must be quoted", in_.Offset() - 1);
            std::string value;
            for (;;) {
                const uint8_t b = CheckedChar(Next());
                if (b == quote) break;
                if (b == '<') Fault(TParseKind::Malformed, "\"<\" in an attribute value", in_.Offset() - 1);
                if (b == '&') {
                    // Referenced characters go straight into the value and skip the replacement
                    // below, so "&#10;" stays a line feed while a literal one becomes a space.
                    ReadReference(value);
                } else {
                    // Literal white space in a value reads as a space.
                    value += b == '\t' || b == '\r' || b == '\n' ? ' ' : static_cast<char>(b);
                }
            }
            element.Attributes.emplace_back(std::move(name), std::move(value));
        }
    }
    // After "&": a predefined entity or a character reference, appended as UTF-8.
    void ReadReference(std::string& out) {
        // The "&" is already consumed; faults in the reference point back at it.
        const uint64_t at = in_.Offset() - 1;
        std::string name;
        for (;;) {
            const uint8_t b = Next();
            if (b == ';') break;
            // Stops a stray "&" from swallowing the rest of the document. Ten bytes leave room for
            // the longest needed forms, such as "#x10FFFF" with eight.
            if (name.size() >= 10) Fault(TParseKind::Malformed, "an unknown entity", at);
            name += static_cast<char>(b);
        }
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [entity, c] : kPredefined)
            if (name == entity) {
                out += c;
                return;
            }
        if (name.size() < 2 || name[0] != '#') Fault(TParseKind::Malformed, "an unknown entity", at);
        // Only a lower-case x marks hexadecimal; in "&#X41;" the X is rejected as a non-digit.
        const bool hex = name[1] == 'x';
        const size_t first = hex ? 2 : 1;
        if (first >= name.size()) Fault(TParseKind::Malformed, "an empty character reference", at);
        uint32_t code = 0;
        for (size_t i = first; i < name.size(); ++i) {
            const char c = name[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) Fault(TParseKind::Malformed, "a character reference holds a non-digit", at);
            code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            // Checking after each digit also prevents overflow: code is at most 0x10FFFF before
            // the next multiplication by 16, which fits 32 bits.
            if (code > 0x10FFFF) Fault(TParseKind::Malformed, "a character reference beyond Unicode", at);
        }
        // The characters XML allows.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
        if (!allowed) Fault(TParseKind::Malformed, "a character reference to a character XML forbids", at);
        AppendUtf8(out, code);
    }
    // Goes through UTF-16 to use UnicodeToUtf8. For 0x1F600 the remainder is 0xF600, giving the
    // pair 0xD83D and 0xDE00. The caller has already excluded surrogate codes.
    static void AppendUtf8(std::string& out, uint32_t code) {
        std::u16string units;
        if (code < 0x10000) {
            units += static_cast<char16_t>(code);
        } else {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        out += UnicodeToUtf8(units);
    }
    // A run of white space alone is the layout's indentation and is dropped.
    void ReadText(std::string& out) {
        std::string run;
        bool onlySpace = true;
        while (!AtEnd() && Peek() != '<') {
            const uint8_t b = CheckedChar(in_.U8());
            if (b == '&') {
                ReadReference(run);
                // A reference counts as content even if it yields a space, so "&#32;" alone is
                // kept.
                onlySpace = false;
            } else {
                run += static_cast<char>(b);
                onlySpace = onlySpace && IsSpace(b);
            }
        }
        if (!onlySpace) out += run;
    }
    // Appends straight to the element's text: "&" and "<" are literal here, and white space alone
    // is kept.
    void ReadCData(std::string& out) {
        while (!StartsWith("]]>")) out += static_cast<char>(CheckedChar(Next()));
        in_.Skip(3);
    }

    // Character data and values: control characters other than tab, CR and LF are not XML.
    uint8_t CheckedChar(uint8_t b) {
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n')
            Fault(TParseKind::Malformed, "a control character", in_.Offset() - 1);
        return b;
    }

    rtl::TByteReader in_;
    const TXmlLimits& limits_;
    uint32_t elements_ = 0;
};

// In attributes, tab and line feed become references because the reader would turn literal ones
// into spaces. Escaping ">" also keeps "]]>" out of text.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            case '\r': out += "&#13;"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::string WriteXml(const TXmlElement& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Each entry: the element, its depth, whether its start tag was written, and whether it
    // stands inside an element with text, where indentation would become part of that text.
    struct TStep {
        const TXmlElement* element;
        size_t depth;
        bool opened;
        bool inlined;
    };
    // An element with children is visited twice: first for its start tag and text, then, once the
    // children above it are popped, for its end tag.
    std::vector<TStep> stack = {{&root, 0, false, false}};
    while (!stack.empty()) {
        TStep& step = stack.back();
        const TXmlElement& element = *step.element;
        const bool inlined = step.inlined;
        // With b holding text "x" and an empty child c inside a, b becomes one indented line:
        // <b>x<c/></b>. Only c is inlined, so b still ends its own line.
        const bool childrenInlined = inlined || !element.Text.empty();
        const std::string indent = inlined ? std::string() : std::string(step.depth * 2, ' ');
        const char* lineEnd = inlined ? "" : "\n";
        if (step.opened) {
            out += (childrenInlined ? std::string() : indent) + "</" + element.Name + ">" + lineEnd;
            stack.pop_back();
            continue;
        }
        out += indent + "<" + element.Name;
        for (const auto& [name, value] : element.Attributes) {
            out += " " + name + "=\"";
            AppendEscaped(out, value, true);
            out += "\"";
        }
        if (element.Children.empty() && element.Text.empty()) {
            out += std::string("/>") + lineEnd;
            stack.pop_back();
            continue;
        }
        out += ">";
        AppendEscaped(out, element.Text, false);
        if (element.Children.empty()) {
            out += "</" + element.Name + ">" + lineEnd;
            stack.pop_back();
            continue;
        }
        if (!childrenInlined) out += "\n";
        // Must precede the pushes: push_back may reallocate the stack and invalidate step. The
        // loop below uses only locals and element, which refers to the tree.
        step.opened = true;
        const size_t depth = step.depth + 1;
        // Pushed last to first, so the first child is on top and gets written first.
        for (auto child = element.Children.rbegin(); child != element.Children.rend(); ++child)
            stack.push_back({child->get(), depth, false, childrenInlined});
    }
    return out;
}

TParseResult ReadXml(std::span<const uint8_t> bytes, TXmlElement& root, const TXmlLimits& limits) {
    if (bytes.size() > limits.MaxBytes) return {TParseKind::Limit, "the document is too large", limits.MaxBytes};
    try {
        // The whole document is checked to be UTF-8 first; the reader then sees only bytes.
        static_cast<void>(Utf8ToUnicode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false));
    } catch (const std::exception& error) {
        return {TParseKind::Malformed, error.what(), 0};
    }
    size_t skip = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) skip = 3;
    // A separate tree, so a fault halfway leaves the caller's root untouched.
    TXmlElement read;
    try {
        TXmlReader reader(bytes.subspan(skip), limits);
        reader.Read(read);
    } catch (const TFault& fault) {
        // Adding skip makes the offset count from the start of the caller's bytes: with a byte
        // order mark, reader offset 5 is reported as 8.
        return {fault.kind, fault.text, fault.offset + skip};
    }
    root = std::move(read);
    return {};
}

}  // namespace quenvail::core
