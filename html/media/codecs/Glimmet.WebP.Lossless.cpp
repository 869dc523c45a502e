/*
 * Decodes a lossless WebP bitstream into R,G,B,A bytes or, for an alpha plane, into one byte per
 * pixel. The free functions at the end check the input and build one TDecoder per call. It reads
 * the transforms, the colour cache size, the entropy image, the prefix codes and then the pixels
 * from one bit reader, so the order of reads is the format itself. Transform data and the entropy
 * image are image streams too: ReadImageStream calls itself for them, one level deep, with
 * topLevel false. Once the main pixels are complete, the transforms are undone from the last read
 * to the first.
 */
#include "html/media/codecs/Glimmet.WebP.Lossless.h"

#include <bit>
#include <cstring>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.LosslessBits.h"
#include "html/media/codecs/Glimmet.WebP.LosslessPrefix.h"
#include "html/media/codecs/Glimmet.WebP.LosslessTransforms.h"

namespace quenvail::html {

// Returns a string literal, so the caller frees nothing. There is no default case, which lets a
// compiler warn about a kind missing here; a value outside the enum gives "?".
const char* LosslessKindName(TLosslessKind kind) {
    switch (kind) {
    case TLosslessKind::Ok: return "Ok";
    case TLosslessKind::BadHeader: return "BadHeader";
    case TLosslessKind::BadVersion: return "BadVersion";
    case TLosslessKind::Truncated: return "Truncated";
    case TLosslessKind::TooManyTransforms: return "TooManyTransforms";
    case TLosslessKind::BadCacheBits: return "BadCacheBits";
    case TLosslessKind::BadPrefixCode: return "BadPrefixCode";
    case TLosslessKind::BadBackReference: return "BadBackReference";
    case TLosslessKind::BadCacheSymbol: return "BadCacheSymbol";
    case TLosslessKind::PixelLimit: return "PixelLimit";
    case TLosslessKind::TableBudget: return "TableBudget";
    }
    return "?";
}

namespace lossless {
namespace {

constexpr uint8_t kSignature = 0x2F;
constexpr int kMaxTransforms = 4;
constexpr int kCodesPerGroup = 5;
// The order is that of TGroup::codes: green with 24 length prefixes, red, blue, alpha, distance
// prefixes. ReadGroups adds the colour cache symbols to the first.
constexpr int kAlphabetSizes[kCodesPerGroup] = {256 + 24, 256, 256, 256, 40};
// The top cacheBits bits of pixel × multiplier, modulo 2^32, pick the cache slot. The format fixes
// the value; with another one, cache symbols would fetch the wrong colours.
constexpr uint32_t kCacheHashMultiplier = 0x1E35A7BDu;

// Short 2D distances, (x offset, y offset), for distance codes 1 to 120.
constexpr int8_t kDistanceMap[120][2] = {
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1}, {2, 2},  {-2, 2},
    {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3}, {3, 2},  {-3, 2}, {0, 4},  {4, 0},
    {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3}, {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5},  {3, 4},
    {-3, 4}, {4, 3},  {-4, 3}, {5, 0},  {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2},
    {4, 4},  {-4, 4}, {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1},  {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6}, {6, 3},  {-6, 3},
    {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1}, {4, 6},  {-4, 6}, {6, 4},  {-6, 4},
    {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7}, {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5},
    {8, 0},  {4, 7},  {-4, 7}, {7, 4},  {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7},  {-5, 7},
    {7, 5},  {-7, 5}, {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7},
};

// Number of blocks of 1 << bits that cover size: 17 with bits 2 gives (17 + 3) >> 2 = 5.
inline int DivRoundUp(int size, int bits) { return (size + (1 << bits) - 1) >> bits; }

// Pixels are 32-bit words kept in byte storage, so that the finished picture can be turned
// into R,G,B,A bytes in place and handed out without a second picture-sized buffer.
using TWords = std::unique_ptr<uint8_t[]>;
inline uint32_t* Words(const TWords& storage) { return reinterpret_cast<uint32_t*>(storage.get()); }
// The words start indeterminate, so each must be written before it is read. The callers keep count
// within kLosslessMaxPixels.
TWords NewWords(uint64_t count) { return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count * 4)); }
TWords ZeroedWords(uint64_t count) { return std::make_unique<uint8_t[]>(static_cast<size_t>(count * 4)); }

