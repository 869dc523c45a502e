#pragma once
// A peer program for benchmarks on a free loopback port: started in a process group of its
// own with its output in a log file, ready once it accepts a connection, and killed with its
// group when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "net/sockets/tests/LoopbackPeer.h"
#include "tests/netns/Process.h"

namespace quenvail::net::testing {

class LoopbackServerProcess {
public:
    // commandFor gives the command line for the chosen port; what names the program in the
    // problem text.
    LoopbackServerProcess(const std::function<std::vector<std::string>(uint16_t)>& commandFor, const std::string& log,
                          const std::string& what) {
        port_ = ClosedPort();
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        try {
            pid_ = testsupport::SpawnProcess(commandFor(port_), logFd);
        } catch (const std::exception& e) {
            problem_ = what + " could not be started: " + e.what();
        }
        if (logFd >= 0) ::close(logFd);
        if (pid_ < 0) return;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in to = Loopback4("127.0.0.1", port_);
            if (::connect(probe.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::poll(nullptr, 0, 10);
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        problem_ = what + " did not start on port " + std::to_string(port_) + ": " + text.str();
    }
    ~LoopbackServerProcess() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    LoopbackServerProcess(const LoopbackServerProcess&) = delete;
    LoopbackServerProcess& operator=(const LoopbackServerProcess&) = delete;

    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Empty once the program accepts connections.
    const std::string& Problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string problem_;
};

}  // namespace quenvail::net::testing
