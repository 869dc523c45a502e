// Saving a 10,000-device catalog in one transaction (one SaveDevice per device, batch:0, or
// one SaveDevices for all, batch:1) and loading it back, beside the sqlite3 command-line program importing the same rows (one transaction of INSERTs on standard
// input) and selecting them, in the same run. Figures are rows per second; the goal is at
// least half the program's rate (at most twice its time), its start-up included. Importing
// the catalog's XML file is timed the same way beside xmllint and sqlite3 together.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/catalog/Core.CatalogExport.h"
#include "core/catalog/Core.CatalogXml.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr int kCatalogDevices = 10000;
constexpr double kCatalogRowRateGoal = 0.5;
constexpr const char* kSqliteCli = "/usr/bin/sqlite3";

using BenchDir = testsupport::TempFolder;

core::TDeviceItem Device(int i) {
    const auto n = static_cast<uint32_t>(i);
    core::TDeviceItem item(net::THWAddr{{0x02, 0x00, 0x00, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}});
    item.Known = i % 3 == 0;
    item.Emailed = i % 7 == 0;
    item.Info = "device " + std::to_string(i) + " on the second floor";
    item.LastSeen = 46000.5 + i / 1440.0;
    item.FirstSeen = 45000.25;
    item.ImageIndex = i % 12 - 1;
    return item;
}

// The catalog in memory, made once: the benchmarks time saving and loading, not making it.
const std::vector<core::TDeviceItem>& Catalog() {
    static const std::vector<core::TDeviceItem> items = [] {
        std::vector<core::TDeviceItem> made;
        for (int i = 0; i < kCatalogDevices; ++i) made.push_back(Device(i));
        return made;
    }();
    return items;
}

// The same rows as SQL text for the command-line program.
std::string ImportScript(const std::string& path) {
    std::ofstream out(path);
    out << "BEGIN;\n";
    for (const core::TDeviceItem& item : Catalog()) {
        out << "INSERT INTO DEVICE (HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN, IMAGE_INDEX) VALUES ('"
            << net::HWAddrToStr(item.HWAddr, ':') << "', " << item.Known << ", " << item.Emailed << ", '" << item.Info
            << "', '" << core::DateToText(item.LastSeen, true) << "', '" << core::DateToText(item.FirstSeen, true)
            << "', " << item.ImageIndex << ");\n";
    }
    out << "COMMIT;\n";
    return path;
}

// One SaveDevice per device, as the program's callers save, or all through SaveDevices.
void SaveAll(core::TDatabase& db, bool batch = false) {
    core::TSQLiteTransaction transaction(db);
    if (batch) {
        std::vector<const core::TDeviceItem*> items;
        for (const core::TDeviceItem& item : Catalog()) items.push_back(&item);
        db.SaveDevices(items);
    } else {
        for (const core::TDeviceItem& item : Catalog()) db.SaveDevice(item);
    }
    transaction.Commit();
}