template <typename T>
std::unique_ptr<T[]> Uninitialised(uint64_t count) {
    return std::make_unique_for_overwrite<T[]>(static_cast<size_t>(count));
}

// The pointers own nothing: they point into a block held by TMeta::tables and are valid only as
// long as that block.
struct TGroup {
    const TPrefixEntry* codes[kCodesPerGroup];
};

// The entropy data of one image stream.
struct TMeta {
    // Null when one group serves the whole stream.
    TWords entropyImage;  // kept-group number per block, or none
    int entropyWidth = 0;
    // Log2 of the block side in pixels, 2 to 9.
    int entropyBits = 0;
    std::vector<TGroup> groups;                          // the groups some block uses
    std::vector<std::unique_ptr<TPrefixEntry[]>> tables;  // one block per kept group
    // This stream's share of the decoder's tableBytes_, given back by ReleaseMeta.
    uint64_t tableBytes = 0;
    int cacheBits = 0;
    std::unique_ptr<uint32_t[]> cache;
};

// Kind 0 is the predictor, 1 cross colour, 2 subtract green (no data) and 3 colour indexing. For 0
// and 1 bits is the log2 of the block side; for 3 it is the log2 of the pixels packed into one
// word. xSize and ySize are the size that undoing the transform produces.
struct TTransform {
    int kind = 0;
    int bits = 0;
    int xSize = 0;
    int ySize = 0;
    TWords data;
};

// One decode: the reader, the transforms, the work areas and the one count of table bytes.
class TDecoder {
public:
    // baseOffset counts the payload bytes before the span, so that failure offsets refer to the
    // whole payload. Both scratch areas are allocated once and reused for every group of every
    // stream.
    TDecoder(std::span<const uint8_t> bytes, uint64_t baseOffset)
        : reader_(bytes),
          baseOffset_(baseOffset),
          scratch_(std::make_unique<TPrefixScratch>()),
          tableScratch_(Uninitialised<TPrefixEntry>(uint64_t{kCodesPerGroup} * kMaxPrefixTableSize)) {}

    // The image entry reads its header fields through this, and DecodeArgb then goes on from the
    // next bit.
    TBitReader& Reader() { return reader_; }

    // The offset is the reader's position at the time of the call, so call it before reading
    // anything more.
    TLosslessResult Fail(TLosslessKind kind, const char* text) const {
        return TLosslessResult(kind, text, baseOffset_ + reader_.Offset());
    }

    // Reads the top-level stream and undoes its transforms: width × height pixels.
    TLosslessResult DecodeArgb(int width, int height, TWords& out) {
        TWords pixels;
        if (auto res = ReadTopLevel(width, height, pixels); !res) return res;
        UndoTransforms(pixels, 0);
        out = std::move(pixels);
        return {};
    }

    // The green byte of each of the width × height pixels: what an alpha plane carries. When
    // the last transform to undo is colour indexing (as alpha planes usually have it), the
    // indices expand straight to bytes and the whole pixels are never formed.
    TLosslessResult DecodeGreen(int width, int height, std::unique_ptr<uint8_t[]>& plane) {
        TWords pixels;
        if (auto res = ReadTopLevel(width, height, pixels); !res) return res;
        // The first transform read is the last one undone. When it is colour indexing,
        // UndoTransforms stops at 1 and leaves pixels holding packed indices.
        const bool indexedLast = transformCount_ > 0 && transforms_[0].kind == 3;
        UndoTransforms(pixels, indexedLast ? 1 : 0);
        const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        auto out = Uninitialised<uint8_t>(count);
        if (indexedLast) {
            TTransform& t = transforms_[0];
            ExpandColorIndicesToGreen(Words(pixels), out.get(), t.xSize, t.ySize, t.bits, Words(t.data));
            t.data.reset();
        } else {
            const uint32_t* words = Words(pixels);
            // Green is bits 8 to 15: 0xFF123456 gives 0x34.
            for (uint64_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(words[i] >> 8);
        }
        plane = std::move(out);
        return {};
    }

    TLosslessStats Stats() const { return stats_; }

private:
    // The top-level stream of width × height, its transforms read but not undone.
    TLosslessResult ReadTopLevel(int width, int height, TWords& pixels) {
        // The full size is tested here because colour indexing shrinks the coded width. With two
        // colours, 16384 × 16384 is coded as 2048 × 16384 = 2^25 words, which passes the limit in
        // ReadImageStream although undoing it would need 2^28.
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kLosslessMaxPixels)
            return Fail(TLosslessKind::PixelLimit, "the picture holds more pixels than allowed");
        int codedWidth = width;
        return ReadImageStream(width, height, true, pixels, codedWidth);
    }

