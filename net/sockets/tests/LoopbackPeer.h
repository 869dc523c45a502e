#pragma once
// Plain-socket peers on the loopback interface for the socket tests: listeners, accepted
// connections and UDP sockets, closed with their owners.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

namespace quenvail::net::testing {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

inline uint16_t LocalPort(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

inline sockaddr_in Loopback4(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A TCP listener on address:port (port 0: any free port).
inline Fd Listen(const char* address = "127.0.0.1", uint16_t port = 0, int backlog = 16) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback4(address, port);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
    if (::listen(fd.Get(), backlog) != 0) return Fd();
    return fd;
}

// A UDP socket bound to address:port (port 0: any free port).
inline Fd BindUdp(const char* address = "127.0.0.1", uint16_t port = 0) {
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = Loopback4(address, port);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fd();
    return fd;
}

// A loopback port that nothing listens on (taken from a socket that is closed again).
inline uint16_t ClosedPort(int type = SOCK_STREAM) {
    Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in a = Loopback4("127.0.0.1", 0);
    ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    return LocalPort(fd.Get());
}

// Waits up to timeoutMs for the descriptor to have the events.
inline bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

inline Fd Accept(int listener, int timeoutMs = 5000) {
    if (!WaitFor(listener, POLLIN, timeoutMs)) return Fd();
    return Fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

}  // namespace quenvail::net::testing
