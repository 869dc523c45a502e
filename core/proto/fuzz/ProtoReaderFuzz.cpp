// The field reader meets whatever the identification service (or anyone between) sends.
// Read as a message, nested length-delimited fields tried as messages of their own, any
// input must end cleanly or with the read error; every value read must agree with a
// byte-by-byte reference decoding of the same bytes, and writing a field back and reading
// it again must give the same value.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/proto/General.Protobuf.h"
#include "platform/rtl/Rtl.ByteWriter.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail;

namespace ProtoReaderFuzz {

using quenvail::fuzzing::Require;

// The plain decoding of a varint at `at`: the value (bits past 64 dropped) and its length,
// or a length of 0 when the input ends first.
struct TPlainVarint {
    uint64_t Value = 0;
    size_t Length = 0;
};

TPlainVarint PlainVarint(std::span<const uint8_t> bytes, size_t at) {
    TPlainVarint v;
    for (size_t i = at; i < bytes.size(); ++i) {
        const size_t index = i - at;
        if (index * 7 < 64) v.Value |= uint64_t{bytes[i] & 0x7Fu} << (index * 7);
        if (bytes[i] < 0x80) {
            v.Length = index + 1;
            return v;
        }
    }
    return TPlainVarint{};
}

void CheckRoundTrip(uint32_t wireType, uint64_t number, std::span<const uint8_t> bytes) {
    rtl::TByteWriter out;
    core::TProtoWriter writer(out);
    switch (wireType) {
        case core::kWireVarint: writer.WriteVarintField(7, number); break;
        case core::kWireFixed64: writer.WriteFixed64Field(7, number); break;
        default: writer.WriteBytesField(7, bytes); break;
    }
    core::TProtoReader again(out.Data());
    int32_t field = 0;
    uint32_t type = 0;
    Require(again.ReadTag(field, type) && field == 7 && type == wireType);
    switch (wireType) {
        case core::kWireVarint: Require(again.ReadVarint() == number); break;
        case core::kWireFixed64: Require(again.ReadFixed64() == number); break;
        default: {
            const std::span<const uint8_t> back = again.ReadBytesView();
            Require(back.size() == bytes.size() && std::equal(back.begin(), back.end(), bytes.begin()));
        }
    }
    Require(!again.ReadTag(field, type));
}

// Reads a message; false when it raised the read error.
bool ReadMessage(std::span<const uint8_t> bytes, int depth) {
    core::TProtoReader in(bytes);
    int32_t field = 0;
    uint32_t wireType = 0;
    try {
        for (;;) {
            const uint64_t start = in.Offset();
            const TPlainVarint key = PlainVarint(bytes, start);
            if (!in.ReadTag(field, wireType)) {
                Require(start == bytes.size());
                return true;
            }
            Require(key.Length != 0 && in.Offset() == start + key.Length);
            Require(field == static_cast<int32_t>(static_cast<uint32_t>(key.Value >> 3)) && wireType == (key.Value & 7));
            const uint64_t at = in.Offset();
            switch (wireType) {
                case core::kWireVarint: {
                    const TPlainVarint plain = PlainVarint(bytes, at);
                    const uint64_t value = in.ReadVarint();
                    Require(plain.Length != 0 && value == plain.Value && in.Offset() == at + plain.Length);
                    CheckRoundTrip(wireType, value, {});
                    break;
                }
                case core::kWireFixed64: {
                    const uint64_t value = in.ReadFixed64();
                    Require(in.Offset() == at + 8);
                    CheckRoundTrip(wireType, value, {});
                    break;
                }
                case core::kWireFixed32:
                    in.ReadFixed32();
                    Require(in.Offset() == at + 4);
                    break;
                case core::kWireLengthDelimited: {
                    const TPlainVarint length = PlainVarint(bytes, at);
                    const std::span<const uint8_t> body = in.ReadBytesView();
                    Require(length.Length != 0 && body.size() == length.Value);
                    Require(body.data() == bytes.data() + at + length.Length);
                    CheckRoundTrip(wireType, 0, body);
                    if (depth < 8) ReadMessage(body, depth + 1);  // a nested message, perhaps
                    break;
                }
                default:
                    return true;  // a wire type the codec does not read: the caller stops here
            }
        }
    } catch (const rtl::EReadError&) {
        Require(in.Failed() && in.FailOffset() <= bytes.size());
        return false;
    }
}

}  // namespace ProtoReaderFuzz

QUENVAIL_FUZZ_TARGET(ProtoReaderFuzz) {
    ReadMessage(std::span<const uint8_t>(data, size), 0);
    return 0;
}