    // Undoes the transforms from the last read down to transforms_[first], in that order.
    void UndoTransforms(TWords& pixels, int first) {
        for (int i = transformCount_ - 1; i >= first; --i) {
            TTransform& t = transforms_[i];
            const uint64_t count = static_cast<uint64_t>(t.xSize) * static_cast<uint64_t>(t.ySize);
            switch (t.kind) {
            case 0: UndoPredictorTransform(Words(pixels), t.xSize, t.ySize, t.bits, Words(t.data)); break;
            case 1: UndoCrossColorTransform(Words(pixels), t.xSize, t.ySize, t.bits, Words(t.data)); break;
            case 2: UndoSubtractGreen(Words(pixels), count); break;
            default:
                // With bits 0 a word holds one index and can be replaced in place. Otherwise it
                // holds 2, 4 or 8 indices, so the picture grows and needs a buffer of its full
                // width.
                if (t.bits == 0) {
                    UndoColorIndexingTransform(Words(pixels), Words(pixels), t.xSize, t.ySize, 0, Words(t.data));
                } else {
                    TWords full = NewWords(count);
                    UndoColorIndexingTransform(Words(pixels), Words(full), t.xSize, t.ySize, t.bits, Words(t.data));
                    pixels = std::move(full);
                }
                break;
            }
            // Freed at once, before an earlier transform may allocate a full picture.
            t.data.reset();
        }
    }

    // One image stream of width × height; at top level it may carry transforms, which can
    // narrow the coded width (returned in codedWidth).
    TLosslessResult ReadImageStream(int width, int height, bool topLevel, TWords& out,
                                    int& codedWidth) {
        if (topLevel) {
            // Each set bit announces one more transform. The count is tested before a slot is
            // taken, so the loop ends after four whatever the data says.
            while (reader_.Read(1)) {
                if (transformCount_ == kMaxTransforms) return Fail(TLosslessKind::TooManyTransforms, "a fifth transform");
                TTransform& t = transforms_[transformCount_++];
                t.kind = static_cast<int>(reader_.Read(2));
                // Recorded before this transform narrows the width. A transform read after colour
                // indexing therefore records the packed width, which is what its undo step works
                // on.
                t.xSize = width;
                t.ySize = height;
                if (t.kind == 0 || t.kind == 1) {
                    // Blocks are 4 to 512 pixels wide, and the sub-image has one word per block:
                    // width 100 with bits 4 gives 7 columns.
                    t.bits = static_cast<int>(reader_.Read(3)) + 2;
                    int subWidth = DivRoundUp(width, t.bits);
                    if (auto res = ReadImageStream(subWidth, DivRoundUp(height, t.bits), false, t.data, subWidth); !res)
                        return res;
                } else if (t.kind == 3) {
                    const int colours = static_cast<int>(reader_.Read(8)) + 1;
                    // Few colours need few index bits, so pixels share a word: up to 16 colours
                    // pack two 4-bit indices, up to 4 pack four 2-bit ones, up to 2 pack eight
                    // single bits.
                    t.bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
                    TWords coded;
                    int tableWidth = colours;
                    if (auto res = ReadImageStream(colours, 1, false, coded, tableWidth); !res) return res;
                    // One entry for each value an index can take: 256, 16, 4 or 2. With 5 colours
                    // the table has 16 entries, and the zero fill gives the 11 beyond the coded
                    // ones a defined value.
                    t.data = ZeroedWords(uint64_t{1} << (8 >> t.bits));
                    DeltaDecodeColorTable(Words(coded), colours, Words(t.data));
                    // All that follows in this stream uses the packed width, later transforms
                    // included: 100 with bits 3 becomes 13.
                    width = DivRoundUp(width, t.bits);
                }
            }
        }
        codedWidth = width;

        TMeta meta;
        if (reader_.Read(1)) {
            meta.cacheBits = static_cast<int>(reader_.Read(4));
            // A set flag with size 0 is refused, so afterwards cacheBits 0 means only that there
            // is no cache.
            if (meta.cacheBits < 1 || meta.cacheBits > 11)
                return Fail(TLosslessKind::BadCacheBits, "colour cache size outside 1 to 11 bits");
        }
        // From here on failures travel in res instead of returning at once, so that ReleaseMeta
        // runs on every path.
        TLosslessResult res = ReadGroups(width, height, topLevel, meta);
        // make_unique zeroes the slots, so a cache symbol that names an unwritten slot gives 0, as
        // the format requires.
        if (res && meta.cacheBits > 0) meta.cache = std::make_unique<uint32_t[]>(size_t{1} << meta.cacheBits);
        if (res && reader_.PastEnd()) res = Fail(TLosslessKind::Truncated, "the data ends inside the prefix codes");
        const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (res && count > kLosslessMaxPixels) res = Fail(TLosslessKind::PixelLimit, "an image stream above the pixel limit");
        if (res) {
            TWords pixels = NewWords(count);
            res = DecodePixels(meta, Words(pixels), width, height);
            if (res) out = std::move(pixels);
        }
        // Nested streams reach this before the outer stream reserves its first table, so tables of
        // two streams are never held together.
        ReleaseMeta(meta);
        return res;
    }

