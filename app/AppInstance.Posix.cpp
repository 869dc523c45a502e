#include "app/AppInstance.Posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/AppInstance.HandOver.h"
#include "crypto/Wirelo.Crypto.h"
#include "platform/os/OSUtil.Folders.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::app {
namespace {

using Clock = std::chrono::steady_clock;

// How long the listener waits for a client to write and close, and how long a later start
// waits for the first instance's socket.
constexpr auto kClientReadTime = std::chrono::seconds(2);
constexpr auto kSendWaitTime = std::chrono::milliseconds(5000);
constexpr auto kSendRetryPause = std::chrono::milliseconds(20);

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

class TScopedFd {
public:
    explicit TScopedFd(int fd) : fd_(fd) {}
    ~TScopedFd() { CloseFd(fd_); }
    TScopedFd(const TScopedFd&) = delete;
    TScopedFd& operator=(const TScopedFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

int PollRetry(pollfd* fds, nfds_t count, int timeoutMs) {
    for (;;) {
        const int rc = ::poll(fds, count, timeoutMs);
        if (rc >= 0 || errno != EINTR) return rc;
    }
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// The address of the path socket at path. A path too long for sun_path (a deep runtime
// folder) is reached through a descriptor of its folder: "/proc/self/fd/N/<name>" names
// the same file in the same folder, so the folder's privacy still guards the socket. The
// descriptor is held while the address is in use.
class TSocketAddress {
public:
    explicit TSocketAddress(const std::string& path) {
        address_.sun_family = AF_UNIX;
        if (Fill(path)) return;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        folderFd_ = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ >= 0) Fill("/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash));
    }
    ~TSocketAddress() { CloseFd(folderFd_); }
    TSocketAddress(const TSocketAddress&) = delete;
    TSocketAddress& operator=(const TSocketAddress&) = delete;

    // False when the folder could not be opened: there is no address then.
    bool Usable() const { return usable_; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t Size() const { return sizeof address_; }

private:
    bool Fill(const std::string& path) {
        if (path.size() >= sizeof address_.sun_path) return false;
        std::memcpy(address_.sun_path, path.data(), path.size());
        usable_ = true;
        return true;
    }

    sockaddr_un address_{};
    int folderFd_ = -1;
    bool usable_ = false;
};

// A client that runs as another user is refused unheard: only our own starts may steer us.
bool PeerIsOurUser(int client) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

enum class TReadEnd { Closed, TimedOut, TooLong, Stopped, Failed };

// Reads a client's bytes until it closes its end, kClientReadTime pass or more than
// kHandOverLimit bytes arrive; the stop event cuts it short.
TReadEnd ReadClient(int client, int stopFd, std::vector<uint8_t>& bytes) {
    const Clock::time_point deadline = Clock::now() + kClientReadTime;
    uint8_t chunk[4096];
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = PollRetry(fds, 2, MillisecondsLeft(deadline));
        if (ready < 0) return TReadEnd::Failed;
        if (fds[1].revents != 0) return TReadEnd::Stopped;
        if (ready == 0) return TReadEnd::TimedOut;
        const ssize_t got = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0) return TReadEnd::Closed;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return TReadEnd::Failed;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kHandOverLimit) return TReadEnd::TooLong;
    }
}

// The first instance's listener: accepts one client at a time, reads its hand-over and
// delivers it on the main thread before it accepts the next.
class TSocketListenerThread final : public TAppInstanceThread {
public:
    // Borrows both descriptors; the owner closes them after the thread has ended.
    TSocketListenerThread(TAppInstance& owner, int socketFd, int stopFd)
        : TAppInstanceThread(owner), socketFd_(socketFd), stopFd_(stopFd) {}
    ~TSocketListenerThread() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        while (!Terminated()) {
            pollfd fds[2] = {{socketFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (PollRetry(fds, 2, -1) < 0) return;
            if (fds[1].revents != 0) return;
            if (fds[0].revents == 0) continue;
            const int accepted = ::accept4(socketFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
                return;  // the listening socket is unusable: no further hand-overs
            }
            TScopedFd client(accepted);
            if (!PeerIsOurUser(client.Get())) continue;
            std::vector<uint8_t> bytes;
            const TReadEnd end = ReadClient(client.Get(), stopFd_, bytes);
            if (end == TReadEnd::Stopped) return;
            // A client that stalls has its bytes so far taken; an over-long or broken one
            // none.
            if (end == TReadEnd::TooLong || end == TReadEnd::Failed || bytes.empty()) continue;
            std::vector<std::string> params;
            if (!ParseHandOver(bytes, params) || params.empty()) continue;
            Deliver(std::move(params));
        }
    }

private:
    int socketFd_;
    int stopFd_;
};

std::string ReplaceUnsafe(const std::string& text) {
    std::string key = text.substr(0, 32);
    for (char& c : key) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == ':' || c == '-';
        if (!safe) c = '_';
    }
    return key;
}

std::unique_ptr<TPosixAppInstance> globalInstance;

}  // namespace

TPosixAppInstance::TPosixAppInstance(std::string instanceName) : TAppInstance(std::move(instanceName)) {
    const std::string folder = os::PrivateRuntimeFolder();
    socketPath_ = folder + "/AppInstance-" + SessionKey() + "-" + InstanceName();
    lockPath_ = socketPath_ + ".lock";
}

TPosixAppInstance::~TPosixAppInstance() {
    // The lock-retry thread may be about to start a listener: it ends first.
    StopLockThread();
    StopListener();
    if (socketFd_ >= 0) ::unlink(socketPath_.c_str());  // ours while the lock is held
    CloseHandles();
}

void TPosixAppInstance::CloseHandles() {
    CloseFd(socketFd_);
    CloseFd(stopFd_);
    CloseFd(lockFd_);
}

std::string TPosixAppInstance::SessionKey() {
    const char* session = std::getenv("XDG_SESSION_ID");
    if (session && *session) return ReplaceUnsafe(session);
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return ReplaceUnsafe(display);
    return "0";
}

void TPosixAppInstance::StopListener() {
    if (listener_ && stopFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
    TAppInstance::StopListener();
}

bool TPosixAppInstance::TryLock() {
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) return false;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        CloseFd(lockFd_);
        return false;
    }
    // Holding the lock, any socket file left here is a crashed instance's.
    ::unlink(socketPath_.c_str());
    const TSocketAddress address(socketPath_);
    socketFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (!address.Usable() || socketFd_ < 0 || stopFd_ < 0 || ::bind(socketFd_, address.Get(), address.Size()) != 0 ||
        ::listen(socketFd_, SOMAXCONN) != 0) {
        CloseHandles();
        return false;
    }
    auto listener = std::make_unique<TSocketListenerThread>(*this, socketFd_, stopFd_);
    listener->Start();
    listener_ = std::move(listener);
    SetFirstInstance();
    return true;
}

