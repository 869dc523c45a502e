#pragma once
// The pieces a desktop session starts with: a program of its own process group whose
// output goes to a log file in the runtime folder, a pipe whose write end one program
// inherits (Xvfb writes its display number to it, the bus its address), and polling for a
// condition with a deadline while watching that the program did not end.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quenvail::testsupport::desktop {

using Clock = std::chrono::steady_clock;

// A program the session started: the leader of its own process group.
struct SessionProgram {
    std::string name;      // for messages: "Xvfb", "openbox", ...
    pid_t pid = -1;
    std::string logPath;   // its standard output and error
    bool reaped = false;

    // Reaps the program if it has ended; true when it has.
    bool HasEnded();
    // The last part of its log, for error messages.
    std::string LogTail() const;
};

// Starts argv with standard output and error appended to logPath.
SessionProgram StartProgram(const std::string& name, const std::vector<std::string>& argv, const std::string& logPath);

// A pipe whose write end a started program inherits under the number WriteFd().
class InheritedPipe {
public:
    InheritedPipe();
    ~InheritedPipe();
    InheritedPipe(const InheritedPipe&) = delete;
    InheritedPipe& operator=(const InheritedPipe&) = delete;

    int WriteFd() const { return writeFd_; }
    // After the program started: only the program keeps the write end.
    void CloseWriteEnd();
    // The first line written (without its newline). Throws std::runtime_error when the
    // program ends first or the deadline passes.
    std::string ReadLine(SessionProgram& writer, Clock::time_point deadline);

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// Polls ready() every few milliseconds until it holds. Throws std::runtime_error naming what
// was awaited, with the program's log, when the program ends first or the deadline passes.
void WaitUntil(const std::string& what, SessionProgram& program, Clock::time_point deadline,
               const std::function<bool()>& ready);

}  // namespace quenvail::testsupport::desktop
