// The strict PEM reader over a table of texts: what it returns and what it counts as
// skipped, then the writer read back.

#include "crypto/tls/Wirelo.Tls.Pem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

// "hello world!" and "\x01\x02\x03" in canonical Base64.
const std::string kHello = "aGVsbG8gd29ybGQh";
// Twelve and three bytes are multiples of 3, so both encodings have no padding, and AQI in the
// table below is simply AQID with a character missing.
const TBytes kHelloBytes = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
const std::string kShort = "AQID";
const TBytes kShortBytes = {1, 2, 3};

// eol ends the frame lines and the body, but line breaks inside body stay as given. An empty body
// would still yield a blank line, so the row with no body line at all is spelled out by hand.
std::string Block(const std::string& label, const std::string& body, const std::string& eol = "\n") {
    return "-----BEGIN " + label + "-----" + eol + body + eol + "-----END " + label + "-----" + eol;
}

struct PemCase {
    const char* name;
    std::string text;
    std::vector<TWireloTlsPemBlock> blocks;
    uint32_t skipped;
};

TEST(TlsPemTest, ReadsWellFormedBlocksAndCountsTheOthers) {
    // skipped counts broken blocks and stray END lines, not lines of text, and reading goes on
    // after them. A BEGIN with a blank behind it is text, which leaves its END without a partner
    // and counts 1; with a bad label both frame lines are text and count 0.
    const std::vector<PemCase> cases = {
        {"one block", Block("CERTIFICATE", kHello), {{"CERTIFICATE", kHelloBytes}}, 0},
        {"CRLF line ends", Block("CERTIFICATE", kHello, "\r\n"), {{"CERTIFICATE", kHelloBytes}}, 0},
        {"body over two lines", Block("X", "aGVsbG8g\nd29ybGQh"), {{"X", kHelloBytes}}, 0},
        {"no line end after END", "-----BEGIN A-----\nAQID\n-----END A-----", {{"A", kShortBytes}}, 0},
        {"comments around and between two blocks",
         "# Root one\nIssuer: x\n" + Block("CERTIFICATE", kHello) + "\n# Root two\n" + Block("PRIVATE KEY", kShort) +
             "trailing words",
         {{"CERTIFICATE", kHelloBytes}, {"PRIVATE KEY", kShortBytes}},
         0},
        {"empty label", Block("", kShort), {{"", kShortBytes}}, 0},
        {"bad Base64 between good blocks",
         Block("A", kShort) + Block("A", "aGVsbG8*d29ybGQh") + Block("B", kHello),
         {{"A", kShortBytes}, {"B", kHelloBytes}},
         1},
        {"padding missing", Block("A", "AQI"), {}, 1},
        {"blank inside the body", Block("A", "aGVsbG8g d29ybGQh"), {}, 1},
        {"header line inside the body", Block("A", "Proc-Type: 4,ENCRYPTED\n" + kShort), {}, 1},
        {"label mismatch", "-----BEGIN A-----\nAQID\n-----END B-----\n" + Block("C", kShort), {{"C", kShortBytes}}, 1},
        {"no END before the next BEGIN", "-----BEGIN A-----\nAQID\n" + Block("B", kShort), {{"B", kShortBytes}}, 1},
        {"END without BEGIN", "AQID\n-----END A-----\n" + Block("B", kShort), {{"B", kShortBytes}}, 1},
        {"empty body", "-----BEGIN A-----\n-----END A-----\n", {}, 1},
        {"body of empty lines", "-----BEGIN A-----\n\r\n\n-----END A-----\n", {}, 1},
        {"truncated in the body", "-----BEGIN A-----\naGVsbG8g", {}, 1},
        {"truncated in the END line", "-----BEGIN A-----\nAQID\n-----END A---", {}, 1},
        {"frame lines with a bad label are text", "-----BEGIN -A-----\nAQID\n-----END -A-----\n", {}, 0},
        {"frame line with a blank after it is text", "-----BEGIN A----- \nAQID\n-----END A-----\n", {}, 1},
        {"nothing", "", {}, 0},
        {"only text", "just a comment\r\nand another", {}, 0},
    };
    for (const PemCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TWireloTlsPemContents contents = ReadPemBlocks(c.text);
        // This has to be an ASSERT, since the loop indexes contents.blocks by the expected count.
        ASSERT_EQ(contents.blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(contents.blocks[i].label, c.blocks[i].label);
            EXPECT_EQ(contents.blocks[i].der, c.blocks[i].der);
        }
        EXPECT_EQ(contents.skipped, c.skipped);
    }
}

TEST(TlsPemTest, WrittenBlocksReadBack) {
    // 48 bytes encode to exactly 64 characters, one full line. 47 give 64 with padding, 49 give 68
    // and have to wrap, and 1 gives 4 with two padding signs.
    for (const std::size_t size : {1u, 47u, 48u, 49u, 1000u}) {
        TBytes der(size);
        // Stepping by 7 modulo 256 visits each byte value once before repeating, so lost or
        // swapped bytes show up in the comparison.
        for (std::size_t i = 0; i < size; ++i) der[i] = uint8_t(i * 7 + 3);
        const std::string text = WritePemBlock("CERTIFICATE", der);
        // next is set in the body and read by the loop's step, which puts at just past each
        // newline. This relies on the last line ending in a newline too.
        for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
            next = text.find('\n', at);
            EXPECT_LE(next - at, 64u) << "line too long at " << at;
        }
        const TWireloTlsPemContents contents = ReadPemBlocks(text);
        ASSERT_EQ(contents.blocks.size(), 1u) << size;
        EXPECT_EQ(contents.blocks[0].label, "CERTIFICATE");
        EXPECT_EQ(contents.blocks[0].der, der);
        EXPECT_EQ(contents.skipped, 0u);
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
