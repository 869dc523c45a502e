// Bytes from outside through the TLS message reader, the handshake transcript and the
// framing functions. The reader walk takes its steps from the end of the input (typed
// reads, vectors read into nested readers, range readers, ExpectEnd) and checks each value
// against the bytes and each refusal against the rules: decode_error, a failed fixed-size
// read leaves the position, ExpectEnd fails exactly when bytes are left. The input then
// goes to AddMessage whole and split into handshake messages, and is framed as a record
// and read back. Any crash, other exception or broken rule aborts.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace MessageReaderFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;

using quenvail::fuzzing::Require;

// The walk's choices, read from the end of the input backwards; 0 once they run out.
class TChoices {
public:
    TChoices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return used_ < size_ ? data_[size_ - 1 - used_++] : 0; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// The big-endian number of `width` bytes at `at`; the caller has checked they are there.
uint32_t BigEndian(const TBytes& bytes, std::size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + std::size_t(i)];
    return value;
}

bool SameAs(const TBytes& part, const TBytes& bytes, std::size_t at) {
    return at + part.size() <= bytes.size() && std::equal(part.begin(), part.end(), bytes.begin() + std::ptrdiff_t(at));
}

void Walk(const TBytes& bytes, TWireloTlsReader& reader, TChoices& choices, int depth);

// A reader over bytes it owns a copy of, walked one level deeper.
void WalkNested(const TBytes& bytes, TChoices& choices, int depth) {
    TWireloTlsReader nested(bytes);
    Walk(bytes, nested, choices, depth + 1);
}

void Walk(const TBytes& bytes, TWireloTlsReader& reader, TChoices& choices, int depth) {
    if (depth > 8) return;
    for (int step = 0; step < 64 && reader.Remaining() > 0; ++step) {
        const int32_t before = reader.Remaining();
        Require(before > 0 && std::size_t(before) <= bytes.size());
        const std::size_t at = bytes.size() - std::size_t(before);
        const uint8_t choice = choices.Next() % 10;
        // What a refused read may have consumed: nothing, or a vector's length field.
        int32_t consumedOnRefusal = 0;
        int32_t fixedWidth = 0;  // a fixed-size read is refused only when too few bytes are left
        try {
            switch (choice) {
                case 0: fixedWidth = 1; Require(reader.ReadUInt8() == BigEndian(bytes, at, 1)); break;
                case 1: fixedWidth = 2; Require(reader.ReadUInt16() == BigEndian(bytes, at, 2)); break;
                case 2: fixedWidth = 3; Require(reader.ReadUInt24() == BigEndian(bytes, at, 3)); break;
                case 3: fixedWidth = 4; Require(reader.ReadUInt32() == BigEndian(bytes, at, 4)); break;
                case 4: {
                    const int64_t n = int64_t(choices.Next()) - 16;  // negative counts too
                    const TBytes read = reader.ReadBytes(n);
                    Require(n >= 0 && read.size() == std::size_t(n) && SameAs(read, bytes, at));
                    break;
                }
                case 5:
                case 6:
                case 7: {
                    const int width = choice - 4;
                    consumedOnRefusal = before < width ? 0 : width;
                    const TBytes body = width == 1 ? reader.ReadVector8()
                                        : width == 2 ? reader.ReadVector16()
                                                     : reader.ReadVector24();
                    Require(BigEndian(bytes, at, width) == body.size() && SameAs(body, bytes, at + std::size_t(width)));
                    WalkNested(body, choices, depth);
                    break;
                }
                case 8: {
                    const int64_t offset = int64_t(choices.Next()) - 8;
                    const int64_t count = int64_t(choices.Next()) - 8;
                    const bool fits = offset >= 0 && count >= 0 && offset + count <= int64_t(bytes.size());
                    try {
                        TWireloTlsReader range(bytes, offset, count);
                        Require(fits && range.Remaining() == count);
                        const TBytes slice(bytes.begin() + offset, bytes.begin() + offset + count);
                        Walk(slice, range, choices, depth + 1);
                    } catch (const EWireloTlsError& e) {
                        Require(!fits && e.AlertCode() == alert::kDecodeError);
                    }
                    break;
                }
                default:
                    reader.ExpectEnd();
                    Require(false);  // bytes were left
            }
        } catch (const EWireloTlsError& e) {
            Require(e.AlertCode() == alert::kDecodeError && reader.Remaining() == before - consumedOnRefusal);
            Require(fixedWidth == 0 || before < fixedWidth);
        }
    }
    try {
        reader.ExpectEnd();
        Require(reader.Remaining() == 0);
    } catch (const EWireloTlsError& e) {
        Require(reader.Remaining() > 0 && e.AlertCode() == alert::kDecodeError);
    }
}

// The whole input as one handshake message: accepted exactly when its header is right.
void AddWhole(const TBytes& input) {
    TWireloTlsTranscript transcript;
    const bool wellFormed = input.size() >= 4 && BigEndian(input, 1, 3) == input.size() - 4;
    try {
        transcript.AddMessage(input);
        Require(wellFormed && transcript.Bytes() == input);
    } catch (const EWireloTlsError& e) {
        Require(!wellFormed && e.AlertCode() == alert::kDecodeError && transcript.Length() == 0);
    }
}

// The input read as a sequence of handshake messages, each framed again and added.
void AddSplit(const TBytes& input) {
    TWireloTlsTranscript transcript;
    TWireloTlsWriter expected;
    TWireloTlsReader messages(input);
    try {
        while (messages.Remaining() > 0) {
            const uint8_t type = messages.ReadUInt8();
            const TBytes message = BuildHandshakeMessage(type, messages.ReadVector24());
            transcript.AddMessage(message);
            expected.WriteBytes(message);
        }
    } catch (const EWireloTlsError& e) {
        Require(e.AlertCode() == alert::kDecodeError);
    }
    const TBytes added = expected.TakeBytes();
    Require(transcript.Bytes() == added);
    Require(transcript.Hash(TWireloCryptoHashAlgorithm::haSHA256) ==
            ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, added));
    transcript.ReplaceWithMessageHash(TWireloCryptoHashAlgorithm::haSHA384);
    Require(transcript.Length() == 4 + 48);
}

// The input as a record body, read back field by field.
void FrameRecord(const TBytes& input, uint8_t contentType) {
    TBytes record;
    try {
        record = BuildPlaintextRecord(contentType, input, 0x0303);
    } catch (const EWireloTlsError& e) {
        Require(input.size() > 16384 && e.AlertCode() == alert::kRecordOverflow);
        return;
    }
    TWireloTlsReader reader(record);
    Require(reader.ReadUInt8() == contentType);
    Require(reader.ReadUInt16() == 0x0303);
    Require(reader.ReadVector16() == input);
    reader.ExpectEnd();
}

}  // namespace MessageReaderFuzz

QUENVAIL_FUZZ_TARGET(MessageReaderFuzz) {
    const TBytes input(data, data + size);
    TChoices choices(data, size);
    TWireloTlsReader reader(input);
    Walk(input, reader, choices, 0);
    AddWhole(input);
    AddSplit(input);
    FrameRecord(input, size > 0 ? data[0] : 0);
    return 0;
}
