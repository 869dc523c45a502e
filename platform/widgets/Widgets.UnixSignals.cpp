#include "platform/widgets/Widgets.UnixSignals.h"

#include <glib-unix.h>
#include <signal.h>

#include "platform/widgets/Widgets.EventGuard.h"

namespace quenvail::widgets {

struct TUnixSignalWatch::TSource {
    int Signal = 0;
    std::function<void(int)>* Handler = nullptr;
};

namespace {

gboolean OnSignal(gpointer data) {
    auto* source = static_cast<TUnixSignalWatch::TSource*>(data);
    GuardEvent([&] { (*source->Handler)(source->Signal); });
    return G_SOURCE_CONTINUE;  // a second signal runs the handler again
}

}  // namespace

TUnixSignalWatch::TUnixSignalWatch(std::vector<int> signals, std::function<void(int signal)> onSignal)
    : onSignal_(std::move(onSignal)) {
    for (const int signal : signals) {
        auto source = std::make_unique<TSource>();
        source->Signal = signal;
        source->Handler = &onSignal_;
        sources_.push_back(g_unix_signal_add(signal, &OnSignal, source.get()));
        handlers_.push_back(std::move(source));
    }
}

TUnixSignalWatch::~TUnixSignalWatch() {
    // The last source of a signal gives its handler back to the default.
    for (const unsigned id : sources_) g_source_remove(id);
}

std::vector<int> TUnixSignalWatch::EndSignals() { return {SIGTERM, SIGINT, SIGHUP}; }

}  // namespace quenvail::widgets
