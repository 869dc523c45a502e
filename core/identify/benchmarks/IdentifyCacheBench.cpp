// A cache look-up of the identification client that reaches the database (the memory cache
// is emptied before each one, so every look-up prepares the SELECT, binds the MAC, steps,
// reads and parses RESULT, and fills the memory cache again), beside the same SELECT run
// through SQLite's C API on a connection of its own to the same file (prepare, bind, step,
// read RESULT, finalize), in the same run. The cache holds 2,000 answers; both sides look up
// the same MACs in the same order. Figures are look-ups per second (medians of the
// iterations); the goal is at least two thirds of the direct rate (at most 1.5 times its
// time).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 2000;
constexpr int kLookups = 5000;
constexpr double kCachedLookupGoal = 1.0 / 1.5;
constexpr const char* kSelect = "SELECT * FROM MAPPING WHERE MAC = :MAC AND CREATED >= datetime('now', '-1 month')";

net::THWAddr Mac(int i) {
    const auto n = static_cast<uint32_t>(i);
    return net::THWAddr{{0x02, 0x77, 0x00, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}};
}

core::TDeviceId Answer(int i) {
    core::TDeviceId id;
    id.DeviceType = i % 2 ? "ROUTER" : "PRINTER";
    id.Brand = "Acme " + std::to_string(i % 37);
    id.Model = "Model " + std::to_string(i);
    id.OsName = "Linux";
    id.TypeName = "Wireless router";
    id.Source = core::TDeviceIdSource::idsOnline;
    return id;
}

// Every row once, in a scattered order that both sides share.
std::vector<net::THWAddr> LookupOrder() {
    std::vector<net::THWAddr> order;
    for (int i = 0; i < kLookups; ++i) order.push_back(Mac((i * 7919) % kRows));
    return order;
}

// The direct side: returns the rows found (each read as text).
int DirectLookups(sqlite3* db, const std::vector<std::string>& hexMacs) {
    int found = 0;
    for (const std::string& hex : hexMacs) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr) != SQLITE_OK) return -1;
        sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, ":MAC"), hex.data(),
                          static_cast<int>(hex.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* result = sqlite3_column_text(statement, 1);
            benchmark::DoNotOptimize(result);
            if (result != nullptr) ++found;
        }
        sqlite3_finalize(statement);
    }
    return found;
}

void CacheLookupFromDatabase(benchmark::State& state) {
    testsupport::TempFolder folder("qv-identify-bench");
    const std::string fileName = folder / "Quenvail.DBM";
    core::TOrbique client(fileName, core::TBatcherSettings{});
    if (client.CacheInMemory()) return state.SkipWithError("the cache file could not be used");
    for (int i = 0; i < kRows; ++i) client.StoreResult(Mac(i), Answer(i));

    sqlite3* direct = nullptr;
    if (sqlite3_open_v2(fileName.c_str(), &direct, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return state.SkipWithError("the direct connection could not be opened");

    const std::vector<net::THWAddr> order = LookupOrder();
    std::vector<std::string> hexMacs;
    for (const net::THWAddr& mac : order) hexMacs.push_back(net::HWAddrToHex(mac));

    std::vector<double> oursSeconds;
    std::vector<double> directSeconds;
    for (auto _ : state) {
        int found = 0;
        const auto start = Clock::now();
        for (const net::THWAddr& mac : order) {
            client.MemCache.clear();
            core::TDeviceId id;
            if (client.LookupCache(mac, id) && id.Source == core::TDeviceIdSource::idsDatabase) ++found;
        }
        oursSeconds.push_back(testsupport::SecondsSince(start));
        if (found != kLookups) {
            sqlite3_close(direct);
            return state.SkipWithError("a look-up missed");
        }
        state.SetIterationTime(oursSeconds.back());

        const auto directStart = Clock::now();
        const int directFound = DirectLookups(direct, hexMacs);
        directSeconds.push_back(testsupport::SecondsSince(directStart));
        if (directFound != kLookups) {
            sqlite3_close(direct);
            return state.SkipWithError("a direct query missed");
        }
    }
    sqlite3_close(direct);

    const double oursRate = kLookups / testsupport::Median(oursSeconds);
    const double directRate = kLookups / testsupport::Median(directSeconds);
    state.counters["ours lookups/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, directRate, "direct SELECT lookups/s", "direct", kCachedLookupGoal);
}
BENCHMARK(CacheLookupFromDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
