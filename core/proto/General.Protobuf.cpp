#include "core/proto/General.Protobuf.h"

#include <bit>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::core {

namespace {

// A 64-bit value needs at most ten varint bytes.
constexpr size_t kMaxVarintBytes = 10;

}  // namespace

void TProtoWriter::WriteVarint(uint64_t value) {
    uint8_t bytes[kMaxVarintBytes];
    size_t n = 0;
    while (value >= 0x80) {
        bytes[n++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    bytes[n++] = static_cast<uint8_t>(value);
    out_.Bytes(std::span<const uint8_t>(bytes, n));
}

void TProtoWriter::WriteKey(int32_t field, uint32_t wireType) {
    // Formed in 32 bits: the top three bits of the field number are shifted out.
    WriteVarint(static_cast<uint32_t>(field) << 3 | wireType);
}

void TProtoWriter::WriteVarintField(int32_t field, uint64_t value) {
    WriteKey(field, kWireVarint);
    WriteVarint(value);
}

void TProtoWriter::WriteFixed64Field(int32_t field, uint64_t value) {
    WriteKey(field, kWireFixed64);
    out_.U64LE(value);
}

void TProtoWriter::WriteDoubleField(int32_t field, double value) {
    WriteFixed64Field(field, std::bit_cast<uint64_t>(value));
}

void TProtoWriter::WriteBytesField(int32_t field, std::span<const uint8_t> bytes) {
    WriteKey(field, kWireLengthDelimited);
    WriteVarint(bytes.size());
    out_.Bytes(bytes);
}

void TProtoWriter::WriteBytesField(int32_t field, std::string_view text) {
    WriteKey(field, kWireLengthDelimited);
    WriteVarint(text.size());
    out_.Bytes(text);
}

TProtoReader::TProtoReader(std::span<const uint8_t> bytes) noexcept
    : in_(bytes, rtl::TParseKind::Truncated, kProtoReadErrorText) {}

void TProtoReader::ThrowIfFailed() const {
    if (in_.Failed()) throw rtl::EReadError(kProtoReadErrorText);
}

bool TProtoReader::ReadTag(int32_t& field, uint32_t& wireType) {
    ThrowIfFailed();
    if (in_.Remaining() == 0) return false;
    const uint64_t key = ReadVarint();
    field = static_cast<int32_t>(static_cast<uint32_t>(key >> 3));
    wireType = static_cast<uint32_t>(key & 7);
    return true;
}

uint64_t TProtoReader::ReadVarint() {
    // Decoded from a view of the rest, then skipped in one step: the byte reader still does
    // the bounds check, but not once per byte. After a failure the view is empty, so the
    // end-of-input path below raises again.
    const std::span<const uint8_t> rest = in_.Rest();
    const uint8_t* p = rest.data();
    if (rest.size() >= kMaxVarintBytes) {
        // Common case: the whole of a ten-byte varint is there, no bounds to watch.
        uint64_t value = 0;
        for (size_t i = 0; i < kMaxVarintBytes; ++i) {
            value |= uint64_t{p[i] & 0x7Fu} << (7 * i);
            if (p[i] < 0x80) {
                in_.Skip(i + 1);
                return value;
            }
        }
        // Longer than ten bytes: read on below.
    }
    uint64_t value = 0;
    unsigned shift = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        const uint8_t b = p[i];
        // Bits past the 64th are dropped (a shift by 64 or more would be undefined), and
        // the shift stops growing there so that it cannot wrap on a very long varint.
        if (shift < 64) {
            value |= uint64_t{b & 0x7Fu} << shift;
            shift += 7;
        }
        if (b < 0x80) {
            in_.Skip(i + 1);
            return value;
        }
    }
    // The input ends inside the varint: the overrun is recorded at its end.
    in_.Skip(rest.size());
    in_.U8();
    throw rtl::EReadError(kProtoReadErrorText);
}

uint64_t TProtoReader::ReadFixed64() {
    ThrowIfFailed();
    const uint64_t value = in_.U64LE();
    ThrowIfFailed();
    return value;
}

double TProtoReader::ReadDouble() {
    return std::bit_cast<double>(ReadFixed64());
}

uint32_t TProtoReader::ReadFixed32() {
    ThrowIfFailed();
    const uint32_t value = in_.U32LE();
    ThrowIfFailed();
    return value;
}

std::span<const uint8_t> TProtoReader::ReadBytesView() {
    const uint64_t length = ReadVarint();
    // The byte reader compares the length with what remains before handing out anything.
    const std::span<const uint8_t> bytes = in_.Bytes(length);
    ThrowIfFailed();
    return bytes;
}

std::vector<uint8_t> TProtoReader::ReadBytes() {
    const std::span<const uint8_t> bytes = ReadBytesView();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace quenvail::core
