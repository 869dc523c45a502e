// The addresses of a scan as runs, handed out one at a time.

#include "core/probe/Core.ScanTargets.h"

#include <algorithm>
#include <stdexcept>

namespace quenvail::core {

namespace {

using TSpanKind = TScanTargets::TSpanKind;

bool SpanHolds(uint32_t hostOrder, TSpanKind kind) {
    if (kind == TSpanKind::skEvery) return true;
    const uint32_t lastByte = hostOrder & 0xFF;
    return lastByte != 0 && lastByte != 0xFF;
}

// How many addresses below value (0 to 2^32) a span of that kind holds, counted from 0.0.0.0.
uint64_t HeldBelow(uint64_t value, TSpanKind kind) {
    if (kind == TSpanKind::skEvery) return value;
    // 254 of every 256; of the last partial /24, the bytes from 1 up to 254 below value.
    const uint64_t partial = value & 0xFF;
    return (value >> 8) * 254 + (partial > 1 ? std::min<uint64_t>(partial, 255) - 1 : 0);
}

net::TIPAddr SpanAddress(uint32_t hostOrder) { return net::IPv4Addr(net::HostToNetLong(hostOrder)); }

}  // namespace

TScanTargets::TScanTargets(std::initializer_list<net::TIPAddr> addresses) {
    for (const net::TIPAddr& address : addresses) Add(address);
}

TScanTargets::TScanTargets(const std::vector<net::TIPAddr>& addresses) {
    for (const net::TIPAddr& address : addresses) Add(address);
}

void TScanTargets::Add(const net::TIPAddr& address) {
    TRun run;
    run.Single = address;
    runs_.push_back(run);
    ++count_;
}

void TScanTargets::AddSpan(uint32_t firstHostOrder, uint32_t lastHostOrder, TSpanKind kind) {
    if (lastHostOrder < firstHostOrder) return;
    // Counted in 64 bits: a span may end at 255.255.255.255.
    const uint64_t held = HeldBelow(uint64_t{lastHostOrder} + 1, kind) - HeldBelow(firstHostOrder, kind);
    if (held == 0) return;
    // Both ends moved onto addresses the span holds, so that handing out never looks past
    // its last one; a span holding any has one within two steps of either end.
    while (!SpanHolds(firstHostOrder, kind)) ++firstHostOrder;
    while (!SpanHolds(lastHostOrder, kind)) --lastHostOrder;
    TRun run;
    run.IsSpan = true;
    run.Next = firstHostOrder;
    run.Last = lastHostOrder;
    run.Kind = kind;
    runs_.push_back(run);
    count_ += static_cast<size_t>(held);
}

void TScanTargets::Append(const TScanTargets& other) {
    runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
    count_ += other.count_;
}

void TScanTargets::Clear() {
    runs_.clear();
    count_ = 0;
}

bool TScanTargets::Contains(const net::TIPAddr& address) const {
    const bool v4 = address.AddrType == net::TAddrType::atIPv4;
    const uint32_t hostOrder = v4 ? net::NetToHostLong(address.V4) : 0;
    for (const TRun& run : runs_) {
        if (!run.IsSpan) {
            if (run.Single == address) return true;
        } else if (v4 && hostOrder >= run.Next && hostOrder <= run.Last && SpanHolds(hostOrder, run.Kind) &&
                   SpanAddress(hostOrder) == address) {
            return true;
        }
    }
    return false;
}

net::TIPAddr TScanTargets::Front() const {
    if (runs_.empty()) throw std::logic_error("No scan target left");
    const TRun& run = runs_.front();
    return run.IsSpan ? SpanAddress(run.Next) : run.Single;
}

void TScanTargets::PopFront() {
    if (runs_.empty()) return;
    TRun& run = runs_.front();
    --count_;
    if (!run.IsSpan || run.Next == run.Last) {
        runs_.pop_front();
        return;
    }
    // The last address is one the span holds, so this stops at or before it.
    do ++run.Next;
    while (!SpanHolds(run.Next, run.Kind));
}

std::vector<net::TIPAddr> TScanTargets::ToVector() const {
    std::vector<net::TIPAddr> addresses;
    addresses.reserve(count_);
    for (TScanTargets rest = *this; !rest.Empty(); rest.PopFront()) addresses.push_back(rest.Front());
    return addresses;
}

}  // namespace quenvail::core
