// The checked byte reader: every read at the edge of its input, the sticky failure and
// where it is recorded, sub-readers over length-prefixed blocks, seeking, and the typed
// result that carries a failure out of a parser.

#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace quenvail::rtl;

namespace {

using Bytes = std::vector<uint8_t>;

// A parser's own kinds, with success at 1 the way some formats number it.
enum class TStatus : uint8_t { Nothing = 0, Done = 1, Short = 2, Bad = 3 };
using TStatusResult = TParseResultOf<TStatus, TStatus::Done>;

const Bytes kSample = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

struct Read {
    const char* name;
    uint64_t width;
    std::function<uint64_t(TByteReader&)> read;
    uint64_t value;  // of the first `width` bytes of kSample
};

const std::vector<Read>& Reads() {
    static const std::vector<Read> reads = {
        {"U8", 1, [](TByteReader& r) { return r.U8(); }, 0x01},
        {"U16BE", 2, [](TByteReader& r) { return r.U16BE(); }, 0x0102},
        {"U16LE", 2, [](TByteReader& r) { return r.U16LE(); }, 0x0201},
        {"U24BE", 3, [](TByteReader& r) { return r.U24BE(); }, 0x010203},
        {"U32BE", 4, [](TByteReader& r) { return r.U32BE(); }, 0x01020304},
        {"U32LE", 4, [](TByteReader& r) { return r.U32LE(); }, 0x04030201},
        {"U64BE", 8, [](TByteReader& r) { return r.U64BE(); }, 0x0102030405060708},
        {"U64LE", 8, [](TByteReader& r) { return r.U64LE(); }, 0x0807060504030201},
        {"Bytes", 5, [](TByteReader& r) { return r.Bytes(5).size(); }, 5},
        {"Skip", 6, [](TByteReader& r) { r.Skip(6); return uint64_t{6}; }, 6},
    };
    return reads;
}

}  // namespace

TEST(ByteReader, EveryReadAtTheEdgeOfItsInput) {
    for (const Read& c : Reads()) {
        // Exactly enough, after `lead` bytes already read: the value, and nothing left.
        for (uint64_t lead : {0, 1}) {
            Bytes input(lead, 0xEE);
            input.insert(input.end(), kSample.begin(), kSample.begin() + static_cast<std::ptrdiff_t>(c.width));
            TByteReader r(input);
            r.Skip(lead);
            EXPECT_EQ(c.read(r), c.value) << c.name << " after " << lead;
            EXPECT_FALSE(r.Failed()) << c.name;
            EXPECT_EQ(r.Offset(), lead + c.width) << c.name;
            EXPECT_EQ(r.Remaining(), 0u) << c.name;

            // One byte short: 0, an overrun at the field's start, and the cursor stays.
            input.pop_back();
            TByteReader shortOne(input);
            shortOne.Skip(lead);
            EXPECT_EQ(c.read(shortOne), c.name == std::string("Skip") ? 6u : 0u) << c.name;
            EXPECT_TRUE(shortOne.Failed()) << c.name;
            EXPECT_EQ(shortOne.FailOffset(), lead) << c.name;
            EXPECT_EQ(shortOne.FailText(), "input ends mid-field") << c.name;
            EXPECT_EQ(shortOne.Offset(), lead) << c.name;
            EXPECT_EQ(shortOne.Remaining(), 0u) << c.name;
            const TParseResult res = shortOne.Result<TParseResult>();
            EXPECT_EQ(res, TParseKind::Truncated) << c.name;
            EXPECT_EQ(res.Offset(), lead) << c.name;
        }
    }

    // Lengths that would wrap a 64-bit sum fail as overruns, never as reads.
    for (uint64_t n : {uint64_t{10}, std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max() - 1}) {
        TByteReader r(kSample);
        r.U8();
        EXPECT_TRUE(r.Bytes(n).empty()) << n;
        EXPECT_TRUE(r.Failed()) << n;
        EXPECT_EQ(r.FailOffset(), 1u) << n;
        TByteReader s(kSample);
        s.U8();
        EXPECT_EQ(s.Sub(n).Size(), 0u) << n;
        EXPECT_TRUE(s.Failed()) << n;
    }
    // An empty input: a zero-length read is fine, any other is not.
    TByteReader empty(std::span<const uint8_t>{});
    EXPECT_TRUE(empty.Bytes(0).empty());
    EXPECT_FALSE(empty.Failed());
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_TRUE(empty.Failed());
}

