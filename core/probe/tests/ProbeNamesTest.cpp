// Page titles, web ports and the cleaning of names that devices on the LAN choose.

#include <gtest/gtest.h>

#include <string>

#include "core/probe/Core.ThreadPool.h"

using namespace quenvail::core;

namespace {

// Feeds the text and status helpers fixed inputs and compares their results exactly. The larger
// checks are tables: a row holds an input with its expected output, and a loop at the end of the
// test calls the function once per row. The loops use EXPECT rather than ASSERT, so a failing row
// prints its name and the remaining rows still run. Page puts 19 bytes of markup before the title,
// which counts in rows that measure from the start of the body, and inserts the title unescaped.
std::string Page(const std::string& title) { return "<html><head><title>" + title + "</title></head></html>"; }

}  // namespace

TEST(ProbeNames, PageTitles) {
    // The 40 bytes all differ, so a title cut at the wrong length or taken from the wrong offset
    // cannot match by chance; the first 32 end at 'v'.
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::string e = "\xC3\xA9";         // é, two bytes
    const std::string euro = "\xE2\x82\xAC";  // €, three bytes
    struct Case {
        const char* name;
        std::string body;
        std::string title;
    };
    // Limits count bytes, not characters. After 31 x, é would fill bytes 32 and 33, so 31 bytes
    // remain; after 30 x it ends exactly at byte 32 and stays, while the euro sign would end at
    // byte 33 and is dropped whole. With 8200 a, the end tag starts at offset 8207, past the 8192
    // bytes searched, and the result is empty rather than a shortened title.
    const Case cases[] = {
        {"plain", Page("Router"), "Router"},
        {"tags in any case", "<HtMl><TiTlE>Printer</tItLe>", "Printer"},
        {"trimmed, inner white space kept", Page("  \t My\r\n  NAS \n"), "My\r\n  NAS"},
        {"entities stay as written", Page("A &amp; B"), "A &amp; B"},
        {"a 40-byte title gives its first 32 bytes", Page(forty), forty.substr(0, 32)},
        {"exactly 32 bytes", Page(forty.substr(0, 32)), forty.substr(0, 32)},
        {"a cut inside a two-byte character drops it", Page(std::string(31, 'x') + e + "tail"), std::string(31, 'x')},
        {"a cut inside a three-byte character drops it", Page(std::string(30, 'x') + euro + "tail"),
         std::string(30, 'x')},
        {"a character ending at byte 32 stays", Page(std::string(30, 'x') + e + "tail"), std::string(30, 'x') + e},
        {"end tag before the start tag only", "</TITLE> x <TITLE>never closed", ""},
        {"end tag first, then a pair", "</title><title>Camera</title>", "Camera"},
        {"a start tag with attributes is not one", "<title lang=\"en\">Camera</title>", ""},
        {"no title", "<html><body>hello</body></html>", ""},
        {"empty title", Page(""), ""},
        {"the end tag beyond the first 8192 bytes", "<title>" + std::string(8200, 'a') + "</title>", ""},
        {"the start tag beyond the first 8192 bytes", std::string(8190, ' ') + Page("Late"), ""},
        {"markup inside is data", Page("<b>x</b>"), "<b>x</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractHtmlTitle(c.body), c.title) << c.name;
}

TEST(ProbeNames, WebServerStatusesAndTheWebPort) {
    for (const int32_t code : {200, 301, 302, 303, 307, 401}) EXPECT_TRUE(IsWebServerStatus(code)) << code;
    // Codes are accepted one by one, not by class: 204 is refused although 200 passes, and 304
    // although 301 to 303 pass.
    for (const int32_t code : {0, 100, 204, 304, 400, 403, 404, 500}) EXPECT_FALSE(IsWebServerStatus(code)) << code;

    struct Case {
        const char* name;
        // The slots stand for ports 80, 8000 and 8080, in order of preference. The title must come
        // from the chosen slot: with 302 in the first, it is empty even though the third holds
        // Admin.
        std::array<int32_t, 3> statuses;
        std::array<std::string, 3> titles;
        bool found;
        uint16_t port;
        std::string title;
    };
    const Case cases[] = {
        {"302 on 80 wins over 200 with a title on 8080", {302, 0, 200}, {"", "", "Admin"}, true, 80, ""},
        {"404 on 80, 401 on 8000", {404, 401, 200}, {"", "", "Admin"}, true, 8000, ""},
        {"200 with a title on 8080 only", {0, 0, 200}, {"", "", "Admin"}, true, 8080, "Admin"},
        {"no web server", {0, 404, 500}, {"", "", ""}, false, 0, ""},
    };
    for (const Case& c : cases) {
        // No row expects 1 or "stale", so the row without a web server also checks that a failed
        // search resets both outputs.
        uint16_t port = 1;
        std::string title = "stale";
        EXPECT_EQ(FindWebPort(c.statuses, c.titles, port, title), c.found) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
        EXPECT_EQ(title, c.title) << c.name;
    }
}

TEST(ProbeNames, NamesFromTheNetworkAreCleanedBoundedUtf8) {
    using namespace std::string_literals;
    const std::string replacement = "\xEF\xBF\xBD";
    std::string twoByteChars;  // 128 characters of two bytes: 256 bytes
    for (int i = 0; i < 128; ++i) twoByteChars += "\xC3\xA9";
    struct Case {
        const char* name;
        std::string raw;
        std::string clean;
    };
    // Some literals are split because a hex escape takes every hex digit after it: \x80 followed
    // directly by b would read as \x80b. The s suffix keeps what follows an embedded NUL. A
    // control becomes one space whatever its encoded length, and runs are not merged. At the
    // 255-byte limit, 127 é make 254 bytes and one more would need 256; 254 n and a space fill the
    // limit, so the blank at the end has to be trimmed after the cut.
    const Case cases[] = {
        {"trimmed at both ends", " \t\r\nhost\x01 \0"s, "host"},
        {"C0 controls, NUL and DEL inside become spaces",
         "a\0b\x1b[31mc\x7f"
         "d\te"s,
         "a b [31mc d e"},
        {"C1 controls inside become spaces",
         "a\xC2\x80"
         "b\xC2\x9F"
         "c",
         "a b c"},
        {"bidirectional controls become spaces",
         "a\xE2\x80\xAE"
         "b\xE2\x81\xA6"
         "c\xE2\x81\xA9",
         "a b c"},
        {"bidirectional marks become spaces",
         "a\xE2\x80\x8E"
         "b\xE2\x80\x8F"
         "c\xD8\x9C"
         "d",
         "a b c d"},
        {"line and paragraph separators become spaces, beside an embedding",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9\xE2\x80\xAA"
         "c",
         "a b  c"},
        // U+00A0, U+061B, U+061D, U+200C and U+200D (the joiners), U+2010, U+2027, U+202F,
        // U+2065, U+206A.
        {"their neighbours stay",
         "\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8C\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5"
         "\xE2\x81\xAA",
         "\xC2\xA0\xD8\x9B\xD8\x9D\xE2\x80\x8C\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5"
         "\xE2\x81\xAA"},
        // A lone byte of a control's encoding is ill-formed UTF-8, not a control.
        {"a lone C1 byte is ill-formed",
         "a\x85"
         "b",
         "a" + replacement + "b"},
        {"markup is data", "<script>x</script>", "<script>x</script>"},
        {"valid UTF-8 kept",
         "K\xC3\xBC"
         "che",
         "K\xC3\xBC"
         "che"},
        {"a lone continuation byte",
         "a\x80"
         "b",
         "a" + replacement + "b"},
        {"a cut character at the end", "ab\xE2\x82", "ab" + replacement},
        {"an overlong form", "\xC0\xAF", replacement + replacement},
        {"255 bytes stay 255 bytes", std::string(255, 'n'), std::string(255, 'n')},
        {"cut to 255 bytes", std::string(65000, 'n'), std::string(255, 'n')},
        {"cut before a character that would not fit", twoByteChars, twoByteChars.substr(0, 254)},
        {"trimmed before the cut", std::string(300, ' ') + "x", "x"},
        {"no blank left at the cut", std::string(254, 'n') + " \x1b" + std::string(10, 'm'), std::string(254, 'n')},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanNetworkName(c.raw), c.clean) << c.name;
    // List order is the priority: snmp is taken because it stands before dns, not because of its
    // content.
    EXPECT_EQ(FirstNonEmpty({"", "", "snmp", "dns"}), "snmp");
    EXPECT_EQ(FirstNonEmpty({"", ""}), "");
}
