/*
 * Encodes and decodes length-prefixed TLS structures, checking sizes before bytes are written or
 * read. On the write side, methods reserve room through Grow, append to buffer_, and TakeBytes
 * hands out the result and empties the writer. On the read side, Need guards cursor_, and the
 * vector reads chain a length read into ReadBytes. The two framing functions at the end check the
 * body size, then use a fresh writer, so nothing carries over between calls.
 */
#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

enum class TReaderFault : uint8_t { Truncated = 1 };

constexpr const char* kTruncated = "Truncated TLS message";
constexpr int64_t kMaxHandshakeBody = 16777215;
constexpr int64_t kMaxPlaintextRecord = 16384;

// Does no checking: an offset or count outside the vector is undefined behaviour in subspan, so
// callers test with TlsRangeFits first.
std::span<const uint8_t> Range(const TBytes& bytes, int64_t offset, int64_t count) {
    return std::span<const uint8_t>(bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

}  // namespace

// ---- writer ----

TWireloTlsWriter::~TWireloTlsWriter() { buffer_.Wipe(); }

void TWireloTlsWriter::Grow(int64_t n) {
    if (n < 0) throw EWireloTlsError("Negative TLS message growth", alert::kInternalError);
    const int64_t length = Length();
    // Keeps the total within int32_t, which Length and Capacity cast to.
    if (length + n > std::numeric_limits<int32_t>::max())
        throw EWireloTlsError("TLS message size overflow", alert::kInternalError);
    const int64_t required = length + n;
    int64_t capacity = Capacity();
    if (capacity >= required) return;
    // A fresh writer may have capacity 0, which doubling would never raise. Needing 100 bytes from
    // there goes 64, then 128.
    capacity = std::max<int64_t>(capacity, 64);
    while (capacity < required) {
        capacity *= 2;
        // Falls back to the exact size, which also ends the loop. Needing 600000000 bytes,
        // doubling from 64 reaches 536870912, then 1073741824, which is over the limit, so the
        // capacity becomes 600000000.
        if (capacity > 1073741823) capacity = required;
    }
    // Move the bytes into storage of the new size ourselves, so the old copy is wiped.
    rtl::TByteWriter next(static_cast<std::size_t>(capacity));
    next.Bytes(buffer_.Data());
    buffer_.Wipe();
    buffer_ = std::move(next);
}

void TWireloTlsWriter::WriteUInt8(uint8_t value) {
    Grow(1);
    buffer_.U8(value);
}

void TWireloTlsWriter::WriteUInt16(uint16_t value) {
    Grow(2);
    buffer_.U16BE(value);
}

void TWireloTlsWriter::WriteUInt24(uint32_t value) {
    if (value > 16777215) throw EWireloTlsError("TLS uint24 value is out of range", alert::kInternalError);
    Grow(3);
    buffer_.U24BE(value);
}

void TWireloTlsWriter::WriteBytes(const TBytes& bytes) {
    Grow(static_cast<int64_t>(bytes.size()));
    buffer_.Bytes(bytes);
}

void TWireloTlsWriter::WriteBytes(const TBytes& bytes, int64_t offset, int64_t count) {
    if (!TlsRangeFits(offset, count, static_cast<int64_t>(bytes.size())))
        throw EWireloTlsError("TLS message input range is out of bounds", alert::kInternalError);
    // Reached only after the range check, so a bad range leaves the writer unchanged.
    Grow(count);
    buffer_.Bytes(Range(bytes, offset, count));
}

void TWireloTlsWriter::WriteVector8(const TBytes& bytes) {
    if (bytes.size() > 255) throw EWireloTlsError("TLS vector8 is too long", alert::kInternalError);
    // One Grow covers prefix and body, so a size overflow throws before the length byte is
    // written. An empty vector is the single byte 00.
    Grow(1 + static_cast<int64_t>(bytes.size()));
    buffer_.U8(static_cast<uint8_t>(bytes.size()));
    buffer_.Bytes(bytes);
}

void TWireloTlsWriter::WriteVector16(const TBytes& bytes) {
    if (bytes.size() > 65535) throw EWireloTlsError("TLS vector16 is too long", alert::kInternalError);
    Grow(2 + static_cast<int64_t>(bytes.size()));
    buffer_.U16BE(static_cast<uint16_t>(bytes.size()));
    buffer_.Bytes(bytes);
}

TBytes TWireloTlsWriter::TakeBytes() {
    // Exactly the written bytes; the spare capacity goes with a wipe.
    TBytes written(buffer_.Data().begin(), buffer_.Data().end());
    // Must follow the copy above. The returned bytes belong to the caller, and the writer no
    // longer wipes them.
    buffer_.Wipe();
    return written;
}

// ---- reader ----

TWireloTlsReader::TWireloTlsReader(const TBytes& bytes)
    : data_(std::make_unique<const TBytes>(bytes)), cursor_(*data_, TReaderFault::Truncated, kTruncated) {}

// The range is tested before the iterators are formed. A 3-byte message given to
// HandshakeBodyReader arrives here with count -1 and is refused. data_ must stay declared before
// cursor_, which is built over it.
TWireloTlsReader::TWireloTlsReader(const TBytes& bytes, int64_t offset, int64_t count)
    : data_(TlsRangeFits(offset, count, static_cast<int64_t>(bytes.size()))
                ? std::make_unique<const TBytes>(bytes.begin() + offset, bytes.begin() + offset + count)
                : throw EWireloTlsError("TLS message range is out of bounds", alert::kDecodeError)),
      cursor_(*data_, TReaderFault::Truncated, kTruncated) {}

int32_t TWireloTlsReader::Remaining() const { return static_cast<int32_t>(cursor_.Remaining()); }

void TWireloTlsReader::Need(int64_t n) const {
    // Checked before the cursor moves, so a failed read leaves the position as it was.
    if (n < 0 || static_cast<uint64_t>(n) > cursor_.Remaining()) throw EWireloTlsError(kTruncated, alert::kDecodeError);
}

uint8_t TWireloTlsReader::ReadUInt8() {
    Need(1);
    return cursor_.U8();
}

uint16_t TWireloTlsReader::ReadUInt16() {
    Need(2);
    return cursor_.U16BE();
}

uint32_t TWireloTlsReader::ReadUInt24() {
    Need(3);
    return cursor_.U24BE();
}

uint32_t TWireloTlsReader::ReadUInt32() {
    Need(4);
    return cursor_.U32BE();
}

// Returns a copy, so the result may outlive the reader. A count of zero is valid even at the end
// and gives an empty vector.
TBytes TWireloTlsReader::ReadBytes(int64_t n) {
    Need(n);
    const std::span<const uint8_t> bytes = cursor_.Bytes(static_cast<uint64_t>(n));
    return TBytes(bytes.begin(), bytes.end());
}

// The length is read first, then checked against what is left: for 02 AA the length is 2 but one
// byte remains, so ReadBytes throws with the position at 1.
TBytes TWireloTlsReader::ReadVector8() { return ReadBytes(ReadUInt8()); }
TBytes TWireloTlsReader::ReadVector16() { return ReadBytes(ReadUInt16()); }
TBytes TWireloTlsReader::ReadVector24() { return ReadBytes(ReadUInt24()); }

void TWireloTlsReader::ExpectEnd() const {
    if (cursor_.Remaining() != 0) throw EWireloTlsError("Trailing data in TLS message", alert::kDecodeError);
}

// ---- framing ----

TBytes BuildHandshakeMessage(uint8_t messageType, const TBytes& body) {
    // Checked here so that an oversized body fails with a decode error, not the internal error of
    // WriteUInt24. Type 1 with a 5-byte body gives 01 00 00 05 and the body, 9 bytes.
    if (static_cast<int64_t>(body.size()) > kMaxHandshakeBody)
        throw EWireloTlsError("TLS handshake message is too large", alert::kDecodeError);
    TWireloTlsWriter writer;
    writer.WriteUInt8(messageType);
    writer.WriteUInt24(static_cast<uint32_t>(body.size()));
    writer.WriteBytes(body);
    return writer.TakeBytes();
}

TBytes BuildPlaintextRecord(uint8_t contentType, const TBytes& body, uint16_t recordVersion) {
    // Must precede the cast to uint16_t below, which would turn a size of 65541 into 5. An empty
    // body passes and gives a 5-byte record with length 0.
    if (static_cast<int64_t>(body.size()) > kMaxPlaintextRecord)
        throw EWireloTlsError("TLS plaintext record is too large", alert::kRecordOverflow);
    TWireloTlsWriter writer;
    writer.WriteUInt8(contentType);
    writer.WriteUInt16(recordVersion);
    writer.WriteUInt16(static_cast<uint16_t>(body.size()));
    writer.WriteBytes(body);
    return writer.TakeBytes();
}

}  // namespace quenvail::crypto::tls
