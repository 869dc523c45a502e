#pragma once
// The comma-separated report: the UTF-8 mark, a caption line, the quoted headings, one line
// per record and an empty line at the end. The separator follows the user's locale.

#include <memory>

#include "app/reporting/Reporting.Base.h"

namespace quenvail::app {

// ";" where the process's LC_NUMERIC writes "," as its decimal point (a comma would be part
// of numbers there), else ",".
char CsvListSeparator();

class TCSVReportWriter : public TReportWriter {
public:
    // Begins the stream with the UTF-8 mark when it is empty; the separator is taken now.
    explicit TCSVReportWriter(rtl::TStream& stream, char separator = CsvListSeparator());

    // Writes the caption line (Id is not used); an empty caption gives an empty line.
    void BeginTable(std::string_view id, std::string_view caption) override;
    // The empty line that ends the file.
    void EndTable() override { Writer->WriteLine(); }
    void BeginRecord() override { ValueIndex = 0; }
    void EndRecord() override { Writer->WriteLine(); }
    void BeginSummary() override { ValueIndex = 0; }
    void EndSummary() override { Writer->WriteLine(); }
    // Every heading quoted, the separator between them.
    void WriteHeader(std::span<const std::string> columns) override;
    // Quoted when it holds a space, a double quote, the separator, CR or LF; the separator
    // follows every value but the record's last.
    void WriteValue(std::string_view value) override;
    using TReportWriter::WriteValue;
    bool IsHumanReadable() const override { return false; }

    char Separator() const { return separator_; }

private:
    // A double quote, the text with each double quote doubled, a double quote.
    static void AppendQuoted(std::string& out, std::string_view text);

    int32_t ColumnCount = 0;
    int32_t ValueIndex = 0;
    std::unique_ptr<TBOMStreamWriter> Writer;
    char separator_;
};

}  // namespace quenvail::app
