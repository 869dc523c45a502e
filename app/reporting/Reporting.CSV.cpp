// The comma-separated report.

#include "app/reporting/Reporting.CSV.h"

#include <clocale>
#include <string>

namespace quenvail::app {

// Turns the table calls straight into text on the stream and holds no rows back. WriteHeader
// stores the column count, BeginRecord and BeginSummary reset the value index, and WriteValue
// compares the two to tell whether a separator follows, so the header has to come before the
// values.
char CsvListSeparator() {
    const std::lconv* numeric = std::localeconv();
    return numeric != nullptr && std::string_view(numeric->decimal_point) == "," ? ';' : ',';
}

TCSVReportWriter::TCSVReportWriter(rtl::TStream& stream, char separator)
    : Writer(std::make_unique<TBOMStreamWriter>(stream)), separator_(separator) {}

void TCSVReportWriter::BeginTable(std::string_view, std::string_view caption) {
    if (Writer->Stream().Size() > 0 || !caption.empty()) Writer->WriteLine(caption);
}

void TCSVReportWriter::AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void TCSVReportWriter::WriteHeader(std::span<const std::string> columns) {
    ColumnCount = static_cast<int32_t>(columns.size());
    ValueIndex = 0;
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) line += separator_;
        AppendQuoted(line, columns[i]);
    }
    Writer->WriteLine(line);
}

void TCSVReportWriter::WriteValue(std::string_view value) {
    std::string text;
    // The closing NUL only ends the set, since find_first_of reads it as a C string.
    const char special[] = {' ', '"', separator_, '\r', '\n', '\0'};
    if (value.find_first_of(special) != std::string_view::npos)
        AppendQuoted(text, value);
    else
        text.assign(value);
    ++ValueIndex;
    // With 3 columns the index is 1, 2 and 3 here, so only the first two values get a separator.
    if (ValueIndex < ColumnCount) text += separator_;
    Writer->Write(text);
}

}  // namespace quenvail::app
