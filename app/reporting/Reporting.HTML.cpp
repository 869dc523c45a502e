// The HTML report.

#include "app/reporting/Reporting.HTML.h"

namespace quenvail::app {

// Builds the page from the outside in: the THTMLWriter constructor writes the whole head and
// leaves "html" and "body" open, and THTMLReportWriter nests the table, its rows and cells inside
// them. The title is read once, in that constructor, so a later change does not reach the page.
std::string ReportTitle;

namespace {

// WriteElement escapes this text, and browsers do not decode entities inside "style", so it has to
// stay free of quotes, "&", "<" and ">".
constexpr std::string_view kStyleSheet =
    "th { background-color: gold; }\r\n"
    "td { background-color: lightyellow; padding: 10px; }\r\n"
    ".sum {font-weight: bold; }\r\n"
    "table { border-spacing: 2px; }";

}  // namespace

THTMLWriter::THTMLWriter(rtl::TStream& stream) : TTagStreamWriter(stream) {
    WriteLine("<!DOCTYPE html>");
    OpenTag("html");
    OpenTag("head");
    OpenVoidTag("meta", "charset=\"UTF-8\"");
    WriteElement("title", ReportTitle);
    WriteElement("style", kStyleSheet);
    CloseTag();
    OpenTag("body");
}

THTMLReportWriter::THTMLReportWriter(rtl::TStream& stream) : Writer(std::make_unique<THTMLWriter>(stream)) {}

void THTMLReportWriter::BeginTable(std::string_view id, std::string_view caption) {
    Writer->OpenTag("table", Writer->IdAttribute(id));
    if (!caption.empty()) Writer->WriteElement("caption", caption);
}

void THTMLReportWriter::WriteHeader(std::span<const std::string> columns) {
    Writer->OpenTag("tr");
    for (const std::string& heading : columns) Writer->WriteElement("th", heading);
    Writer->CloseTag();
}

}  // namespace quenvail::app
