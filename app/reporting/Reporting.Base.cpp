// The report writer's integer overload and the stream writers.

#include "app/reporting/Reporting.Base.h"

#include <charconv>

#include "core/probe/Core.HtmlText.h"

namespace quenvail::app {

// Turns report values into text on a stream: integers become decimal digits, lines end in CR LF,
// and markup is written as nested elements indented one space per open element. OpenTag pushes the
// name that CloseTag later pops, so openTags_ sets both the indentation and the closing order.
// Element text passes through AppendEscaped, but names and attributes are written as given: a
// caller must escape attribute values first, as IdAttribute does.
void TReportWriter::WriteValue(int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room; to_chars adds no terminator, hence the length taken from its end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    WriteValue(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void TStreamWriter::WriteLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    Write(line);
}

TBOMStreamWriter::TBOMStreamWriter(rtl::TStream& stream) : TStreamWriter(stream) {
    static constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    // Only at the very start: a stream already written to gets no mark in its middle.
    if (stream.Position() == 0) WriteBytes(kUtf8Mark);
}

TTagStreamWriter::~TTagStreamWriter() {
    try {
        CloseAllTags();
    } catch (const std::exception&) {
        // A destructor cannot pass the stream's error on; the file stays cut short.
    }
}

void TTagStreamWriter::AppendOpening(std::string& line, std::string_view name, std::string_view attributes) const {
    line.append(openTags_.size(), ' ').append("<").append(name);
    if (!attributes.empty()) line.append(" ").append(attributes);
}

void TTagStreamWriter::OpenTag(std::string_view name, std::string_view attributes) {
    OpenVoidTag(name, attributes);
    // Pushed after the write, so the opening line is indented by its parents only and a failed
    // write leaves nothing to close.
    openTags_.emplace_back(name);
}

void TTagStreamWriter::OpenVoidTag(std::string_view name, std::string_view attributes) {
    std::string& line = line_;
    line.clear();
    AppendOpening(line, name, attributes);
    line.append(">\r\n");
    Write(line);
}

void TTagStreamWriter::WriteElement(std::string_view name, std::string_view text, std::string_view attributes) {
    std::string& line = line_;
    line.clear();
    AppendOpening(line, name, attributes);
    line += '>';
    AppendEscaped(line, text);
    line.append("</").append(name).append(">\r\n");
    Write(line);
}

void TTagStreamWriter::CloseTag() {
    if (openTags_.empty()) throw EReportError("No open element to close");
    // One less than the depth, to line up with the opening: with two elements open, the inner one
    // was opened behind one space and closes behind one.
    std::string line(openTags_.size() - 1, ' ');
    line.append("</").append(openTags_.back()).append(">\r\n");
    // Popped only once written, so that a failed write leaves the element to close again.
    Write(line);
    openTags_.pop_back();
}

void TTagStreamWriter::CloseAllTags() {
    while (!openTags_.empty()) CloseTag();
}

void TTagStreamWriter::AppendEscaped(std::string& out, std::string_view text) const {
    // Most cells need nothing; the others go through the HTML escaping, which leaves the
    // apostrophe to this one.
    if (text.find_first_of("\"&'<>") == std::string_view::npos) {
        out.append(text);
        return;
    }
    // The apostrophe comes last: replaced earlier, the ampersand of its entity would itself be
    // escaped.
    AppendReplacing(out, core::HtmlEscape(text), '\'', "&apos;");
}

void TTagStreamWriter::AppendReplacing(std::string& out, std::string_view text, char c, std::string_view replacement) {
    for (size_t at = 0;;) {
        const size_t hit = text.find(c, at);
        // Without a further hit the count is huge and substr cuts it to the rest: "a'b" gives "a",
        // the replacement, then "b".
        out.append(text.substr(at, hit - at));
        if (hit == std::string_view::npos) return;
        out.append(replacement);
        at = hit + 1;
    }
}

std::string TTagStreamWriter::IdAttribute(std::string_view id) const {
    // An empty result makes AppendOpening leave out the separating space too.
    if (id.empty()) return {};
    return "id=\"" + EscapeText(id) + "\"";
}

}  // namespace quenvail::app
