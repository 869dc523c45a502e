// Page titles, web ports and the cleaning of names that devices on the LAN choose.

#include <gtest/gtest.h>

#include <string>

#include "core/probe/Core.ThreadPool.h"

using namespace quenvail::core;

namespace {

std::string Page(const std::string& title) { return "<html><head><title>" + title + "</title></head></html>"; }

}  // namespace

TEST(ProbeNames, PageTitles) {
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::string e = "\xC3\xA9";         // é, two bytes
    const std::string euro = "\xE2\x82\xAC";  // €, three bytes
    struct Case {
        const char* name;
        std::string body;
        std::string title;
    };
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
    for (const int32_t code : {0, 100, 204, 304, 400, 403, 404, 500}) EXPECT_FALSE(IsWebServerStatus(code)) << code;

    struct Case {
        const char* name;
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
        uint16_t port = 1;
        std::string title = "stale";
        EXPECT_EQ(FindWebPort(c.statuses, c.titles, port, title), c.found) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
        EXPECT_EQ(title, c.title) << c.name;
    }
}

TEST(ProbeNames, NamesFromTheNetworkAreDataMadeValidUtf8) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string raw;
        std::string clean;
    };
    const Case cases[] = {
        {"trimmed at both ends", " \t\r\nhost\x01 \x00", "host"},
        {"control characters inside are kept",
         "a\x07"
         "b",
         "a\x07"
         "b"},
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
    };
    for (const Case& c : cases) EXPECT_EQ(CleanNetworkName(c.raw), c.clean) << c.name;
    EXPECT_EQ(FirstNonEmpty({"", "", "snmp", "dns"}), "snmp");
    EXPECT_EQ(FirstNonEmpty({"", ""}), "");
}
