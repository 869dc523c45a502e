// Element and member names from column headings, and the reports that name values by them.

#include "app/reporting/Reporting.Names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quenvail::app {

namespace {

// The name start characters of XML 1.0, fifth edition, less the colon.
bool IsNameStart(UChar32 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(UChar32 c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::string ColumnName(std::string_view heading) {
    std::string name;
    name.reserve(heading.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(heading.data());
    const auto length = static_cast<int64_t>(heading.size());
    bool first = true;
    for (int64_t at = 0; at < length;) {
        UChar32 c = 0;
        // Moves at past the whole sequence, so a multi-byte character is judged once and gives one
        // "-" at most.
        U8_NEXT(bytes, at, length, c);  // a malformed sequence gives c < 0
        if (c >= 0) c = u_tolower(c);
        // The underscore is put in front and the character is still handled below: "2nd IP" gives
        // "_2nd-ip" and "(x)" gives "_-x-".
        if (first && (c < 0 || !IsNameStart(c))) name += '_';
        first = false;
        if (c < 0 || !IsNameChar(c)) {
            name += '-';
            continue;
        }
        // The append macro checks no bounds; U8_MAX_LENGTH bytes hold any one code point.
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        name.append(encoded, static_cast<size_t>(size));
    }
    if (name.empty()) name.push_back('_');
    return name;
}

std::vector<std::string> ColumnNames(std::span<const std::string> headings) {
    std::vector<std::string> names;
    names.reserve(headings.size());
    // One name per heading in the same order, so a value's index finds its name.
    for (const std::string& heading : headings) names.push_back(ColumnName(heading));
    return names;
}

void TNamedColumnsReportWriter::EndRecord() {
    Close();
    // BeginRecord does not reset the index, so it has to happen here for the next record or the
    // summary to start at the first column.
    ValueIndex = 0;
}

void TNamedColumnsReportWriter::BeginSummary() {
    // Needs the last record closed already, as this closes whatever is innermost. The summary then
    // stands beside the records, not among them.
    Close();
    OpenSummary();
}

// Works with or without a summary. In JSON the table begins at depth 2: without one, "records" and
// the table object are closed from depth 4; after one, only the table object from depth 3.
void TNamedColumnsReportWriter::EndTable() {
    while (Depth() > TableDepth) Close();
}

void TNamedColumnsReportWriter::WriteValue(std::string_view value) {
    if (ValueIndex >= 0 && static_cast<size_t>(ValueIndex) < ColumnNames.size())
        WriteNamed(ColumnNames[static_cast<size_t>(ValueIndex)], value);
    ++ValueIndex;
}

}  // namespace quenvail::app
