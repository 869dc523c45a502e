// The UTF-16 text builder and the strict conversions between UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/json/XmlJson.Common.h"

namespace quenvail::core {
namespace {

// Checks the buffer growth of TUnicodeBuilder, the conversions Utf8ToUnicode and UnicodeToUtf8,
// and WriteUtf8ToStream, which puts finished bytes on a stream. Bytes spells out raw UTF-8 for
// inputs and expected results, and MessageOf turns a conversion error into text, so tables can
// compare the place it names. The two directions count differently: UTF-8 errors give the
// zero-based offset where the bad sequence starts, UTF-16 errors the one-based number of the unit
// after the bad one.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Gives "(no error)" when nothing is thrown, which matches no expected message, so a conversion
// that wrongly succeeds fails the comparison. Exceptions of other types pass through to the test.
template <typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const EXmlJsonUnicodeError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(UnicodeBuilder, GrowsFromSixtyFourByDoubling) {
    TUnicodeBuilder b;
    EXPECT_EQ(b.Capacity(), 0);
    b.Append(u"");
    EXPECT_EQ(b.Capacity(), 0) << "an empty text must not make the buffer grow";

    const std::u16string text(65, u'x');
    std::u16string expected;
    // Runs one unit past the first capacity: the 64th unit still fits, and the 65th makes the
    // buffer double to 128.
    for (int i = 0; i < 65; ++i) {
        b.AppendChar(static_cast<char16_t>(u'A' + i % 26));
        expected.push_back(static_cast<char16_t>(u'A' + i % 26));
        EXPECT_EQ(b.Capacity(), i < 64 ? 64 : 128) << "after " << i + 1 << " units";
    }
    EXPECT_EQ(b.Count, 65);
    EXPECT_EQ(b.ToString(), expected);

    TUnicodeBuilder whole;
    // One append from empty must reach the same size as unit-by-unit growth: 64 is too small for
    // 65 units, so 128.
    whole.Append(text);
    EXPECT_EQ(whole.Capacity(), 128);
    EXPECT_EQ(whole.Count, 65);
    EXPECT_EQ(whole.ToString(), text);
    whole.Append(std::u16string(200, u'y'));
    EXPECT_EQ(whole.Capacity(), 512);  // 128 -> 256 -> 512 for 265 units
    EXPECT_EQ(whole.ToString(), text + std::u16string(200, u'y'));

    // Clear gives up the buffer as well as the content, so the capacity returns to 0.
    whole.Clear();
    EXPECT_EQ(whole.Capacity(), 0);
    EXPECT_EQ(whole.Count, 0);
    EXPECT_EQ(whole.ToString(), u"");
}

TEST(UnicodeBuilder, EnsureCapacityNeverShrinks) {
    TUnicodeBuilder b;
    // Doubles from 64 until the need fits: 64, 128, 256, 512, 1024. Only the capacity changes, not
    // Count.
    b.EnsureCapacity(1000);
    EXPECT_EQ(b.Capacity(), 1024);
    b.EnsureCapacity(10);
    EXPECT_EQ(b.Capacity(), 1024);
    EXPECT_EQ(b.Count, 0);
}

TEST(UnicodeBuilder, StopsDoublingPastTwoToTheThirtyMinusOne) {
    struct Case {
        int32_t capacity, needed, expected;
    };
    // CapacityFor only computes a size, so these limits are tested without allocating gigabytes.
    // Doubling 2^30 would give 2^31, one more than int32_t can hold, so above 2^30 - 1 the result
    // is the exact need. Doubling 2^30 - 1 gives 2147483646, which still fits.
    const Case cases[] = {
        {0, 1, 64},
        {0, 64, 64},
        {0, 65, 128},
        {100, 50, 100},                         // enough already
        {100, 101, 200},                        // doubles from the current capacity
        {536870912, 536870913, 1073741824},     // 2^29 doubles to 2^30
        {1073741823, 1073741824, 2147483646},   // 2^30 - 1 is not above the limit: doubles
        {1073741824, 1073741825, 1073741825},   // above the limit: exactly the need
        {1073741824, 2147483647, 2147483647},
        {0, 2000000000, 2000000000},            // 64 doubles to 2^30, then the need
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUnicodeBuilder::CapacityFor(c.capacity, c.needed), c.expected)
            << c.capacity << " for " << c.needed;
}

TEST(Utf8ToUnicode, DecodesEveryLengthAndTheMark) {
    struct Case {
        std::string bytes;
        bool skipBom;
        std::u16string expected;
    };
    // The rows take the first and last code points of the encoded lengths and both sides of the
    // surrogate gap, U+D7FF and U+E000. The sixteen ASCII bytes in the last row fill two blocks of
    // eight, so the é starts right after a block.
    const Case cases[] = {
        {"", true, u""},
        {"", false, u""},
        {Bytes({0xEF, 0xBB, 0xBF}), true, u""},
        {Bytes({0xEF, 0xBB, 0xBF}), false, u"\uFEFF"},
        {Bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}), true, u"\uFEFF"},  // only one mark is skipped
        {std::string("a\0b", 3), false, std::u16string(u"a\0b", 3)},
        {Bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF}), false, u"\u007F\u0080\u07FF"},
        {Bytes({0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xEF, 0xBF, 0xBF}), false,
         u"\u0800\uD7FF\uE000\uFFFF"},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), false, u"\U0001F600"},
        {Bytes({0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}), false, u"\U00010000\U0010FFFF"},
        // Long ASCII runs go eight bytes at a time; the sequences after them must still land.
        {"0123456789abcdef" + Bytes({0xC3, 0xA9}) + "0123456", false, u"0123456789abcdef\u00E90123456"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUnicode(c.bytes, c.skipBom), c.expected) << c.bytes;
    // Spells out the surrogate pair as units, independent of how the compiler encodes a \U
    // literal.
    EXPECT_EQ(Utf8ToUnicode(Bytes({0xF0, 0x9F, 0x98, 0x80}), false), std::u16string({0xD83D, 0xDE00}));
}

