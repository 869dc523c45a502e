#pragma once
// What sits between UTF-16 text (how JSON documents hold their strings) and UTF-8 bytes (how
// JSON travels and is stored): a growable UTF-16 buffer, strict conversions both ways and
// writing bytes to a stream. The conversions never substitute replacement characters: a
// malformed input raises EXmlJsonUnicodeError naming where the fault is.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

// The halves of a UTF-16 surrogate pair.
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Malformed UTF-8 or UTF-16 met by the conversions.
class EXmlJsonUnicodeError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A UTF-16 text built bit by bit. The buffer's length is its capacity; only the
// first Count units are meaningful. It grows from 64 units by doubling, and once past
// 2^30 - 1 units by exactly what is needed, so that huge texts do not double past the limit.
// Writes over 2^31 - 1 units raise rtl::ERangeError.
struct TUnicodeBuilder {
    std::u16string Buffer;
    int32_t Count = 0;

    // Releases the buffer (capacity 0) and empties the text.
    void Clear() noexcept;
    // Grows the buffer to hold at least needed units; never shrinks it.
    void EnsureCapacity(int32_t needed);
    void Append(std::u16string_view text) {
        if (text.empty()) return;
        if (Overlaps(text)) return Append(std::u16string(text));  // growing would move it
        const int32_t at = Reserve(text.size());
        text.copy(Buffer.data() + at, text.size());
    }
    void AppendChar(char16_t unit) {
        if (Count == static_cast<int32_t>(Buffer.size())) EnsureCapacity(Grown(1));
        Buffer[static_cast<size_t>(Count++)] = unit;
    }
    // A copy of the first Count units.
    std::u16string ToString() const { return Buffer.substr(0, static_cast<size_t>(Count)); }
    int32_t Capacity() const noexcept { return static_cast<int32_t>(Buffer.size()); }
    // The capacity EnsureCapacity grows a buffer of capacity units to for needed units.
    static int32_t CapacityFor(int32_t capacity, int32_t needed) noexcept;

private:
    bool Overlaps(std::u16string_view text) const noexcept {
        return !Buffer.empty() && std::less_equal<>()(Buffer.data(), text.data()) &&
               std::less<>()(text.data(), Buffer.data() + Buffer.size());
    }
    // Count plus units, refused when it does not fit 32 bits.
    int32_t Grown(size_t units) const;
    // Makes room for units more and counts them in; where they start.
    int32_t Reserve(size_t units) {
        const int32_t at = Count;
        EnsureCapacity(Grown(units));
        Count = at + static_cast<int32_t>(units);
        return at;
    }
};

// Strict UTF-8 to UTF-16. With skipBom, a leading EF BB BF is skipped (it needs all three
// bytes). Raises EXmlJsonUnicodeError "Invalid UTF-8 at byte N" with the 0-based offset of
// the first byte of the bad sequence (a skipped mark counts). A zero byte is U+0000.
std::u16string Utf8ToUnicode(std::string_view bytes, bool skipBom);

// Strict UTF-16 to UTF-8 in the shortest forms, no byte order mark. An unpaired surrogate
// raises EXmlJsonUnicodeError "Invalid UTF-16 at character N", N being the 1-based position
// of the unit after the first unit of the bad sequence.
std::string UnicodeToUtf8(std::u16string_view text);

// Writes all bytes at the stream's put position; nothing for an empty text. No stream
// raises rtl::EStreamError "Stream is not assigned"; a stream that fails the write raises
// rtl::EStreamError "Stream write error".
void WriteUtf8ToStream(std::ostream* stream, std::string_view bytes);

}  // namespace quenvail::core
