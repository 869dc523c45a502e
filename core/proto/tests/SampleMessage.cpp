/*
 * Converts the sample message between wire bytes, a struct of optional fields and two kinds of
 * text. ReadSample decodes bytes strictly, and Canonical turns the result into a single line that
 * can be compared with the reference's line. In the other direction SetFields lists field numbers,
 * the caller may shuffle them, and WriteSample writes the fields in that order. If asked,
 * WriteSample also builds the text expected from protoc's raw decoder as it goes, so each field's
 * encoding and its rendering have to be changed together.
 */
#include "core/proto/tests/SampleMessage.h"

#include <bit>
#include <cstdio>
#include <stdexcept>

#include "platform/rtl/Rtl.ByteWriter.h"

namespace quenvail::core::prototest {

namespace {

// Two lower-case digits per byte with no separator, so 0x0A becomes "0a" and empty input becomes
// an empty string.
std::string Hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Pads with zeros on the left up to width, which is a minimum and does not cut longer values.
// Callers pass 16 for 64-bit patterns and 8 for 32-bit ones; the buffer has room for 16 digits and
// the terminator.
std::string HexBits(uint64_t bits, int width) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(bits));
    return buf;
}

// Called before the value is read: a read of the wrong kind would consume the wrong number of
// bytes and turn what follows into nonsense keys.
void Expect(uint32_t wireType, uint32_t expected, int32_t field) {
    if (wireType != expected)
        throw std::runtime_error("field " + std::to_string(field) + " has wire type " + std::to_string(wireType));
}

// The span covers exactly the nested message, so a false ReadTag means its end. Unknown fields
// throw instead of being skipped, and read errors pass through to the caller.
TInner ReadInner(std::span<const uint8_t> bytes) {
    TProtoReader in(bytes);
    TInner inner;
    int32_t field = 0;
    uint32_t wireType = 0;
    while (in.ReadTag(field, wireType)) {
        switch (field) {
            case 1: Expect(wireType, kWireVarint, field); inner.Id = in.ReadVarint(); break;
            case 2: Expect(wireType, kWireLengthDelimited, field); inner.Name = in.ReadBytes(); break;
            default: throw std::runtime_error("unknown inner field " + std::to_string(field));
        }
    }
    return inner;
}

// Unset fields are left out, while a name that is set but empty still shows as "name=". An inner
// message with id 5 and name "ab" gives {id=5 name=6162}, and one with nothing set gives {}.
std::string Canonical(const TInner& inner) {
    std::string s;
    const auto add = [&s](const std::string& entry) { s += (s.empty() ? "" : " ") + entry; };
    if (inner.Id) add("id=" + std::to_string(*inner.Id));
    if (inner.Name) add("name=" + Hex(*inner.Name));
    return "{" + s + "}";
}

std::string Indent(int depth) {
    return std::string(static_cast<size_t>(depth) * 2, ' ');
}

// Collects the body in its own buffer first, because the outer field starts with the body's
// length. The text is gathered alongside, one level deeper than the field itself, and used only
// when rendering is not null.
void WriteInner(const TInner& inner, int32_t field, TProtoWriter& out, std::string* rendering, int depth) {
    rtl::TByteWriter body;
    TProtoWriter nested(body);
    std::string inside;
    if (inner.Id) {
        nested.WriteVarintField(1, *inner.Id);
        inside += Indent(depth + 1) + "1: " + std::to_string(*inner.Id) + "\n";
    }
    if (inner.Name) {
        nested.WriteBytesField(2, *inner.Name);
        inside += Indent(depth + 1) + "2: " + DecodeRawString(*inner.Name) + "\n";
    }
    out.WriteBytesField(field, body.Data());
    if (rendering == nullptr) return;
    // An empty message is an empty string to the raw decoder.
    if (body.Size() == 0)
        *rendering += Indent(depth) + std::to_string(field) + ": \"\"\n";
    else
        *rendering += Indent(depth) + std::to_string(field) + " {\n" + inside + Indent(depth) + "}\n";
}

}  // namespace

