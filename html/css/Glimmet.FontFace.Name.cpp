// The family name of a TrueType or OpenType file: the table directory, then the "name"
// table's records. All numbers are big-endian; offsets are computed in 64 bits and every
// structure is checked against the data before it is read.

#include "html/base/Glimmet.Utf8.h"
#include "html/css/Glimmet.FontFace.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html {

namespace {

class TFontBytes {
public:
    explicit TFontBytes(std::span<const uint8_t> data) : reader_(data), size_(data.size()) {}
    uint64_t Size() const { return size_; }
    // Callers check the bounds first; a read that would still overrun answers 0.
    uint16_t U16(uint64_t offset) { return reader_.Seek(offset) ? reader_.U16BE() : 0; }
    uint32_t U32(uint64_t offset) { return reader_.Seek(offset) ? reader_.U32BE() : 0; }
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t count) {
        return reader_.Seek(offset) ? reader_.Bytes(count) : std::span<const uint8_t>();
    }

private:
    rtl::TByteReader reader_;
    uint64_t size_;
};

// UTF-16BE into UTF-8: surrogate pairs combine, a lone surrogate gives U+FFFD.
std::string DecodeUtf16Be(std::span<const uint8_t> bytes) {
    std::string text;
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const int32_t unit = bytes[2 * i] << 8 | bytes[2 * i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const int32_t next = bytes[2 * i + 2] << 8 | bytes[2 * i + 3];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return text;
}

}  // namespace

std::string ReadFontFamilyName(std::span<const uint8_t> data) {
    TFontBytes font(data);
    const uint64_t size = font.Size();
    if (size < 12) return {};
    const uint64_t tableCount = font.U16(4);
    uint64_t table = 0;
    for (uint64_t i = 0; i < tableCount; ++i) {
        const uint64_t record = 12 + 16 * i;
        if (record + 15 >= size) return {};
        const std::span<const uint8_t> tag = font.Bytes(record, 4);
        if (tag.size() == 4 && tag[0] == 'n' && tag[1] == 'a' && tag[2] == 'm' && tag[3] == 'e') {
            table = font.U32(record + 8);
            break;
        }
    }
    if (table == 0 || table + 6 > size) return {};
    const uint64_t recordCount = font.U16(table + 2);
    const uint64_t stringBase = table + font.U16(table + 4);
    std::string result;
    for (uint64_t j = 0; j < recordCount; ++j) {
        const uint64_t record = table + 6 + 12 * j;
        if (record + 11 >= size) return result;
        const uint16_t platform = font.U16(record);
        const uint16_t encoding = font.U16(record + 2);
        const uint16_t nameId = font.U16(record + 6);
        const uint64_t length = font.U16(record + 8);
        const uint64_t start = stringBase + font.U16(record + 10);
        if (nameId != 1 || start + length > size) continue;
        if (platform == 3 && encoding == 1) return DecodeUtf16Be(font.Bytes(start, length));
        if (platform == 1 && encoding == 0 && result.empty()) {
            const std::span<const uint8_t> bytes = font.Bytes(start, length);
            result.assign(bytes.begin(), bytes.end());
        }
    }
    return result;
}

}  // namespace quenvail::html
