// What one adapter enumeration, one echo and one neighbour-table read cost. The echo goes
// to this host's loopback address only.

#include "net/system/NetUtil.Echo.h"
#include "net/system/NetUtil.Interfaces.h"
#include "net/system/NetUtil.PhysMap.h"
#include "net/system/NetUtil.Route.h"

#include <benchmark/benchmark.h>

using namespace quenvail::net;

namespace {

// A new list is filled by its creation, so making it inside the loop is what times the
// enumeration; its destruction is timed too.
void BM_EnumerateAdapters(benchmark::State& state) {
    for (auto _ : state) {
        auto list = NewPlatformIfList();
        benchmark::DoNotOptimize(list->Count());
    }
}
BENCHMARK(BM_EnumerateAdapters)->Unit(benchmark::kMicrosecond);

// Differs from BM_EnumerateAdapters only by RefreshDnsServers, so the gap between the two results
// is the cost of reading the DNS servers.
void BM_EnumerateAdaptersWithDns(benchmark::State& state) {
    for (auto _ : state) {
        auto list = NewPlatformIfList();
        list->RefreshDnsServers();
        benchmark::DoNotOptimize(list->Count());
    }
}
BENCHMARK(BM_EnumerateAdaptersWithDns)->Unit(benchmark::kMicrosecond);

void BM_EchoLoopback(benchmark::State& state) {
    const TIPAddr target = StrToIPAddr(state.range(0) == 4 ? "127.0.0.1" : "::1");
    for (auto _ : state) {
        TEchoResult result;
        NewPlatformPing()->Echo(target, 1000, result);
        if (result.Status != EchoReplied) {
            // SkipWithError only marks the run as failed; the break is needed to leave the loop.
            state.SkipWithError(result.Status == EchoAccessDenied ? "ICMP not permitted for this user" : "no echo reply");
            break;
        }
    }
}
BENCHMARK(BM_EchoLoopback)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond);

// One map serves the whole run, because Refresh empties it and reads the table again each time.
void BM_ReadNeighbourTable(benchmark::State& state) {
    auto table = NewPlatformPhysMap();
    table->Family = TAddrType::atIPv4;
    for (auto _ : state) {
        table->Refresh();
        benchmark::DoNotOptimize(table->Count());
    }
}
BENCHMARK(BM_ReadNeighbourTable)->Unit(benchmark::kMicrosecond);

void BM_BestRoute(benchmark::State& state) {
    // Both the target and the route object are made before the loop, so only FindRoute and a fresh
    // TRouteInfo are timed.
    const TIPAddr target = StrToIPAddr("127.0.0.1");
    auto route = NewPlatformRoute();
    for (auto _ : state) {
        TRouteInfo info;
        benchmark::DoNotOptimize(route->FindRoute(target, info));
    }
}
BENCHMARK(BM_BestRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
