#pragma once
// The DHCP requests being confirmed, one entry per requested address, so that a flood of
// requests costs at most one entry per address of the scanned range, whatever their
// number, sources or MACs, and a real client's address is always among those tried.
//
// Each entry runs the listener's tries: a pause, then an echo and its wait, then a look at
// the neighbour table; the echo answered (at any time) or the table holding the request's
// MAC for the address confirms it. The set only keeps the schedule; the listener's
// confirmer sends the echoes and reads the table, for every entry due, once per round.
// A new request for an address being tried takes over its MAC and starts its count of
// tries afresh, keeping the entry's place in the schedule. A confirmed address rests for
// a while: requests for it meanwhile are repeats, so a flood that names a live address
// makes one report, not one per request. An address whose tries all failed does not
// rest: its client may take it only now.
//
// Not thread-safe: the listener guards it with its lock. Times are a monotonic clock in
// milliseconds, the same for every call.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/probe/Core.DHCP.Request.h"

namespace quenvail::core {

class TDhcpPendingSet {
public:
    struct TLimits {
        uint32_t Tries = 4;          // tries per request; none are made when 0
        uint64_t PauseMs = 1000;     // before each echo
        uint64_t EchoWaitMs = 1000;  // for its answer
        size_t MaxPending = 4096;    // addresses being tried at once
        uint64_t RestMs = 60000;     // of a confirmed address
        size_t MaxResting = 4096;    // beyond it the oldest rests end early
    };
    enum class TAdmission : uint8_t {
        Queued = 0,   // a new entry
        Renewed = 1,  // the address was being tried with another MAC: it takes this one
        Repeat = 2,   // the address is being tried with this MAC already
        Resting = 3,  // the address was confirmed lately
        Full = 4,     // MaxPending addresses are being tried: dropped
        NoTries = 5,  // Tries is 0: nothing is ever confirmed
    };

    explicit TDhcpPendingSet(TLimits limits);

    TAdmission Add(const TDhcpRequest& request, uint64_t nowMs);

    // The addresses (network order) whose pause has ended: the caller sends each an echo
    // now; their wait starts.
    std::vector<uint32_t> StartEchoes(uint64_t nowMs);
    // The addresses whose echo wait has ended unanswered: the caller looks each up in the
    // neighbour table and tells Looked.
    std::vector<uint32_t> LookupsDue(uint64_t nowMs) const;
    // The table's MAC for the address (nullptr: none). Confirmed: the request, and the
    // address rests. Otherwise the try is over: the next starts with its pause, or the
    // request is given up after its last.
    std::optional<TDhcpRequest> Looked(uint32_t addr, const net::THWAddr* tableMac, uint64_t nowMs);
    // An echo reply from the address: the request is confirmed, whatever the entry's
    // stage; nothing when no request names the address.
    std::optional<TDhcpRequest> Answered(uint32_t addr, uint64_t nowMs);
    // When the next entry is due; none when there are none.
    std::optional<uint64_t> NextDue() const;

    size_t Pending() const { return entries_.size(); }
    size_t PeakPending() const { return peakPending_; }
    size_t Resting() const { return restingUntil_.size(); }
    uint64_t GivenUp() const { return givenUp_; }

private:
    enum class TStage : uint8_t { Pause, Echo };
    struct TEntry {
        net::THWAddr MAC{};
        uint32_t TriesLeft = 0;
        TStage Stage = TStage::Pause;
        uint64_t DueMs = 0;
    };

    TDhcpRequest Confirm(uint32_t addr, const TEntry& entry, uint64_t nowMs);
    void EndRests(uint64_t nowMs);
    void EndOldestRest();

    TLimits limits_;
    std::unordered_map<uint32_t, TEntry> entries_;
    std::unordered_map<uint32_t, uint64_t> restingUntil_;
    std::deque<std::pair<uint32_t, uint64_t>> rests_;  // in the order they began
    size_t peakPending_ = 0;
    uint64_t givenUp_ = 0;
};

}  // namespace quenvail::core
