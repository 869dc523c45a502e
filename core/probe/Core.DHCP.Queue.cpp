// The requests waiting for confirmation: admission, turns by sender, rests of MACs.

#include "core/probe/Core.DHCP.Queue.h"

#include <algorithm>

namespace quenvail::core {

// Keeps the requests in one list per sender and hands them out in rotation. A request enters
// through Add, leaves through Take and ends with Done, which starts the rest of its MAC; busy_
// holds the MAC until then, or until the request is dropped. A sender stands in turns_ exactly
// once while it has requests waiting and not otherwise, so whoever changes a waiting list must
// keep turns_ and waiting_ in step. Limits of 0 are raised to 1.
TDhcpConfirmQueue::TDhcpConfirmQueue(TLimits limits) : limits_(limits) {
    limits_.MaxWaiting = std::max<size_t>(limits_.MaxWaiting, 1);
    limits_.MaxRunningPerSender = std::max<size_t>(limits_.MaxRunningPerSender, 1);
    limits_.MaxResting = std::max<size_t>(limits_.MaxResting, 1);
}

TDhcpConfirmQueue::TAdmission TDhcpConfirmQueue::Add(const TDhcpRequest& request, const std::string& sender,
                                                     uint64_t nowMs) {
    // Expired rests go first, so a MAC done at 1000 with RestMs 60000 is still resting at 60999
    // and queued at 61000.
    EndRests(nowMs);
    if (busy_.contains(request.MAC)) return TAdmission::Busy;
    if (restingUntil_.contains(request.MAC)) return TAdmission::Resting;
    // This must come before the reference below is taken: the drop may erase this very sender's
    // entry.
    if (waiting_ >= limits_.MaxWaiting) DropOldestOfLargestSender();
    TSender& entry = senders_[sender];
    if (entry.waiting.empty()) turns_.push_back(sender);
    entry.waiting.push_back(request);
    busy_.insert(request.MAC);
    ++waiting_;
    peakWaiting_ = std::max(peakWaiting_, waiting_);
    return TAdmission::Queued;
}

std::optional<TDhcpConfirmQueue::TTaken> TDhcpConfirmQueue::Take() {
    for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
        TSender& entry = senders_.at(*turn);
        // A sender at its share keeps its place in turns_. With a share of 2, A holding three
        // requests and B one, the calls give A, B, A, then nothing until a Done.
        if (entry.running >= limits_.MaxRunningPerSender) continue;
        TTaken taken{entry.waiting.front(), *turn};
        entry.waiting.pop_front();
        ++entry.running;
        --waiting_;
        ++running_;
        // Its next request, if any, waits for the other senders' turns.
        turns_.erase(turn);
        if (!entry.waiting.empty()) turns_.push_back(taken.Sender);
        return taken;
    }
    return std::nullopt;
}

bool TDhcpConfirmQueue::CanTake() const {
    // At most two senders run their share at once, so this stops within a few turns.
    return std::any_of(turns_.begin(), turns_.end(), [this](const std::string& sender) {
        return senders_.at(sender).running < limits_.MaxRunningPerSender;
    });
}

void TDhcpConfirmQueue::Done(const TTaken& taken, uint64_t nowMs) {
    // An unknown sender or a zero count is passed over, so neither counter can wrap below zero.
    if (const auto entry = senders_.find(taken.Sender); entry != senders_.end() && entry->second.running > 0) {
        --entry->second.running;
        --running_;
        ForgetIfIdle(taken.Sender);
    }
    busy_.erase(taken.Request.MAC);
    EndRests(nowMs);
    const uint64_t until = nowMs + limits_.RestMs;
    restingUntil_[taken.Request.MAC] = until;
    rests_.emplace_back(taken.Request.MAC, until);
    // Beyond the bound the oldest rests end early: a flood of MACs costs bounded memory.
    while (restingUntil_.size() > limits_.MaxResting && !rests_.empty()) EndOldestRest();
}

void TDhcpConfirmQueue::DropOldestOfLargestSender() {
    const std::string* largest = nullptr;
    size_t most = 0;
    for (const std::string& sender : turns_) {
        const size_t count = senders_.at(sender).waiting.size();
        // On a tie the sender whose turn comes first loses its request.
        if (count > most) {
            most = count;
            largest = &sender;
        }
    }
    if (largest == nullptr) return;
    // A copy, because largest points into turns_ and RemoveFromTurns erases that string.
    const std::string sender = *largest;
    TSender& entry = senders_.at(sender);
    // The dropped MAC gets no rest, so its next request can be queued at once.
    busy_.erase(entry.waiting.front().MAC);
    entry.waiting.pop_front();
    --waiting_;
    ++dropped_;
    if (entry.waiting.empty()) {
        RemoveFromTurns(sender);
        ForgetIfIdle(sender);
    }
}

void TDhcpConfirmQueue::ForgetIfIdle(const std::string& sender) {
    const auto entry = senders_.find(sender);
    // A sender with confirmations still running must stay, or its share would be counted from zero
    // again.
    if (entry != senders_.end() && entry->second.running == 0 && entry->second.waiting.empty()) senders_.erase(entry);
}

void TDhcpConfirmQueue::RemoveFromTurns(const std::string& sender) {
    if (const auto turn = std::find(turns_.begin(), turns_.end(), sender); turn != turns_.end()) turns_.erase(turn);
}

void TDhcpConfirmQueue::EndRests(uint64_t nowMs) {
    while (!rests_.empty() && rests_.front().second <= nowMs) EndOldestRest();
}

void TDhcpConfirmQueue::EndOldestRest() {
    const auto [mac, end] = rests_.front();
    rests_.pop_front();
    // A MAC that rests again later has a newer entry of its own.
    if (const auto rest = restingUntil_.find(mac); rest != restingUntil_.end() && rest->second == end)
        restingUntil_.erase(rest);
}

}  // namespace quenvail::core
