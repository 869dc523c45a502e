// The VP8 key frame header: frame tag, start code, dimensions, then from the first
// partition the segment, loop-filter, quantiser and token-probability headers, and the
// token-partition table.

#include <algorithm>
#include <cstring>
#include <span>

#include "html/media/codecs/Glimmet.WebP.Vp8.State.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.Tables.h"
#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::html::vp8 {

// Reads a VP8 key frame header into the decoder state and opens a bool decoder for each partition.
// ParseVp8FrameHeader is the entry: it checks the ten fixed bytes, opens the first partition and
// calls the other parsers in stream order. They all draw from that one bool decoder, so a read
// added, dropped or moved shifts everything after it. ParseQuantizers also depends on the segment
// header already being parsed. Reads past the first partition are not reported here; the caller
// tests pastEnd afterwards.
void ParseSegmentHeader(TVP8Decoder& dec) {
    TVP8BoolDecoder& d = dec.partitions[0];
    TVP8SegmentHeader& s = dec.segment;
    s.enabled = static_cast<uint8_t>(ReadBool(d, 128));
    if (!s.enabled) {
        s.updateMap = 0;
        return;
    }
    s.updateMap = static_cast<uint8_t>(ReadBool(d, 128));
    const bool updateData = ReadBool(d, 128) != 0;
    if (updateData) {
        s.absoluteValues = static_cast<uint8_t>(ReadBool(d, 128));
        for (int32_t& q : s.quantizer) q = ReadOptionalSigned(d, 7);
        for (int32_t& f : s.filterLevel) f = ReadOptionalSigned(d, 6);
    }
    if (s.updateMap) {
        // A probability sent without its flag becomes 255 rather than keeping an earlier value.
        for (uint8_t& p : s.treeProbabilities) p = ReadBool(d, 128) ? static_cast<uint8_t>(ReadLiteral(d, 8)) : 255;
    }
}

void ParseFilterHeader(TVP8Decoder& dec) {
    TVP8BoolDecoder& d = dec.partitions[0];
    TVP8FilterHeader& f = dec.filter;
    f.simple = static_cast<uint8_t>(ReadBool(d, 128));
    f.level = static_cast<int32_t>(ReadLiteral(d, 6));
    f.sharpness = static_cast<int32_t>(ReadLiteral(d, 3));
    f.deltasEnabled = static_cast<uint8_t>(ReadBool(d, 128));
    // The second flag is in the stream only when deltas are enabled, so the short-circuit is part
    // of the format.
    if (f.deltasEnabled && ReadBool(d, 128)) {
        for (int32_t& v : f.referenceDeltas) v = ReadOptionalSigned(d, 6);
        for (int32_t& v : f.modeDeltas) v = ReadOptionalSigned(d, 6);
    }
}

