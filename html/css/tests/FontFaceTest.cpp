// Font faces: the descriptors of "font-face" rules read through a style sheet that collects
// them, and the family name read from font files built here byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "html/css/Glimmet.FontFace.h"
#include "html/css/Glimmet.Stylesheet.h"

namespace quenvail::html {
namespace {

// Checks two separate paths: style sheet text turned into font face entries, and raw font bytes
// turned into a family name. For the first, a list is attached to a style sheet before Parse, and
// each entry found is flattened to one line of text, so a whole rule is checked with a single
// string comparison. For the second, small builders assemble a big-endian font in memory and hand
// it to ReadFontFamilyName, either whole, cut short or with overwritten fields. An unusable font
// is expected to give an empty name. The tests share only constant tables and helpers, so their
// order does not matter.
std::string DumpEntry(const TGlimmetFontFaceEntry& entry) {
    std::string text = entry.Family + "|" + std::to_string(entry.Weight) + "|" +
                       std::to_string(static_cast<int32_t>(entry.FontStyle));
    // The blank is written even when Format is empty, which is why sources without a format end in
    // a blank in the expected texts.
    for (const TGlimmetFontFaceSrc& source : entry.Sources) text += "|" + source.Url + " " + source.Format;
    return text;
}

struct FaceCase {
    const char* block;
    const char* expected;  // entries joined by "; "; "" for none
};

// Halves round to the even weight: 350.5 gives 350, 351.5 gives 352. Weights of 0, 1001 or
// "lighter" leave 400, and of "100 900" the first number counts. Repeated src descriptors add up,
// while a later family replaces the earlier one unless it is empty. A rule yields an entry only
// with a family and at least one url source; local() does not count, but an empty url() does.
const FaceCase kFaceCases[] = {
    {"font-family: \"My Font\"; src: url(a.ttf) format(\"truetype\")", "My Font|400|0|a.ttf truetype"},
    {"font-family: Open  Sans; src: url(a.ttf)", "Open Sans|400|0|a.ttf "},
    {"font-family: Open, Sans; src: url(a.ttf)", "Open|400|0|a.ttf "},
    {"font-family: 'x'; src: local(X), url(\"b.woff2\") format('WOFF2'), url(c.ttf)",
     "x|400|0|b.woff2 woff2|c.ttf "},
    {"font-family: x; src: url(a.ttf), format(woff), URL('d.otf')   FORMAT(OpenType)", "x|400|0|a.ttf |d.otf opentype"},
    {"font-family: x; src: url(a.ttf) local(y) format(woff)", "x|400|0|a.ttf "},
    {"font-family: x; src: url()", "x|400|0| "},
    {"font-family: x; src: url(a.ttf); font-weight: 350.6", "x|351|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: 350.5", "x|350|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: 351.5", "x|352|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: 0", "x|400|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: 1001", "x|400|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: lighter", "x|400|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: BOLD", "x|700|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-weight: 100 900", "x|100|0|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-style: oblique 10deg", "x|400|1|a.ttf "},
    {"font-family: x; src: url(a.ttf); font-style: Italic; font-style: normal", "x|400|0|a.ttf "},
    {"font-family: x; font-family: y; src: url(a.ttf); src: url(b.ttf)", "y|400|0|a.ttf |b.ttf "},
    {"font-family: x; font-family: ; src: url(a.ttf)", "x|400|0|a.ttf "},
    {"font-family: x", ""},
    {"src: url(a.ttf)", ""},
    {"font-family: x; src: local(x)", ""},
    {"font-family: x; src: url(a.ttf); unicode-range: U+0-7F; a { }", "x|400|0|a.ttf "},
};

TEST(FontFaceTest, DescriptorTable) {
    for (const FaceCase& c : kFaceCases) {
        // A new list for each row keeps entries of one rule out of the next comparison. It is
        // declared before the sheet that points to it, so it is destroyed after it.
        TGlimmetFontFaceList faces;
        TGlimmetStylesheet sheet;
        sheet.FontFaces = &faces;
        sheet.Parse(std::string("@font-face { ") + c.block + " }", "http://h/css/", 0, nullptr, true);
        std::string text;
        for (const auto& entry : faces) text += (text.empty() ? "" : "; ") + DumpEntry(*entry);
        EXPECT_EQ(text, c.expected) << c.block;
        for (const auto& entry : faces) EXPECT_EQ(entry->BaseUrl, "http://h/css/");
    }
}

TEST(FontFaceTest, RulesReachTheListOnlyWhileItIsSet) {
    TGlimmetFontFaceList faces;
    TGlimmetStylesheet sheet;
    // Covers a rule at the top level, one nested in a media rule and one without a block, which
    // must add nothing.
    const char* css = "@font-face { font-family: a; src: url(a.ttf) } @media all { @font-face { font-family: b; "
                      "src: url(b.ttf) } } @font-face;";
    sheet.Parse(css, "", 0, nullptr, true);
    EXPECT_TRUE(faces.empty());
    sheet.FontFaces = &faces;
    sheet.Parse(css, "", 0, nullptr, true);
    // Two entries, not four: the rules parsed while no list was set are dropped, not kept until
    // one is attached.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0]->Family, "a");
    EXPECT_EQ(faces[1]->Family, "b");
    EXPECT_TRUE(sheet.Selectors.empty());
}

TEST(FontFaceTest, UnquoteTable) {
    // Only one matching pair of quotes is removed. A lone quote is both first and last character
    // but stays, so the text needs at least two characters.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a b\"", "a b"}, {"'a'", "a"}, {"\"a'", "\"a'"}, {"\"", "\""}, {"''", ""}, {"a", "a"}, {"\"\"x\"", "\"x"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(UnquoteCss(input), expected) << input;
}

// A font of one table directory and a "name" table with the given records.
struct NameRecord {
    uint16_t platform, encoding, language, nameId;
    std::vector<uint8_t> bytes;
};

// Writes the low 16 bits, high byte first: 0x409 becomes 04 09. Higher bits are dropped silently.
void Put16(std::vector<uint8_t>& out, uint64_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

std::vector<uint8_t> MakeFont(const std::vector<NameRecord>& records, bool withName = true) {
    std::vector<uint8_t> font = {0, 1, 0, 0};
    Put16(font, 2);  // two tables: "head" (empty, never read) and "name"
    // These six bytes complete the 12-byte header, which the fixed offsets below count on.
    for (int i = 0; i < 3; ++i) Put16(font, 0);
    // The header plus two directory entries of 16 bytes each put the third part at byte 44.
    const uint32_t nameOffset = 12 + 32;
    const auto table = [&](const char* tag, uint32_t offset) {
        font.insert(font.end(), tag, tag + 4);
        font.insert(font.end(), 4, 0);  // checksum
        for (int shift : {24, 16, 8, 0}) font.push_back(static_cast<uint8_t>(offset >> shift));
        // The length stays 0 although the name table has content, so a reader that trusted this
        // field would find no names.
        font.insert(font.end(), 4, 0);  // length
    };
    table("head", 0);
    // With "post" the same bytes follow under another tag, so only the search for the table can
    // fail.
    table(withName ? "name" : "post", nameOffset);
    Put16(font, 0);
    Put16(font, records.size());
    // The string base counts from the start of the name table: 6 header bytes and 12 for each
    // record, so 18 for one record.
    Put16(font, 6 + 12 * records.size());
    uint64_t stringOffset = 0;
    for (const NameRecord& record : records) {
        // The casts give the braced list one element type, without which it would not compile. The
        // six fields make up the 12 bytes of a record.
        for (uint64_t field : {uint64_t{record.platform}, uint64_t{record.encoding}, uint64_t{record.language},
                               uint64_t{record.nameId}, uint64_t(record.bytes.size()), stringOffset})
            Put16(font, field);
        stringOffset += record.bytes.size();
    }
    // Strings must follow in record order, because each stored offset is the sum of the lengths
    // before it.
    for (const NameRecord& record : records) font.insert(font.end(), record.bytes.begin(), record.bytes.end());
    return font;
}

// Copies code units without checking pairs, so lone surrogates reach the reader unchanged.
std::vector<uint8_t> Utf16Be(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) Put16(bytes, unit);
    return bytes;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FontFaceTest, FamilyNameRecordChoice) {
    const std::vector<uint8_t> arial = Utf16Be(u"Arial");
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{3, 1, 0x409, 1, arial}})), "Arial");
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{1, 0, 0, 1, Bytes("Mac")}})), "Mac");
    // The first Windows record wins over an earlier Macintosh one and over later ones.
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{1, 0, 0, 1, Bytes("Mac")},
                                           {3, 1, 0x407, 4, Utf16Be(u"Full")},
                                           {3, 1, 0x407, 1, Utf16Be(u"Erste")},
                                           {3, 1, 0x409, 1, arial}})),
              "Erste");
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{1, 0, 0, 1, Bytes("First")}, {1, 0, 0, 1, Bytes("Second")}})), "First");
    // A Windows record with encoding 0 and a platform 0 record are both passed over, even when
    // nothing else is there.
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{3, 0, 0, 1, arial}, {0, 3, 0, 1, arial}})), "");
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{3, 1, 0x409, 1, arial}}, false)), "");
    // Eleven bytes are one short of the header.
    EXPECT_EQ(ReadFontFamilyName(std::vector<uint8_t>(11, 0)), "");
    EXPECT_EQ(ReadFontFamilyName({}), "");
}

