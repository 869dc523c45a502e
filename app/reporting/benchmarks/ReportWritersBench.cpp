// Writing a device list of 100,000 rows and seven columns (address, MAC, ping time, name,
// comment, first seen, vendor; made from a fixed seed, a few cells with characters to escape)
// to memory: the JSON report beside nlohmann::json's dump(1) of the same table, and the XML
// report beside libxml2's xmlTextWriter with indentation writing the same elements, in the
// same run. Figures are rows per second (medians of the iterations); the goal for each is at
// least the peer's rate. JSON arg 0 times the peer's dump alone, of a tree built beforehand
// (the goal); arg 1 times building the peer's tree from the rows as well (no goal).

#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/reporting/Reporting.JSON.h"
#include "app/reporting/Reporting.Names.h"
#include "app/reporting/Reporting.XML.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr size_t kRows = 100000;
constexpr double kRowRateGoal = 1.0;

struct Table {
    std::vector<std::string> headings{"IP address", "MAC address", "Ping time", "Name",
                                      "Comment",    "First Seen",  "Vendor"};
    std::vector<std::vector<std::string>> rows;
};

const char* const kDeviceNames[] = {"printer", "router", "Living room TV", "nas-01", "phone of Anna", "camera <garden>",
                              "0042", "Büro-PC"};
const char* const kVendors[] = {"Acme Networks", "Hewlett & Packard", "Müller GmbH", "Intel Corporate", "Apple, Inc."};
const char* const kComments[] = {"", "", "kept", "Bob's laptop", "\"guest\"", "upstairs"};

const Table& DeviceTable() {
    static const Table table = [] {
        Table t;
        std::mt19937 engine(20261214);
        t.rows.reserve(kRows);
        for (size_t i = 0; i < kRows; ++i) {
            const uint32_t r = static_cast<uint32_t>(engine());
            char mac[13];
            std::snprintf(mac, sizeof mac, "0011%08X", static_cast<unsigned>(engine()));
            t.rows.push_back({"10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                  std::to_string(i & 255),
                              mac, std::to_string(r % 300), kDeviceNames[r % 8], kComments[(r >> 4) % 6],
                              "2026-12-" + std::to_string(10 + (r >> 8) % 20) + " 19:30:00", kVendors[(r >> 12) % 5]});
        }
        return t;
    }();
    return table;
}

// Each iteration does the work both ways, one right after the other; each side times its own
// work and returns the seconds (negative when its result is wrong).
template <typename Ours, typename Theirs>
void RunBesidePeer(benchmark::State& state, const std::string& peer, double goal, Ours&& ours, Theirs&& theirs) {
    std::vector<double> oursSeconds;
    std::vector<double> theirsSeconds;
    for (auto _ : state) {
        oursSeconds.push_back(ours());
        if (oursSeconds.back() < 0) return state.SkipWithError("our result is wrong");
        state.SetIterationTime(oursSeconds.back());
        theirsSeconds.push_back(theirs());
        if (theirsSeconds.back() < 0) return state.SkipWithError("the peer's result is wrong");
    }
    const double oursRate = double(kRows) / testsupport::Median(oursSeconds);
    state.counters["ours rows/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, double(kRows) / testsupport::Median(theirsSeconds), peer + " rows/s", peer,
                                  goal);
}

void WriteTable(app::TReportWriter& writer, const Table& table) {
    writer.BeginTable("export", "Devices");
    writer.WriteHeader(table.headings);
    for (const auto& row : table.rows) {
        writer.BeginRecord();
        for (const std::string& cell : row) writer.WriteValue(cell);
        writer.EndRecord();
    }
    writer.EndTable();
    writer.Finish();
}

// Ours: the whole report into a memory stream.
template <typename Writer>
double OursSeconds(size_t minimumSize) {
    rtl::TMemoryStream stream;
    const auto start = Clock::now();
    {
        Writer writer(stream);
        WriteTable(writer, DeviceTable());
    }
    const double seconds = testsupport::SecondsSince(start);
    return stream.Bytes().size() > minimumSize ? seconds : -1;
}

// The peer's tree of the same table: cells that our writer writes as numbers are numbers.
nlohmann::json PeerTree(const Table& table) {
    const std::vector<std::string> names = app::ColumnNames(table.headings);
    nlohmann::json records = nlohmann::json::array();
    for (const auto& row : table.rows) {
        nlohmann::json record = nlohmann::json::object();
        for (size_t c = 0; c < row.size(); ++c) {
            if (app::TJsonWriter::IsCanonicalInteger(row[c]))
                record[names[c]] = std::stoll(row[c]);
            else
                record[names[c]] = row[c];
        }
        records.push_back(std::move(record));
    }
    nlohmann::json table_ = {{"id", "export"}, {"caption", "Devices"}, {"records", std::move(records)}};
    return nlohmann::json{{"tables", nlohmann::json::array({std::move(table_)})}};
}

void JsonReport(benchmark::State& state) {
    const Table& table = DeviceTable();
    const bool withBuild = state.range(0) == 1;
    const nlohmann::json built = withBuild ? nlohmann::json() : PeerTree(table);
    RunBesidePeer(
        state, "nlohmann", withBuild ? 0 : kRowRateGoal, [&] { return OursSeconds<app::TJSONReportWriter>(kRows * 100); },
        [&] {
            const auto start = Clock::now();
            std::string text;
            if (withBuild)
                text = PeerTree(table).dump(1);
            else
                text = built.dump(1);
            const double seconds = testsupport::SecondsSince(start);
            return text.size() > kRows * 100 ? seconds : -1;
        });
}
BENCHMARK(JsonReport)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void XmlReport(benchmark::State& state) {
    const Table& table = DeviceTable();
    const std::vector<std::string> names = app::ColumnNames(table.headings);
    auto x = [](const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); };
    RunBesidePeer(
        state, "libxml2", kRowRateGoal, [&] { return OursSeconds<app::TXMLReportWriter>(kRows * 100); },
        [&] {
            const auto start = Clock::now();
            xmlBufferPtr buffer = xmlBufferCreate();
            xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
            xmlTextWriterSetIndent(writer, 1);
            xmlTextWriterSetIndentString(writer, BAD_CAST " ");
            xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
            xmlTextWriterStartElement(writer, BAD_CAST "root");
            xmlTextWriterStartElement(writer, BAD_CAST "table");
            xmlTextWriterWriteAttribute(writer, BAD_CAST "id", BAD_CAST "export");
            xmlTextWriterWriteElement(writer, BAD_CAST "caption", BAD_CAST "Devices");
            xmlTextWriterStartElement(writer, BAD_CAST "records");
            for (const auto& row : table.rows) {
                xmlTextWriterStartElement(writer, BAD_CAST "record");
                for (size_t c = 0; c < row.size(); ++c) xmlTextWriterWriteElement(writer, x(names[c]), x(row[c]));
                xmlTextWriterEndElement(writer);
            }
            xmlTextWriterEndDocument(writer);
            xmlFreeTextWriter(writer);
            const size_t size = static_cast<size_t>(xmlBufferLength(buffer));
            const double seconds = testsupport::SecondsSince(start);
            xmlBufferFree(buffer);
            return size > kRows * 100 ? seconds : -1;
        });
}
BENCHMARK(XmlReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
