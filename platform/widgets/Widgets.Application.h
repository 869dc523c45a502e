#pragma once
// The program's start-up on the toolkit and its event loop. Start-up picks the X11
// backend first (the notification icon, keep-above, window placement and the desktop tests
// need it; other backends stay as a fallback), starts GTK on the calling thread, makes that
// thread the main thread, binds the run-time library's main dispatcher to the GLib loop
// and installs the desktop's window colour and small-icon size for TOSUtil.
//
// The loop runs in Run until Terminate; modal windows run nested loops through
// RunModalLoop, inside which timers, input and other threads' calls keep being handled.

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quenvail::widgets {

class TDispatchSource;

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Starts the toolkit as described above; true when it runs (also on a second call).
    // False, with the reason in failure, when no display can be opened; nothing else is
    // bound then. argc/argv may be null; GTK takes its own options out of them.
    bool Initialize(int* argc = nullptr, char*** argv = nullptr, std::string* failure = nullptr);
    bool Initialized() const { return initialized_; }

    // Runs the loop until Terminate (returns at once when it was already asked to end).
    void Run();
    // Asks every loop to end: Run and the modal loops return after the current event.
    // Main thread.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // A modal window's loop: handles events until done() answers true (asked after every
    // event) or the application is terminated. Returns done()'s last answer.
    bool RunModalLoop(const std::function<bool()>& done);
    // How many modal loops run now (0 in the plain loop).
    int ModalLevel() const { return modalLevel_; }

    // Handles the events that are waiting now, without blocking.
    void ProcessMessages();

    // The end of the program, after the loop: the clipboard's text is handed to the
    // desktop's clipboard keeper, the dispatcher is unbound from the loop and the calls
    // still queued run here. RunPending keeps working without the loop afterwards.
    void Shutdown();

    // Where exceptions of event handlers and queued calls go (they cannot cross the C
    // loop); unset: their message goes to standard error.
    std::function<void(std::exception_ptr)> OnException;
    // Routes an exception caught in an event handler to OnException.
    void HandleException(std::exception_ptr failure);

private:
    bool initialized_ = false;
    bool terminated_ = false;
    int modalLevel_ = 0;
    std::unique_ptr<TDispatchSource> dispatch_;
};

// The process-wide application object.
TApplication& Application();

}  // namespace quenvail::widgets
