#pragma once
// Loopback TCP ports for peers that a test starts on the host itself, beside other tests
// that take ports too. A port that was free a moment ago may be another test's by the time
// a peer binds it, so nothing here guesses one: a peer binds port 0 and announces the port
// it got, and a port that must refuse connections stays bound, never listening, for as
// long as the test holds it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/BackgroundProcess.h"

namespace quenvail::testsupport {

// A loopback port bound without listening: a connection to it is refused, and no other
// socket can take the port while this object lives. Port() is 0 when the bind failed.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingLoopbackPort() {
        if (fd_ >= 0) close(fd_);
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    uint16_t Port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
};

// The port that a peer started on port 0 announces, once it listens, with the line
// "listening PORT" (":MODE" may follow); 0 when its output ended or the timeout passed
// first. What it wrote before goes to said, for the test's failure message.
inline uint16_t AnnouncedPort(BackgroundProcess& peer, std::string& said,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string word = "listening ";
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        const std::string line = peer.ReadLine(left);
        if (line.rfind(word, 0) == 0) {
            const unsigned long port = std::strtoul(line.c_str() + word.size(), nullptr, 10);
            return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
        }
        said += line + "\n";
        if (line.empty() && !peer.ReadAvailable()) return 0;  // the output ended
    }
}

}  // namespace quenvail::testsupport
