#pragma once
// The test message of tests/data/field_sample.proto as a plain struct: read field by field
// with TProtoReader, written with TProtoWriter, and printed in the canonical text that
// tests/data/proto_oracle.py prints for the same message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/proto/General.Protobuf.h"

namespace quenvail::core::prototest {

using TBytes = std::vector<uint8_t>;

struct TInner {
    std::optional<uint64_t> Id;   // 1
    std::optional<TBytes> Name;   // 2
};

struct TSample {
    std::optional<uint64_t> U64;   // 1
    std::optional<int32_t> I32;    // 2
    std::optional<int64_t> I64;    // 3
    std::optional<uint64_t> F64;   // 4
    std::optional<double> D;       // 5
    std::optional<uint32_t> F32;   // 6, read only: the writer has no 32-bit fields
    std::optional<float> F;        // 7, read only
    std::optional<TBytes> Blob;    // 8
    std::optional<std::string> Text;  // 9
    std::optional<TInner> Inner;   // 10
    std::vector<TInner> Items;     // 11
    std::optional<bool> Flag;      // 12
    std::optional<uint32_t> Last;  // 536870911
};

inline constexpr int32_t kLastField = 536870911;

// Reads a message; raises std::runtime_error on a field or wire type the schema does not
// have, and lets the reader's EReadError through.
TSample ReadSample(std::span<const uint8_t> bytes);

// Fields in field-number order, as the oracle prints them.
std::string Canonical(const TSample& sample);

// The field numbers that are set, one entry per element of Items.
std::vector<int32_t> SetFields(const TSample& sample);

// Writes the set fields in the given order (from SetFields, shuffled as the caller likes;
// the n-th 11 writes Items[n]). When rendering is given, appends what `protoc --decode_raw`
// prints for those bytes at this depth (byte fields must not themselves parse as messages).
void WriteSample(const TSample& sample, std::span<const int32_t> order, TProtoWriter& out,
                 std::string* rendering = nullptr, int depth = 0);

// How `protoc --decode_raw` prints a length-delimited value it does not take for a message.
std::string DecodeRawString(std::span<const uint8_t> bytes);

}  // namespace quenvail::core::prototest
