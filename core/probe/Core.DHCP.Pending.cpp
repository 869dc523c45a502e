// The schedule of the tries of DHCP requests, one entry per requested address.

#include "core/probe/Core.DHCP.Pending.h"

#include <algorithm>

namespace quenvail::core {

// Keeps each address in one of two places: entries_ while it is being tried, restingUntil_ after
// it is confirmed. Add creates an entry in the Pause stage, StartEchoes moves it to Echo, and
// Looked confirms it, sends it back to Pause or drops it; Answered can confirm it in either stage.
// Nothing here runs on its own: time passes only through the nowMs of each call. The two size
// limits are raised to at least 1.
TDhcpPendingSet::TDhcpPendingSet(TLimits limits) : limits_(limits) {
    limits_.MaxPending = std::max<size_t>(limits_.MaxPending, 1);
    limits_.MaxResting = std::max<size_t>(limits_.MaxResting, 1);
}

TDhcpPendingSet::TAdmission TDhcpPendingSet::Add(const TDhcpRequest& request, uint64_t nowMs) {
    // Without this, the decrement in Looked would wrap a count of 0 round to the largest value,
    // and the entry would be tried almost without end.
    if (limits_.Tries == 0) return TAdmission::NoTries;
    const uint32_t addr = request.Addr.V4;
    if (const auto found = entries_.find(addr); found != entries_.end()) {
        TEntry& entry = found->second;
        if (entry.MAC == request.MAC) return TAdmission::Repeat;
        // Another client claims the address: it gets the full count of tries, from the
        // entry's place in the schedule (a flood of MACs cannot hold the entry back).
        entry.MAC = request.MAC;
        entry.TriesLeft = limits_.Tries;
        return TAdmission::Renewed;
    }
    // Ended rests go first, or an address whose time is up would still be refused as resting.
    EndRests(nowMs);
    if (restingUntil_.contains(addr)) return TAdmission::Resting;
    if (entries_.size() >= limits_.MaxPending) return TAdmission::Full;
    entries_.emplace(addr, TEntry{request.MAC, limits_.Tries, TStage::Pause, nowMs + limits_.PauseMs});
    peakPending_ = std::max(peakPending_, entries_.size());
    return TAdmission::Queued;
}

std::vector<uint32_t> TDhcpPendingSet::StartEchoes(uint64_t nowMs) {
    std::vector<uint32_t> due;
    for (auto& [addr, entry] : entries_) {
        if (entry.Stage != TStage::Pause || entry.DueMs > nowMs) continue;
        entry.Stage = TStage::Echo;
        // Counted from now, not from the old due time, so a late round still gives the echo its
        // full wait.
        entry.DueMs = nowMs + limits_.EchoWaitMs;
        due.push_back(addr);
    }
    return due;
}

std::vector<uint32_t> TDhcpPendingSet::LookupsDue(uint64_t nowMs) const {
    std::vector<uint32_t> due;
    for (const auto& [addr, entry] : entries_)
        if (entry.Stage == TStage::Echo && entry.DueMs <= nowMs) due.push_back(addr);
    return due;
}

std::optional<TDhcpRequest> TDhcpPendingSet::Looked(uint32_t addr, const net::THWAddr* tableMac, uint64_t nowMs) {
    const auto found = entries_.find(addr);
    // The entry may be gone or changed since LookupsDue listed it, for instance when Answered
    // confirmed it in between.
    if (found == entries_.end() || found->second.Stage != TStage::Echo) return std::nullopt;
    TEntry& entry = found->second;
    if (tableMac != nullptr && *tableMac == entry.MAC) return Confirm(addr, entry, nowMs);
    // With the default limits, a request added at 0 ms has its fourth and last look at 8000 ms at
    // the earliest.
    if (--entry.TriesLeft == 0) {
        entries_.erase(found);
        ++givenUp_;
        return std::nullopt;
    }
    entry.Stage = TStage::Pause;
    entry.DueMs = nowMs + limits_.PauseMs;
    return std::nullopt;
}

std::optional<TDhcpRequest> TDhcpPendingSet::Answered(uint32_t addr, uint64_t nowMs) {
    const auto found = entries_.find(addr);
    if (found == entries_.end()) return std::nullopt;
    return Confirm(addr, found->second, nowMs);
}

std::optional<uint64_t> TDhcpPendingSet::NextDue() const {
    std::optional<uint64_t> next;
    for (const auto& [addr, entry] : entries_)
        if (!next || entry.DueMs < *next) next = entry.DueMs;
    return next;
}

TDhcpRequest TDhcpPendingSet::Confirm(uint32_t addr, const TEntry& entry, uint64_t nowMs) {
    // The entry refers into entries_, so its MAC is copied out before the erase destroys it.
    const TDhcpRequest confirmed{net::IPv4Addr(addr), entry.MAC};
    entries_.erase(addr);
    EndRests(nowMs);
    const uint64_t until = nowMs + limits_.RestMs;
    restingUntil_[addr] = until;
    rests_.emplace_back(addr, until);
    // Beyond the bound the oldest rests end early: bounded memory whatever is confirmed.
    while (restingUntil_.size() > limits_.MaxResting && !rests_.empty()) EndOldestRest();
    return confirmed;
}

void TDhcpPendingSet::EndRests(uint64_t nowMs) {
    while (!rests_.empty() && rests_.front().second <= nowMs) EndOldestRest();
}

void TDhcpPendingSet::EndOldestRest() {
    // A copy, because pop_front destroys the element.
    const auto [addr, end] = rests_.front();
    rests_.pop_front();
    // An address that rests again later has a newer entry of its own.
    if (const auto rest = restingUntil_.find(addr); rest != restingUntil_.end() && rest->second == end)
        restingUntil_.erase(rest);
}

}  // namespace quenvail::core
