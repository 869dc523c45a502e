// The plain-text report.

#include "app/reporting/Reporting.TXT.h"

#include <algorithm>

namespace quenvail::app {

namespace {

// Code points of UTF-8 text: every byte but the continuation bytes.
size_t CharacterCount(std::string_view text) {
    // The continuation bytes are those of the form 10xxxxxx. "é" is C3 A9: C3 counts, A9 masked
    // with C0 gives 80 and does not, so the width is 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TTextReportWriter::TTextReportWriter(rtl::TStream& stream) : Writer(std::make_unique<TBOMStreamWriter>(stream)) {}

void TTextReportWriter::BeginTable(std::string_view, std::string_view caption) {
    if (Writer->Stream().Size() > 0 || !caption.empty()) Writer->WriteLine(caption);
}

void TTextReportWriter::WriteHeader(std::span<const std::string> columns) {
    // The heading becomes entry 0 of its column, so it takes part in the width and is laid out as
    // row 0.
    for (const std::string& heading : columns) Columns.push_back({heading});
}

void TTextReportWriter::WriteValue(std::string_view value) {
    if (ValueIndex >= 0 && static_cast<size_t>(ValueIndex) < Columns.size())
        Columns[static_cast<size_t>(ValueIndex)].emplace_back(value);
    ++ValueIndex;
}

// Works in two passes: the first finds each column's width and the longest column, the second
// writes the rows.
void TTextReportWriter::EndTable() {
    std::vector<size_t> widths;
    size_t rows = 0;
    for (const auto& column : Columns) {
        size_t width = 0;
        for (const std::string& text : column) width = std::max(width, CharacterCount(text));
        widths.push_back(width);
        rows = std::max(rows, column.size());
    }
    std::string line;
    for (size_t row = 0; row < rows; ++row) {
        line.clear();
        for (size_t c = 0; c < Columns.size(); ++c) {
            // A column that received fewer values than the longest gives blanks here, which keeps
            // the later columns aligned.
            const std::string_view text = row < Columns[c].size() ? std::string_view(Columns[c][row]) : "";
            // Every column but the first is one wider for the gap. A second column of width 5 pads
            // "abc" with 6 - 3 = 3 spaces.
            const size_t width = widths[c] + (c > 0 ? 1 : 0);
            line.append(width - std::min(width, CharacterCount(text)), ' ').append(text);
        }
        Writer->WriteLine(line);
        // Row 0 holds the headings, so the rule follows it, with the same single space between
        // columns.
        if (row == 0) {
            line.clear();
            for (size_t c = 0; c < Columns.size(); ++c) {
                if (c > 0) line += ' ';
                line.append(widths[c], '=');
            }
            Writer->WriteLine(line);
        }
    }
}

}  // namespace quenvail::app
