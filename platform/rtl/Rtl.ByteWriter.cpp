/*
 * Appends integers byte by byte and fills in length fields afterwards. BeginLength leaves zero
 * bytes and returns their position, the caller appends the body, and EndLength derives its size
 * from how far the buffer has grown since.
 */
#include "platform/rtl/Rtl.ByteWriter.h"

#include <string.h>

#include <utility>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::rtl {

void TByteWriter::BigEndian(uint64_t v, unsigned n) {
    for (unsigned i = n; i > 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * (i - 1))));
}

void TByteWriter::LittleEndian(uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void TByteWriter::U24BE(uint32_t v) {
    if (v > 0xFFFFFF) throw ERangeError(Format("%u does not fit in 24 bits", v));
    BigEndian(v, 3);
}

TByteWriter::TLengthField TByteWriter::BeginLength(uint8_t width) {
    if (width < 1 || width > 3) throw ERangeError(Format("a length field of %u bytes is not supported", width));
    const TLengthField field{bytes_.size(), width};
    bytes_.resize(bytes_.size() + width);
    return field;
}

void TByteWriter::EndLength(TLengthField field) {
    // At is compared with the size first, so the subtraction after it cannot wrap.
    if (field.Width < 1 || field.Width > 3 || field.At > bytes_.size() || bytes_.size() - field.At < field.Width)
        throw ERangeError("the length field does not belong to this writer");
    // Everything appended up to this call counts as body, so the field must be ended before
    // anything that follows the body is written.
    const uint64_t body = bytes_.size() - field.At - field.Width;
    // Width 2 gives 65535: a body of 300 bytes is stored as 01 2C, and one of 65536 raises before
    // the field is touched.
    const uint64_t most = (uint64_t{1} << (8 * field.Width)) - 1;
    if (body > most)
        throw ERangeError(Format("a body of %u bytes does not fit in a %u-byte length field", body, field.Width));
    for (unsigned i = 0; i < field.Width; ++i)
        bytes_[field.At + i] = static_cast<uint8_t>(body >> (8 * (field.Width - 1 - i)));
}

std::vector<uint8_t> TByteWriter::Take() { return std::exchange(bytes_, {}); }

void TByteWriter::Wipe() noexcept {
    // explicit_bzero: a store the optimiser may not drop because the memory is freed next.
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
    // Swapping with a temporary frees the storage, which clear() would keep.
    std::vector<uint8_t>().swap(bytes_);
}

}  // namespace quenvail::rtl
