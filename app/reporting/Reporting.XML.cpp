// The XML report.

#include "app/reporting/Reporting.XML.h"

#include "app/reporting/Reporting.Names.h"

namespace quenvail::app {

TXMLWriter::TXMLWriter(rtl::TStream& stream) : TTagStreamWriter(stream) {
    WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    OpenTag("root");
}

void TXMLWriter::AppendEscaped(std::string& out, std::string_view text) const {
    if (text.find('\r') == std::string_view::npos) return TTagStreamWriter::AppendEscaped(out, text);
    std::string escaped;
    TTagStreamWriter::AppendEscaped(escaped, text);
    AppendReplacing(out, escaped, '\r', "&#13;");
}

TXMLReportWriter::TXMLReportWriter(rtl::TStream& stream) : Writer(std::make_unique<TXMLWriter>(stream)) {}

void TXMLReportWriter::BeginTable(std::string_view id, std::string_view caption) {
    TableDepth = Writer->Depth();
    Writer->OpenTag("table", Writer->IdAttribute(id));
    if (!caption.empty()) Writer->WriteElement("caption", caption);
    Writer->OpenTag("records");
}

void TXMLReportWriter::EndTable() {
    while (Writer->Depth() > TableDepth) Writer->CloseTag();
}

void TXMLReportWriter::EndRecord() {
    Writer->CloseTag();
    ValueIndex = 0;
}

void TXMLReportWriter::BeginSummary() {
    Writer->CloseTag();
    Writer->OpenTag("summary");
}

void TXMLReportWriter::EndSummary() {
    Writer->CloseTag();
    ValueIndex = 0;
}

void TXMLReportWriter::WriteHeader(std::span<const std::string> columns) { ColumnNames = app::ColumnNames(columns); }

void TXMLReportWriter::WriteValue(std::string_view value) {
    if (ValueIndex >= 0 && static_cast<size_t>(ValueIndex) < ColumnNames.size())
        Writer->WriteElement(ColumnNames[static_cast<size_t>(ValueIndex)], value);
    ++ValueIndex;
}

}  // namespace quenvail::app