TEST(Utf8ToUnicode, RejectsMalformedInputAtTheSequenceStart) {
    struct Case {
        std::string bytes;
        bool skipBom;
        int offset;
    };
    // The offset is that of the lead byte, even when a later byte is at fault: in A, C3, 41 the 41
    // at offset 2 is wrong, but the error names offset 1. A skipped mark still counts, so a bad
    // byte right after it is at offset 3.
    const Case cases[] = {
        {Bytes({0xEF, 0xBB}), true, 0},             // too short for a mark: a cut sequence
        {Bytes({0xC0, 0x80}), false, 0},            // overlong NUL
        {Bytes({0xC1, 0xBF}), false, 0},
        {Bytes({0xE0, 0x80, 0x80}), false, 0},      // overlong three-byte form
        {Bytes({0xE0, 0x9F, 0xBF}), false, 0},
        {Bytes({0xED, 0xA0, 0x80}), false, 0},      // a surrogate code point
        {Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, 0},// overlong four-byte form
        {Bytes({0xF4, 0x90, 0x80, 0x80}), false, 0},// above U+10FFFF
        {Bytes({0xF5, 0x80, 0x80, 0x80}), false, 0},
        {Bytes({0xFF}), false, 0},
        {Bytes({0x80}), false, 0},                  // a lone continuation byte
        {"A" + Bytes({0xC3}), false, 1},            // cut at the end
        {"AB" + Bytes({0xE2, 0x82}), false, 2},
        {"A" + Bytes({0xC3, 0x41}), false, 1},      // continuation out of range
        {"ab" + Bytes({0xE2, 0x28, 0xA1}), false, 2},
        {Bytes({0xF0, 0x9F, 0x98}) + "x", false, 0},
        {Bytes({0xEF, 0xBB, 0xBF, 0x80}), true, 3}, // the skipped mark counts
        {Bytes({0xEF, 0xBB, 0xBF, 0x80}), false, 3},
        {"0123456789abcdef" + Bytes({0xE0, 0x80, 0x80}), false, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { Utf8ToUnicode(c.bytes, c.skipBom); }),
                  "Invalid UTF-8 at byte " + std::to_string(c.offset));
}

