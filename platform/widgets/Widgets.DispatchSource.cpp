#include "platform/widgets/Widgets.DispatchSource.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace quenvail::widgets {

struct TDispatchSource::Wakeup {
    std::atomic<bool> pending{false};
    GMainContext* context = nullptr;  // referenced for the life of this object

    explicit Wakeup(GMainContext* c) : context(g_main_context_ref(c)) {}
    ~Wakeup() { g_main_context_unref(context); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Any thread. Only the first call after a dispatch wakes the loop; the others find the
    // flag set already.
    void Raise() {
        if (!pending.exchange(true, std::memory_order_acq_rel)) g_main_context_wakeup(context);
    }
};

// A nested class: its functions reach the binding's private parts.
struct TDispatchSource::Source {
    GSource base;
    TDispatchSource* owner;

    static bool Pending(GSource* source) {
        return reinterpret_cast<Source*>(source)->owner->wakeup_->pending.load(std::memory_order_acquire);
    }
    static gboolean Prepare(GSource* source, gint* timeout) {
        *timeout = -1;  // no polling: the wake handler wakes the context
        return Pending(source) ? TRUE : FALSE;
    }
    static gboolean Check(GSource* source) { return Pending(source) ? TRUE : FALSE; }
    static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
        reinterpret_cast<Source*>(source)->owner->Dispatch();
        return G_SOURCE_CONTINUE;
    }
    static GSourceFuncs Funcs;
};

GSourceFuncs TDispatchSource::Source::Funcs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

TDispatchSource::TDispatchSource(rtl::TDispatcher& dispatcher, GMainContext* context)
    : dispatcher_(dispatcher),
      wakeup_(std::make_shared<Wakeup>(context ? context : g_main_context_default())) {
    source_ = g_source_new(&Source::Funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->owner = this;
    g_source_set_name(source_, "main-thread dispatcher");
    // A call that opens a modal window runs a nested loop inside this source's dispatch;
    // the source must be dispatched there as well.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, wakeup_->context);
    std::weak_ptr<Wakeup> weak = wakeup_;
    dispatcher_.SetWakeHandler([weak] {
        if (auto wakeup = weak.lock()) wakeup->Raise();
    });
    // Calls queued before the binding have had no wake-up yet.
    if (dispatcher_.PendingCount() > 0) wakeup_->Raise();
}

TDispatchSource::~TDispatchSource() {
    dispatcher_.SetWakeHandler(nullptr);
    g_source_destroy(source_);
    g_source_unref(source_);
}

void TDispatchSource::Dispatch() {
    // Cleared before the calls are taken: a call queued from now on raises it again.
    wakeup_->pending.store(false, std::memory_order_release);
    try {
        dispatcher_.RunPending(0);
    } catch (...) {
        // The calls behind the failed one had their wake-up already.
        if (dispatcher_.PendingCount() > 0) wakeup_->Raise();
        if (OnException)
            OnException(std::current_exception());
        else
            ReportException(std::current_exception(), "a queued call");
    }
}

void ReportException(std::exception_ptr failure, const char* where) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quenvail: %s failed: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "quenvail: %s failed\n", where);
    }
}

}  // namespace quenvail::widgets
