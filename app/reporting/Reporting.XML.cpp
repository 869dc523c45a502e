// The XML report.

#include "app/reporting/Reporting.XML.h"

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

}  // namespace quenvail::app
