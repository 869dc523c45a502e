/*
 * Sets up the cursor, records failures, and passes position and failure between a reader and its
 * sub-readers. The functions that record a failure return early when failed_ is set, so the first
 * one stays.
 */
#include "platform/rtl/Rtl.ByteReader.h"

#include <utility>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::rtl {

TByteReader::TByteReader(std::span<const uint8_t> bytes) noexcept
    : TByteReader(bytes, Code(TParseKind::Truncated), "input ends mid-field", 0) {}

TByteReader::TByteReader(std::span<const uint8_t> bytes, uint32_t overrunCode, const char* overrunText,
                         uint64_t origin) noexcept
    : bytes_(bytes), origin_(origin), overrunCode_(overrunCode), overrunText_(overrunText) {}

void TByteReader::Overrun() noexcept {
    if (failed_) return;
    failed_ = true;
    failCode_ = overrunCode_;
    failLiteral_ = overrunText_;
    failOffset_ = origin_ + offset_;
}

// failLiteral_ stays null here, which is how FailText knows to answer with failText_.
void TByteReader::Record(uint32_t code, std::string text, uint64_t absoluteOffset) {
    if (failed_) return;
    failed_ = true;
    failCode_ = code;
    failText_ = std::move(text);
    failOffset_ = absoluteOffset;
}

void TByteReader::Adopt(const TByteReader& other) {
    if (failed_ || !other.failed_) return;
    failed_ = true;
    failCode_ = other.failCode_;
    failLiteral_ = other.failLiteral_;
    failText_ = other.failText_;
    failOffset_ = other.failOffset_;
}

TByteReader TByteReader::Sub(uint64_t n) {
    // Taken before Bytes moves offset_: a block at offset 4 of the outermost input gets origin 4,
    // so an overrun at its own offset 3 is reported as 7.
    const uint64_t start = offset_;
    const std::span<const uint8_t> block = Bytes(n);
    TByteReader sub(block, overrunCode_, overrunText_, origin_ + start);
    // Hands down a failure of this call or an earlier one; without it the sub-reader would look
    // like a valid empty block.
    sub.Adopt(*this);
    return sub;
}

bool TByteReader::Seek(uint64_t offset) noexcept {
    if (failed_) return false;
    if (offset > bytes_.size()) {
        Overrun();
        return false;
    }
    offset_ = offset;
    return true;
}

std::span<const uint8_t> TByteReader::Rest() const noexcept {
    return failed_ ? std::span<const uint8_t>() : bytes_.subspan(static_cast<size_t>(offset_));
}

}  // namespace quenvail::rtl
