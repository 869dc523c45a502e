// The quoted-string reader of generated content against python's tinycss2: a few thousand
// generated string bodies (hex escapes of 1 to 6 digits ended by nothing, a blank, a tab,
// CR LF, a lone CR, a line feed or a form feed; the values 0, surrogates and above
// U+10FFFF; escaped line breaks; escaped quotes, backslashes and other characters; the
// other quote; a backslash at the very end), read by one oracle run
// (css_string_oracle.py), must give tinycss2's string value.
//
// Listed difference: tinycss2 keeps the escape of a surrogate as a lone surrogate, which is
// no UTF-8 text; ours gives U+FFFD. The oracle also answers its value with each surrogate
// as U+FFFD, and ours must equal that.
//
// Raw NUL bytes and raw line breaks outside an escape are not generated: the tokenizer
// turns the first into U+FFFD and ends the string at the second before a content value
// ever holds them.

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using testsupport::BytesFromHex;
using testsupport::kPython3;
using testsupport::RunOptions;
using testsupport::RunProcess;
using testsupport::TempFolder;

const std::string kCssStringOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/css_string_oracle.py";
constexpr int kBodies = 3000;

class BodyGenerator {
public:
    explicit BodyGenerator(uint32_t seed) : random_(seed) {}

    // A text that starts with its opening quote.
    std::string Text() {
        const char quote = Pick(2) == 0 ? '"' : '\'';
        std::string text(1, quote);
        const int pieces = 1 + Pick(6);
        for (int i = 0; i < pieces; ++i) AddPiece(text, quote);
        const int end = Pick(10);
        if (end < 7)
            text += quote;
        else if (end == 7)
            text += '\\';  // a backslash at the end
        return text;
    }

private:
    int Pick(int count) { return static_cast<int>(random_() % static_cast<uint32_t>(count)); }

    template <size_t N>
    const char* From(const char* const (&items)[N]) {
        return items[Pick(static_cast<int>(N))];
    }

    uint32_t EscapedValue() {
        switch (Pick(8)) {
        case 0: return 0;
        case 1: return 0xD800 + static_cast<uint32_t>(Pick(0x800));
        case 2: return 0x110000 + static_cast<uint32_t>(Pick(0xEF0000));
        case 3: return 0x10FFFF;
        case 4: return 0x20 + static_cast<uint32_t>(Pick(0x5F));
        case 5: return 0xFFFFFF;
        default: return 1 + static_cast<uint32_t>(Pick(0x10FFFF));
        }
    }

    void AddHexEscape(std::string& text) {
        char buffer[8];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, EscapedValue(), 16);
        std::string digits(buffer, written.ptr);
        while (digits.size() < 6 && Pick(3) == 0) digits.insert(0, "0");
        if (Pick(2) == 0)
            for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += '\\';
        text += digits;
        static const char* const kEnds[] = {"", " ", "  ", "\t", "\r\n", "\r", "\n", "\f", "a", "G", "7"};
        text += From(kEnds);
    }

    void AddPiece(std::string& text, char quote) {
        static const char* const kPlain[] = {"abc", "x y", "Z9", " ", "\t", "-_", "()", "\xC3\xA9", "\xE4\xB8\xAD",
                                             "\xF0\x9F\x98\x80", "attr(x)"};
        static const char* const kLineBreaks[] = {"\\\n", "\\\r\n", "\\\r", "\\\f"};
        static const char* const kEscaped[] = {"\\\\", "\\\"", "\\'", "\\g", "\\ ", "\\\xC3\xA9", "\\z", "\\\t"};
        switch (Pick(7)) {
        case 0:
        case 1: text += From(kPlain); return;
        case 2:
        case 3: AddHexEscape(text); return;
        case 4: text += From(kLineBreaks); return;
        case 5: text += From(kEscaped); return;
        default: text += quote == '"' ? '\'' : '"'; return;
        }
    }

    std::mt19937 random_;
};

std::string HexOf(const std::string& bytes) { return rtl::HexLower(bytes); }

// "x<hex>" as bytes.
std::string Answer(const std::string& word) { return BytesFromHex(word.substr(1)); }

TEST(CssStringTinycss2, BodiesReadAsTinycss2ReadsThem) {
    BodyGenerator generator(67);
    std::vector<std::string> texts;
    TempFolder folder("qv-css-string");
    {
        std::ofstream input(folder / "texts.txt");
        for (int i = 0; i < kBodies; ++i) {
            texts.push_back(generator.Text());
            input << HexOf(texts.back()) << '\n';
        }
    }
    const auto result = RunProcess({kPython3, kCssStringOracle}, RunOptions{std::chrono::seconds(60), folder / "texts.txt"});
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::istringstream answers(result.out);
    int agreed = 0, surrogates = 0;
    for (const std::string& text : texts) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line)) << "no answer for " << HexOf(text);
        std::istringstream words(line);
        std::string kind, value, listed;
        words >> kind >> value >> listed;
        ASSERT_NE(kind, "none") << "not a string for tinycss2: " << HexOf(text);
        int64_t position = 2;
        const std::string ours = TGlimmetElBeforeAfterBase::ReadCssString(text, position, text[0]);
        if (kind == "surrogate") {
            EXPECT_EQ(HexOf(ours), HexOf(Answer(listed))) << "text " << HexOf(text);
            ++surrogates;
        } else {
            EXPECT_EQ(HexOf(ours), HexOf(Answer(value))) << "text " << HexOf(text);
            ++agreed;
        }
    }
    RecordProperty("agreed", agreed);
    RecordProperty("surrogates", surrogates);
    EXPECT_GT(surrogates, 0);  // the listed difference was exercised
    EXPECT_GT(agreed, kBodies / 2);
}

}  // namespace
}  // namespace quenvail::html
