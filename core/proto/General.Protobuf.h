#pragma once
// The two field codecs of the Protocol Buffers binary wire format that the identification
// client talks in. There is no schema layer: callers write and read field by field, and
// nest a message by writing it with a writer of its own and then writing those bytes as a
// length-delimited field (and by reading such a field's bytes with a reader of their own).
//
// Supported wire types: 0 (varint), 1 (64-bit), 2 (length-delimited) and, for reading, 5
// (32-bit). No zigzag encoding, no packed repeated fields. Neither class checks field
// numbers, wire types or lengths against any schema.
//
// A key is the varint (field << 3) | wire type, formed in 32 bits: field numbers up to
// 2^29 - 1 survive, higher ones lose their top bits. Fixed values are little-endian.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ByteWriter.h"

namespace quenvail::core {

// The wire types this codec knows; a key read from outside may carry any value 0..7.
inline constexpr uint32_t kWireVarint = 0;
inline constexpr uint32_t kWireFixed64 = 1;
inline constexpr uint32_t kWireLengthDelimited = 2;
inline constexpr uint32_t kWireFixed32 = 5;

// The message text of every read that runs past the end of the input.
inline constexpr const char* kProtoReadErrorText = "Stream read error";

// Appends keys and values to a byte buffer that it borrows (the caller keeps it alive for
// as long as the writer is used). Writes fail only as the buffer fails (out of memory).
class TProtoWriter {
public:
    explicit TProtoWriter(rtl::TByteWriter& out) noexcept : out_(out) {}

    // Seven bits a byte, least significant first; bit 7 set while more follow. 0 is "00".
    void WriteVarint(uint64_t value);
    // Key (field, 0), then the value. A signed 32-bit value passed here is sign-extended to
    // 64 bits, as the int32 encoding wants: a negative one takes ten bytes.
    void WriteVarintField(int32_t field, uint64_t value);
    // Key (field, 1), then the eight bytes of the value, least significant first.
    void WriteFixed64Field(int32_t field, uint64_t value);
    // A double as a 64-bit field, by its IEEE 754 bit pattern.
    void WriteDoubleField(int32_t field, double value);
    // Key (field, 2), the byte count as a varint, then the bytes. Empty bytes still write the
    // key and a zero length.
    void WriteBytesField(int32_t field, std::span<const uint8_t> bytes);
    void WriteBytesField(int32_t field, std::string_view text);

private:
    void WriteKey(int32_t field, uint32_t wireType);

    rtl::TByteWriter& out_;
};

// Reads keys and values from bytes that come from outside, which it borrows. A read that
// needs more bytes than remain (inside a key, a varint, a fixed value or the bytes of a
// length-delimited field) raises rtl::EReadError "Stream read error" and returns nothing;
// the failure is sticky, so every later read (ReadTag too) raises it again.
class TProtoReader {
public:
    explicit TProtoReader(std::span<const uint8_t> bytes) noexcept;

    // False, reading nothing, at the end of the input; otherwise reads a key k and answers
    // field = the low 32 bits of k >> 3 and wireType = k & 7.
    bool ReadTag(int32_t& field, uint32_t& wireType);
    // One varint. Any number of bytes is read up to the first below 80h; bits past the
    // 64th are dropped.
    uint64_t ReadVarint();
    // Eight bytes, least significant first.
    uint64_t ReadFixed64();
    // A 64-bit value read as the bit pattern of a double.
    double ReadDouble();
    // Four bytes, least significant first.
    uint32_t ReadFixed32();
    // A varint length n, then exactly n bytes. The length is checked against what remains
    // before anything is allocated, so a hostile length (up to 2^64 - 1) costs nothing.
    std::vector<uint8_t> ReadBytes();
    // The same bytes as a view into the input (valid while the input is), for reading a
    // nested message without a copy.
    std::span<const uint8_t> ReadBytesView();

    // Where the next read starts, counted from the start of the input.
    uint64_t Offset() const noexcept { return in_.Offset(); }
    // True once a read has run past the end; the offset where it did is FailOffset().
    bool Failed() const noexcept { return in_.Failed(); }
    uint64_t FailOffset() const noexcept { return in_.FailOffset(); }

private:
    // Raises the read error when the byte reader has failed.
    void ThrowIfFailed() const;

    rtl::TByteReader in_;
};

}  // namespace quenvail::core
