// A hostile table written into files in all five formats and read back by other programs:
// python's json, csv, xml.etree and html.parser must give every cell exactly as written (and
// the plain text its columns), xmllint and tidy must find the XML and HTML files
// well-formed. And a stream that fails part-way.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/reporting/Reporting.CSV.h"
#include "app/reporting/Reporting.HTML.h"
#include "app/reporting/Reporting.JSON.h"
#include "app/reporting/Reporting.Names.h"
#include "app/reporting/Reporting.TXT.h"
#include "app/reporting/Reporting.XML.h"
#include "app/reporting/tests/ReportTestTable.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::app;
using app::testing::ReportTable;
using testsupport::RunProcess;

namespace {

const std::string kOracle = QUENVAIL_SOURCE_DIR "/app/reporting/tests/report_oracle.py";

ReportTable HostileTable() {
    std::string longCell;
    while (longCell.size() < 10000) longCell += "<&'\"ä\r\n,;\t x";
    longCell.resize(10000);
    ReportTable table;
    table.caption = "Devices <\"&'> ; , =cmd Ärger";
    table.headings = {"IP address", "Name \"quoted\"", "Größe (MB)", "1st seen", "D'Artagnan", "a;b,c"};
    table.rows = {
        {"192.168.1.10", "say \"hi\"", "<script>", "a & b", "it's", "x,y;z"},
        {"0042", "001122334455", "-7", "=cmd|' /C calc'!A0", "line\r\nbreak", "tab\there"},
        {"", " leading and trailing ", "\"", "'", "&amp;", "lone\rreturn\nand feed"},
        {"ÄÖÜ ß 名前 😀", "]]>", "-->", "=1+2", "18446744073709551616", "0"},
        {longCell, "7.5", "", ";", ",", "\\back\\slash"},
    };
    return table;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The report written straight into a new file, as the list windows save one.
template <class W>
void WriteReportFile(const std::string& path, const ReportTable& table) {
    rtl::TFileStream file(path, rtl::TFileStream::TMode::fmCreate);
    W writer(file);
    app::testing::WriteTable(writer, table);
}

std::string HexLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ' ';
        line += rtl::HexLower(fields[i]);
    }
    return line + "\n";
}

TEST(ReportReadBackTest, HostileTableReadsBackInEveryFormat) {
    const ReportTable table = HostileTable();
    testsupport::TempFolder folder("qv-report");
    const char separator = CsvListSeparator();

    ReportTitle = table.caption;
    WriteReportFile<THTMLReportWriter>(folder / "report.html", table);
    ReportTitle.clear();
    WriteReportFile<TCSVReportWriter>(folder / "report.csv", table);
    // And with the separator of the decimal-comma locales, where the other cells need quotes.
    {
        rtl::TFileStream file(folder / "report.semicolon.csv", rtl::TFileStream::TMode::fmCreate);
        TCSVReportWriter writer(file, ';');
        app::testing::WriteTable(writer, table);
    }
    WriteReportFile<TXMLReportWriter>(folder / "report.xml", table);
    WriteReportFile<TJSONReportWriter>(folder / "report.json", table);
    ReportTable flat = table;  // plain text keeps a cell on its line
    for (auto& row : flat.rows)
        for (std::string& cell : row) std::replace_if(cell.begin(), cell.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    WriteReportFile<TTextReportWriter>(folder / "report.txt", flat);

    std::string expected = HexLine({table.caption}) + HexLine({std::string(1, separator)}) +
                           HexLine(table.headings) + HexLine(ColumnNames(table.headings));
    for (const auto& row : table.rows) expected += HexLine(row);
    WriteFile(folder / "table.hex", expected);

    const auto oracle = RunProcess({testsupport::kPython3, kOracle, folder.Path()}, std::chrono::seconds(30));
    EXPECT_TRUE(oracle.Ok()) << oracle.Describe() << "\n" << oracle.out;

    const auto xmllint = RunProcess({"xmllint", "--noout", folder / "report.xml"});
    EXPECT_TRUE(xmllint.Ok()) << xmllint.Describe();
    // tidy answers 1 for warnings and 2 for errors; the page gives neither.
    const auto tidy = RunProcess({"tidy", "-q", "-e", folder / "report.html"});
    EXPECT_TRUE(tidy.Ok()) << tidy.Describe() << tidy.out;
}

// A file system that fills up after a given number of bytes.
class FullStream : public rtl::TMemoryStream {
public:
    explicit FullStream(size_t room) : room_(room) {}
    size_t Write(const void* buffer, size_t count) override {
        if (Size() + static_cast<int64_t>(count) > static_cast<int64_t>(room_))
            throw rtl::EStreamError("Stream write error");
        return TMemoryStream::Write(buffer, count);
    }

private:
    size_t room_;
};

TEST(ReportReadBackTest, FailingWriteReachesTheCallerAndKeepsWhatWasWritten) {
    const ReportTable table = HostileTable();
    for (const size_t room : {size_t{0}, size_t{20}, size_t{200}, size_t{11000}}) {
        SCOPED_TRACE(room);
        FullStream html(room), xml(room), json(room), csv(room);
        ReportTitle = table.caption;
        auto attempt = [&](auto make) {
            try {
                auto writer = make();
                app::testing::WriteTable(*writer, table);
                ADD_FAILURE() << "the full stream did not stop the writer";
            } catch (const rtl::EStreamError&) {
                // Destroying the writer after the failure writes what fits or nothing.
            }
        };
        attempt([&] { return std::make_unique<THTMLReportWriter>(html); });
        attempt([&] { return std::make_unique<TXMLReportWriter>(xml); });
        attempt([&] { return std::make_unique<TJSONReportWriter>(json); });
        attempt([&] { return std::make_unique<TCSVReportWriter>(csv); });
        ReportTitle.clear();
        EXPECT_LE(json.Size(), static_cast<int64_t>(room));
        if (room >= 200) {
            EXPECT_GT(json.Size(), 100) << "what was written stays";
        }
    }
}

}  // namespace
