// Differential tests of the strict UTF-8 / UTF-16 conversions against python3's codecs,
// with fixed seeds. 100,000 random byte strings, built mostly from the sequences decoders
// get wrong (overlong forms, surrogate code points, code points above U+10FFFF, sequences
// cut short, stray continuation bytes), decode or fail exactly as bytes.decode('utf-8')
// does: same UTF-16 units, or an error at UnicodeDecodeError.start. And random UTF-16 texts
// with stray surrogate halves encode, or fail at the same unit, as str.encode('utf-8').
// One python process per test; strings pass through a file as <4-byte length><bytes>.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/json/XmlJson.Common.h"
#include "core/json/tests/JsonOracleSupport.h"

using namespace quenvail::core;
using namespace quenvail::core::jsontest;

namespace {

// Feeds the same fixed-seed random strings to the C++ conversions and to a python oracle, and
// compares the answers as text. Each test builds its inputs first, hands them over in one file for
// a single oracle run, and matches the oracle's lines to the inputs by index, so the order has to
// stay the same on both sides. Our answer is put in the oracle's format: "ok " and the result in
// lower-case hex, or "err " and an offset taken from the exception's message. A change in that
// message's wording therefore shows up as mismatches.
void WriteFramed(const std::string& path, const std::vector<std::string>& items) {
    // The stream closes when the function returns, so the file is complete before the oracle is
    // started on it.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& item : items) {
        const uint32_t n = static_cast<uint32_t>(item.size());
        // The length goes out most significant byte first, whatever the host's byte order: 258
        // bytes give 00 00 01 02. An empty item is four zero bytes and no data.
        const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                static_cast<char>(n)};
        out.write(length, 4);
        out.write(item.data(), static_cast<std::streamsize>(item.size()));
    }
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 is negative; without the cast to uint8_t it
        // would index before the table.
        s += digits[static_cast<uint8_t>(c) >> 4];
        s += digits[static_cast<uint8_t>(c) & 0xf];
    }
    return s;
}

