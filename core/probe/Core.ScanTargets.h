#pragma once
// The addresses of a scan, in order, kept as runs rather than one record per address: a
// subnet of 16 million addresses is one run of a few bytes, handed out one address at a time.
// A run is one address of either family, or the IPv4 addresses from a first to a last one,
// either all of them or only the host addresses of each /24 (every x.y.z.0 and x.y.z.255
// left out).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "net/addr/NetUtil.h"

namespace quenvail::core {

class TScanTargets {
public:
    TScanTargets() = default;
    // One run of one address each, in the list's order.
    TScanTargets(std::initializer_list<net::TIPAddr> addresses);
    explicit TScanTargets(const std::vector<net::TIPAddr>& addresses);

    // Which IPv4 addresses of a span a run holds.
    enum class TSpanKind : uint8_t {
        skEvery,          // every address from first to last
        skHostBytesOnly,  // without any address whose last byte is 0 or 255
    };

    void Add(const net::TIPAddr& address);
    // The IPv4 addresses from first to last, in host order; nothing when last is below first.
    void AddSpan(uint32_t firstHostOrder, uint32_t lastHostOrder, TSpanKind kind);
    // The other list's addresses after these.
    void Append(const TScanTargets& other);
    void Clear();

    bool Empty() const { return count_ == 0; }
    // Addresses still held.
    size_t Count() const { return count_; }
    // Whether an address still held is that one (byte equality of the records, as lists of
    // addresses compare).
    bool Contains(const net::TIPAddr& address) const;

    // The next address; the list must not be empty.
    net::TIPAddr Front() const;
    void PopFront();

    // Every address, in order. For short lists only: a /8 is 16 million records.
    std::vector<net::TIPAddr> ToVector() const;

private:
    struct TRun {
        net::TIPAddr Single{};  // when IsSpan is false
        uint32_t Next = 0;      // a span's next address, host order; always one it holds
        uint32_t Last = 0;      // a span's last address, host order; always one it holds
        TSpanKind Kind = TSpanKind::skEvery;
        bool IsSpan = false;
    };

    std::deque<TRun> runs_;
    size_t count_ = 0;
};

}  // namespace quenvail::core
