/*
 * Exercises the text that a later start passes to the first one, in memory and without any socket
 * or process. Bytes go through ParseHandOver, parameter lists go out through BuildHandOver and
 * back in again, and HasSwitch is asked about argument lists. Parse is the shared way into the
 * reader: it fails the test when the result converts to false and returns the list for comparison.
 */
#include "app/AppInstance.HandOver.h"
#include "app/AppInstance.h"

#include <gtest/gtest.h>

using namespace quenvail::app;

namespace {

std::vector<std::string> Parse(const std::string& bytes) {
    // Starts with an entry that no case expects, so a reader that appended instead of replacing
    // would fail the comparisons, the empty input included.
    std::vector<std::string> params{"stale"};
    const THandOverResult result =
        ParseHandOver(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), params);
    EXPECT_TRUE(result) << result;
    return params;
}

TEST(AppInstanceHandOverTest, LinesSplitAtEveryLineEnd) {
    struct Case {
        std::string bytes;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {"", {}},
        {"/usr/bin/quenvail\r\n/scan\r\n", {"/usr/bin/quenvail", "/scan"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},  // a last line without an end counts
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},      // an empty parameter stays
        {"\n\r", {"", ""}},                      // LF CR is two ends, not one
        {"x\xff" "y\r\n", {"x\xEF\xBF\xBDy"}},   // ill-formed UTF-8 becomes U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.params) << c.bytes;
}

TEST(AppInstanceHandOverTest, WriterAndReaderRoundTripNonAsciiAndBlanks) {
    const std::vector<std::string> params{"/opt/Qu envail/bin/quenvail", "Grüße ✓", "", "\"quoted\"", "%d"};
    const std::string bytes = BuildHandOver(params);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(Parse(bytes), params);
}

TEST(AppInstanceHandOverTest, MoreThanSixtyFourKibIsRefused) {
    std::vector<uint8_t> bytes(kHandOverLimit, 'a');
    std::vector<std::string> params;
    EXPECT_TRUE(ParseHandOver(bytes, params));
    // The limit is inclusive: kHandOverLimit bytes parse, one more gives Limit. The same list goes
    // into both calls, so whatever the first one stored must be gone after the refusal.
    bytes.push_back('a');
    const THandOverResult result = ParseHandOver(bytes, params);
    EXPECT_EQ(result, THandOverKind::Limit);
    EXPECT_TRUE(params.empty());
}

TEST(AppInstanceHandOverTest, SwitchIsTheWordAfterMinusOrSlashCaseSensitive) {
    struct Case {
        std::vector<std::string> args;
        bool restart;
    };
    const Case cases[] = {
        {{"prog", "/restart"}, true},
        {{"prog", "-restart"}, true},
        {{"prog", "/scan", "-restart"}, true},  // every parameter is examined
        {{"prog", "-RESTART"}, false},
        {{"prog", "--restart"}, false},
        {{"prog", "restart"}, false},
        {{"prog", "/restarts"}, false},
        {{"/restart"}, false},  // the program's own name is no parameter
    };
    for (const Case& c : cases) EXPECT_EQ(HasSwitch(c.args, "restart"), c.restart) << c.args.back();
}

}  // namespace