TEST(FontFaceTest, FamilyNameDecodesUtf16) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Caf\u00e9", "Caf\xc3\xa9"},
        {u"\u601d\u6e90\u9ed1\u4f53", "\xe6\x80\x9d\xe6\xba\x90\xe9\xbb\x91\xe4\xbd\x93"},
        {u"\U0001D400x", "\xf0\x9d\x90\x80x"},
        {std::u16string(1, char16_t(0xD835)) + u"x", "\xef\xbf\xbdx"},  // a lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},           // a lone low surrogate
        {std::u16string(1, char16_t(0xD835)), "\xef\xbf\xbd"},           // a high surrogate at the end
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ReadFontFamilyName(MakeFont({{3, 1, 0x409, 1, Utf16Be(name)}})), expected);
    // An odd length drops the last byte.
    std::vector<uint8_t> odd = Utf16Be(u"ab");
    odd.push_back('c');
    EXPECT_EQ(ReadFontFamilyName(MakeFont({{3, 1, 0x409, 1, odd}})), "ab");
}

TEST(FontFaceTest, TruncationsReadNothingOutside) {
    const std::vector<uint8_t> font =
        MakeFont({{1, 0, 0, 1, Bytes("Mac")}, {3, 1, 0x409, 2, Utf16Be(u"Bold")}, {3, 1, 0x409, 1, Utf16Be(u"Win")}});
    // Without this check the loop below could pass on a font that never gave a name.
    ASSERT_EQ(ReadFontFamilyName(font), "Win");
    for (size_t size = 0; size < font.size(); ++size) {
        // A copy of exactly that size, so that AddressSanitizer sees any read past it.
        const std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<ptrdiff_t>(size));
        const std::string name = ReadFontFamilyName(cut);
        // The font has 103 bytes and "Win" fills the last six, so every cut damages it. "Mac" ends
        // at byte 89, so longer cuts may still fall back to it.
        EXPECT_TRUE(name.empty() || name == "Mac") << size << ": " << name;
    }
    // Offsets and counts at their largest stay within the data.
    std::vector<uint8_t> huge = font;
    huge[4] = huge[5] = 0xFF;                                          // table count
    // At 0xFFFFFFFF, adding the 6 header bytes in 32 bits would wrap round to 5 and seem to lie
    // inside the data.
    for (size_t i = 12 + 16 + 8; i < 12 + 16 + 12; ++i) huge[i] = 0xFF;  // name table offset
    EXPECT_EQ(ReadFontFamilyName(huge), "");
    std::vector<uint8_t> records = font;
    // The three real records can still be read, but a string base of 65535 puts their texts far
    // beyond the 103 bytes.
    records[44 + 2] = records[44 + 3] = records[44 + 4] = records[44 + 5] = 0xFF;  // count and string base
    EXPECT_EQ(ReadFontFamilyName(records), "");
}

}  // namespace
}  // namespace quenvail::html
