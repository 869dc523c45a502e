// Base64: the RFC 4648 test vectors, what each decoder refuses, the line-wrapped bodies the
// lenient decoder reads, and agreement with python3's base64 and binascii modules on a few
// hundred random inputs.

#include "platform/rtl/Rtl.Base64.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/Process.h"
#include "tests/support/HexText.h"

namespace testsupport = quenvail::testsupport;
using namespace quenvail::rtl;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by the view's length, so an embedded NUL is kept, and the conversion to uint8_t turns a
// negative char into its byte value: '\xff' becomes 255.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    // RFC 4648 section 10.
    const struct {
        const char* plain;
        const char* encoded;
    } vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    // The empty pair also fixes that empty text decodes to an engaged, empty result and not to
    // nullopt, which marks a refusal.
    for (const auto& v : vectors) {
        EXPECT_EQ(Base64Encode(std::string_view(v.plain)), v.encoded) << v.plain;
        EXPECT_EQ(Base64DecodeStrict(v.encoded), B(v.plain)) << v.encoded;
        EXPECT_EQ(Base64DecodeLenient(v.encoded), B(v.plain)) << v.encoded;
    }
    // Every byte value, and both encoder overloads.
    Bytes all(256);
    // 256 bytes are 85 groups of three and one byte over, so the text has 344 characters and ends
    // in two padding characters. Its last eight encode FC FD FE as "/P3+" and FF as "/w==", which
    // covers both '+' and '/'.
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    const std::string text = Base64Encode(all);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(Base64DecodeStrict(text), all);
    EXPECT_EQ(Base64Encode(std::string_view("Aladdin:open sesame")), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(Base64, StrictDecodingRefusesAllButCanonicalText) {
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"padding left out", "Zg"},
        {"one of two padding characters", "Zg="},
        {"padding left out of three", "Zm8"},
        {"a lone character", "Z"},
        {"a lone character with padding", "Z==="},
        {"padding alone", "===="},
        {"three padding characters", "Zg==="},
        {"padding after a whole group", "Zm9v="},
        {"data after padding", "Zg==Zm9v"},
        {"padding in the middle", "Zm=v"},
        {"leading padding", "=Zm9"},
        {"a blank", "Zm9v Zg=="},
        {"a line break", "Zm9v\nZg=="},
        {"a trailing CR LF", "Zm9v\r\n"},
        {"the URL alphabet", "-_-_"},
        {"a NUL", std::string("Zm9\0", 4)},
        {"a byte above 127", "Zm9\xc3"},
        {"unused bits set after two characters", "Zh=="},   // 'h' leaves 0001 in the unused bits
        {"unused bits set after three characters", "Zm9="},  // '9' leaves 01
    };
    // Comparing with nullopt also fails on an engaged but empty result, which a decoder that
    // merely dropped the padding from "====" could return.
    for (const auto& c : refused) EXPECT_EQ(Base64DecodeStrict(c.text), std::nullopt) << c.what;
}