    // Reads the optional entropy image, then five prefix codes for every group up to the largest
    // number it names. Groups that no block uses still occupy bits and must be read to reach the
    // next one. The image is renumbered to match the kept groups.
    TLosslessResult ReadGroups(int width, int height, bool topLevel, TMeta& meta) {
        uint32_t groupCount = 1;
        std::vector<int32_t> keptIndex;  // group number -> kept position, or -1
        if (topLevel && reader_.Read(1)) {
            meta.entropyBits = static_cast<int>(reader_.Read(3)) + 2;
            meta.entropyWidth = DivRoundUp(width, meta.entropyBits);
            const int entropyHeight = DivRoundUp(height, meta.entropyBits);
            int subWidth = meta.entropyWidth;
            if (auto res = ReadImageStream(meta.entropyWidth, entropyHeight, false, meta.entropyImage, subWidth); !res)
                return res;
            const uint64_t blocks = static_cast<uint64_t>(meta.entropyWidth) * static_cast<uint64_t>(entropyHeight);
            uint32_t* image = Words(meta.entropyImage);
            uint32_t largest = 0;
            for (uint64_t i = 0; i < blocks; ++i) {
                // The group number is the red and green bytes, 0 to 65535: 0xFF000300 becomes 3.
                image[i] = (image[i] >> 8) & 0xFFFF;
                if (image[i] > largest) largest = image[i];
            }
            groupCount = largest + 1;
            keptIndex.assign(groupCount, -1);
            // Blocks 5, 0, 5, 2 mark groups 0, 2 and 5, which become 0, 1 and 2, and the image
            // turns into 2, 0, 2, 1. Kept numbers rise with group numbers, so they match the order
            // of push_back below.
            for (uint64_t i = 0; i < blocks; ++i) keptIndex[image[i]] = 0;
            int32_t kept = 0;
            for (auto& k : keptIndex)
                if (k == 0) k = kept++;
            for (uint64_t i = 0; i < blocks; ++i) image[i] = static_cast<uint32_t>(keptIndex[image[i]]);
        }

        const int cacheSize = meta.cacheBits > 0 ? 1 << meta.cacheBits : 0;
        for (uint32_t g = 0; g < groupCount; ++g) {
            int sizes[kCodesPerGroup];
            int total = 0;
            for (int c = 0; c < kCodesPerGroup; ++c) {
                const int alphabet = kAlphabetSizes[c] + (c == 0 ? cacheSize : 0);
                // A table's size is known only after its code is read, so each code gets a slot of
                // the largest size.
                TPrefixEntry* slot = tableScratch_.get() + c * kMaxPrefixTableSize;
                sizes[c] = ReadPrefixCode(alphabet, reader_, *scratch_, slot);
                if (sizes[c] == 0) return Fail(TLosslessKind::BadPrefixCode, "an invalid prefix code");
                // Tested after each code because up to 65536 groups may follow; a short file must
                // not go on building tables.
                if (reader_.PastEnd()) return Fail(TLosslessKind::Truncated, "the data ends inside the prefix codes");
                total += sizes[c];
            }
            ++stats_.groupsRead;
            // A group that no block names is checked above but not kept.
            if (!keptIndex.empty() && keptIndex[g] < 0) continue;
            const uint64_t bytes = static_cast<uint64_t>(total) * sizeof(TPrefixEntry);
            // Reserved before the allocation, and added to meta.tableBytes only when granted, so
            // that ReleaseMeta returns exactly what was taken.
            if (!ReserveTables(bytes)) return Fail(TLosslessKind::TableBudget, "the prefix tables exceed their budget");
            meta.tableBytes += bytes;
            // The five tables are packed end to end at their real sizes: 300, 256, 256, 256 and 40
            // entries start at 0, 300, 556, 812 and 1068.
            auto block = Uninitialised<TPrefixEntry>(static_cast<uint64_t>(total));
            TGroup group{};
            int at = 0;
            for (int c = 0; c < kCodesPerGroup; ++c) {
                std::memcpy(block.get() + at, tableScratch_.get() + c * kMaxPrefixTableSize,
                            sizeof(TPrefixEntry) * static_cast<size_t>(sizes[c]));
                group.codes[c] = block.get() + at;
                at += sizes[c];
            }
            meta.groups.push_back(group);
            // Moving the unique_ptr, here or when the vector grows, leaves the array in place, so
            // the pointers in group stay valid.
            meta.tables.push_back(std::move(block));
            ++stats_.groupsKept;
        }
        return {};
    }