// Fields that do not occur stay unset. If a single-valued field occurs twice the later one
// replaces the earlier, while field 11 appends to Items in order of arrival. A wrong wire type or
// an unknown field throws, so a mismatch with the schema surfaces at once.
TSample ReadSample(std::span<const uint8_t> bytes) {
    TProtoReader in(bytes);
    TSample s;
    int32_t field = 0;
    uint32_t wireType = 0;
    while (in.ReadTag(field, wireType)) {
        switch (field) {
            case 1: Expect(wireType, kWireVarint, field); s.U64 = in.ReadVarint(); break;
            // int32 goes sign-extended to 64 bits; its low 32 bits are the value.
            case 2: Expect(wireType, kWireVarint, field); s.I32 = static_cast<int32_t>(in.ReadVarint()); break;
            case 3: Expect(wireType, kWireVarint, field); s.I64 = static_cast<int64_t>(in.ReadVarint()); break;
            case 4: Expect(wireType, kWireFixed64, field); s.F64 = in.ReadFixed64(); break;
            case 5: Expect(wireType, kWireFixed64, field); s.D = in.ReadDouble(); break;
            case 6: Expect(wireType, kWireFixed32, field); s.F32 = in.ReadFixed32(); break;
            case 7: Expect(wireType, kWireFixed32, field); s.F = std::bit_cast<float>(in.ReadFixed32()); break;
            case 8: Expect(wireType, kWireLengthDelimited, field); s.Blob = in.ReadBytes(); break;
            case 9: {
                Expect(wireType, kWireLengthDelimited, field);
                // The view refers to bytes rather than owning them, so the text is copied into the
                // sample's own string.
                const std::span<const uint8_t> text = in.ReadBytesView();
                s.Text = std::string(text.begin(), text.end());
                break;
            }
            case 10: Expect(wireType, kWireLengthDelimited, field); s.Inner = ReadInner(in.ReadBytesView()); break;
            case 11: Expect(wireType, kWireLengthDelimited, field); s.Items.push_back(ReadInner(in.ReadBytesView())); break;
            case 12: Expect(wireType, kWireVarint, field); s.Flag = in.ReadVarint() != 0; break;
            case kLastField: Expect(wireType, kWireVarint, field); s.Last = static_cast<uint32_t>(in.ReadVarint()); break;
            default: throw std::runtime_error("unknown field " + std::to_string(field));
        }
    }
    return s;
}

// The order of entries is fixed here and does not depend on the order on the wire, so a message
// written with shuffled fields gives the same line. The tests compare this text exactly with the
// reference script's, so names, order and number formats have to agree with it.
std::string Canonical(const TSample& s) {
    std::string out;
    const auto add = [&out](const char* name, const std::string& value) {
        if (!out.empty()) out += ' ';
        out += name;
        out += '=';
        out += value;
    };
    if (s.U64) add("u64", std::to_string(*s.U64));
    if (s.I32) add("i32", std::to_string(*s.I32));
    if (s.I64) add("i64", std::to_string(*s.I64));
    if (s.F64) add("f64", std::to_string(*s.F64));
    // Printed by bits, which avoids decimal rounding and keeps zeros apart: 0.0 is sixteen zeros,
    // -0.0 is 8000000000000000.
    if (s.D) add("d", HexBits(std::bit_cast<uint64_t>(*s.D), 16));
    if (s.F32) add("f32", std::to_string(*s.F32));
    if (s.F) add("f", HexBits(std::bit_cast<uint32_t>(*s.F), 8));
    if (s.Blob) add("blob", Hex(*s.Blob));
    // Text may contain newlines, and the results are paired up line by line, so it goes out as
    // hex.
    if (s.Text) add("text", Hex(std::span(reinterpret_cast<const uint8_t*>(s.Text->data()), s.Text->size())));
    if (s.Inner) add("inner", Canonical(*s.Inner));
    for (const TInner& item : s.Items) add("items", Canonical(item));
    if (s.Flag) add("flag", *s.Flag ? "1" : "0");
    if (s.Last) add("last", std::to_string(*s.Last));
    return out;
}

