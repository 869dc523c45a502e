#pragma once
// The outcome of parsing bytes or text that come from outside the program. Hostile input
// is an expected event, not an error of ours: a parser answers it with this result (what
// went wrong, a text for people and the byte offset where it was seen), never with an
// exception.
//
// The kind is an enum class of the parser's own, so that each format keeps its documented
// numbers; TParseKind serves parsers that need nothing more. The kind that means success
// is the enum's zero unless the parser names another one (OkKind).

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

namespace quenvail::rtl {

// The kinds of failure of a parser without documented codes of its own.
enum class TParseKind : uint8_t {
    Ok = 0,
    Truncated = 1,    // the input ends before a field it promises
    Malformed = 2,    // a field holds what the format does not allow
    Limit = 3,        // allowed by the format, but past a limit of ours
    Unsupported = 4,  // a version, width or feature this parser does not read
};

template <typename K, K OkKind = K{}>
class [[nodiscard]] TParseResultOf {
    static_assert(std::is_enum_v<K>, "the kind of a parse result is an enum");

public:
    using KindType = K;
    static constexpr K kOk = OkKind;

    // Success.
    TParseResultOf() = default;
    // A failure: its kind, a text saying what was wrong, the offset into the input where it
    // was seen.
    TParseResultOf(K kind, std::string text, uint64_t offset)
        : kind_(kind), text_(std::move(text)), offset_(offset) {}

    explicit operator bool() const { return kind_ == OkKind; }
    K Kind() const { return kind_; }
    const std::string& Text() const { return text_; }
    uint64_t Offset() const { return offset_; }

    friend bool operator==(const TParseResultOf& result, K kind) { return result.kind_ == kind; }
    // "kind 3 at offset 14: compression pointer ..." (test failure messages and logs).
    friend std::ostream& operator<<(std::ostream& os, const TParseResultOf& result) {
        os << "kind " << static_cast<int64_t>(result.kind_);
        if (!result) os << " at offset " << result.offset_ << ": " << result.text_;
        return os;
    }

private:
    K kind_ = OkKind;
    std::string text_;
    uint64_t offset_ = 0;
};

using TParseResult = TParseResultOf<TParseKind>;

}  // namespace quenvail::rtl
