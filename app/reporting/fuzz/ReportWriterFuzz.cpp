// Arbitrary UTF-8 headings, caption and cells written through the JSON and XML reports; the
// JSON file, read back by the project's JSON parser, must hold every cell as written under
// the member name made from its heading. Input: one byte for the number of columns (1 to 8),
// then fields separated by the byte FF (never part of UTF-8): the headings, the caption,
// then the cells row by row. Inputs with a field that is not UTF-8 are skipped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/reporting/Reporting.JSON.h"
#include "app/reporting/Reporting.Names.h"
#include "app/reporting/Reporting.XML.h"
#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;

namespace ReportWriterFuzz {

using quenvail::fuzzing::Require;

bool IsUtf8(std::string_view text) {
    try {
        core::Utf8ToUnicode(text, false);
        return true;
    } catch (const core::EXmlJsonUnicodeError&) {
        return false;
    }
}

void WriteReport(app::TReportWriter& writer, std::string_view caption, const std::vector<std::string>& headings,
                 const std::vector<std::vector<std::string>>& rows) {
    writer.BeginTable("export", caption);
    writer.WriteHeader(headings);
    for (const auto& row : rows) {
        writer.BeginRecord();
        for (const std::string& cell : row) writer.WriteValue(cell);
        writer.EndRecord();
    }
    writer.EndTable();
    writer.Finish();
}

// A string member holds the cell's text; a number member the cell itself as its text.
void RequireValue(const core::TJsonNode* node, const std::string& cell) {
    Require(node != nullptr);
    if (node->Kind == core::TJsonNodeKind::jkNumber) {
        Require(app::TJsonWriter::IsCanonicalInteger(cell));
        Require(core::UnicodeToUtf8(node->Value) == cell);
    } else {
        Require(node->Kind == core::TJsonNodeKind::jkString);
        Require(core::UnicodeToUtf8(node->GetString()) == cell);
    }
}

}  // namespace ReportWriterFuzz

QUENVAIL_FUZZ_TARGET(ReportWriterFuzz) {
    if (size < 1) return 0;
    const size_t columns = data[0] % 8 + 1;
    std::vector<std::string> fields(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    for (const std::string& field : fields)
        if (!IsUtf8(field)) return 0;
    fields.resize(std::max(fields.size(), columns + 1));
    const std::vector<std::string> headings(fields.begin(), fields.begin() + static_cast<ptrdiff_t>(columns));
    const std::string caption = fields[columns];
    std::vector<std::vector<std::string>> rows;
    for (size_t at = columns + 1; at < fields.size(); at += columns) {
        rows.emplace_back();
        for (size_t c = 0; c < columns; ++c) rows.back().push_back(at + c < fields.size() ? fields[at + c] : "");
    }

    rtl::TMemoryStream xml;
    {
        app::TXMLReportWriter writer(xml);
        WriteReport(writer, caption, headings, rows);
    }
    rtl::TMemoryStream json;
    {
        app::TJSONReportWriter writer(json);
        WriteReport(writer, caption, headings, rows);
    }

    core::TJsonDocument document;
    document.ParseUTF8(std::string_view(reinterpret_cast<const char*>(json.Memory()), json.Bytes().size()));
    const core::TJsonNode* tables = document.Root->Find(u"tables");
    Require(tables != nullptr && tables->Count == 1);
    const core::TJsonNode* table = tables->FirstChild;
    if (!caption.empty()) RequireValue(table->Find(u"caption"), caption);
    const core::TJsonNode* records = table->Find(u"records");
    Require(records != nullptr && records->Count == static_cast<int32_t>(rows.size()));
    const core::TJsonNode* record = records->FirstChild;
    for (const auto& row : rows) {
        Require(record->Count == static_cast<int32_t>(columns));
        const core::TJsonNode* member = record->FirstChild;
        for (size_t c = 0; c < columns; ++c) {
            Require(member->Name == core::Utf8ToUnicode(app::ColumnName(headings[c]), false));
            RequireValue(member, row[c]);
            member = member->NextSibling;
        }
        record = record->NextSibling;
    }
    return 0;
}