namespace {

// Keeps a table index in range after the deltas: 127 + 15 becomes 127 and −3 becomes 0.
int ClipIndex(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

}  // namespace

void ParseQuantizers(TVP8Decoder& dec) {
    TVP8BoolDecoder& d = dec.partitions[0];
    const int base = static_cast<int>(ReadLiteral(d, 7));
    // The five deltas are read once, before the loop, and apply to every segment.
    const int y1DcDelta = ReadOptionalSigned(d, 4);
    const int y2DcDelta = ReadOptionalSigned(d, 4);
    const int y2AcDelta = ReadOptionalSigned(d, 4);
    const int uvDcDelta = ReadOptionalSigned(d, 4);
    const int uvAcDelta = ReadOptionalSigned(d, 4);
    for (int s = 0; s < 4; ++s) {
        int q;
        if (dec.segment.enabled) {
            // With a base of 60, a relative value of −10 gives 50, while an absolute value
            // replaces the base.
            q = dec.segment.quantizer[s] + (dec.segment.absoluteValues ? 0 : base);
        } else if (s > 0) {
            // Without segments all four entries are equal, so a lookup by any segment number gives
            // the frame's quantiser.
            dec.dequant[s] = dec.dequant[0];
            continue;
        } else {
            q = base;
        }
        TVP8Dequantizer& m = dec.dequant[s];
        m.y1Dc = kDcQuantizer[ClipIndex(q + y1DcDelta, 127)];
        m.y1Ac = kAcQuantizer[ClipIndex(q, 127)];
        m.y2Dc = kDcQuantizer[ClipIndex(q + y2DcDelta, 127)] * 2;
        // × 101581 / 65536 equals × 155 / 100 for every table value.
        m.y2Ac = std::max<int32_t>((kAcQuantizer[ClipIndex(q + y2AcDelta, 127)] * 101581) >> 16, 8);
        // Chroma DC stops at index 117 instead of 127, so an index of 125 also reads entry 117.
        m.uvDc = kDcQuantizer[ClipIndex(q + uvDcDelta, 117)];
        m.uvAc = kAcQuantizer[ClipIndex(q + uvAcDelta, 127)];
    }
}

void ParseTokenProbabilities(TVP8Decoder& dec) {
    TVP8BoolDecoder& d = dec.partitions[0];
    // Every frame starts from the defaults, and the updates below overwrite single entries.
    std::memcpy(dec.coefficientProbabilities, kDefaultCoefficientProbabilities, sizeof(dec.coefficientProbabilities));
    for (int t = 0; t < kPlaneTypes; ++t) {
        for (int b = 0; b < kBands; ++b) {
            for (int c = 0; c < kContexts; ++c) {
                for (int n = 0; n < kTreeNodes; ++n) {
                    // The update flag is read for every entry, each with its own probability, even
                    // when nothing changes.
                    if (ReadBool(d, kCoefficientUpdateProbabilities[t][b][c][n])) {
                        dec.coefficientProbabilities[t][b][c][n] = static_cast<uint8_t>(ReadLiteral(d, 8));
                    }
                }
            }
        }
        for (int position = 0; position < 17; ++position) {
            // Maps a coefficient position straight to its band, saving the token reader a lookup.
            // The entries point into this decoder's own probabilities, so the state must not be
            // copied or moved afterwards. Position 16, one past the last coefficient, has an entry
            // too.
            dec.bands[t][position] = dec.coefficientProbabilities[t][kCoefficientBands[position]];
        }
    }
    dec.skipPresent = static_cast<uint8_t>(ReadBool(d, 128));
    if (dec.skipPresent) dec.skipProbability = static_cast<uint8_t>(ReadLiteral(d, 8));
}

TVp8Result ParseVp8FrameHeader(TVP8Decoder& dec, const uint8_t* data, uint64_t size) {
    // Also guarantees that size − 10 below cannot wrap.
    if (size < 10) return TVp8Result(TVp8FailKind::TooShort, "payload shorter than a key frame header", size);
    rtl::TByteReader reader(std::span<const uint8_t>(data, static_cast<size_t>(size)));
    const uint32_t tag = reader.U8() | (reader.U8() << 8) | (reader.U8() << 16);
    dec.keyFrame = (tag & 1) == 0;
    if (!dec.keyFrame) return TVp8Result(TVp8FailKind::NotKeyFrame, "the frame tag marks an inter frame", 0);
    dec.version = static_cast<int32_t>((tag >> 1) & 7);
    // The tag's upper 19 bits hold the partition size; bit 4 is skipped.
    dec.firstPartitionSize = tag >> 5;
    const uint8_t c0 = reader.U8(), c1 = reader.U8(), c2 = reader.U8();
    if (c0 != 0x9D || c1 != 0x01 || c2 != 0x2A) {
        return TVp8Result(TVp8FailKind::BadStartCode, "wrong key frame start code", 3);
    }
    // The top two bits of each dimension ask for scaling, which we do not do.
    const int32_t width = reader.U16LE() & 0x3FFF;
    const int32_t height = reader.U16LE() & 0x3FFF;
    // Comparing against the remaining bytes avoids an addition that could overflow.
    if (dec.firstPartitionSize > size - 10) {
        return TVp8Result(TVp8FailKind::FirstPartition, "first partition longer than the payload", 0);
    }
    InitBoolDecoder(dec.partitions[0], data + 10, dec.firstPartitionSize);
    dec.partitionEnd[0] = 10 + static_cast<uint64_t>(dec.firstPartitionSize);
    TVP8BoolDecoder& d = dec.partitions[0];
    if (ReadBool(d, 128)) return TVp8Result(TVp8FailKind::ColourSpace, "colour-space bit 1 is not supported", 10);
    ReadBool(d, 128);  // clamping type: pixels are always clamped
    ParseSegmentHeader(dec);
    ParseFilterHeader(dec);
    // Two bits give 1, 2, 4 or 8 token partitions.
    dec.partitionCount = 1 << ReadLiteral(d, 2);
    ParseQuantizers(dec);
    ReadBool(d, 128);  // refresh entropy probabilities: nothing persists between calls
    ParseTokenProbabilities(dec);

    // The token-partition table follows the first partition: count − 1 sizes of 3 bytes.
    reader.Seek(dec.partitionEnd[0]);
    // Four partitions have a table of 9 bytes, since the last size is implied.
    const uint64_t tableBytes = 3 * static_cast<uint64_t>(dec.partitionCount - 1);
    if (reader.Remaining() < tableBytes) {
        return TVp8Result(TVp8FailKind::PartitionTable, "token-partition table does not fit", dec.partitionEnd[0]);
    }
    uint64_t start = dec.partitionEnd[0] + tableBytes;
    for (int p = 0; p < dec.partitionCount; ++p) {
        uint64_t partSize = size - start;  // the last partition takes the rest
        if (p < dec.partitionCount - 1) {
            const uint32_t lo = reader.U8(), mid = reader.U8(), hi = reader.U8();
            // A size beyond the payload is cut to what is left, so start never passes size and
            // later partitions may be empty. A row that then runs short is reported during
            // decoding.
            partSize = std::min<uint64_t>(lo | (mid << 8) | (hi << 16), size - start);
        }
        InitBoolDecoder(dec.partitions[p + 1], data + start, partSize);
        start += partSize;
        dec.partitionEnd[p + 1] = start;
    }
    // Set only once everything has been parsed, so a failed header leaves the caller's size at 0.
    dec.width = width;
    dec.height = height;
    return TVp8Result();
}

}  // namespace quenvail::html::vp8
