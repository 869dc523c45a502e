// Events per second of the engine on loopback: with every socket busy, and with one busy
// socket among idle ones (what idle sockets cost each poll).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "net/sockets/Wirelo.Async.h"

using namespace quenvail::net;

namespace {

void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Sockets bound on 127.0.0.1; each busy one sends its datagram back to itself on every
// read, so it stays readable once primed.
struct Bench {
    TWireloAsyncEngine engine;
    std::vector<TWireloAsyncUdp*> handles;
    uint64_t events = 0;

    Bench(int count, int busy) {
        RaiseDescriptorLimit();
        for (int i = 0; i < count; ++i) {
            TWireloAsyncUdp* h = engine.NewUdp();
            h->Bind(TEndpoint{false, "127.0.0.1", 0, 0});
            h->OnRead = [this](TWireloAsyncHandle* s) {
                char buffer[64];
                TEndpoint from;
                const size_t n = s->ReceiveFrom(from, buffer, sizeof buffer);
                if (n > 0) {
                    ++events;
                    s->SendTo(from, buffer, n);
                }
            };
            handles.push_back(h);
        }
        for (int i = 0; i < busy; ++i) {
            // Learn the port from the socket itself and prime it with one datagram.
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            getsockname(handles[i]->Socket(), reinterpret_cast<sockaddr*>(&address), &length);
            TEndpoint self;
            self.Address = "127.0.0.1";
            self.Port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
            handles[i]->SendTo(self, "x", 1);
        }
    }
};

void Run(benchmark::State& state, int busy) {
    Bench bench(static_cast<int>(state.range(0)), busy);
    for (auto _ : state) bench.engine.Poll(100);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(bench.events), benchmark::Counter::kIsRate);
    state.counters["sockets"] = static_cast<double>(state.range(0));
}

void BM_EngineAllSocketsBusy(benchmark::State& state) { Run(state, static_cast<int>(state.range(0))); }
void BM_EngineOneBusyAmongIdle(benchmark::State& state) { Run(state, 1); }

}  // namespace

BENCHMARK(BM_EngineAllSocketsBusy)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();
BENCHMARK(BM_EngineOneBusyAmongIdle)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();
