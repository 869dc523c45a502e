/*
 * Builds nested BER elements in one byte vector, with each length inserted after its content is
 * known. Marks are indexes, so they survive reallocation, but an insertion shifts everything
 * behind it; nested elements must therefore be closed innermost first. The element and number
 * methods all go through Open and Close.
 */
#include "net/snmp/Wirelo.Snmp.Writer.h"

namespace quenvail::net {

size_t TSnmpWriter::Open(uint8_t tag) {
    bytes_.push_back(tag);
    return bytes_.size();
}

void TSnmpWriter::Close(size_t mark) {
    const uint64_t length = bytes_.size() - mark;
    uint8_t head[5];
    size_t n = 0;
    if (length < 128) {
        head[n++] = static_cast<uint8_t>(length);
    } else {
        unsigned width = 1;
        while (width < 4 && (length >> (8 * width)) != 0) ++width;
        // Long form: length 200 is written as 81 C8 and 300 as 82 01 2C.
        head[n++] = static_cast<uint8_t>(0x80 | width);
        for (unsigned i = width; i-- > 0;) head[n++] = static_cast<uint8_t>(length >> (8 * i));
    }
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(mark), head, head + n);
    // Equality counts, because a position marked right after Open equals the mark and its content
    // moves too.
    if (authOffset_ >= 0 && static_cast<int64_t>(mark) <= authOffset_) authOffset_ += static_cast<int64_t>(n);
}

void TSnmpWriter::Element(uint8_t tag, std::span<const uint8_t> content) {
    const size_t mark = Open(tag);
    Raw(content);
    Close(mark);
}

void TSnmpWriter::Element(uint8_t tag, std::string_view content) {
    Element(tag, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

void TSnmpWriter::Integer(int64_t value) {
    // Drop leading bytes while the next one carries the same sign.
    unsigned width = 8;
    while (width > 1) {
        // 128 >> 7 is 1, so two bytes remain, 00 80; -128 >> 7 is -1, so the single byte 80 is
        // enough.
        const int64_t top = value >> (8 * (width - 1) - 1);  // the dropped byte and the next sign bit
        if (top != 0 && top != -1) break;
        --width;
    }
    const size_t mark = Open(2);
    for (unsigned i = width; i-- > 0;) bytes_.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    Close(mark);
}

void TSnmpWriter::Unsigned(uint8_t tag, uint64_t value) {
    unsigned width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    const size_t mark = Open(tag);
    if ((value >> (8 * width - 1)) & 1) bytes_.push_back(0);
    for (unsigned i = width; i-- > 0;) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    Close(mark);
}

}  // namespace quenvail::net
