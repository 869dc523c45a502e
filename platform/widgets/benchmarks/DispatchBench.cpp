// A worker thread's Synchronize round trip through the dispatcher bound to a GLib loop,
// beside the same hand-over built from GLib alone: g_main_context_invoke of the call and a
// GCond the worker waits on until the loop has run it. The main thread runs a GMainLoop
// on a context of its own (no display needed). Figures are round trips per second of the
// whole batch, medians of the iterations; ours and GLib's take turns within an iteration.
// Goal: ours takes at most 1.5 times GLib's time, a rate ratio of at least 1 / 1.5.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.DispatchSource.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 20000;

// Runs the loop on the calling thread until work (on a worker) has finished; returns the
// worker's seconds.
template <class Work>
double RunBesideLoop(GMainContext* context, Work work) {
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    double seconds = 0;
    std::thread worker([&] {
        // The loop must be running before the clock starts.
        while (!g_main_loop_is_running(loop)) std::this_thread::yield();
        const Clock::time_point start = Clock::now();
        work();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    return seconds;
}

struct TGLibHandOver {
    GMutex mutex;
    GCond cond;
    bool done = false;
    long counter = 0;
};

gboolean RunHandedOver(gpointer data) {
    auto* h = static_cast<TGLibHandOver*>(data);
    g_mutex_lock(&h->mutex);
    ++h->counter;
    h->done = true;
    g_cond_signal(&h->cond);
    g_mutex_unlock(&h->mutex);
    return G_SOURCE_REMOVE;
}

void BM_SynchronizeRoundTrip(benchmark::State& state) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    quenvail::rtl::TDispatcher dispatcher;  // dispatched by this thread
    std::vector<double> ours, theirs;
    {
        quenvail::widgets::TDispatchSource source(dispatcher, context);
        TGLibHandOver handOver;
        g_mutex_init(&handOver.mutex);
        g_cond_init(&handOver.cond);
        long counter = 0;
        for (auto _ : state) {
            ours.push_back(RunBesideLoop(context, [&] {
                for (int i = 0; i < kRoundTrips; ++i) dispatcher.Synchronize([&] { ++counter; });
            }));
            theirs.push_back(RunBesideLoop(context, [&] {
                for (int i = 0; i < kRoundTrips; ++i) {
                    g_mutex_lock(&handOver.mutex);
                    handOver.done = false;
                    g_mutex_unlock(&handOver.mutex);
                    g_main_context_invoke(context, RunHandedOver, &handOver);
                    g_mutex_lock(&handOver.mutex);
                    while (!handOver.done) g_cond_wait(&handOver.cond, &handOver.mutex);
                    g_mutex_unlock(&handOver.mutex);
                }
            }));
            state.SetIterationTime(ours.back());
        }
        benchmark::DoNotOptimize(counter);
        benchmark::DoNotOptimize(handOver.counter);
        g_cond_clear(&handOver.cond);
        g_mutex_clear(&handOver.mutex);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    const double oursRate = kRoundTrips / quenvail::testsupport::Median(ours);
    const double theirRate = kRoundTrips / quenvail::testsupport::Median(theirs);
    state.counters["ours trips/s"] = oursRate;
    state.counters["ours us/trip"] = 1e6 / oursRate;
    state.counters["glib us/trip"] = 1e6 / theirRate;
    quenvail::testsupport::ReportBesidePeer(state, oursRate, theirRate, "glib trips/s", "glib invoke+GCond", 1 / 1.5,
                                            "Synchronize round trip: ");
}
BENCHMARK(BM_SynchronizeRoundTrip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
