#pragma once
// Name resolution for poll-driven code: host names go to a small pool of worker threads
// that call the blocking resolver, and the caller polls its handle from its own thread.
// Address literals (and any text with ":") are resolved at once on the calling thread,
// as literals only, so such a text never waits on a name service.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"

namespace quenvail::net {

class TWireloAsyncResolver;

enum class TResolveStatus : uint8_t { rsPending = 0, rsResolved = 1, rsFailed = 2 };
// The status's name, for logs and test messages.
const char* ResolveStatusName(TResolveStatus status);

class TWireloResolveHandle {
public:
    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    bool IsUdp() const { return isUdp_; }

private:
    friend class TWireloAsyncResolver;
    TWireloResolveHandle(TWireloAsyncResolver* resolver, std::string host, uint16_t port, bool isUdp)
        : resolver_(resolver), host_(std::move(host)), port_(port), isUdp_(isUdp) {}

    TWireloAsyncResolver* resolver_;  // nullptr for a handle resolved at once
    const std::string host_;
    const uint16_t port_;
    const bool isUdp_;
    // Guarded by the resolver's lock while the handle is queued.
    TResolveStatus status_ = TResolveStatus::rsPending;
    TEndpointArray addresses_;
    bool inProgress_ = false;
    bool abandoned_ = false;
};

class TWireloResolverThread : public rtl::TThread {
public:
    explicit TWireloResolverThread(TWireloAsyncResolver& resolver) : resolver_(resolver) {}
    ~TWireloResolverThread() override;

protected:
    void Execute() override;

private:
    TWireloAsyncResolver& resolver_;
};

class TWireloAsyncResolver {
public:
    // Threads are started on the first name that needs one, up to threadCount (at least 1).
    explicit TWireloAsyncResolver(int32_t threadCount);
    // Waits for every worker (also one inside a name lookup); results still held are lost.
    ~TWireloAsyncResolver();
    TWireloAsyncResolver(const TWireloAsyncResolver&) = delete;
    TWireloAsyncResolver& operator=(const TWireloAsyncResolver&) = delete;

    // A new handle, pending or already final; give it back with Release. Raises
    // EWireloException when no worker thread can be started.
    TWireloResolveHandle* Resolve(const std::string& host, uint16_t port, bool isUdp);
    TResolveStatus GetStatus(const TWireloResolveHandle* handle);
    TEndpointArray GetAddresses(const TWireloResolveHandle* handle);
    // Frees the handle, or has its worker free it when the lookup returns.
    void Release(TWireloResolveHandle* handle);

    int32_t MaxThreads() const { return maxThreads_; }
    // Handles the resolver still holds: queued, being resolved, or abandoned mid-lookup.
    size_t HandleCount();

private:
    friend class TWireloResolverThread;

    void StartWorkers();  // under the lock
    void WorkerLoop(TWireloResolverThread& worker);

    rtl::TCriticalSection lock_;
    std::unique_ptr<rtl::TEvent> wake_;  // manual reset; made with the first worker
    std::vector<std::unique_ptr<TWireloResolverThread>> workers_;
    std::vector<std::unique_ptr<TWireloResolveHandle>> handles_;
    std::deque<TWireloResolveHandle*> queue_;
    int32_t maxThreads_;
    bool terminating_ = false;
};

}  // namespace quenvail::net
