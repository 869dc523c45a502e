/*
 * Checks Format, which fills specifiers such as %d, %s and %g from its arguments, against exact
 * strings. ExpectAll compares finished results with their expected text, and ErrorOf turns a
 * conversion error into its message so that refusals can be compared the same way. Static
 * assertions settle which argument types a call may take at all; a type that passes there can
 * still be refused at run time by the specifier it meets. The last test repeats number formatting
 * and parsing under a locale with a decimal comma.
 */
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.NumText.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

using namespace quenvail::rtl;
namespace testsupport = quenvail::testsupport;

namespace {

struct Case {
    std::string actual;
    std::string_view expected;
};

// The Format calls run while the list is being built, before the first comparison, so an exception
// in one entry ends the test without a case number. A plain mismatch is reported by its zero-based
// index and the remaining cases still run.
void ExpectAll(const std::initializer_list<Case>& cases) {
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << "case " << i;
        ++i;
    }
}

std::string ErrorOf(auto&& call) {
    try {
        call();
    } catch (const EConvertError& e) {
        return e.what();
    }
    // This text matches none of the expected messages, so a call that wrongly succeeds shows up as
    // a mismatch. Exceptions of other types are not caught and fail the test.
    return "(no error)";
}

enum Plain { kPlainValue };
enum class Scoped { Value };

}  // namespace

// Argument types are checked when the call compiles.
static_assert(format::FormatArgument<int8_t> && format::FormatArgument<uint64_t> &&
              format::FormatArgument<long long> && format::FormatArgument<double> &&
              format::FormatArgument<long double> && format::FormatArgument<std::string> &&
              format::FormatArgument<std::string_view> && format::FormatArgument<const char*> &&
              format::FormatArgument<char[4]> && format::FormatArgument<char> &&
              format::FormatArgument<void*> && format::FormatArgument<std::nullptr_t>);
// Plain matters most here: an unscoped enum converts to int by itself, so without an explicit
// refusal it would silently print as a number.
static_assert(!format::FormatArgument<bool> && !format::FormatArgument<Plain> &&
              !format::FormatArgument<Scoped> && !format::FormatArgument<wchar_t> &&
              !format::FormatArgument<char16_t> && !format::FormatArgument<void (*)()>);

