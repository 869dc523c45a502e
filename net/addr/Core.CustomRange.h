#pragma once
// The user's own address ranges to scan instead of an adapter's subnet: a text of
// comma-separated ranges, each "first-last" (IPv4 or IPv6) or "IPv4/prefix".

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::net {

struct TCustomRangeItem {
    std::string Text;   // the range as the user wrote it, trimmed
    TIPAddrPair Range;  // inclusive first and last address
};

// The part a reading of a range text stopped at, and what reading it raised.
struct TCustomRangeFailure {
    std::string Part;  // trimmed, as the user wrote it
    std::exception_ptr Error;
};

class TCustomRange : public std::vector<TCustomRangeItem> {
public:
    // Replaces the list with the ranges of the text. Raises on the first bad part
    // (EConvertError for an unreadable address or prefix, EAbort for an invalid range),
    // keeping the items parsed before it.
    void LoadFromText(std::string_view text);
    // The same reading, answering the first bad part instead of raising (nothing: the
    // whole text is ranges); the items before it stay in the list.
    [[nodiscard]] std::optional<TCustomRangeFailure> ReadText(std::string_view text);

    // One range text to an inclusive pair; raises as LoadFromText does.
    [[nodiscard]] static TIPAddrPair ParseRange(std::string_view text);

    // The items' texts joined with ", ".
    std::string ToText() const;

    // How many addresses the valid items cover (saturating at the largest 64-bit value).
    int64_t TotalCount() const;
};

}  // namespace quenvail::net
