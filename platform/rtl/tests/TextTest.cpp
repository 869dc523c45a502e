// ASCII case folding and hexadecimal digits: only A-Z fold (the neighbours of the letter
// ranges and bytes of other scripts stay as they are), and every byte value has the digit
// value it should.

#include "platform/rtl/Rtl.Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenvail::rtl;

TEST(Text, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Content-LENGTH", "content-length", true},
        {"AZ", "az", true},
        {"", "", true},
        {"@[", "`{", false},   // the bytes just below and above A-Z and a-z
        {"\xc3\x84", "\xc3\xa4", false},   // Ä and ä in UTF-8
        {"\xc4", "\xe4", false},           // the same letters in Latin-1
        {"host.lan", "host.lan.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_EQ(SameText(std::string("a\0b", 3), std::string("A\0B", 3)), true);
    EXPECT_EQ(SameText(std::string("a\0b", 3), std::string("A\0C", 3)), false);

    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const char expected = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : ch;
        EXPECT_EQ(AsciiLower(ch), expected) << c;
    }

    EXPECT_TRUE(StartsText("HTTP://", "http://host/"));
    EXPECT_TRUE(StartsText("", "x"));
    EXPECT_FALSE(StartsText("http://", "http:/"));
    EXPECT_FALSE(StartsText("mailto:", "MAILTO;x"));
}

TEST(Text, HexDigitValueOfEveryByte) {
    const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        int expected = -1;
        if (lower.find(ch) != std::string::npos) expected = static_cast<int>(lower.find(ch));
        if (upper.find(ch) != std::string::npos) expected = static_cast<int>(upper.find(ch));
        EXPECT_EQ(HexDigitValue(ch), expected) << c;
    }
    static_assert(HexDigitValue('f') == 15 && HexDigitValue('G') == -1);
}
