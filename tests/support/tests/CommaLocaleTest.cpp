// The comma locale: a German one (installed or compiled by the build) whenever the system has
// the locale sources, its decimal point "," in C and C++ conversions, and "C" again after.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/CommaLocale.h"

namespace quenvail::testsupport {
namespace {

TEST(CommaLocale, GermanWhenTheLocaleSourcesExistAndCAfterwards) {
    {
        CommaLocale locale;
        if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
        const std::string name = std::setlocale(LC_ALL, nullptr);
        if (std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
            EXPECT_NE(name.find("de_DE"), std::string::npos) << name;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        EXPECT_STREQ(text, "1,5");
    }
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}

}  // namespace
}  // namespace quenvail::testsupport
