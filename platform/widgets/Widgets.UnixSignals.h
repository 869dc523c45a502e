#pragma once
// The signals that ask a desktop program to end (SIGTERM when the session ends or a service
// manager stops it, SIGINT from a terminal, SIGHUP when the terminal goes away) turned
// into calls on the main loop: the program then ends as its Quit command does, saving what
// it holds. The handlers are GLib's unix-signal sources, so the call runs as an ordinary
// event of the loop, never inside the signal handler. Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace quenvail::widgets {

class TUnixSignalWatch {
public:
    // Watches each signal from now on; onSignal gets its number on the main loop.
    TUnixSignalWatch(std::vector<int> signals, std::function<void(int signal)> onSignal);
    // Stops watching: a signal after this has its default effect again.
    ~TUnixSignalWatch();
    TUnixSignalWatch(const TUnixSignalWatch&) = delete;
    TUnixSignalWatch& operator=(const TUnixSignalWatch&) = delete;

    // The signals that end the program: SIGTERM, SIGINT and SIGHUP.
    static std::vector<int> EndSignals();

    // One per signal watched; public for the loop's callback only.
    struct TSource;

private:
    std::function<void(int)> onSignal_;
    std::vector<unsigned> sources_;
    std::vector<std::unique_ptr<TSource>> handlers_;
};

}  // namespace quenvail::widgets
