#pragma once
// How the picture decoders take their input from a stream: they read what remains into
// memory once and decode from the buffer through the checked byte reader.

#include <cstdint>
#include <vector>

#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Everything from the stream's position to its end.
std::vector<uint8_t> ReadRemainingBytes(rtl::TStream& stream);

// Puts the stream back where it was when the scope ends, however it ends.
class TStreamPositionKeeper {
public:
    explicit TStreamPositionKeeper(rtl::TStream& stream) : stream_(stream), position_(stream.Position()) {}
    ~TStreamPositionKeeper();
    TStreamPositionKeeper(const TStreamPositionKeeper&) = delete;
    TStreamPositionKeeper& operator=(const TStreamPositionKeeper&) = delete;

private:
    rtl::TStream& stream_;
    int64_t position_;
};

// Up to count bytes from the stream's position (fewer at its end); the position is put back
// in every case, also when reading raises.
std::vector<uint8_t> PeekStreamBytes(rtl::TStream& stream, size_t count);

}  // namespace quenvail::html
