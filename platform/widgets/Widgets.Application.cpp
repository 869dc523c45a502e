#include "platform/widgets/Widgets.Application.h"

#include <gtk/gtk.h>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.DesktopTheme.h"
#include "platform/widgets/Widgets.DispatchSource.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

bool TApplication::Initialize(int* argc, char*** argv, std::string* failure) {
    if (initialized_) {
        AssertMainThread("TApplication::Initialize");
        return true;
    }
    // Before the first display is opened; X11 first, any other backend after it.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(argc, argv)) {
        if (failure) {
            const char* display = g_getenv("DISPLAY");
            *failure = std::string("cannot open the display") + (display ? std::string(" ") + display : " (DISPLAY is not set)");
        }
        return false;
    }
    BindMainThread();
    rtl::MainDispatcher().BindToCurrentThread();
    dispatch_ = std::make_unique<TDispatchSource>(rtl::MainDispatcher());
    dispatch_->OnException = [this](std::exception_ptr e) { HandleException(e); };
    InstallDesktopTheme();
    initialized_ = true;
    return true;
}

void TApplication::Run() {
    AssertMainThread("TApplication::Run");
    while (!terminated_) g_main_context_iteration(nullptr, TRUE);
}

void TApplication::Terminate() {
    AssertMainThread("TApplication::Terminate");
    terminated_ = true;
    // The loop may be asleep in its poll; let it see the request.
    g_main_context_wakeup(nullptr);
}

bool TApplication::RunModalLoop(const std::function<bool()>& done) {
    AssertMainThread("TApplication::RunModalLoop");
    // The level drops however the loop ends, also when done() throws at its first look.
    struct TModalLevel {
        int& level;
        explicit TModalLevel(int& l) : level(l) { ++level; }
        ~TModalLevel() { --level; }
    } inModal(modalLevel_);
    bool finished = done();
    while (!finished && !terminated_) {
        g_main_context_iteration(nullptr, TRUE);
        finished = done();
    }
    return finished;
}

void TApplication::ProcessMessages() {
    AssertMainThread("TApplication::ProcessMessages");
    // Bounded: a source that is always ready would otherwise keep this from returning.
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

void TApplication::Shutdown() {
    AssertMainThread("TApplication::Shutdown");
    if (initialized_) StoreClipboard();
    dispatch_.reset();
    // A failed call leaves the ones behind it queued; they still run.
    for (;;) {
        try {
            rtl::MainDispatcher().RunPending(0);
            break;
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void TApplication::HandleException(std::exception_ptr failure) {
    if (OnException)
        OnException(failure);
    else
        ReportException(failure, "an event handler");
}

TApplication& Application() {
    // Never destroyed: the toolkit is not torn down before the process ends.
    static TApplication& application = *new TApplication;
    return application;
}

}  // namespace quenvail::widgets
