#pragma once
// The plain-text report: a caption line, then the table with right-aligned columns, each as
// wide as its longest text in characters (code points), a rule of "=" under the headings.
// The whole table is held until EndTable, as the widths are known only then.

#include <memory>
#include <string>
#include <vector>

#include "app/reporting/Reporting.Base.h"

namespace quenvail::app {

class TTextReportWriter : public TReportWriter {
public:
    // Begins the stream with the UTF-8 mark when it is empty.
    explicit TTextReportWriter(rtl::TStream& stream);

    // Writes the caption line (Id is not used); an empty caption gives an empty line.
    void BeginTable(std::string_view id, std::string_view caption) override;
    // Lays the whole table out.
    void EndTable() override;
    void BeginRecord() override { ValueIndex = 0; }
    void EndRecord() override {}
    void BeginSummary() override { ValueIndex = 0; }
    void EndSummary() override {}
    void WriteHeader(std::span<const std::string> columns) override;
    // Values past the last column are dropped.
    void WriteValue(std::string_view value) override;
    using TReportWriter::WriteValue;
    bool IsHumanReadable() const override { return true; }

private:
    int32_t ValueIndex = 0;
    // Per column its heading, then its values in record order.
    std::vector<std::vector<std::string>> Columns;
    std::unique_ptr<TBOMStreamWriter> Writer;
};

}  // namespace quenvail::app
