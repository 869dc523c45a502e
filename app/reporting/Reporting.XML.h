#pragma once
// The XML report: a "root" element holding the table, its caption, the records (one element
// per record, one element per value named after its column) and an optional summary.

#include <memory>
#include <string>

#include "app/reporting/Reporting.Names.h"

namespace quenvail::app {

// A tag writer that begins with the XML declaration and leaves "root" open.
class TXMLWriter : public TTagStreamWriter {
public:
    explicit TXMLWriter(rtl::TStream& stream);

    // As the tag writer's, and a carriage return as "&#13;": readers turn a raw CR LF in
    // text into LF, so a value's line breaks would not read back as written.
    void AppendEscaped(std::string& out, std::string_view text) const override;
};

class TXMLReportWriter : public TNamedColumnsReportWriter {
public:
    explicit TXMLReportWriter(rtl::TStream& stream);

    // Opens "table" (with the id), writes the caption when there is one, opens "records".
    void BeginTable(std::string_view id, std::string_view caption) override;
    // Closes "root".
    void Finish() override { Writer->CloseAllTags(); }

protected:
    int32_t Depth() const override { return Writer->Depth(); }
    void OpenRecord() override { Writer->OpenTag("record"); }
    void OpenSummary() override { Writer->OpenTag("summary"); }
    void Close() override { Writer->CloseTag(); }
    void WriteNamed(std::string_view name, std::string_view value) override { Writer->WriteElement(name, value); }

private:
    std::unique_ptr<TXMLWriter> Writer;
};

}  // namespace quenvail::app