    // x and y must lie inside the coded picture. With entropyBits 4 and entropyWidth 7, pixel (35,
    // 20) is in block 1 × 7 + 2 = 9.
    const TGroup* GroupAt(const TMeta& meta, int x, int y) const {
        if (!meta.entropyImage) return &meta.groups[0];
        const uint64_t block = static_cast<uint64_t>(y >> meta.entropyBits) * static_cast<uint64_t>(meta.entropyWidth) +
                               static_cast<uint64_t>(x >> meta.entropyBits);
        return &meta.groups[Words(meta.entropyImage)[block]];
    }

    // Turns a length or distance prefix into its value, at least 1. Prefixes 0 to 3 mean 1 to 4;
    // larger ones read extra bits. Prefix 7 has 2 extra bits and offset 12, so it covers 13 to 16.
    // The largest, 39, reaches 2^20.
    static int PrefixValue(int prefix, TBitReader& reader) {
        if (prefix < 4) return prefix + 1;
        const int extra = (prefix - 2) >> 1;
        const int offset = (2 + (prefix & 1)) << extra;
        return offset + static_cast<int>(reader.Read(extra)) + 1;
    }

    // Fills pixels in row order, keeping p equal to y × width + x. The green symbol decides the
    // step: below 256 a literal pixel, 256 to 279 a copy of earlier pixels, from 280 a colour
    // cache entry.
    TLosslessResult DecodePixels(TMeta& meta, uint32_t* pixels, int width, int height) {
        const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        uint32_t* cache = meta.cache.get();
        // Without a cache this is 32, an undefined shift for a 32-bit word, so each use stands
        // behind a test of cache.
        const int cacheShift = 32 - meta.cacheBits;
        const uint32_t cacheSize = meta.cacheBits > 0 ? 1u << meta.cacheBits : 0;
        // With blocks, x & blockMask is 0 at each block's left edge, where the group can change.
        // The mask -1 makes it 0 only at the start of a row.
        const int blockMask = meta.entropyImage ? (1 << meta.entropyBits) - 1 : -1;
        uint64_t p = 0;
        int x = 0, y = 0;
        const TGroup* group = GroupAt(meta, 0, 0);
        while (p < total) {
            if ((x & blockMask) == 0) group = GroupAt(meta, x, y);
            if (reader_.PastEnd()) return Fail(TLosslessKind::Truncated, "the data ends inside the pixels");
            const int green = ReadSymbol(group->codes[0], reader_);
            uint32_t argb;
            if (green < 256) {
                // Separate statements keep the reads in stream order: red, blue, alpha. Inside one
                // expression the order would be open.
                const uint32_t red = static_cast<uint32_t>(ReadSymbol(group->codes[1], reader_));
                const uint32_t blue = static_cast<uint32_t>(ReadSymbol(group->codes[2], reader_));
                const uint32_t alpha = static_cast<uint32_t>(ReadSymbol(group->codes[3], reader_));
                argb = alpha << 24 | red << 16 | static_cast<uint32_t>(green) << 8 | blue;
            } else if (green < 280) {
                const uint64_t length = static_cast<uint64_t>(PrefixValue(green - 256, reader_));
                const int distanceCode = PrefixValue(ReadSymbol(group->codes[4], reader_), reader_);
                int64_t distance;
                // Codes above 120 are plain distances, 121 meaning 1. Lower ones name a neighbour:
                // at width 100, code 3 is (1, 1), or 101 pixels back, the pixel above and to the
                // left.
                if (distanceCode > 120) {
                    distance = distanceCode - 120;
                } else {
                    distance = int64_t{kDistanceMap[distanceCode - 1][1]} * width + kDistanceMap[distanceCode - 1][0];
                    // Narrow pictures can give 0 or less: at width 1, code 4 is (-1, 1), or 1 - 1
                    // = 0.
                    if (distance < 1) distance = 1;
                }
                // The source must not start before the first pixel, nor the copy run past the
                // last. p is below total here, so total - p cannot wrap.
                if (static_cast<uint64_t>(distance) > p || length > total - p)
                    return Fail(TLosslessKind::BadBackReference, "a copy outside the picture");
                uint32_t* dst = pixels + p;
                // Source and target overlap when distance is less than length, and the copy must
                // then repeat pixels just written: distance 1 spreads one colour. It has to run
                // forward word by word; memcpy or memmove would not do.
                const uint32_t* src = dst - distance;
                if (cache) {
                    for (uint64_t i = 0; i < length; ++i) {
                        dst[i] = src[i];
                        // Copied pixels enter the cache just as single ones do; skipping them
                        // would leave later cache symbols with the wrong colours.
                        cache[(dst[i] * kCacheHashMultiplier) >> cacheShift] = dst[i];
                    }
                } else {
                    for (uint64_t i = 0; i < length; ++i) dst[i] = src[i];
                }
                p += length;
                // A copy may cross rows: at width 100, x 98 and length 205 give column 303, so y
                // grows by 3 and x becomes 3.
                const uint64_t column = static_cast<uint64_t>(x) + length;
                y += static_cast<int>(column / static_cast<uint64_t>(width));
                x = static_cast<int>(column % static_cast<uint64_t>(width));
                // The copy can end in the middle of a block, where the mask test above does not
                // fetch the group. After the last pixel y equals height, which has no block.
                if (p < total) group = GroupAt(meta, x, y);
                continue;
            } else {
                const uint32_t index = static_cast<uint32_t>(green - 280);
                // Without a cache cacheSize is 0, so every index is refused before the null
                // pointer is read.
                if (index >= cacheSize) return Fail(TLosslessKind::BadCacheSymbol, "a colour cache symbol beyond the cache");
                argb = cache[index];
            }
            pixels[p++] = argb;
            if (cache) cache[(argb * kCacheHashMultiplier) >> cacheShift] = argb;
            if (++x == width) {
                x = 0;
                ++y;
            }
        }
        // The loop tests only before a symbol, so this covers the last one.
        if (reader_.PastEnd() || reader_.BitCount() < 0)
            return Fail(TLosslessKind::Truncated, "the data ends inside the pixels");
        return {};
    }