// Seconds of one run of the command-line program; negative when it failed.
double TimeCli(const std::vector<std::string>& argv, const std::string& input = "") {
    testsupport::RunOptions options;
    options.inputPath = input;
    const auto start = Clock::now();
    const auto result = testsupport::RunProcess(argv, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result.Ok() ? seconds : -1;
}

// Shows our rate beside the program's median rate over a few runs made in the same run.
void Report(benchmark::State& state, double oursSeconds, const std::vector<double>& cliSeconds) {
    const double rows = double(state.iterations()) * kCatalogDevices;
    const double ours = rows / oursSeconds;
    const double theirs = kCatalogDevices / testsupport::Median(cliSeconds);
    state.SetItemsProcessed(int64_t(rows));
    state.counters["ours ms"] = oursSeconds / double(state.iterations()) * 1000;
    state.counters["sqlite3 ms"] = testsupport::Median(cliSeconds) * 1000;
    testsupport::ReportBesidePeer(state, ours, theirs, "sqlite3 rows/s", "sqlite3", kCatalogRowRateGoal);
}

void SaveCatalog(benchmark::State& state) {
    BenchDir dir;
    const std::string script = ImportScript(dir / "import.sql");
    // An empty catalog file is where every run starts, ours and the program's.
    const std::string empty = dir / "empty.db";
    { core::TDatabase db(empty); }

    std::vector<double> cli;
    for (int run = 0; run < 5; ++run) {
        const std::string target = dir / ("cli" + std::to_string(run) + ".db");
        std::filesystem::copy_file(empty, target);
        cli.push_back(TimeCli({kSqliteCli, target}, script));
        if (cli.back() < 0) return state.SkipWithError("sqlite3 could not import the rows");
    }

    double oursSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string target = dir / ("ours" + std::to_string(run++) + ".db");
        std::filesystem::copy_file(empty, target);
        core::TDatabase db(target);
        const auto start = Clock::now();
        SaveAll(db, state.range(0) != 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        oursSeconds += seconds;
    }
    Report(state, oursSeconds, cli);
}
BENCHMARK(SaveCatalog)
    ->ArgName("batch")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void LoadCatalog(benchmark::State& state) {
    BenchDir dir;
    const std::string file = dir / "catalog.db";
    {
        core::TDatabase db(file);
        SaveAll(db);
    }

    std::vector<double> cli;
    for (int run = 0; run < 5; ++run) {
        cli.push_back(TimeCli({kSqliteCli, file, "SELECT * FROM DEVICE"}));
        if (cli.back() < 0) return state.SkipWithError("sqlite3 could not select the rows");
    }

    core::TDatabase db(file);
    double oursSeconds = 0;
    for (auto _ : state) {
        core::TDeviceDict catalog;
        const auto start = Clock::now();
        catalog.LoadFromDatabase(db);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        oursSeconds += seconds;
        if (catalog.Count() != size_t(kCatalogDevices)) return state.SkipWithError("the catalog lost rows");
    }
    Report(state, oursSeconds, cli);
}
BENCHMARK(LoadCatalog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Importing the catalog's XML file of 10,000 entries into an empty catalog and database
// (reading and checking the file, then the one transaction), beside xmllint checking the same
// file plus the sqlite3 program inserting the same rows in one transaction, in the same run.
void ImportCatalogXml(benchmark::State& state) {
    BenchDir dir;
    const std::string script = ImportScript(dir / "import.sql");
    const std::string xml = dir / "catalog.xml";
    {
        std::vector<const core::TDeviceItem*> entries;
        for (const core::TDeviceItem& item : Catalog()) entries.push_back(&item);
        core::ExportCatalogXml(entries, xml);
    }
    const std::string empty = dir / "empty.db";
    { core::TDatabase db(empty); }

    std::vector<double> peer;
    for (int run = 0; run < 5; ++run) {
        const std::string target = dir / ("cli" + std::to_string(run) + ".db");
        std::filesystem::copy_file(empty, target);
        const double lint = TimeCli({"xmllint", "--noout", xml});
        const double insert = TimeCli({kSqliteCli, target}, script);
        if (lint < 0 || insert < 0) return state.SkipWithError("xmllint or sqlite3 failed");
        peer.push_back(lint + insert);
    }

    double oursSeconds = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string target = dir / ("ours" + std::to_string(run++) + ".db");
        std::filesystem::copy_file(empty, target);
        core::TDatabase db(target);
        core::TDeviceDict catalog;
        const auto start = Clock::now();
        std::ifstream in(xml, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        core::TCatalogXmlContent content;
        if (!core::ReadCatalogXml(bytes, content)) return state.SkipWithError("the exported file did not read");
        core::MergeCatalogXml(content, catalog, db);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        oursSeconds += seconds;
        if (catalog.Count() != size_t(kCatalogDevices)) return state.SkipWithError("the import lost entries");
    }
    const double rows = double(state.iterations()) * kCatalogDevices;
    state.SetItemsProcessed(int64_t(rows));
    state.counters["ours ms"] = oursSeconds / double(state.iterations()) * 1000;
    state.counters["xmllint+sqlite3 ms"] = testsupport::Median(peer) * 1000;
    testsupport::ReportBesidePeer(state, rows / oursSeconds, kCatalogDevices / testsupport::Median(peer),
                                  "xmllint+sqlite3 rows/s", "xmllint+sqlite3", kCatalogRowRateGoal);
}
BENCHMARK(ImportCatalogXml)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
