/*
 * Reads a comma-separated text into inclusive address pairs, writes it back and counts the
 * addresses covered. ReadText splits, trims and hands each part to ParseRange, which takes the
 * prefix form when there is a slash and the dash form otherwise, then lets IsValidAddrPair judge
 * the pair. The two form parsers therefore answer a default pair for bad shapes instead of
 * raising. LoadFromText runs the same walk and rethrows the captured exception.
 */
#include "net/addr/Core.CustomRange.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.IntParse.h"

#include <limits>

namespace quenvail::net {
namespace {

// Trims control characters and spaces (code 32 and below) at both ends.
std::string_view TrimLow(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t pos; (pos = text.find(separator, start)) != std::string_view::npos; start = pos + 1)
        parts.push_back(text.substr(start, pos - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Without exactly one dash the pair stays at its default, which IsValidAddrPair refuses, so a lone
// address ends as EAbort in ParseRange.
TIPAddrPair ParseDashRange(std::string_view text) {
    TIPAddrPair pair{};
    const auto parts = Split(text, '-');
    if (parts.size() == 2) {
        // The last address is read first, so its error is the one reported when both are bad.
        pair.Last = StrToIPAddr(parts[1]);
        pair.First = StrToIPAddr(parts[0]);
    }
    return pair;
}

TIPAddrPair ParsePrefixRange(std::string_view text) {
    TIPAddrPair pair{};
    const auto parts = Split(text, '/');
    if (parts.size() != 2) return pair;
    const TIPAddr addr = StrToIPAddr(parts[0]);
    const int32_t prefix = rtl::StrToInt(TrimLow(parts[1]));
    if (prefix < 0 || prefix > 32 || addr.AddrType != TAddrType::atIPv4) return pair;
    // For prefix 24 the shift gives 0xFFFFFF00 in host order, swapped to match addr.V4. Prefix 0
    // needs its own case because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = prefix == 0 ? 0 : HostToNetLong(0xFFFFFFFFu << (32 - prefix));
    uint32_t network = 0;
    uint32_t broadcast = 0;
    if (SubnetBounds(addr.V4, mask, network, broadcast)) pair = IPv4AddrPair(network, broadcast);
    return pair;
}

// The number of addresses from first to last of one family as a saturating 64-bit count.
int64_t PairCount(const TIPAddrPair& pair) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (pair.First.AddrType == TAddrType::atIPv4)
        return int64_t{NetToHostLong(pair.Last.V4)} - int64_t{NetToHostLong(pair.First.V4)} + 1;
    // IPv6: the whole 128-bit difference, so that a huge range is never counted as small.
    const auto& a = pair.First.V6;
    const auto& b = pair.Last.V6;
    unsigned __int128 first = 0;
    unsigned __int128 last = 0;
    for (size_t i = 0; i < 16; ++i) {
        first = (first << 8) | a[i];
        last = (last << 8) | b[i];
    }
    // The subtraction is unsigned and needs last >= first, which TotalCount ensures by skipping
    // invalid pairs.
    const unsigned __int128 span = last - first;
    // Stopping at kMax itself, not above it, leaves room for the + 1 below.
    if (span >= static_cast<unsigned __int128>(kMax)) return kMax;
    return static_cast<int64_t>(span) + 1;
}

}  // namespace

TIPAddrPair TCustomRange::ParseRange(std::string_view text) {
    const TIPAddrPair pair =
        text.find('/') == std::string_view::npos ? ParseDashRange(text) : ParsePrefixRange(text);
    if (!IsValidAddrPair(pair)) throw rtl::EAbort();
    return pair;
}

void TCustomRange::LoadFromText(std::string_view text) {
    if (const std::optional<TCustomRangeFailure> failure = ReadText(text)) std::rethrow_exception(failure->Error);
}

std::optional<TCustomRangeFailure> TCustomRange::ReadText(std::string_view text) {
    clear();
    for (std::string_view part : Split(text, ',')) {
        part = TrimLow(part);
        // Doubled or trailing commas are harmless, and an empty text succeeds with an empty list.
        if (part.empty()) continue;
        TCustomRangeItem item;
        try {
            item.Range = ParseRange(part);
        } catch (...) {
            return TCustomRangeFailure{std::string(part), std::current_exception()};
        }
        item.Text = std::string(part);
        push_back(std::move(item));
    }
    return std::nullopt;
}

std::string TCustomRange::ToText() const {
    std::string s;
    for (const auto& item : *this) {
        if (!s.empty()) s += ", ";
        s += item.Text;
    }
    return s;
}

int64_t TCustomRange::TotalCount() const {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t total = 0;
    for (const auto& item : *this) {
        if (!IsValidAddrPair(item.Range)) continue;
        const int64_t n = PairCount(item.Range);
        // The room left is compared before adding, since a signed overflow would be undefined.
        // Overlapping ranges are counted once per item.
        total = (n > kMax - total) ? kMax : total + n;
    }
    return total;
}

}  // namespace quenvail::net
