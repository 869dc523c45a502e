#pragma once
// The big-endian, length-prefixed structures of TLS: a growable writer, a reader that never
// reads past its end, and the framing of handshake messages and plaintext records. Every
// fault is an EWireloTlsError with its alert code.
//
// Parsers read with one reader per structure level (a new reader over an extension's data,
// a certificate entry, ...) and call ExpectEnd on each, so a length that is too long fails
// as "Truncated TLS message" and one that is too short as "Trailing data in TLS message".

#include "crypto/tls/Wirelo.Tls.Types.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ByteWriter.h"

#include <cstdint>
#include <memory>

namespace quenvail::crypto::tls {

// Builds a message; its storage is zero-filled whenever it moves and when the writer goes.
class TWireloTlsWriter {
public:
    TWireloTlsWriter() = default;
    TWireloTlsWriter(const TWireloTlsWriter&) = delete;
    TWireloTlsWriter& operator=(const TWireloTlsWriter&) = delete;
    virtual ~TWireloTlsWriter();

    void WriteUInt8(uint8_t value);
    void WriteUInt16(uint16_t value);
    // Above 16777215: "TLS uint24 value is out of range".
    void WriteUInt24(uint32_t value);
    void WriteBytes(const TBytes& bytes);
    void WriteBytes(const TBytes& bytes, int64_t offset, int64_t count);
    void WriteVector8(const TBytes& bytes);
    void WriteVector16(const TBytes& bytes);
    // The bytes written so far; the writer is empty (no storage) afterwards.
    TBytes TakeBytes();

    int32_t Length() const { return static_cast<int32_t>(buffer_.Size()); }
    int32_t Capacity() const { return static_cast<int32_t>(buffer_.Capacity()); }

private:
    // Room for n more bytes: from 64, doubling, exact above 2^30 - 1.
    void Grow(int64_t n);

    rtl::TByteWriter buffer_;
};

// Reads one structure level of a message. It keeps its own copy of the bytes, so it may
// outlive them. A failed fixed-size read leaves the position where it was; a vector whose
// body is truncated has already consumed its length field.
class TWireloTlsReader {
public:
    explicit TWireloTlsReader(const TBytes& bytes);
    // Offset or count negative or past the end: "TLS message range is out of bounds" (50).
    TWireloTlsReader(const TBytes& bytes, int64_t offset, int64_t count);
    TWireloTlsReader(const TWireloTlsReader&) = delete;
    TWireloTlsReader& operator=(const TWireloTlsReader&) = delete;

    int32_t Remaining() const;
    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    uint32_t ReadUInt24();
    uint32_t ReadUInt32();
    TBytes ReadBytes(int64_t n);
    TBytes ReadVector8();
    TBytes ReadVector16();
    TBytes ReadVector24();
    // Any byte left: "Trailing data in TLS message" (50).
    void ExpectEnd() const;

private:
    // Raises "Truncated TLS message" unless n bytes remain.
    void Need(int64_t n) const;

    std::unique_ptr<const TBytes> data_;  // on the heap, so the cursor's view stays valid
    rtl::TByteReader cursor_;
};

// A reader over the body of a whole handshake message (its 4-byte header skipped).
inline TWireloTlsReader HandshakeBodyReader(const TBytes& message) {
    return TWireloTlsReader(message, 4, static_cast<int64_t>(message.size()) - 4);
}

// Handshake type, 24-bit body length, body. 2^24 bytes or more: "TLS handshake message is
// too large" (50).
TBytes BuildHandshakeMessage(uint8_t messageType, const TBytes& body);
// Content type, record version, 16-bit length, body. Over 16384 bytes: "TLS plaintext
// record is too large" (22).
TBytes BuildPlaintextRecord(uint8_t contentType, const TBytes& body, uint16_t recordVersion);

}  // namespace quenvail::crypto::tls
