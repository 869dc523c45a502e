// The JSON writer and the JSON report.

#include "app/reporting/Reporting.JSON.h"

#include <array>
#include <charconv>

namespace quenvail::app {

// Turns nested calls into JSON text by means of a stack of open containers: beginning one pushes,
// EndContainer pops, and each object, array or member first passes through StartItem, which takes
// the comma and the indentation from the stack. TJSONReportWriter nests its output as root object,
// "tables", table object and "records". Closing what is left here completes the brackets even when
// Finish was not called.
TJsonWriter::~TJsonWriter() {
    try {
        EndAll();
    } catch (const std::exception&) {
        // A destructor cannot pass the stream's error on; the file stays cut short.
    }
}

void TJsonWriter::StartItem(std::string& line) {
    if (!Containers.empty()) {
        // The comma goes before an item, not after it, because the writer cannot know whether
        // another will follow: the first item only clears the flag, and the second ends its
        // predecessor's line with ",".
        if (Containers.back().IsFirst)
            Containers.back().IsFirst = false;
        else
            line.append(",\r\n");
    }
    line.append(Containers.size(), ' ');
}

void TJsonWriter::BeginContainer(std::string_view name, TContainerType type) {
    std::string& line = line_;
    line.clear();
    StartItem(line);
    if (!name.empty()) {
        AppendQuoted(line, name);
        line.append(": ");
    }
    line.append(type == TContainerType::ctObject ? "{\r\n" : "[\r\n");
    Write(line);
    // Pushed only after the write, so a container whose opening failed is not closed later.
    Containers.push_back({true, type});
}

void TJsonWriter::BeginObject(std::string_view name) { BeginContainer(name, TContainerType::ctObject); }

void TJsonWriter::BeginArray(std::string_view name) {
    // Checked before StartItem runs, so a refused call leaves the comma state untouched.
    if (!Containers.empty() && Containers.back().ContainerType == TContainerType::ctArray)
        throw EReportError("Arrays can only contain objects");
    BeginContainer(name, TContainerType::ctArray);
}

void TJsonWriter::EndContainer() {
    if (Containers.empty()) throw EReportError("No open array or object to close");
    const TContainerType type = Containers.back().ContainerType;
    std::string line = "\r\n";
    // The container being closed is still on the stack; one less puts its bracket under the start
    // of its opening line.
    line.append(Containers.size() - 1, ' ');
    line += type == TContainerType::ctObject ? '}' : ']';
    // Popped only once written, so that a failed write leaves the container to close again.
    Write(line);
    Containers.pop_back();
}

void TJsonWriter::EndAll() {
    while (!Containers.empty()) EndContainer();
}

void TJsonWriter::WriteMember(std::string_view name, std::string_view value) {
    if (Containers.empty()) throw EReportError("No open container to write a value.");
    if (Containers.back().ContainerType == TContainerType::ctArray)
        throw EReportError("Values can only be written within an object.");
    std::string& line = line_;
    line.clear();
    StartItem(line);
    AppendQuoted(line, name);
    line.append(": ");
    if (IsCanonicalInteger(value))
        line.append(value);
    else
        AppendQuoted(line, value);
    Write(line);
}

bool TJsonWriter::IsCanonicalInteger(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // The largest unsigned 64-bit value, 18446744073709551615, has 20 digits.
    if (digits.empty() || digits.size() > 20) return false;
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    // A leading zero is accepted only in "0" itself; "007" and "-0" fail here.
    if (digits.front() == '0') return digits.size() == 1 && !negative;
    const char* end = text.data() + text.size();
    if (negative) {
        int64_t value = 0;
        // from_chars reports a value out of range instead of wrapping, so "-9223372036854775809"
        // is refused and becomes a string.
        const auto result = std::from_chars(text.data(), end, value);
        return result.ec == std::errc() && result.ptr == end;
    }
    // Parsed as unsigned, so that positive numbers above the signed maximum still go bare.
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

namespace {

// The bytes a JSON string cannot hold as they are.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

}  // namespace

void TJsonWriter::AppendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;  // start of the run of bytes copied as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (!kEscaped[c]) continue;
        // Copies the run before the escaped byte in one piece. For a"b the quote at index 1 copies
        // "a" and moves plain to 2; the "b" follows after the loop.
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out.append("\\u00");
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text.substr(plain));
    out += '"';
}

TJSONReportWriter::TJSONReportWriter(rtl::TStream& stream) : Writer(std::make_unique<TJsonWriter>(stream)) {
    Writer->BeginObject();
    Writer->BeginArray("tables");
}

void TJSONReportWriter::BeginTable(std::string_view id, std::string_view caption) {
    // Taken before the table's object opens, with the root and "tables" open, so it is 2. EndTable
    // closes down to that depth and leaves "tables" open for a further table.
    TableDepth = Writer->Depth();
    Writer->BeginObject();
    if (!id.empty()) Writer->WriteMember("id", id);
    if (!caption.empty()) Writer->WriteMember("caption", caption);
    Writer->BeginArray("records");
}

}  // namespace quenvail::app