TEST(UnicodeToUtf8, EncodesShortestFormsAndRoundTrips) {
    EXPECT_EQ(UnicodeToUtf8(u""), "");
    EXPECT_EQ(UnicodeToUtf8(std::u16string(u"a\0", 2)), std::string("a\0", 2));
    EXPECT_EQ(UnicodeToUtf8(u"\u007F\u0080\u07FF\u0800\uFFFF\uFEFF"),
              Bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(UnicodeToUtf8(std::u16string({0xD83D, 0xDE00})), Bytes({0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(UnicodeToUtf8(u"\U0010FFFF"), Bytes({0xF4, 0x8F, 0xBF, 0xBF}));

    // Every scalar value survives the way there and back.
    std::u16string all;
    // Takes each code point below 0x3000, which covers the one- and two-byte forms and the first
    // three-byte ones, then every 97th up to the end of the range.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 97)) {
        // Surrogates are not scalar values, and UnicodeToUtf8 would throw on an unpaired one.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp > 0xFFFF) {
            // The offset above 0x10000 is split into two halves of ten bits. For U+1F600 it is
            // 0xF600: the upper half 0x3D gives D83D, the lower half 0x200 gives DE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            all.push_back(static_cast<char16_t>(cp));
        }
    }
    EXPECT_EQ(Utf8ToUnicode(UnicodeToUtf8(all), false), all);
}

TEST(UnicodeToUtf8, RejectsUnpairedSurrogates) {
    struct Case {
        std::u16string text;
        int character;
    };
    // The number is one more than the one-based place of the bad unit: for a, b, D800 the
    // surrogate is the third unit and the message says 4. A high surrogate is blamed itself, not
    // the unit after it, so D800, D800, DC00 gives 2.
    const Case cases[] = {
        {std::u16string({0xDC00}), 2},
        {std::u16string({u'a', u'b', 0xD800}), 4},             // high surrogate at the end
        {std::u16string({u'a', 0xD800, u'b'}), 3},             // followed by something else
        {std::u16string({0xD800, 0xD800, 0xDC00}), 2},         // followed by another high one
        {std::u16string({0xD83D, 0xDE00, 0xDE00}), 4},         // a pair, then a lone low one
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { UnicodeToUtf8(c.text); }),
                  "Invalid UTF-16 at character " + std::to_string(c.character));
}

TEST(WriteUtf8ToStream, WritesAtThePutPosition) {
    std::ostringstream stream;
    stream << "head:";
    WriteUtf8ToStream(&stream, Bytes({0xC3, 0xA9}));
    WriteUtf8ToStream(&stream, "");
    EXPECT_EQ(stream.str(), "head:" + Bytes({0xC3, 0xA9}));

    // Moves the put position back into existing text: the two bytes replace the e and a of head,
    // and the rest stays.
    stream.seekp(1);
    WriteUtf8ToStream(&stream, "EA");
    EXPECT_EQ(stream.str(), "hEAd:" + Bytes({0xC3, 0xA9}));

    try {
        WriteUtf8ToStream(nullptr, "x");
        FAIL() << "no stream was accepted";
    } catch (const rtl::EStreamError& e) {
        EXPECT_STREQ(e.what(), "Stream is not assigned");
    }
    std::ostringstream broken;
    // A stream that is already in a failed state must raise an error, not lose the bytes silently.
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(WriteUtf8ToStream(&broken, "x"), rtl::EStreamError);
}

}  // namespace
}  // namespace quenvail::core
