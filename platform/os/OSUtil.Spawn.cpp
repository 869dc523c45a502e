/*
 * Starts child processes through posix_spawn and collects their ends. The functions that start a
 * program check the argument vector first; SpawnSetup then turns the chosen streams and process
 * group into spawn actions and attributes. A captured run reads the child's pipe to its end before
 * it waits for the exit status, both under one deadline, and kills the process group when that
 * passes. A detached run hands the pid to a waiting thread, and a successful self-restart ends
 * this process. A pid must not be used once it has been reaped, since the kernel may give it out
 * again.
 */
#include "platform/os/OSUtil.Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace quenvail::os {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Forgetting the number makes a second Close harmless, such as the destructor's after an
        // explicit one; the number may belong to another file by then.
        fd_ = -1;
    }

private:
    int fd_;
};

// The child's standard streams.
enum class Streams {
    Inherit,      // keep ours (a restarted program)
    Null,         // all three on /dev/null
    CaptureOut,   // stdin and stderr on /dev/null, stdout on a given descriptor
};

class SpawnSetup {
public:
    SpawnSetup(Streams streams, int outFd, bool ownGroup) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
        // The child performs these actions in the order they are added. The pipe must be
        // duplicated onto 1 before descriptors from 3 up are closed, and the duplicate does not
        // inherit close-on-exec.
        if (streams != Streams::Inherit) {
            posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
            if (streams == Streams::CaptureOut)
                posix_spawn_file_actions_adddup2(&actions_, outFd, 1);
            else
                posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
        }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Our descriptors are close-on-exec; this also covers any a library opened without.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
        // Blocked and ignored signals survive an exec, so without this reset a helper could start
        // deaf to signals such as SIGTERM.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            // Group 0 means a new group numbered like the child's pid, which is what lets
            // KillAndReap address it as -pid.
            posix_spawnattr_setpgroup(&attr_, 0);
        }
        posix_spawnattr_setflags(&attr_, flags);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }

    // posix_spawn of the program file with argv; the error number, or 0 with pid set.
    int Spawn(const std::string& program, const std::vector<std::string>& argv, pid_t& pid) {
        // The pointers borrow the strings of argv, which must stay unchanged during the call; the
        // closing null marks the end of the list.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        return posix_spawn(&pid, program.c_str(), &actions_, &attr_, args.data(), environ);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The file to execute for argv[0]: itself when it holds a slash, else its $PATH match.
std::string ProgramFile(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    return FindProgramInPath(name);
}

bool ValidArgv(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    // An embedded NUL would silently cut an argument short.
    return std::none_of(argv.begin(), argv.end(),
                        [](const std::string& a) { return a.find('\0') != std::string::npos; });
}

void ReapBlocking(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll would then wait without limit. With 90 s left this gives 60000
    // and the caller's loop waits again; past the deadline it gives 0.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for the child to end until the deadline; its wait status, or nothing on time-out
// (the child is then still ours to kill and reap).
std::optional<int> WaitForExit(pid_t pid, Clock::time_point deadline) {
    int status = 0;
#ifdef SYS_pidfd_open
    // A process descriptor becomes readable when the child ends, so poll can wait with a time
    // limit. If the call fails, the negative result leads to the polling loop below.
    FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.Get() >= 0) {
        for (;;) {
            pollfd p{pidfd.Get(), POLLIN, 0};
            const int ready = poll(&p, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            // A poll that ends early because of the 60 s cap goes round again; only the deadline
            // itself counts as a time-out.
            if (ready <= 0 && Clock::now() >= deadline) return std::nullopt;
            if (ready > 0) break;
        }
        while (waitpid(pid, &status, 0) < 0) {
            // The child cannot be waited for, for instance because it was already reaped; 0 reads
            // as a normal exit with code 0.
            if (errno != EINTR) return 0;
        }
        return status;
    }
#endif
    // Kernels without process descriptors: look every few milliseconds.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return 0;
        if (Clock::now() >= deadline) return std::nullopt;
        // With no descriptors poll is just a sleep, here of at most 5 ms and not past the
        // deadline.
        poll(nullptr, 0, std::min(RemainingMs(deadline), 5));
    }
}

// Needs a child started in its own group and not yet reaped. The negative pid also reaches helpers
// that the child started within that group.
void KillAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    ReapBlocking(pid);
}

}  // namespace

std::string FindProgramInPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* env = std::getenv("PATH");
    const std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin::bin" only /usr/bin is searched: the empty and the relative entry are
    // skipped.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view dir = path.substr(start, end - start);
        // An empty entry would mean the current directory, which is never searched.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            candidate += '/';
            candidate += name;
            struct stat st {};
            // The regular-file test is needed because folders usually pass the X_OK check too.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool SpawnDetached(const std::vector<std::string>& argv) {
    if (!ValidArgv(argv)) {
        errno = EINVAL;
        return false;
    }
    const std::string program = ProgramFile(argv[0]);
    if (program.empty()) {
        errno = ENOENT;
        return false;
    }
    SpawnSetup setup(Streams::Null, -1, true);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, so it is copied there for the
    // caller.
    if (const int error = setup.Spawn(program, argv, pid); error != 0) {
        errno = error;
        return false;
    }
    try {
        std::thread([pid] { ReapBlocking(pid); }).detach();
    } catch (const std::system_error&) {
        ReapBlocking(pid);  // no thread to spare: wait here rather than leave a zombie
    }
    return true;
}

std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                                         size_t maxOutput) {
    if (!ValidArgv(argv)) return std::nullopt;
    const std::string program = ProgramFile(argv[0]);
    if (program.empty()) return std::nullopt;
    int fds[2];
    // Non-blocking reads let the loop below keep to the deadline. Close-on-exec keeps a child
    // started by another thread from holding the write end open and delaying end of file.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);

    const auto deadline = Clock::now() + timeout;
    pid_t pid = -1;
    {
        SpawnSetup setup(Streams::CaptureOut, writeEnd.Get(), true);
        if (setup.Spawn(program, argv, pid) != 0) return std::nullopt;
    }
    // While our own copy of the write end is open, read would never report end of file.
    writeEnd.Close();

    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(readEnd.Get(), buffer, sizeof buffer);
        if (got > 0) {
            // Checked before appending: exactly maxOutput bytes are accepted, one more fails the
            // run.
            if (output.size() + static_cast<size_t>(got) > maxOutput) {
                KillAndReap(pid);
                return std::nullopt;
            }
            output.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) break;  // every writer has closed its end
        if (errno == EINTR) continue;
        if (errno != EAGAIN) break;
        if (Clock::now() >= deadline) {
            KillAndReap(pid);
            return std::nullopt;
        }
        pollfd p{readEnd.Get(), POLLIN, 0};
        poll(&p, 1, RemainingMs(deadline));
    }
    // A closed output does not mean the child has ended, so the wait uses what is left of the same
    // deadline. Waiting before reading could stall a child on a full pipe.
    const std::optional<int> status = WaitForExit(pid, deadline);
    if (!status) {
        KillAndReap(pid);
        return std::nullopt;
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return output;
}

int SpawnSelfAndExit(const std::vector<std::string>& argv) {
    if (!ValidArgv(argv)) return EINVAL;
    // The new instance keeps our standard streams and process group, so it stays attached to the
    // same terminal.
    SpawnSetup setup(Streams::Inherit, -1, false);
    pid_t pid = -1;
    const int rc = setup.Spawn("/proc/self/exe", argv, pid);
    if (rc != 0) return rc;
    // Unflushed stdio buffers are lost here, so callers must have written out their data before.
    _exit(0);
}

}  // namespace quenvail::os
