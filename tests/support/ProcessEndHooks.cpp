#include "tests/support/ProcessEndHooks.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace quenvail::testsupport {
namespace {

struct Hook {
    void (*atExit)();
    void (*onSignal)();
};

constexpr int kMaxHooks = 8;
Hook g_hooks[kMaxHooks];
std::atomic<int> g_hookCount{0};
std::atomic<pid_t> g_installer{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGHUP, SIGQUIT};
struct sigaction g_previous[NSIG];

void RunHooks(bool atExit) {
    if (getpid() != g_installer.load()) return;
    for (int i = g_hookCount.load() - 1; i >= 0; --i) {
        void (*hook)() = atExit ? g_hooks[i].atExit : g_hooks[i].onSignal;
        if (hook) hook();
    }
}

void AtExit() { RunHooks(true); }

void OnFatalSignal(int sig) {
    const int savedErrno = errno;
    RunHooks(false);
    // Let the signal do what it would have done without us (default: end the process).
    sigaction(sig, &g_previous[sig], nullptr);
    raise(sig);
    errno = savedErrno;
}

void Install() {
    g_installer.store(getpid());
    std::atexit(AtExit);
    for (int sig : kSignals) {
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) != 0) continue;
        // An ignored signal stays ignored: it will not end the process.
        if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) continue;
        g_previous[sig] = previous;
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

void AddProcessEndHook(void (*atExit)(), void (*onSignal)()) {
    static std::mutex lock;
    static std::once_flag once;
    const std::lock_guard<std::mutex> guard(lock);
    const int count = g_hookCount.load();
    if (count >= kMaxHooks) return;
    g_hooks[count] = Hook{atExit, onSignal};
    // Published after the entry is written: a signal handler reads only whole entries.
    g_hookCount.store(count + 1);
    std::call_once(once, Install);
}

}  // namespace quenvail::testsupport
