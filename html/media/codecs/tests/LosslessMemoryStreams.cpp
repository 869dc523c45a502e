#include "html/media/codecs/tests/LosslessMemoryStreams.h"

#include "html/media/codecs/tests/LosslessStreamWriter.h"

namespace quenvail::html::testing {
namespace {

constexpr int kGroups = 65536;

// Five one-symbol simple codes giving the pixel argb (distance symbol 0).
void WriteConstantGroup(TBitWriter& w, uint32_t argb) {
    WriteSimpleCode(w, {static_cast<int>((argb >> 8) & 0xFF)});
    WriteSimpleCode(w, {static_cast<int>((argb >> 16) & 0xFF)});
    WriteSimpleCode(w, {static_cast<int>(argb & 0xFF)});
    WriteSimpleCode(w, {static_cast<int>(argb >> 24)});
    WriteSimpleCode(w, {0});
}

}  // namespace

std::vector<uint8_t> MakeUnusedGroupsStream() {
    TBitWriter w;
    WriteHeader(w, 4, 4);
    w.Put(0, 1);  // no transform
    w.Put(0, 1);  // no cache
    w.Put(1, 1);  // an entropy image of blocks of 4: one block
    w.Put(0, 3);
    w.Put(0, 1);                          // its own stream: no cache
    WriteConstantGroup(w, 0x00FFFF00);    // group 65,535 in red and green; no pixel bits
    for (int g = 0; g < kGroups; ++g) WriteConstantGroup(w, g == kGroups - 1 ? kUnusedGroupsColour : 0);
    return w.Bytes();  // sixteen pixels of no bits each
}

std::vector<uint8_t> MakeDistinctGroupsStream() {
    TBitWriter w;
    WriteHeader(w, 1024, 1024);
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(1, 1);
    w.Put(0, 3);  // blocks of 4: a 256 × 256 entropy image
    w.Put(0, 1);
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = i;
    TTestGroup g;
    g.codes[0] = TTestCode(EvenLengths(280, all));
    g.codes[1] = TTestCode(EvenLengths(256, all));
    g.codes[2] = TTestCode(EvenLengths(256, {0}));
    g.codes[3] = TTestCode(EvenLengths(256, {0}));
    g.codes[4] = TTestCode(EvenLengths(40, {0}));
    WriteGroup(w, g);
    for (uint32_t i = 0; i < kGroups; ++i) WriteLiteral(w, g, i << 8);
    for (int i = 0; i < kGroups; ++i) WriteConstantGroup(w, 0xFF000000u | static_cast<uint32_t>(i & 0xFF));
    return w.Bytes();  // the pixels are never reached
}

std::vector<uint8_t> MakeBundledStream(int side) {
    TBitWriter w;
    WriteHeader(w, side, side);
    w.Put(1, 1);
    w.Put(3, 2);  // colour indexing
    w.Put(1, 8);  // two colours: eight 1-bit indices per coded pixel
    w.Put(0, 1);
    TTestGroup table;
    table.codes[0] = TTestCode(EvenLengths(280, {0xFF, 0x35}));
    table.codes[1] = TTestCode(EvenLengths(256, {0x00, 0x12}));
    table.codes[2] = TTestCode(EvenLengths(256, {0x00, 0x56}));
    table.codes[3] = TTestCode(EvenLengths(256, {0xFF, 0x81}));
    table.codes[4] = TTestCode(EvenLengths(40, {0}));
    WriteGroup(w, table);
    WriteLiteral(w, table, kBundledColours[0]);
    WriteLiteral(w, table, 0x81123556);  // the second colour minus the first, per channel

    w.Put(0, 1);  // no further transform
    w.Put(0, 1);
    w.Put(0, 1);
    constexpr uint32_t kMaxCopy = 4096;
    TTestGroup pixels;
    const uint64_t coded = static_cast<uint64_t>((side + 7) / 8) * static_cast<uint64_t>(side);
    const uint32_t tail = static_cast<uint32_t>((coded - 1) % kMaxCopy);
    std::vector<int> green = {kBundledPattern, 256 + PrefixedValue(kMaxCopy).symbol};
    if (tail) green.push_back(256 + PrefixedValue(tail).symbol);
    pixels.codes[0] = TTestCode(EvenLengths(280, green));
    pixels.codes[1] = TTestCode(EvenLengths(256, {0}));
    pixels.codes[2] = TTestCode(EvenLengths(256, {0}));
    pixels.codes[3] = TTestCode(EvenLengths(256, {0}));
    pixels.codes[4] = TTestCode(EvenLengths(40, {PrefixedValue(2).symbol}));
    WriteGroup(w, pixels);
    WriteLiteral(w, pixels, static_cast<uint32_t>(kBundledPattern) << 8);
    for (uint64_t left = coded - 1; left > 0;) {
        const uint32_t length = left >= kMaxCopy ? kMaxCopy : static_cast<uint32_t>(left);
        WriteCopy(w, pixels, length, 2);  // distance code 2: the pixel to the left
        left -= length;
    }
    return w.Bytes();
}

}  // namespace quenvail::html::testing