std::string Utf16LeBytes(std::u16string_view units) {
    std::string bytes;
    for (const char16_t u : units) {
        // Low byte first on any host, so U+FEFF becomes FF FE.
        bytes += static_cast<char>(u & 0xff);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// The number at the end of "... at byte N" / "... at character N", or -1.
long TrailingNumber(const std::string& message, const std::string& prefix) {
    // No offset is negative, so a message with other wording cannot pass for a match. One that has
    // the prefix but no number after it makes stol throw instead.
    if (!message.starts_with(prefix)) return -1;
    return std::stol(message.substr(prefix.size()));
}

class ByteStringGenerator {
public:
    // The draws share rng_, so adding or reordering one changes the strings that follow. The
    // standard fixes what std::mt19937 yields but not uniform_int_distribution, so another
    // standard library may build other strings from the same seed.
    explicit ByteStringGenerator(uint32_t seed) : rng_(seed) {}

    std::string Next() {
        std::string s;
        if (Below(20) == 0) s = "\xEF\xBB\xBF";  // a byte order mark in front
        const int pieces = Below(9);
        for (int i = 0; i < pieces; ++i) AppendPiece(s);
        return s;
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    int Range(int lo, int hi) { return lo + Below(hi - lo + 1); }
    uint8_t Cont() { return static_cast<uint8_t>(Range(0x80, 0xbf)); }

    // Lays out the bits without judging the code point: 0xD800 comes out as ED A0 80. A
    // well-formed example is 0xE9, which takes the second branch and gives C3 A9, from 0xC0 | 3
    // and 0x80 | 0x29.
    static void Encode(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xc0 | cp >> 6);
            s += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xe0 | cp >> 12);
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
            s += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            s += static_cast<char>(0xf0 | cp >> 18);
            s += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
            s += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
            s += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    uint32_t CodePoint() {
        static const uint32_t edges[] = {0x0,    0x7f,   0x80,    0x7ff,   0x800,   0xd7ff,
                                         0xe000, 0xfeff, 0xffff,  0x10000, 0x10ffff, 0x1f600};
        switch (Below(5)) {
            // The 12 is the number of entries in edges and has to change with it. The table holds
            // the ends of the one- to four-byte ranges and both neighbours of the surrogate block.
            case 0: return edges[Below(12)];
            case 1: return static_cast<uint32_t>(Range(0x80, 0x7ff));
            // Skips D800 to DFFF, so that what CodePoint returns encodes to well-formed UTF-8.
            case 2: return static_cast<uint32_t>(Below(2) ? Range(0x800, 0xd7ff) : Range(0xe000, 0xffff));
            case 3: return static_cast<uint32_t>(Range(0x10000, 0x10ffff));
            default: return static_cast<uint32_t>(Below(0x80));
        }
    }

    void AppendPiece(std::string& s) {
        std::string piece;
        // Cases 0 to 2 and the default are well formed, 5 draws in 12, so a string of several
        // pieces is more likely refused than not. Neighbouring pieces can also join: a run of
        // continuation bytes may complete the cut-short sequence before it.
        switch (Below(12)) {
            case 0:
            case 1:
            case 2: Encode(piece, CodePoint()); break;  // well formed
            case 3:  // overlong: C0/C1 lead, E0 then 80-9F, F0 then 80-8F
                // The highest value of each form still fits a shorter sequence: taken as plain
                // bits, C1 BF is U+007F, E0 9F BF is U+07FF and F0 8F BF BF is U+FFFF.
                switch (Below(3)) {
                    case 0: piece = {static_cast<char>(Range(0xc0, 0xc1)), static_cast<char>(Cont())}; break;
                    case 1: piece = {'\xE0', static_cast<char>(Range(0x80, 0x9f)), static_cast<char>(Cont())}; break;
                    default:
                        piece = {'\xF0', static_cast<char>(Range(0x80, 0x8f)), static_cast<char>(Cont()),
                                 static_cast<char>(Cont())};
                }
                break;
            case 4:  // a surrogate code point: ED A0-BF xx
                piece = {'\xED', static_cast<char>(Range(0xa0, 0xbf)), static_cast<char>(Cont())};
                break;
            case 5:  // above U+10FFFF: F4 90-BF, or the leads F5-FF
                // F4 90 80 80 would be U+110000, the first value past the limit.
                if (Below(2))
                    piece = {'\xF4', static_cast<char>(Range(0x90, 0xbf)), static_cast<char>(Cont()),
                             static_cast<char>(Cont())};
                else
                    piece = {static_cast<char>(Range(0xf5, 0xff)), static_cast<char>(Cont()),
                             static_cast<char>(Cont()), static_cast<char>(Cont())};
                break;
            case 6: {  // a multi-byte sequence cut short
                Encode(piece, static_cast<uint32_t>(Below(2) ? Range(0x80, 0xffff) : Range(0x10000, 0x10ffff)));
                // Keeps the lead and drops at least one byte. Code points from 0x80 up take two
                // bytes or more, so the range is never empty: a two-byte sequence keeps 1 byte, a
                // four-byte one 1 to 3.
                piece.resize(static_cast<size_t>(Range(1, static_cast<int>(piece.size()) - 1)));
                break;
            }
            // Cont() is called once, so the run repeats a single byte value.
            case 7: piece = std::string(static_cast<size_t>(Range(1, 3)), static_cast<char>(Cont())); break;
            case 8:  // a well-formed lead whose continuation byte is wrong
                Encode(piece, static_cast<uint32_t>(Range(0x800, 0x10ffff)));
                if (piece.size() < 3) break;
                // The index starts at 1, which leaves the lead byte alone, and none of the five
                // values lies in 80 to BF.
                piece[static_cast<size_t>(Range(1, static_cast<int>(piece.size()) - 1))] =
                    static_cast<char>(Pick({0x00, 0x41, 0x7f, 0xc0, 0xff}));
                break;
            case 9: piece = std::string(1, static_cast<char>(Below(256))); break;
            default: Encode(piece, static_cast<uint32_t>(Below(0x80))); break;  // plain ASCII
        }
        s += piece;
    }

    int Pick(std::initializer_list<int> options) { return options.begin()[Below(static_cast<int>(options.size()))]; }

    std::mt19937 rng_;
};

TEST(Utf8Differential, DecoderAgreesWithPythonsStrictUtf8OnEveryString) {
    constexpr int kStrings = 100000;
    quenvail::testsupport::TempFolder scratch{"qv-utf8diff"};
    const std::string file = scratch.File("bytes.bin");
    ByteStringGenerator gen(20261215);
    std::vector<std::string> inputs;
    inputs.reserve(kStrings);
    for (int i = 0; i < kStrings; ++i) inputs.push_back(gen.Next());
    WriteFramed(file, inputs);
    const std::vector<std::string> theirs = SplitLines(RunOracle({"utf8", file}));
    // The loop indexes theirs by the input's number, so a missing or extra line has to end the
    // test here.
    ASSERT_EQ(theirs.size(), inputs.size());

    int failures = 0, refused = 0;
    for (size_t i = 0; i < inputs.size() && failures < 10; ++i) {
        const std::string& bytes = inputs[i];
        std::string ours;
        // Stays empty when the conversion throws; the encode-back check reads it after an "ok "
        // only.
        std::u16string units;
        try {
            units = Utf8ToUnicode(bytes, false);
            ours = "ok " + Hex(Utf16LeBytes(units));
        } catch (const EXmlJsonUnicodeError& e) {
            ours = "err " + std::to_string(TrailingNumber(e.what(), "Invalid UTF-8 at byte "));
            ++refused;
        }
        if (ours != theirs[i]) {
            ADD_FAILURE() << "bytes " << Hex(bytes) << "\nours:   " << ours << "\npython: " << theirs[i];
            ++failures;
            // The checks below take ours as their reference, so a string that already failed is
            // not put through them and counts once.
            continue;
        }
        // What decodes encodes back to the same bytes.
        if (ours.starts_with("ok ") && UnicodeToUtf8(units) != bytes) {
            ADD_FAILURE() << "bytes " << Hex(bytes) << " do not encode back";
            ++failures;
        }
        // Skipping a leading mark takes away exactly its U+FEFF and moves no error offset.
        const bool marked = bytes.starts_with("\xEF\xBB\xBF");
        std::string skipped;
        try {
            skipped = "ok " + Hex(Utf16LeBytes(Utf8ToUnicode(bytes, true)));
        } catch (const EXmlJsonUnicodeError& e) {
            skipped = "err " + std::to_string(TrailingNumber(e.what(), "Invalid UTF-8 at byte "));
        }
        // The 7 is "ok " plus the four hex digits of U+FEFF in little-endian order. For EF BB BF
        // 41, ours is "ok fffe4100" and wanted is "ok 4100". An error text stays as it is, since
        // offsets count the mark's three bytes either way.
        const std::string wanted = marked && ours.starts_with("ok ") ? "ok " + ours.substr(7) : ours;
        if (skipped != wanted) {
            ADD_FAILURE() << "bytes " << Hex(bytes) << " with the mark skipped: " << skipped << ", wanted " << wanted;
            ++failures;
        }
    }
    // The mix is meant to exercise both outcomes heavily.
    EXPECT_GT(refused, kStrings / 4);
    // With 100,000 strings the bounds are 25,000 and 90,000, both excluded. A loop ended early by
    // ten failures may miss the lower one as well.
    EXPECT_LT(refused, kStrings * 9 / 10);
}

TEST(Utf8Differential, EncoderAgreesWithPythonOnUnpairedSurrogates) {
    constexpr int kTexts = 20000;
    quenvail::testsupport::TempFolder scratch{"qv-utf16diff"};
    const std::string file = scratch.File("units.bin");
    std::mt19937 rng(20261216);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<std::u16string> texts;
    std::vector<std::string> framed;
    for (int i = 0; i < kTexts; ++i) {
        std::u16string t;
        const int n = below(7);
        for (int k = 0; k < n; ++k) {
            // The halves of cases 0 and 1 are unpaired only if their neighbours leave them so: a
            // high half followed by a low one from the next round is a valid pair.
            switch (below(6)) {
                case 0: t += static_cast<char16_t>(0xd800 + below(0x400)); break;  // a high half
                case 1: t += static_cast<char16_t>(0xdc00 + below(0x400)); break;  // a low half
                case 2:
                    t += static_cast<char16_t>(0xd800 + below(0x400));
                    t += static_cast<char16_t>(0xdc00 + below(0x400));
                    break;
                case 3: t += static_cast<char16_t>(below(0x80)); break;
                case 4: t += static_cast<char16_t>(0x80 + below(0x780)); break;
                // The two ranges end at 0xD7FF and 0xFFFF, so this case never adds a surrogate
                // half.
                default: t += static_cast<char16_t>(below(2) ? 0x800 + below(0xd000) : 0xe000 + below(0x2000)); break;
            }
        }
        // The length written for a text counts bytes, twice its units. The copy in framed also
        // serves the failure message.
        framed.push_back(Utf16LeBytes(t));
        texts.push_back(std::move(t));
    }
    WriteFramed(file, framed);
    const std::vector<std::string> theirs = SplitLines(RunOracle({"utf16", file}));
    ASSERT_EQ(theirs.size(), texts.size());
    int failures = 0;
    for (size_t i = 0; i < texts.size() && failures < 10; ++i) {
        std::string ours;
        try {
            // For a lone half at index 0 the message says character 2, and 2 - 2 gives "err 0".
            // Other wording gives "err -3", which matches no index.
            ours = "ok " + Hex(UnicodeToUtf8(texts[i]));
        } catch (const EXmlJsonUnicodeError& e) {
            // The message names the 1-based position after the bad unit: index + 2.
            ours = "err " + std::to_string(TrailingNumber(e.what(), "Invalid UTF-16 at character ") - 2);
        }
        if (ours != theirs[i]) {
            ADD_FAILURE() << "units " << Hex(framed[i]) << " (UTF-16LE)\nours:   " << ours << "\npython: " << theirs[i];
            ++failures;
        }
    }
}

}  // namespace