    // The one place where table bytes are counted against the budget.
    bool ReserveTables(uint64_t bytes) {
        // A refused request leaves the count unchanged.
        if (tableBytes_ + bytes > kLosslessTableBudget) return false;
        tableBytes_ += bytes;
        if (tableBytes_ > stats_.peakTableBytes) stats_.peakTableBytes = tableBytes_;
        return true;
    }

    void ReleaseMeta(TMeta& meta) {
        // Subtracted first, because the reset clears meta.tableBytes.
        tableBytes_ -= meta.tableBytes;
        meta = TMeta{};
    }

    TBitReader reader_;
    uint64_t baseOffset_;
    std::unique_ptr<TPrefixScratch> scratch_;
    // Five slots that each group overwrites, so ReadGroups copies the tables out before the next
    // group.
    std::unique_ptr<TPrefixEntry[]> tableScratch_;
    // In reading order; only the first transformCount_ entries are in use.
    TTransform transforms_[kMaxTransforms];
    int transformCount_ = 0;
    uint64_t tableBytes_ = 0;
    TLosslessStats stats_;
};

}  // namespace
}  // namespace lossless

// The header is a signature byte and 32 bits: width and height less one in 14 bits each, the alpha
// hint and a 3-bit version. Hence at least 5 bytes.
TLosslessResult DecodeLosslessImageChecked(std::span<const uint8_t> payload, TLosslessPicture& out,
                                           TLosslessStats* stats) {
    out = TLosslessPicture{};
    if (payload.size() < 5 || payload[0] != lossless::kSignature)
        return TLosslessResult(TLosslessKind::BadHeader, "too short or without the lossless signature", 0);
    lossless::TDecoder decoder(payload.subspan(1), 1);
    lossless::TBitReader& reader = decoder.Reader();
    // Stored less one, so both sizes are 1 to 16384 and never 0.
    const int width = static_cast<int>(reader.Read(14)) + 1;
    const int height = static_cast<int>(reader.Read(14)) + 1;
    // The bit must still be consumed, or the version would be read one bit early.
    reader.Read(1);  // alpha-is-used: a hint we do not need
    if (reader.Read(3) != 0) return decoder.Fail(TLosslessKind::BadVersion, "an unknown version");
    out.width = width;
    out.height = height;

    lossless::TWords argb;
    const TLosslessResult res = decoder.DecodeArgb(width, height, argb);
    // Copied before the result is tested, so a failed decode reports its counts too.
    if (stats) *stats = decoder.Stats();
    if (!res) return res;
    // Each word becomes its R,G,B,A bytes in the same place.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint32_t* words = lossless::Words(argb);
    if constexpr (std::endian::native == std::endian::little) {
        // R,G,B,A bytes read as a little-endian word are A,B,G,R: swap red and blue.
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t p = words[i];
            // The pixel 0xFF112233 becomes 0xFF332211, which lies in memory as 11 22 33 FF.
            words[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    } else {
        uint8_t* dst = argb.get();
        for (uint64_t i = 0; i < count; ++i, dst += 4) {
            // The whole word is read first, because the four writes below replace it.
            const uint32_t p = words[i];
            dst[0] = static_cast<uint8_t>(p >> 16);
            dst[1] = static_cast<uint8_t>(p >> 8);
            dst[2] = static_cast<uint8_t>(p);
            dst[3] = static_cast<uint8_t>(p >> 24);
        }
    }
    out.rgba = std::move(argb);
    return {};
}

// The coded data has no signature or size of its own, so the caller gives the frame size and
// decoding starts right after the alpha header byte.
TLosslessResult DecodeLosslessAlphaChecked(std::span<const uint8_t> alphPayload, int32_t width, int32_t height,
                                           std::unique_ptr<uint8_t[]>& plane, TLosslessStats* stats) {
    plane.reset();
    if (alphPayload.size() < 2 || width <= 0 || height <= 0)
        return TLosslessResult(TLosslessKind::BadHeader, "no alpha data or no frame size", 0);
    lossless::TDecoder decoder(alphPayload.subspan(1), 1);
    const TLosslessResult res = decoder.DecodeGreen(width, height, plane);
    if (stats) *stats = decoder.Stats();
    return res;
}

bool DecodeLosslessImage(const uint8_t* data, uint64_t size, std::unique_ptr<uint8_t[]>& pixels, int32_t& width,
                         int32_t& height) {
    pixels.reset();
    width = height = 0;
    if (data == nullptr) return false;
    TLosslessPicture picture;
    const TLosslessResult res = DecodeLosslessImageChecked(std::span<const uint8_t>(data, size), picture);
    // Copied before the test, so the size from the header reaches the caller even when the pixels
    // fail.
    width = picture.width;
    height = picture.height;
    if (!res) return false;
    pixels = std::move(picture.rgba);
    return true;
}

// Null data is turned away before a span is formed; empty data is refused by the size test in
// DecodeLosslessAlphaChecked.
std::unique_ptr<uint8_t[]> DecodeLosslessAlpha(const uint8_t* data, uint64_t size, int32_t width, int32_t height) {
    if (data == nullptr) return nullptr;
    std::unique_ptr<uint8_t[]> plane;
    if (!DecodeLosslessAlphaChecked(std::span<const uint8_t>(data, size), width, height, plane)) return nullptr;
    return plane;
}

}  // namespace quenvail::html