// For integers the precision is a minimum digit count that leaves out the sign, while the width
// includes it: -42 is "-0042" with %.4d and " -0042" with %6.4d. Neither cuts digits, so 12345
// under %2d stays whole. Unlike C's printf, %.0d of 0 still gives "0", and %x writes capitals like
// %X. %d follows the argument's own signedness, so the largest uint64_t does not turn negative.
TEST(Format, Integers) {
    ExpectAll({
        {Format("%d", 42), "42"},
        {Format("%d|%D", -42, 7), "-42|7"},
        {Format("%5d|%-5d|%2d", 42, 42, 12345), "   42|42   |12345"},
        {Format("%.4d|%6.4d|%.0d", -42, -42, 0), "-0042| -0042|0"},
        {Format("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Format("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {Format("%d %d", int8_t{-128}, uint8_t{255}), "-128 255"},
        // %u and %x show a negative value as its two's complement in the argument's width.
        {Format("%u", int32_t{-1}), "4294967295"},
        {Format("%u", int64_t{-1}), "18446744073709551615"},
        {Format("%u %u %.3u", int16_t{-1}, int8_t{-1}, 7u), "65535 255 007"},
        {Format("%x|%.4x|%X", 255, 255, 0xabcdef), "FF|00FF|ABCDEF"},
        {Format("%x", int32_t{-1}), "FFFFFFFF"},
        {Format("%x", int64_t{-1}), "FFFFFFFFFFFFFFFF"},
        {Format("%x %.2x", int8_t{-2}, uint8_t{5}), "FE 05"},
        {Format("%x", uint64_t{0x0123456789ABCDEF}), "123456789ABCDEF"},
        {Format("%p", reinterpret_cast<void*>(0x1234)), "0000000000001234"},
        {Format("%p|%20p", nullptr, reinterpret_cast<const int*>(0xABCDEF)),
         "0000000000000000|    0000000000ABCDEF"},
    });
}

TEST(Format, Text) {
    const std::string s = "str";
    // A null character pointer formats as empty text.
    const char* nullText = nullptr;
    // Longer than its text on purpose: output has to stop at the terminating zero, not at the
    // array's end.
    const char array[8] = "arr";
    ExpectAll({
        {Format("%s %s %s %s %s", s, std::string_view("view"), "lit", 'c', array), "str view lit c arr"},
        {Format("[%s]", nullText), "[]"},
        {Format("%.3s|%5s|%-5s|%.9s", "abcdef", "ab", "ab", "ab"), "abc|   ab|ab   |ab"},
        // Width and precision count characters, and never cut one in half.
        {Format("%.2s|%4s", "\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\xA4\xC3\xB6"), "\xC3\xA4\xC3\xB6|  \xC3\xA4\xC3\xB6"},
        {Format("100%% %s%%", "sure"), "100% sure%"},
        {Format("no specifiers"), "no specifiers"},
        {Format("extra arguments are ignored", 1, "x"), "extra arguments are ignored"},
    });
}

TEST(Format, Floats) {
    const double inf = std::numeric_limits<double>::infinity();
    ExpectAll({
        {Format("%f|%.0f|%.3f|%8.1f|%-8.1f|", 1.5, 2.4, -0.5, 3.14159, 3.14159), "1.50|2|-0.500|     3.1|3.1     |"},
        {Format("%f|%f", -0.001, 1e15), "0.00|1000000000000000.00"},
        {Format("%.30f", 0.1), "0.100000000000000005551115123126"},
        {Format("%e", 1234.5), "1.23450000000000E+003"},
        {Format("%.3e|%.2e|%e", -0.000123456, 1e300, 0.0), "-1.23E-004|1.0E+300|0.00000000000000E+000"},
        {Format("%g|%g|%g|%g|%g", 1234.5, 1e20, 0.1, 100.0, 1.0 / 3), "1234.5|1E20|0.1|100|0.333333333333333"},
        {Format("%g|%g|%g|%g", 0.0001, 0.00001, -0.0, 123456789012345.0), "0.0001|1E-5|0|123456789012345"},
        {Format("%g|%.3g|%.3g|%.1g", 1e15, 1234.5, 0.5, 2.5e-9), "1E15|1.23E3|0.5|3E-9"},
        {Format("%g|%g|%G", 0.1f, 1.5L, 2.0), "0.100000001490116|1.5|2"},
        {Format("%n|%n|%n", 1234567.891, -1234.5, 999.999), "1,234,567.89|-1,234.50|1,000.00"},
        {Format("%.0n|%.1n|%n", 12.0, 123456.0, 0.5), "12|123,456.0|0.50"},
        {Format("%m|%m|%m|%m", 1234.5, -1.0, 0.0, -1234567.0), "$1,234.50|-$1.00|$0.00|-$1,234,567.00"},
        {Format("%f|%g|%e|%n", inf, -inf, std::nan(""), inf), "INF|-INF|NAN|INF"},
    });
    // Precisions and values too long for the converter's stack buffer.
    EXPECT_EQ(Format("%.500f", 1.0), "1." + std::string(500, '0'));
    // About 10^4000: its exact digits depend on the width of long double (80 bits on
    // x86-64, 128 on ARM64), so the C library's exact conversion is the reference.
    const std::string huge = Format("%f", 1e4000L);
    // 10^4000 has 4001 digits; with the point and two decimals that is 4004 characters, so 5000 is
    // enough. snprintf returns the length used, which trims the string.
    std::string exact(5000, '\0');
    exact.resize(static_cast<size_t>(std::snprintf(exact.data(), exact.size(), "%.2Lf", 1e4000L)));
    // The nearest long double can lie just below 10^4000 and so have only 4000 digits before the
    // point, hence this lower bound.
    EXPECT_GE(huge.size(), 4000u + 3u);
    EXPECT_EQ(huge, exact);
    EXPECT_EQ(Format("%.400e", 1.0), "1." + std::string(399, '0') + "E+000");
}

// A star takes its number from the argument list before the value is taken: "%*.*f" with 8, 3,
// 3.14159 uses width 8 and precision 3. It can also stand for the index: in "%*:s" with 2, "a",
// "b" the 2 is argument 0 and selects argument 2, "b". In "%1:*d" the index moves to argument 1,
// the star takes 4 from there as the width, and the value is the next one, 9.
TEST(Format, StarsAndIndexes) {
    ExpectAll({
        {Format("%*d|%-*d|", 5, 42, 4, 7), "   42|7   |"},
        {Format("%.*f|%*.*f", 3, 1.0, 8, 3, 3.14159), "1.000|   3.142"},
        {Format("%.*s", int64_t{2}, "abc"), "ab"},
        {Format("%1:s %0:s", "a", "b"), "b a"},
        // After an indexed specifier the next one takes the argument after it.
        {Format("%1:s %s %0:s%s", "a", "b", "c"), "b c ab"},
        {Format("%0:s%0:s%0:-3s|", "x"), "xxx  |"},
        {Format("%*:s", 2, "a", "b"), "b"},
        {Format("%1:*d", "unused", 4, 9), "   9"},
    });
}

// Both messages quote the whole format text, not just the specifier that failed. Numbers are not
// converted between kinds: %f refuses an integer and %d a double. The arguments that stars consume
// count too, so "%*d" with only 5 spends it on the width and reports a missing argument.
TEST(Format, MismatchesAndMalformedSpecifiersRaise) {
    const auto invalid = [](std::string_view fmt) {
        return "Format '" + std::string(fmt) + "' invalid or incompatible with argument";
    };
    const auto missing = [](std::string_view fmt) { return "No argument for format '" + std::string(fmt) + "'"; };
    const int value = 5;
    // Expected texts are built at run time here and must outlive the table's construction, so both
    // members own their strings, unlike in Case.
    struct Error {
        std::string actual;
        std::string expected;
    } cases[] = {
        {ErrorOf([] { Format("id %d", "x"); }), invalid("id %d")},
        {ErrorOf([] { Format("%s", 5); }), invalid("%s")},
        {ErrorOf([] { Format("%f", 5); }), invalid("%f")},
        {ErrorOf([] { Format("%d", 1.5); }), invalid("%d")},
        {ErrorOf([] { Format("%x", 1.5f); }), invalid("%x")},
        {ErrorOf([] { Format("%u", std::string("a")); }), invalid("%u")},
        {ErrorOf([] { Format("%d", 'c'); }), invalid("%d")},
        {ErrorOf([&] { Format("%p", value); }), invalid("%p")},
        {ErrorOf([&] { Format("%s", &value); }), invalid("%s")},
        {ErrorOf([] { Format("%m", 1); }), invalid("%m")},
        {ErrorOf([] { Format("%*d", "a", 5); }), invalid("%*d")},
        {ErrorOf([] { Format("%*d", -1, 5); }), invalid("%*d")},
        {ErrorOf([] { Format("%.*f", 1.0, 5.0); }), invalid("%.*f")},
        {ErrorOf([] { Format("%k", 1); }), invalid("%k")},
        {ErrorOf([] { Format("50%", 1); }), invalid("50%")},
        {ErrorOf([] { Format("%5", 1); }), invalid("%5")},
        {ErrorOf([] { Format("%-", 1); }), invalid("%-")},
        {ErrorOf([] { Format("%.d", 1); }), invalid("%.d")},
        {ErrorOf([] { Format("%-1:d", 1); }), invalid("%-1:d")},
        {ErrorOf([] { Format("%99999999999d", 1); }), invalid("%99999999999d")},
        {ErrorOf([] { Format("%*d", 2000000, 1); }), invalid("%*d")},
        {ErrorOf([] { Format("%d %d", 1); }), missing("%d %d")},
        {ErrorOf([] { Format("%s"); }), missing("%s")},
        {ErrorOf([] { Format("%2:d", 1, 2); }), missing("%2:d")},
        {ErrorOf([] { Format("%*d", 5); }), missing("%*d")},
        {ErrorOf([] { Format("%1:s %s", "a", "b"); }), missing("%1:s %s")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
    testsupport::CommaLocale locale;
    // Without such a locale the checks below would prove nothing, so the test counts as skipped,
    // not passed.
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    EXPECT_EQ(Format("%f|%.2e|%g|%n|%m|%d", 1.5, 1.5, 1.5, 1234.5, 1234.5, 1234),
              "1.50|1.5E+000|1.5|1,234.50|$1,234.50|1234");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(StrToFloat("1.5"), 1.5);
    double ignored = 0;
    // A comma is refused even where the locale would take it as the decimal sign.
    EXPECT_FALSE(TryStrToFloat("1,5", ignored));
}
