#include "html/media/codecs/Glimmet.CodecInput.h"

#include <array>

namespace quenvail::html {

std::vector<uint8_t> ReadRemainingBytes(rtl::TStream& stream) {
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 64 * 1024> chunk{};
    for (;;) {
        const size_t got = stream.Read(chunk.data(), chunk.size());
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return bytes;
}

TStreamPositionKeeper::~TStreamPositionKeeper() {
    try {
        stream_.SetPosition(position_);
    } catch (...) {
        // The position was valid a moment ago; a stream that refuses it has nothing to
        // restore, and a destructor must not raise.
    }
}

std::vector<uint8_t> PeekStreamBytes(rtl::TStream& stream, size_t count) {
    TStreamPositionKeeper keeper(stream);
    std::vector<uint8_t> head(count);
    size_t got = 0;
    while (got < count) {
        const size_t n = stream.Read(head.data() + got, count - got);
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    return head;
}

}  // namespace quenvail::html
