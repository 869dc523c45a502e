#pragma once
// The element names of the XML report and the member names of the JSON report, made from
// the column headings: lower case, spaces as "-" ("IP address" gives ip-address), and
// always a valid XML name, so that translated headings with apostrophes, parentheses or a
// leading digit still give a well-formed file. And what both reports share: each value is
// written under the name of its column, records and the summary are nested containers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/reporting/Reporting.Base.h"

namespace quenvail::app {

// The heading in Unicode lower case (simple case mapping, the same in every locale); then
// each character that is no XML name character, and the colon (a namespace prefix to the
// readers of namespaces), becomes "-"; a name that does not begin with a name start
// character gets a leading "_", the empty heading too. Valid names stay as they are.
std::string ColumnName(std::string_view heading);

std::vector<std::string> ColumnNames(std::span<const std::string> headings);

// A report whose values are named after their columns, over a writer of nested containers
// (elements or JSON containers) that the subclass reaches through the operations below.
class TNamedColumnsReportWriter : public TReportWriter {
public:
    void BeginRecord() override { OpenRecord(); }
    void EndRecord() override;
    // Closes the records' container and opens the one named "summary".
    void BeginSummary() override;
    void EndSummary() override { EndRecord(); }
    // Closes what the table opened.
    void EndTable() override;
    // Takes the names from the headings; writes nothing.
    void WriteHeader(std::span<const std::string> columns) override { ColumnNames = app::ColumnNames(columns); }
    // The value under its column's name; a value past the last column is dropped.
    void WriteValue(std::string_view value) override;
    using TReportWriter::WriteValue;
    bool IsHumanReadable() const override { return false; }

protected:
    virtual int32_t Depth() const = 0;
    virtual void OpenRecord() = 0;
    virtual void OpenSummary() = 0;
    virtual void Close() = 0;
    virtual void WriteNamed(std::string_view name, std::string_view value) = 0;

    int32_t ValueIndex = 0;
    int32_t TableDepth = 0;  // the writer's depth when the table began
    std::vector<std::string> ColumnNames;
};

}  // namespace quenvail::app