TEST(ByteReader, TheFirstFailureSticksWithItsKindAndOffset) {
    // An overrun, then reads that would fit and a failure of the parser's own: all ignored.
    TByteReader r(kSample, TStatus::Short, "datagram ends mid-field");
    EXPECT_EQ(r.U32BE(), 0x01020304u);
    EXPECT_EQ(r.U64BE(), 0u);
    EXPECT_EQ(r.U8(), 0);
    EXPECT_TRUE(r.Bytes(1).empty());
    EXPECT_TRUE(r.Rest().empty());
    EXPECT_FALSE(r.Seek(0));
    r.Fail(TStatus::Bad, "later");
    EXPECT_EQ(r.Offset(), 4u);
    TStatusResult res = r.Result<TStatusResult>();
    EXPECT_FALSE(res);
    EXPECT_EQ(res.Kind(), TStatus::Short);
    EXPECT_EQ(res.Text(), "datagram ends mid-field");
    EXPECT_EQ(res.Offset(), 4u);

    // The parser's own failure, here or at an earlier offset, then an overrun: the first wins.
    TByteReader own(kSample, TStatus::Short, "datagram ends mid-field");
    own.Skip(3);
    own.FailAt(1, TStatus::Bad, "count 2 exceeds the table");
    own.Skip(100);
    own.Fail(TStatus::Short, "ignored");
    res = own.Result<TStatusResult>();
    EXPECT_EQ(res.Kind(), TStatus::Bad);
    EXPECT_EQ(res.Text(), "count 2 exceeds the table");
    EXPECT_EQ(res.Offset(), 1u);
    EXPECT_EQ(own.Offset(), 3u);

    // No failure: success, whatever number success has.
    TByteReader good(kSample, TStatus::Short, "x");
    good.Skip(kSample.size());
    EXPECT_TRUE(good.Result<TStatusResult>());
    EXPECT_EQ(good.Result<TStatusResult>(), TStatus::Done);
    EXPECT_TRUE(TByteReader(kSample).Result<TParseResult>());
}

TEST(ByteReader, SubReadersStayInsideTheirBlock) {
    // kSample as: 2 bytes, a block of 4, 3 bytes after it.
    TByteReader r(kSample);
    r.Skip(2);
    TByteReader block = r.Sub(4);
    EXPECT_EQ(r.Offset(), 6u);
    EXPECT_EQ(block.Origin(), 2u);
    EXPECT_EQ(block.Size(), 4u);
    EXPECT_EQ(block.U16BE(), 0x0304);
    EXPECT_EQ(block.Rest().size(), 2u);
    EXPECT_EQ(block.Rest()[0], 0x05);
    // The block ends before the input does: the read fails inside it, at an offset of the
    // whole input, and the outer reader is untouched until it adopts the failure.
    EXPECT_EQ(block.U32BE(), 0u);
    EXPECT_TRUE(block.Failed());
    EXPECT_EQ(block.FailOffset(), 4u);
    EXPECT_EQ(block.Offset(), 2u);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.U8(), 0x07);
    r.Adopt(block);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.FailOffset(), 4u);
    EXPECT_EQ(r.U8(), 0);

    // Offsets and seeks inside a block count from its start; failures from the outermost
    // input's start, through nested blocks too.
    TByteReader outer(kSample);
    outer.Skip(1);
    TByteReader mid = outer.Sub(6);
    mid.Skip(2);
    TByteReader inner = mid.Sub(3);
    EXPECT_EQ(inner.Origin(), 3u);
    EXPECT_TRUE(inner.Seek(1));
    EXPECT_EQ(inner.U8(), 0x05);
    inner.Fail(TParseKind::Malformed, "bad field");
    EXPECT_EQ(inner.FailOffset(), 5u);

    // A block longer than what remains fails both readers at the block's start.
    TByteReader tooLong(kSample);
    tooLong.Skip(7);
    TByteReader none = tooLong.Sub(3);
    EXPECT_TRUE(tooLong.Failed());
    EXPECT_TRUE(none.Failed());
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.FailOffset(), 7u);
    EXPECT_EQ(tooLong.Offset(), 7u);
    // A block of exactly what remains, and an empty one, are fine.
    TByteReader exact(kSample);
    exact.Skip(7);
    EXPECT_EQ(exact.Sub(2).U16BE(), 0x0809);
    EXPECT_EQ(exact.Sub(0).Size(), 0u);
    EXPECT_FALSE(exact.Failed());
}

TEST(ByteReader, SeekMovesWithinTheInputOnly) {
    TByteReader r(kSample, TStatus::Short, "past the end");
    r.Skip(5);
    EXPECT_TRUE(r.Seek(1));   // backwards, as a compression pointer goes
    EXPECT_EQ(r.U8(), 0x02);
    EXPECT_TRUE(r.Seek(kSample.size()));   // the end itself is a position
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_FALSE(r.Failed());
    EXPECT_TRUE(r.Seek(0));
    EXPECT_FALSE(r.Seek(kSample.size() + 1));
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.Offset(), 0u);
    const TStatusResult res = r.Result<TStatusResult>();
    EXPECT_EQ(res.Kind(), TStatus::Short);
    EXPECT_EQ(res.Offset(), 0u);
    EXPECT_FALSE(r.Seek(0));   // sticky: no way back

    TByteReader far(kSample);
    EXPECT_FALSE(far.Seek(std::numeric_limits<uint64_t>::max()));
    EXPECT_TRUE(far.Failed());
}

TEST(ParseResult, KindTextOffsetAndTheTestForSuccess) {
    const TParseResult ok;
    EXPECT_TRUE(ok);
    EXPECT_EQ(ok, TParseKind::Ok);
    EXPECT_EQ(ok.Offset(), 0u);
    EXPECT_TRUE(ok.Text().empty());

    const TParseResult bad(TParseKind::Limit, "too many records", 40);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad, TParseKind::Limit);
    EXPECT_NE(bad, TParseKind::Malformed);
    std::ostringstream text;
    text << bad << " / " << ok;
    EXPECT_EQ(text.str(), "kind 3 at offset 40: too many records / kind 0");

    // Success at another number: the zero kind is a failure there.
    EXPECT_TRUE(TStatusResult());
    EXPECT_FALSE(TStatusResult(TStatus::Nothing, "no reply", 0));
}
