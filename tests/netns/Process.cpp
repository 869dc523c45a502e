/*
 * Starts child programs through posix_spawnp and, for foreground runs, gathers their output and
 * exit code. Both ways of starting meet in Spawn, which gives the child its own process group and
 * registers that group. RunProcess then drains two pipes, looks for the exit once both have
 * reached end of file, and unregisters the group after reaping. SpawnProcess returns at once,
 * neither reaping nor unregistering the child.
 */
#include "tests/netns/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/netns/EmergencyCleanup.h"
#include "tests/netns/NetnsError.h"

extern char** environ;

namespace quenvail::testsupport {
namespace {

// Sole owner of a descriptor, with -1 for none. Copying is deleted so that two objects cannot
// close the same number, and Close resets to -1 so that an early Close followed by the destructor
// closes once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return fd_; }
    void Reset(int fd) { Close(); fd_ = fd; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string ErrnoText(int err) { return std::strerror(err); }

pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd, const std::string& inputPath = "") {
    if (argv.empty() || argv[0].empty()) throw NetnsError("cannot start a process without a program name");
    // The pointers refer to the strings in argv, which must stay unchanged until posix_spawnp
    // returns; the list ends with a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY, 0);
    // Descriptors made by dup2 lack the close-on-exec flag, so 1 and 2 survive into the program
    // while the O_CLOEXEC originals vanish.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);

    // Own process group (so a timeout or the lab's end reaches the children too), no
    // blocked signals and default dispositions for the signals a test process may catch.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT})
        sigaddset(&defaults, sig);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means the child's own pid becomes the group id, which is what lets kill(-pid) reach
    // the whole group.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns its error number instead of setting errno.
    if (rc != 0) throw NetnsError("cannot start " + argv[0] + ": " + ErrnoText(rc));
    detail::RegisterProcessGroup(pid);
    return pid;
}

}  // namespace

int DecodeWaitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string ExecResult::Describe() const {
    std::string text = timedOut ? "timed out" : "exit code " + std::to_string(exitCode);
    if (!err.empty()) text += ", stderr: " + err;
    return text;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, int outputFd) {
    return Spawn(argv, outputFd, outputFd);
}

ExecResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw NetnsError("pipe: " + ErrnoText(errno));
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw NetnsError("pipe: " + ErrnoText(errno));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    const pid_t pid = Spawn(argv, outWrite.Get(), errWrite.Get(), options.inputPath);
    // While this process holds a write end, the matching read end never reports end of file.
    outWrite.Close();
    errWrite.Close();

    ExecResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    int status = 0;
    bool reaped = false;
    char buffer[4096];
    while (!reaped) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            kill(-pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        const bool pipesOpen = outRead.Get() >= 0 || errRead.Get() >= 0;
        if (!pipesOpen) {
            // The exit is looked for only after both pipes have ended, so no output is lost. A
            // descendant that keeps a pipe open therefore holds the loop until the deadline.
            pid_t w = waitpid(pid, &status, WNOHANG);
            if (w == pid) {
                reaped = true;
                break;
            }
        }
        // Once both pipes are at end of file only the exit is left to see: check it often.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        // The extra millisecond rounds up: with 0.4 ms left the cast gives 0, and poll would spin
        // instead of sleeping.
        int waitMs = static_cast<int>(pipesOpen ? std::min<long long>(left, 50) : std::min<long long>(left, 5));
        // A closed Fd yields -1, which poll ignores, so with both closed this is just a short
        // sleep.
        pollfd fds[2] = {{outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}};
        int n = poll(fds, 2, waitMs);
        if (n < 0 && errno != EINTR) throw NetnsError("poll: " + ErrnoText(errno));
        if (n <= 0) continue;
        Fd* pipes[2] = {&outRead, &errRead};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                sinks[i]->append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                pipes[i]->Close();
        }
    }
    if (!reaped) {
        // After a timeout the killed child still has to be reaped; a wait interrupted by a signal
        // is repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    detail::UnregisterProcessGroup(pid);
    result.exitCode = DecodeWaitStatus(status);
    return result;
}

}  // namespace quenvail::testsupport