bool TPosixAppInstance::SendToFirst(const std::vector<std::string>& params) {
    const TSocketAddress address(socketPath_);
    if (!address.Usable()) return false;
    const Clock::time_point deadline = Clock::now() + kSendWaitTime;
    for (;;) {
        TScopedFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (client.Get() < 0) return false;
        if (::connect(client.Get(), address.Get(), address.Size()) == 0) {
            const std::string bytes = BuildHandOver(params);
            size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(client.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // The first instance may be between taking the lock and listening.
        const bool later = errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR;
        if (!later || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kSendRetryPause);
    }
}

std::string InstanceNameOfExecutable() {
    const std::string path = os::ExecutablePath();
    return rtl::HexLower(crypto::ComputeHash(crypto::TWireloCryptoHashAlgorithm::haMD5,
                                             crypto::TBytes(path.begin(), path.end())));
}

TPosixAppInstance* GlobalAppInstance() { return globalInstance.get(); }

void CreateGlobalAppInstance(const std::vector<std::string>& args) {
    globalInstance = std::make_unique<TPosixAppInstance>(InstanceNameOfExecutable());
    if (HasSwitch(args, "restart")) {
        globalInstance->StartAfterRestart();
        return;
    }
    if (globalInstance->TryLock()) return;
    // argv[0] may be relative or a link; the first instance gets the real path.
    std::vector<std::string> params{os::ExecutablePath()};
    if (!args.empty()) params.insert(params.end(), args.begin() + 1, args.end());
    globalInstance->SendToFirst(params);
}

void FreeGlobalAppInstance() { globalInstance.reset(); }

}  // namespace quenvail::app
