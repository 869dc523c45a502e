// Characters the keyboard map lacks get keys of their own: the keymap text gains them on
// keys without symbols, and a session's X server takes the changed map.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/SpareKeys.h"

namespace quenvail::testsupport {
namespace {

// The shape xkbcomp writes: key codes (with an alias), then symbols for some of them.
const std::string kKeymap = R"(xkb_keymap {
xkb_keycodes "test" {
    minimum = 8;
    maximum = 255;
    <AB10> = 61;
    <I200> = 200;
    <I248> = 248;
    <FK13> = 191;
    alias <I191> = <FK13>;
    indicator 1 = "Caps Lock";
};
xkb_symbols "pc+us" {
    key <AB10> {         [           slash,        question ] };
    key <FK13> {         [          F13 ] };
};
};
)";

TEST(SpareKeys, CharactersGoOntoKeysWithoutSymbolsHighestFirst) {
    const std::string result = KeymapWithCharacters(kKeymap, U"Кθ");
    const size_t symbols = result.find("xkb_symbols");
    const size_t ka = result.find("    key <I248> { [ U041A ] };\n");
    const std::string thetaLine = "    key <I200> { [ U03B8 ] };\n";
    const size_t theta = result.find(thetaLine);
    ASSERT_NE(ka, std::string::npos) << result;
    ASSERT_NE(theta, std::string::npos) << result;
    EXPECT_GT(ka, symbols);
    EXPECT_LT(ka, theta);
    EXPECT_EQ(result.substr(theta + thetaLine.size()), "};\n};\n") << "the last keys of the symbols section";
    EXPECT_EQ(result.substr(0, symbols), kKeymap.substr(0, symbols)) << "the key codes stay as they were";
    EXPECT_EQ(KeymapWithCharacters(kKeymap, U""), kKeymap);
}

TEST(SpareKeys, TooFewSpareKeysOrNoSectionsAreRefused) {
    EXPECT_THROW((void)KeymapWithCharacters(kKeymap, U"абв"), std::runtime_error);
    EXPECT_THROW((void)KeymapWithCharacters("xkb_keymap { };", U"а"), std::runtime_error);
}

TEST(SpareKeys, TheSessionsServerTakesTheKeys) {
    DesktopSession session;
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    MapCharactersOntoSpareKeys(session, U"Σα");
    const ExecResult dumped = session.Run({"xkbcomp", "-xkb", session.Display(), "-"});
    ASSERT_TRUE(dumped.Ok()) << dumped.Describe();
    EXPECT_NE(dumped.out.find("U03A3 ]"), std::string::npos);
    EXPECT_NE(dumped.out.find("U03B1 ]"), std::string::npos);
}

}  // namespace
}  // namespace quenvail::testsupport
