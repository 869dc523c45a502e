#pragma once
// A table to write through the report writers, and the writing itself, as the list windows
// drive it: BeginTable("export", caption), the headings, the records, an optional summary,
// EndTable, Finish.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reporting/Reporting.Base.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::app::testing {

struct ReportTable {
    std::string caption;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> summary;
};

inline void WriteTable(TReportWriter& writer, const ReportTable& table) {
    writer.BeginTable("export", table.caption);
    writer.WriteHeader(table.headings);
    for (const auto& row : table.rows) {
        writer.BeginRecord();
        for (const std::string& value : row) writer.WriteValue(value);
        writer.EndRecord();
    }
    if (table.summary) {
        writer.BeginSummary();
        for (const std::string& value : *table.summary) writer.WriteValue(value);
        writer.EndSummary();
    }
    writer.EndTable();
    writer.Finish();
}

// The whole file a writer of type W (made on the stream with the extra arguments) writes.
template <class W, class... Args>
std::string ReportText(const ReportTable& table, Args&&... args) {
    rtl::TMemoryStream stream;
    {
        W writer(stream, std::forward<Args>(args)...);
        WriteTable(writer, table);
    }
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

}  // namespace quenvail::app::testing
