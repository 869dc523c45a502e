#pragma once
// A checked cursor over bytes that come from outside the program: a datagram, a netlink
// reply, a database blob. Each read checks what remains first (in 64-bit arithmetic) and
// never touches a byte past the end; nothing here throws.
//
// Failure is sticky: the first read past the end records an overrun, Fail records the
// parser's own reason; either way the kind, the text and the offset where it happened are
// kept, and from then on every read answers 0 or an empty span and moves nothing. A parser
// can therefore read a whole structure and look once at the end (Result), checking
// Failed only where a value steers what comes next.
//
// The reader is a local of the decoding function: it borrows the bytes, which must stay
// alive while it is used, and says nothing about the decoded object.
//
// Kinds are stored by their number, so that every parser records its own enum class; read
// the outcome back with the result type of that same enum (Result<R>).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quenvail::rtl {

class TByteReader {
public:
    // Overruns fail as TParseKind::Truncated, "input ends mid-field".
    explicit TByteReader(std::span<const uint8_t> bytes) noexcept;
    // Overruns fail with this kind and text; the text must outlive the reader (a literal).
    template <typename K>
    TByteReader(std::span<const uint8_t> bytes, K overrunKind, const char* overrunText) noexcept
        : TByteReader(bytes, Code(overrunKind), overrunText, 0) {}

    uint8_t U8() noexcept { return static_cast<uint8_t>(Read(1, true)); }
    uint16_t U16BE() noexcept { return static_cast<uint16_t>(Read(2, true)); }
    uint16_t U16LE() noexcept { return static_cast<uint16_t>(Read(2, false)); }
    uint32_t U24BE() noexcept { return static_cast<uint32_t>(Read(3, true)); }
    uint32_t U32BE() noexcept { return static_cast<uint32_t>(Read(4, true)); }
    uint32_t U32LE() noexcept { return static_cast<uint32_t>(Read(4, false)); }
    uint64_t U64BE() noexcept { return Read(8, true); }
    uint64_t U64LE() noexcept { return Read(8, false); }
    // The next n bytes (a view into the input), or an empty span after a failure.
    std::span<const uint8_t> Bytes(uint64_t n) noexcept {
        const uint8_t* p = Take(n);
        return p != nullptr ? std::span<const uint8_t>(p, static_cast<size_t>(n)) : std::span<const uint8_t>();
    }
    void Skip(uint64_t n) noexcept { Take(n); }
    // The next n bytes as a reader of their own (a length-prefixed block); this reader
    // moves past them. The sub-reader has the same overrun kind and text, its offsets count
    // from the block's start and its failure offsets from the outermost input's start.
    // When the block does not fit, both fail; a sub-reader's failure stays its own until
    // Adopt takes it over.
    TByteReader Sub(uint64_t n);
    // Moves to an absolute offset of this reader (Size() included); past the end is an
    // overrun. False when it did not move.
    bool Seek(uint64_t offset) noexcept;

    uint64_t Offset() const noexcept { return offset_; }
    // 0 once failed, so that a loop over the rest ends.
    uint64_t Remaining() const noexcept { return failed_ ? 0 : bytes_.size() - offset_; }
    uint64_t Size() const noexcept { return bytes_.size(); }
    // Where this reader's first byte lies in the outermost input.
    uint64_t Origin() const noexcept { return origin_; }
    // The unread bytes, without moving; empty once failed.
    std::span<const uint8_t> Rest() const noexcept;

    // Records the parser's own failure here (or at an offset of this reader), unless one is
    // recorded already.
    template <typename K>
    void Fail(K kind, std::string text) {
        Record(Code(kind), std::move(text), origin_ + offset_);
    }
    template <typename K>
    void FailAt(uint64_t offset, K kind, std::string text) {
        Record(Code(kind), std::move(text), origin_ + offset);
    }
    // Takes over another reader's failure (normally a sub-reader's) unless this one has one.
    void Adopt(const TByteReader& other);

    bool Failed() const noexcept { return failed_; }
    // The recorded failure; meaningful only when Failed().
    std::string_view FailText() const noexcept {
        return failLiteral_ != nullptr ? std::string_view(failLiteral_) : std::string_view(failText_);
    }
    uint64_t FailOffset() const noexcept { return failOffset_; }

    // Success, or the recorded failure as R (a TParseResultOf over the enum the failures
    // were recorded with).
    template <typename R>
    R Result() const {
        if (!failed_) return R();
        return R(static_cast<typename R::KindType>(failCode_), std::string(FailText()), failOffset_);
    }

private:
    template <typename K>
    static uint32_t Code(K kind) noexcept {
        static_assert(std::is_enum_v<K> && sizeof(K) <= sizeof(uint32_t), "kinds are small enums");
        return static_cast<uint32_t>(kind);
    }

    TByteReader(std::span<const uint8_t> bytes, uint32_t overrunCode, const char* overrunText,
                uint64_t origin) noexcept;
    // The next n bytes, moving past them; nullptr (and an overrun) when they are not there.
    // Inline with Read: decoders call them for every field.
    const uint8_t* Take(uint64_t n) noexcept {
        // offset_ never exceeds the size, so the subtraction cannot wrap.
        if (failed_ || n > bytes_.size() - offset_) {
            Overrun();
            return nullptr;
        }
        const uint8_t* p = bytes_.data() + offset_;
        offset_ += n;
        return p;
    }
    // An unsigned integer of n (1 to 8) bytes; 0 when it is not there.
    uint64_t Read(unsigned n, bool bigEndian) noexcept {
        const uint8_t* p = Take(n);
        if (p == nullptr) return 0;
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = v << 8 | p[bigEndian ? i : n - 1 - i];
        return v;
    }
    // Records an overrun here, unless a failure is recorded already.
    void Overrun() noexcept;
    void Record(uint32_t code, std::string text, uint64_t absoluteOffset);

    std::span<const uint8_t> bytes_;
    uint64_t offset_ = 0;
    uint64_t origin_ = 0;
    uint32_t overrunCode_ = 0;
    const char* overrunText_ = nullptr;
    bool failed_ = false;
    uint32_t failCode_ = 0;
    const char* failLiteral_ = nullptr;  // an overrun's text; the parser's own is in failText_
    std::string failText_;
    uint64_t failOffset_ = 0;
};

}  // namespace quenvail::rtl