TEST(Base64, LenientDecodingReadsWrappedBodies) {
    // 64 characters carry 48 bytes, so the two full lines and the last four characters hold 48 +
    // 48 + 3 = 99 bytes, 0 to 98.
    const std::string pemBody =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n"
        "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\r\n"
        "YGFi\r\n";
    Bytes first99(99);
    for (size_t i = 0; i < first99.size(); ++i) first99[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Base64DecodeLenient(pemBody), first99);
    EXPECT_EQ(Base64DecodeStrict(pemBody), std::nullopt);

    const struct {
        const char* what;
        std::string text;
        // A refusal is nullopt, while white space alone must give an engaged, empty value. "Zm9vZ"
        // is refused because its last character carries only 6 bits, too few for a byte; "Zh=="
        // yields 'f' with its four leftover bits dropped.
        std::optional<Bytes> bytes;
    } cases[] = {
        {"no padding, one byte", "Zg", B("f")},
        {"no padding, two bytes", "Zm8", B("fo")},
        {"padding split by a line break", "Zg=\n=", B("f")},
        {"blanks and tabs everywhere", " Z m\t9 v\n", B("foo")},
        {"only white space", " \r\n\t", Bytes{}},
        {"unused bits set", "Zh==", B("f")},
        {"a lone character", "Zm9vZ", std::nullopt},
        {"half the padding", "Zg=", std::nullopt},
        {"data after padding", "Zg==\nZm9v", std::nullopt},
        {"padding after a whole group", "Zm9v==", std::nullopt},
        {"a character outside the alphabet", "Zm9v*", std::nullopt},
        {"a form feed", "Zm9v\f", std::nullopt},
        {"a NUL", std::string("Zm\0" "9v", 5), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64DecodeLenient(c.text), c.bytes) << c.what;
}

// python3 encodes random bytes (standard and line-wrapped MIME form) and judges random short
// texts with binascii's strict mode, where a text also has to be what b64encode writes for
// its bytes (binascii does not check the unused bits).
TEST(Base64, AgreesWithPython) {
    namespace ts = quenvail::testsupport;
    if (!std::filesystem::exists(ts::kPython3)) GTEST_SKIP() << "no python3";
    // The fixed seed and direct use of the generator, whose sequence the C++ standard defines,
    // give the same inputs on every run.
    std::mt19937_64 rng(20240611);
    std::vector<std::string> inputs, texts;
    for (int i = 0; i < 300; ++i) {
        // The first 200 inputs have 0 to 19 bytes, the other 100 up to 129. Python's encodebytes
        // breaks lines after 76 characters, or 57 bytes, so only inputs longer than that get a
        // break inside the data.
        std::string s(static_cast<size_t>(rng() % (i < 200 ? 20 : 130)), '\0');
        for (char& c : s) c = static_cast<char>(rng());
        inputs.push_back(s);
    }
    const std::string pool = "QUJDZmhv9+/=\n ";
    for (int i = 0; i < 300; ++i) {
        std::string t(static_cast<size_t>(rng() % 13), ' ');
        for (char& c : t) c = pool[rng() % pool.size()];
        texts.push_back(t);
    }
    std::string encodeArg, judgeArg;
    // Hex keeps NUL bytes and commas out of the argument. The comma after each item preserves
    // empty ones: byte AB and then an empty input give "ab,,", which splits into three pieces, and
    // the script drops the last.
    for (const std::string& s : inputs) encodeArg += HexLower(s) + ",";
    for (const std::string& t : texts) judgeArg += HexLower(t) + ",";
    // Prints one line per item, inputs before texts, and the loops below read them in that order.
    // The MIME form goes out as hex because its own line breaks would split the line. "Zh==" shows
    // why the judge encodes again: it decodes to 'f', which encodes as "Zg==", so it counts as
    // refused.
    const char* script = R"(
import base64, binascii, sys
for h in sys.argv[1].split(',')[:-1]:
    b = bytes.fromhex(h)
    print(base64.b64encode(b).decode(), base64.encodebytes(b).hex())
for h in sys.argv[2].split(',')[:-1]:
    t = bytes.fromhex(h)
    try:
        b = binascii.a2b_base64(t, strict_mode=True)
        print('ok ' + b.hex() if base64.b64encode(b) == t else 'refused')
    except binascii.Error:
        print('refused')
)";
    const ts::ExecResult r = ts::RunProcess({ts::kPython3, "-c", script, encodeArg, judgeArg}, std::chrono::seconds(30));
    ASSERT_TRUE(r.Ok()) << r.Describe();
    std::istringstream lines(r.out);
    std::string line;
    for (const std::string& s : inputs) {
        ASSERT_TRUE(std::getline(lines, line));
        // The standard form contains no blank, so the first one ends it. For an empty input the
        // line is a single blank and both halves are empty.
        const size_t blank = line.find(' ');
        const std::string standard = line.substr(0, blank), mime = testsupport::BytesFromHex(line.substr(blank + 1));
        EXPECT_EQ(Base64Encode(s), standard) << HexLower(s);
        EXPECT_EQ(Base64DecodeStrict(standard), B(s)) << standard;
        EXPECT_EQ(Base64DecodeLenient(mime), B(s)) << mime;
    }
    int accepted = 0;
    for (const std::string& t : texts) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::optional<Bytes> ours = Base64DecodeStrict(t);
        if (line == "refused") {
            EXPECT_EQ(ours, std::nullopt) << "\"" << t << "\"";
        } else {
            ++accepted;
            EXPECT_EQ(ours, B(testsupport::BytesFromHex(line.substr(3)))) << "\"" << t << "\"";
        }
    }
    // Keeps the loop from passing on refusals alone, with the decoded bytes hardly compared.
    EXPECT_GT(accepted, 10) << "the random texts should hold some valid ones";
}
