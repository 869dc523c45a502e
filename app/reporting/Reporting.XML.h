#pragma once
// The XML report: a "root" element holding the table, its caption, the records (one element
// per record, one element per value named after its column) and an optional summary.

#include <memory>
#include <string>
#include <vector>

#include "app/reporting/Reporting.Base.h"

namespace quenvail::app {

// A tag writer that begins with the XML declaration and leaves "root" open.
class TXMLWriter : public TTagStreamWriter {
public:
    explicit TXMLWriter(rtl::TStream& stream);

    // As the tag writer's, and a carriage return as "&#13;": readers turn a raw CR LF in
    // text into LF, so a value's line breaks would not read back as written.
    void AppendEscaped(std::string& out, std::string_view text) const override;
};

class TXMLReportWriter : public TReportWriter {
public:
    explicit TXMLReportWriter(rtl::TStream& stream);

    // Opens "table" (with the id), writes the caption when there is one, opens "records".
    void BeginTable(std::string_view id, std::string_view caption) override;
    // Closes what the table opened.
    void EndTable() override;
    void BeginRecord() override { Writer->OpenTag("record"); }
    void EndRecord() override;
    // Closes "records" and opens "summary".
    void BeginSummary() override;
    void EndSummary() override;
    // Takes the element names from the headings (Reporting.Names.h); writes nothing.
    void WriteHeader(std::span<const std::string> columns) override;
    // One element named after the value's column; a value past the last column is dropped.
    void WriteValue(std::string_view value) override;
    using TReportWriter::WriteValue;
    bool IsHumanReadable() const override { return false; }
    // Closes "root".
    void Finish() override { Writer->CloseAllTags(); }

private:
    int32_t ValueIndex = 0;
    int32_t TableDepth = 0;
    std::vector<std::string> ColumnNames;
    std::unique_ptr<TXMLWriter> Writer;
};

}  // namespace quenvail::app
