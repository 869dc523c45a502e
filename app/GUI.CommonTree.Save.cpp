// Saving a list to a file through the report writers.

#include <charconv>
#include <memory>

#include "app/GUI.CommonTree.h"
#include "app/reporting/Reporting.CSV.h"
#include "app/reporting/Reporting.HTML.h"
#include "app/reporting/Reporting.JSON.h"
#include "app/reporting/Reporting.TXT.h"
#include "app/reporting/Reporting.XML.h"
#include "core/i18n/Core.Lang.h"
#include "platform/rtl/Rtl.Streams.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/widgets/Widgets.Dialogs.h"

namespace quenvail::app {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && rtl::SameText(text.substr(text.size() - ending.size()), ending);
}

// The writer the file name's extension names; plain text for any other.
std::unique_ptr<TReportWriter> NewWriterFor(std::string_view fileName, rtl::TStream& stream) {
    if (EndsWithIgnoringCase(fileName, ".htm") || EndsWithIgnoringCase(fileName, ".html"))
        return std::make_unique<THTMLReportWriter>(stream);
    if (EndsWithIgnoringCase(fileName, ".csv")) return std::make_unique<TCSVReportWriter>(stream);
    if (EndsWithIgnoringCase(fileName, ".xml")) return std::make_unique<TXMLReportWriter>(stream);
    if (EndsWithIgnoringCase(fileName, ".json")) return std::make_unique<TJSONReportWriter>(stream);
    return std::make_unique<TTextReportWriter>(stream);
}

// A cell goes to the integer overload only in the one decimal form it would be written back
// in: parsing "0800" or "+1" as a number would change the text the list shows.
void WriteCell(TReportWriter& writer, std::string_view text) {
    if (TJsonWriter::IsCanonicalInteger(text)) {
        int64_t value = 0;
        const char* end = text.data() + text.size();
        const auto result = std::from_chars(text.data(), end, value);
        if (result.ec == std::errc() && result.ptr == end) {
            writer.WriteValue(value);
            return;
        }
    }
    writer.WriteValue(text);
}

}  // namespace

void TRamulStringTree::SaveToFile() {
    // Nothing of the list is touched once the dialog runs: its answer may come after the
    // list's window is gone.
    const TSaveContent content = ContentToSave();
    widgets::TSaveDialog dialog;
    std::string filter;
    for (const char* part : {"TXT", "*.txt", "CSV", "*.csv", "HTML", "*.htm", "XML", "*.xml", "JSON", "*.json"})
        filter += (filter.empty() ? "" : "|") + core::Translate(part);
    dialog.SetFilter(filter);
    dialog.DefaultExt = ".txt";
    if (ownerForm_ != nullptr) dialog.Owner = ownerForm_->Window();
    if (!dialog.Execute()) return;
    WriteContent(content, dialog.FileName);
}

void TRamulStringTree::SaveToFile(const std::string& fileName) { WriteContent(ContentToSave(), fileName); }

TRamulStringTree::TSaveContent TRamulStringTree::ContentToSave() {
    TSaveContent content;
    content.Title = caption_;
    if (ownerForm_ != nullptr) content.WindowCaption = ownerForm_->Caption();
    const tree::TColumnsArray columns = Header().Columns().CollectVisibleColumns();
    for (const tree::TRamulTreeColumn* column : columns) content.Headings.push_back(column->Text());
    for (tree::PRamulNode node : WalkVisibleNodes(nullptr, true, false)) {
        std::vector<std::string>& plain = content.PlainRows.emplace_back();
        std::vector<std::string>& shown = content.ShownRows.emplace_back();
        for (const tree::TRamulTreeColumn* column : columns) {
            // Each cell starts empty, as in the copy texts.
            RaiseGetText(node, column->Index(), tree::TRSTTextType::ttStatic, plain.emplace_back());
            RaiseGetText(node, column->Index(), tree::TRSTTextType::ttNormal, shown.emplace_back());
        }
    }
    return content;
}

void TRamulStringTree::WriteContent(const TSaveContent& content, const std::string& fileName) {
    ReportTitle = content.Title;
    rtl::TFileStream file(fileName, rtl::TFileStream::TMode::fmCreate);
    const std::unique_ptr<TReportWriter> writer = NewWriterFor(fileName, file);
    // The comma-separated file takes the cells' plain texts, the other formats what is shown.
    const bool plain = dynamic_cast<TCSVReportWriter*>(writer.get()) != nullptr;
    writer->BeginTable("export", content.WindowCaption);
    writer->WriteHeader(content.Headings);
    for (const std::vector<std::string>& row : plain ? content.PlainRows : content.ShownRows) {
        writer->BeginRecord();
        for (const std::string& cell : row) WriteCell(*writer, cell);
        writer->EndRecord();
    }
    writer->EndTable();
    // The end of the file written here, where a failing write reaches the caller.
    writer->Finish();
}

}  // namespace quenvail::app