std::vector<int32_t> SetFields(const TSample& s) {
    std::vector<int32_t> fields;
    if (s.U64) fields.push_back(1);
    if (s.I32) fields.push_back(2);
    if (s.I64) fields.push_back(3);
    if (s.F64) fields.push_back(4);
    if (s.D) fields.push_back(5);
    if (s.Blob) fields.push_back(8);
    if (s.Text) fields.push_back(9);
    if (s.Inner) fields.push_back(10);
    // Field 11 is listed once per item: two items add 11, 11. WriteSample relies on that count.
    fields.insert(fields.end(), s.Items.size(), 11);
    if (s.Flag) fields.push_back(12);
    if (s.Last) fields.push_back(kLastField);
    return fields;
}

// The order must name fields that are set, because the optionals are dereferenced without a check.
// A null rendering means that only the bytes are wanted; depth is the indentation level of the
// text.
void WriteSample(const TSample& s, std::span<const int32_t> order, TProtoWriter& out, std::string* rendering,
                 int depth) {
    // Each 11 in the order takes the next item, so shuffling moves items among the other fields
    // but never changes their order relative to each other.
    size_t item = 0;
    for (const int32_t field : order) {
        std::string shown;  // the raw decoder's value text, for the scalar fields
        switch (field) {
            case 1: out.WriteVarintField(1, *s.U64); shown = std::to_string(*s.U64); break;
            // Passed as int32_t: the writer's parameter sign-extends it.
            case 2: out.WriteVarintField(2, *s.I32); shown = std::to_string(static_cast<uint64_t>(*s.I32)); break;
            // The raw decoder knows no schema and shows varints as unsigned, so -1 is expected as
            // 18446744073709551615.
            case 3: out.WriteVarintField(3, static_cast<uint64_t>(*s.I64)); shown = std::to_string(static_cast<uint64_t>(*s.I64)); break;
            case 4: out.WriteFixed64Field(4, *s.F64); shown = "0x" + HexBits(*s.F64, 16); break;
            case 5: out.WriteDoubleField(5, *s.D); shown = "0x" + HexBits(std::bit_cast<uint64_t>(*s.D), 16); break;
            case 8: out.WriteBytesField(8, *s.Blob); shown = DecodeRawString(*s.Blob); break;
            case 9: {
                out.WriteBytesField(9, *s.Text);
                const auto* p = reinterpret_cast<const uint8_t*>(s.Text->data());
                shown = DecodeRawString(std::span(p, s.Text->size()));
                break;
            }
            // WriteInner has already added its own text, so continue skips the one-line rendering
            // at the end of the loop.
            case 10: WriteInner(*s.Inner, 10, out, rendering, depth); continue;
            case 11: WriteInner(s.Items.at(item++), 11, out, rendering, depth); continue;
            case 12: out.WriteVarintField(12, *s.Flag ? 1 : 0); shown = *s.Flag ? "1" : "0"; break;
            case kLastField: out.WriteVarintField(kLastField, *s.Last); shown = std::to_string(*s.Last); break;
            default: throw std::logic_error("no such field " + std::to_string(field));
        }
        if (rendering != nullptr) *rendering += Indent(depth) + std::to_string(field) + ": " + shown + "\n";
    }
}

// Mirrors the raw decoder's quoting. Bytes without a short escape that are not printable ASCII
// become a backslash and three octal digits: C3 A9 gives \303\251. The fixed three digits keep a
// following digit character separate, so a zero byte before '0' gives \0000.
std::string DecodeRawString(std::span<const uint8_t> bytes) {
    std::string s = "\"";
    for (const uint8_t b : bytes) {
        switch (b) {
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            case '"': s += "\\\""; break;
            case '\'': s += "\\'"; break;
            case '\\': s += "\\\\"; break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    s += static_cast<char>(b);
                } else {
                    // Holds the backslash, three digits and the terminator; the largest byte,
                    // 0xFF, is 377 in octal and still fits.
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\%03o", b);
                    s += buf;
                }
        }
    }
    return s + "\"";
}

}  // namespace quenvail::core::prototest
