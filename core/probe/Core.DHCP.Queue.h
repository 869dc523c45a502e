#pragma once
// The DHCP requests that wait for their confirmation, kept so that one host that sends
// requests without end can hold up neither the listener nor the other hosts' requests:
// - a MAC is confirmed at most once at a time, and rests for a minute after its result (a
//   request for it meanwhile is a repeat and is left out);
// - the requests waiting are bounded: when they are full, the oldest request of the sender
//   with the most waiting is dropped (and counted), so a flood pushes out its own requests;
// - the confirmation workers take the senders in turn, and no sender runs on more than
//   its share of them at once, so a request from anyone else finds a worker free.
// A sender is the source address of the datagram as received. Not thread-safe: the
// listener guards it with its lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "net/addr/NetUtil.h"

namespace quenvail::core {

// The client a DHCP request names: the address it asks for and its MAC.
struct TDhcpRequest {
    net::TIPAddr Addr{};  // IPv4
    net::THWAddr MAC{};
};

class TDhcpConfirmQueue {
public:
    struct TLimits {
        size_t MaxWaiting = 256;          // requests waiting for a worker
        size_t MaxRunningPerSender = 2;   // confirmations of one sender at once
        uint64_t RestMs = 60000;          // a MAC's rest after its result
        size_t MaxResting = 4096;         // MACs resting; the oldest leaves early beyond it
    };
    enum class TAdmission : uint8_t {
        Queued = 0,   // waits for a worker (perhaps pushing out an older one: see Dropped)
        Busy = 1,     // the MAC is waiting or being confirmed already
        Resting = 2,  // the MAC had its result less than RestMs ago
    };
    // A request handed to a worker, with the sender it came from.
    struct TTaken {
        TDhcpRequest Request;
        std::string Sender;
    };

    explicit TDhcpConfirmQueue(TLimits limits);

    // nowMs is a monotonic clock in milliseconds (the same for every call).
    TAdmission Add(const TDhcpRequest& request, const std::string& sender, uint64_t nowMs);
    // The next request a worker may confirm: the senders in turn, skipping those that run
    // their share already; none when nothing may start now.
    std::optional<TTaken> Take();
    // Whether Take would hand out a request now.
    bool CanTake() const;
    // The worker is done with what Take gave it, whatever the result: the MAC rests.
    void Done(const TTaken& taken, uint64_t nowMs);

    size_t Waiting() const { return waiting_; }
    size_t PeakWaiting() const { return peakWaiting_; }
    size_t Running() const { return running_; }
    size_t Resting() const { return restingUntil_.size(); }
    // Requests pushed out unconfirmed because the waiting ones were full.
    uint64_t Dropped() const { return dropped_; }

private:
    struct TSender {
        std::deque<TDhcpRequest> waiting;  // oldest first
        size_t running = 0;
    };

    void DropOldestOfLargestSender();
    void ForgetIfIdle(const std::string& sender);
    void RemoveFromTurns(const std::string& sender);
    void EndRests(uint64_t nowMs);
    void EndOldestRest();

    TLimits limits_;
    std::unordered_map<std::string, TSender> senders_;
    std::deque<std::string> turns_;  // senders with requests waiting, next turn first
    std::unordered_set<net::THWAddr> busy_;  // waiting or running
    std::unordered_map<net::THWAddr, uint64_t> restingUntil_;
    std::deque<std::pair<net::THWAddr, uint64_t>> rests_;  // in the order they began
    size_t waiting_ = 0;
    size_t peakWaiting_ = 0;
    size_t running_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace quenvail::core
