// Character references in text against python3's html.unescape: generated texts full of
// named references (with and without ';', legacy names and their prefixes, wrong case,
// names run on into letters, '=' and digits) and numeric ones of every range (0x80-0x9F,
// surrogates, noncharacters, control characters, values past U+10FFFF, runs of digits),
// decoded by the tokenizer in the data state.
//
// The one listed difference: html.unescape drops a numeric reference to a control
// character or a noncharacter (U+0001-U+0008, U+000B, U+000E-U+001F, U+007F-U+009F after
// the remap, U+FDD0-U+FDEF, U+nFFFE and U+nFFFF), while the tokenizer keeps the code
// point the reference names: only 0, surrogates and values past U+10FFFF become U+FFFD,
// and 0x80-0x9F go through the remap table. The oracle therefore also decodes with that
// dropping turned off, and such a text must then agree.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "html/dom/tests/TokenText.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::html;
using namespace quenvail::html::tokentext;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::TempFolder;

namespace {

class ReferenceTextGenerator {
public:
    ReferenceTextGenerator(uint32_t seed, std::vector<std::string> names) : rng_(seed), names_(std::move(names)) {}

    std::string Next() {
        std::string text;
        const size_t pieces = 1 + Below(6);
        for (size_t i = 0; i < pieces; ++i) {
            switch (Below(5)) {
                case 0: text += Filler(); break;
                case 1: case 2: text += Named(); break;
                default: text += Numeric(); break;
            }
        }
        return text;
    }

private:
    size_t Below(size_t n) { return rng_() % n; }

    std::string Filler() {
        static const char* const fillers[] = {"a", " ", "x;", "=", "#", "1", "\xC3\xA9", "&", ";", "\n", "X", "-", "&#"};
        return fillers[Below(std::size(fillers))];
    }

    std::string Named() {
        std::string name = names_[Below(names_.size())];
        const bool withSemicolon = !name.empty() && name.back() == ';';
        if (withSemicolon) name.pop_back();
        switch (Below(8)) {
            case 0: name = name.substr(0, 1 + Below(name.size())); break;  // a prefix
            case 1:                                                          // one letter's case flipped
                for (char& c : name)
                    if (std::isalpha(static_cast<unsigned char>(c))) {
                        c ^= 0x20;
                        break;
                    }
                break;
            default: break;
        }
        static const char* const after[] = {"", ";", ";", "x", "=", "1", ";;", "in;", "it;", " "};
        return "&" + name + after[Below(std::size(after))];
    }

    uint32_t Value() {
        switch (Below(12)) {
            case 0: return Below(0x20);
            case 1: return 0x7F + Below(0x21);
            case 2: return 0xD800 + Below(0x800);
            case 3: return 0xFDD0 + Below(0x20);
            case 4: return (Below(17) << 16) | (0xFFFE + Below(2));
            case 5: return 0x10FFFF + Below(3);
            case 6: return 0xFFFFFFFFu - Below(3);
            case 7: return Below(0x80);
            case 8: return 0x80 + Below(0x780);
            case 9: return Below(0x110000);
            case 10: return 0;
            default: return 0x1F600 + Below(0x50);
        }
    }

    std::string Numeric() {
        std::string digits;
        const bool hex = Below(2) == 0;
        if (Below(12) == 0) {
            digits = std::string(10 + Below(20), hex ? 'f' : '9');  // far past the last code point
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, hex ? (Below(2) ? "%x" : "%X") : "%u", Value());
            digits = std::string(Below(4) == 0 ? Below(5) : 0, '0') + buffer;
        }
        static const char* const after[] = {";", ";", "", "g", " ", ";;", "a"};
        return std::string("&#") + (hex ? (Below(2) ? "x" : "X") : "") + digits + after[Below(std::size(after))];
    }

    std::mt19937 rng_;
    std::vector<std::string> names_;
};

// The characters of the text as the tokenizer reads it in the data state.
std::string DecodeInData(const std::string& text) {
    TGlimmetTokenizer tokenizer(text);
    TGlimmetToken token;
    std::string out;
    for (size_t count = 0; count <= text.size() + 1; ++count) {
        tokenizer.NextToken(token);
        if (token.kind == TGlimmetTokenKind::tkEndOfFile) return out;
        EXPECT_EQ(token.kind, TGlimmetTokenKind::tkCharacter) << Quote(text);
        out += token.text;
    }
    ADD_FAILURE() << "no end of file for " << Quote(text);
    return out;
}

TEST(CharRefDiffTest, DataStateDecodingAgreesWithPythonUnescape) {
    const auto names = RunProcess({kPython3, kTokenizerOracle, "names"}, std::chrono::seconds(30));
    ASSERT_TRUE(names.Ok()) << names.Describe();
    std::vector<std::string> nameList = Split(names.out, '\n');
    nameList.pop_back();
    ASSERT_GT(nameList.size(), 2000u);

    constexpr size_t kTexts = 5000;
    ReferenceTextGenerator generator(1214, nameList);
    std::vector<std::string> texts;
    for (size_t i = 0; i < kTexts; ++i) texts.push_back(generator.Next());
    // The longest name and the edge values, always present.
    texts.push_back("&CounterClockwiseContourIntegral;&NotEqualTilde;&#x10FFFF;&#x110000;&#0;&#128;&#x81;");

    TempFolder folder("qv-charref");
    {
        std::ofstream out(folder / "texts.txt");
        for (const std::string& text : texts) out << Hex(text) << '\n';
    }
    const auto result = RunProcess({kPython3, kTokenizerOracle, "unescape", folder / "texts.txt"}, std::chrono::seconds(60));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    const std::vector<std::string> lines = Split(result.out, '\n');
    ASSERT_EQ(lines.size(), texts.size() + 1);

    size_t agreeing = 0, keptWherePythonDrops = 0, differing = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::vector<std::string> both = Split(lines[i], '\t');
        ASSERT_EQ(both.size(), 2u) << lines[i];
        const std::string strict = Unquote(both[0]).value_or("?");
        const std::string kept = Unquote(both[1]).value_or("?");
        const std::string ours = DecodeInData(texts[i]);
        if (ours == strict) {
            ++agreeing;
        } else if (ours == kept) {
            ++keptWherePythonDrops;
        } else if (++differing <= 25) {
            ADD_FAILURE() << "text " << Quote(texts[i]) << "\npython: " << Quote(strict) << "\nours:   " << Quote(ours);
        }
    }
    std::printf("character references: %zu of %zu texts agree with html.unescape, %zu differ only by keeping "
                "the control characters and noncharacters it drops\n",
                agreeing, texts.size(), keptWherePythonDrops);
    EXPECT_EQ(agreeing + keptWherePythonDrops, texts.size());
    EXPECT_GT(agreeing, texts.size() / 2);
    EXPECT_GT(keptWherePythonDrops, 0u) << "the generator must reach the listed difference";
}

}  // namespace
