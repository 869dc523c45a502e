#pragma once
// The HTML report: a page with a small style sheet and one table, headings in "th" cells,
// values in "td" cells, every text escaped.

#include <memory>
#include <string>

#include "app/reporting/Reporting.Base.h"

namespace quenvail::app {

// The title of the next HTML page; the caller sets it before creating the writer. Main
// thread only.
extern std::string ReportTitle;

// A tag writer that begins with the page's doctype and head and leaves "body" open.
class THTMLWriter : public TTagStreamWriter {
public:
    explicit THTMLWriter(rtl::TStream& stream);
};

class THTMLReportWriter : public TReportWriter {
public:
    explicit THTMLReportWriter(rtl::TStream& stream);

    void BeginTable(std::string_view id, std::string_view caption) override;
    void EndTable() override { Writer->CloseTag(); }
    void BeginRecord() override { Writer->OpenTag("tr"); }
    void EndRecord() override { Writer->CloseTag(); }
    void BeginSummary() override { Writer->OpenTag("tr", "class=\"sum\""); }
    void EndSummary() override { Writer->CloseTag(); }
    void WriteHeader(std::span<const std::string> columns) override;
    void WriteValue(std::string_view value) override { Writer->WriteElement("td", value); }
    using TReportWriter::WriteValue;
    bool IsHumanReadable() const override { return true; }
    // Closes "body" and "html".
    void Finish() override { Writer->CloseAllTags(); }

private:
    std::unique_ptr<THTMLWriter> Writer;
};

}  // namespace quenvail::app
