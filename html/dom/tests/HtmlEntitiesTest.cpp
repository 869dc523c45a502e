// The named character references against python's html.entities.html5 (the standard's
// table, every name with and without ';' as it lists them), the shape of the generated
// table, and the fix-up of numeric references against python's html module.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/Glimmet.HtmlEntities.h"
#include "tests/netns/Process.h"

using namespace quenvail::html;
using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

namespace {

// One line per key of html5 ("N name hex..." with the key as python has it, ';' and all),
// then one per value 0x80..0x9F of the numeric fix-up ("R value hex").
constexpr const char* kEntitiesOracle = R"(import html, html.entities
for key, text in html.entities.html5.items():
    print('N', key, *('%X' % ord(c) for c in text))
for value in range(0x80, 0xA0):
    print('R', '%X' % value, '%X' % ord(html._invalid_charrefs[value]))
)";

// Python's answers, kept apart from the tables under test so that they can be compared in both
// directions. A name maps to one or two code points, a remapped number to exactly one.
struct TOracle {
    std::map<std::string, std::vector<int32_t>> names;  // keys as python lists them
    std::map<uint32_t, int32_t> remap;
};

// The static is filled on the first call, so Python runs once however many tests of the process
// ask. A failed run is reported in the test that came first and execution goes on with whatever
// was printed. That is why the callers check the map sizes before they trust a loop over them.
const TOracle& Oracle() {
    static const TOracle oracle = [] {
        TOracle result;
        const auto run = RunProcess({kPython3, "-c", kEntitiesOracle}, std::chrono::seconds(60));
        EXPECT_TRUE(run.Ok()) << run.Describe();
        std::istringstream lines(run.out);
        std::string line;
        // Each line is split on blanks: "N fjlig; 66 6A" gives the key "fjlig;" and the values
        // {0x66, 0x6A}. The inner loop stops when the line runs out.
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string kind, key, hex;
            fields >> kind >> key;
            std::vector<int32_t> values;
            while (fields >> hex) values.push_back(static_cast<int32_t>(std::stoul(hex, nullptr, 16)));
            if (kind == "N") {
                result.names[key] = values;
            } else if (kind == "R" && values.size() == 1) {
                // In an R line the key is itself a hexadecimal number: "R 80 20AC" becomes
                // remap[0x80] = 0x20AC.
                result.remap[static_cast<uint32_t>(std::stoul(key, nullptr, 16))] = values[0];
            }
        }
        return result;
    }();
    return oracle;
}

// A second value of 0 means that the reference stands for a single code point. It is left out so
// that the length agrees with Python's list: {0x26, 0} becomes {0x26}, while {0x2242, 0x338} stays
// a pair.
std::vector<int32_t> CodePoints(const TGlimmetEntityData& data) {
    std::vector<int32_t> values{data.first};
    if (data.second != 0) values.push_back(data.second);
    return values;
}

// This goes from Python's list to the lookup, so a missing or wrong name is found here; a surplus
// row in our table is found by the next test.
TEST(HtmlEntities, EveryNameOfTheStandardsTableIsFoundWithItsCodePoints) {
    const TOracle& oracle = Oracle();
    // Without this check an empty oracle would let the loop below pass without comparing anything.
    ASSERT_EQ(oracle.names.size(), 2231u);  // 2,125 names with ';' and 106 without
    for (const auto& [key, values] : oracle.names) {
        const bool withSemicolon = key.back() == ';';
        // The lookup takes names without ';', so "amp;" and "amp" both ask for "amp" and must give
        // the same code points.
        const std::string name = withSemicolon ? key.substr(0, key.size() - 1) : key;
        TGlimmetEntityData data;
        // A miss ends the test here, because there would be no result in data to compare.
        ASSERT_TRUE(LookupEntity(name, data)) << key;
        EXPECT_EQ(CodePoints(data), values) << key;
        // A name listed without ';' may stand without one; a name listed only with ';' may not.
        EXPECT_EQ(IsLegacyEntity(name), withSemicolon ? oracle.names.contains(name) : true) << key;
    }
}

// The opposite direction: each row must be a name Python knows, and the sets must be equal, so
// neither table can hold an extra name.
TEST(HtmlEntities, TheTablesHoldExactlyTheStandardsNames) {
    const TOracle& oracle = Oracle();
    std::set<std::string> withSemicolon, withoutSemicolon;
    for (const auto& [key, values] : oracle.names) {
        if (key.back() == ';')
            withSemicolon.insert(key.substr(0, key.size() - 1));
        else
            withoutSemicolon.insert(key);
    }
    // A set would hide a name stored twice; the strict ordering checked in the next test rules
    // that out.
    std::set<std::string> rows;
    for (const TGlimmetEntityEntry& row : EntityTable()) {
        rows.insert(row.name);
        // Rows are stored without ';' and the oracle's full list has it, so it is put back for the
        // search.
        const auto found = oracle.names.find(std::string(row.name) + ";");
        ASSERT_NE(found, oracle.names.end()) << row.name;
        EXPECT_EQ(CodePoints({row.first, row.second}), found->second) << row.name;
    }
    EXPECT_EQ(rows, withSemicolon);
    // The two iterators come from separate calls, so LegacyEntityNames must hand out the same
    // storage each time.
    const std::set<std::string> legacy(LegacyEntityNames().begin(), LegacyEntityNames().end());
    EXPECT_EQ(legacy, withoutSemicolon);
}

TEST(HtmlEntities, TablesAreSortedByBytesWithTheExpectedCounts) {
    const auto rows = EntityTable();
    // The count is asserted first because front() and back() need a table that is not empty.
    ASSERT_EQ(rows.size(), 2125u);
    EXPECT_STREQ(rows.front().name, "AElig");
    EXPECT_EQ(rows.front().first, 0xC6);
    EXPECT_EQ(rows.front().second, 0);
    EXPECT_STREQ(rows.back().name, "zwnj");
    EXPECT_EQ(rows.back().first, 0x200C);
    EXPECT_EQ(rows.back().second, 0);
    // Strictly less excludes duplicates as well as disorder. The comparison is by bytes, so
    // capitals come before small letters, which is why "AElig" is first and "zwnj" last.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(std::string_view(rows[i - 1].name), std::string_view(rows[i].name)) << i;
    // Rows that stand for two code points.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.second != 0; }), 93);
    const auto longest = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.name).size() < std::string_view(b.name).size();
    });
    EXPECT_STREQ(longest->name, "CounterClockwiseContourIntegral");
    EXPECT_EQ(std::string_view(longest->name).size(), 31u);

    const auto legacy = LegacyEntityNames();
    ASSERT_EQ(legacy.size(), 106u);
    EXPECT_STREQ(legacy.front(), "AElig");
    EXPECT_STREQ(legacy.back(), "yuml");
    for (size_t i = 1; i < legacy.size(); ++i)
        EXPECT_LT(std::string_view(legacy[i - 1]), std::string_view(legacy[i])) << i;
}

// Near misses sit beside real names: wrong case, a leading blank, a trailing NUL, a prefix such as
// "noti" and a name one letter too long. "notin" shows that a name can be found and still not be
// legacy.
TEST(HtmlEntities, LookUpIsByExactBytes) {
    struct TCase {
        std::string_view name;
        bool found;
        int32_t first;
        int32_t second;
        bool legacy;
    };
    const TCase cases[] = {
        {"amp", true, 0x26, 0, true},
        {"AMP", true, 0x26, 0, true},
        {"Amp", false, 0, 0, false},
        {"aMP", false, 0, 0, false},
        {"amp;", false, 0, 0, false},  // names are stored without their ';'
        {" amp", false, 0, 0, false},
        {std::string_view("amp\0", 4), false, 0, 0, false},
        {"not", true, 0xAC, 0, true},
        {"notin", true, 0x2209, 0, false},
        {"noti", false, 0, 0, false},
        {"NotEqualTilde", true, 0x2242, 0x338, false},
        {"fjlig", true, 0x66, 0x6A, false},
        {"CounterClockwiseContourIntegral", true, 0x2233, 0, false},
        {"CounterClockwiseContourIntegralX", false, 0, 0, false},
        {"ClockwiseContourIntegral", true, 0x2232, 0, false},
        {"", false, 0, 0, false},
        {"\xC3\xA9", false, 0, 0, false},
    };
    for (const TCase& c : cases) {
        // No code point is negative, so -7 left in place proves that a miss wrote nothing.
        TGlimmetEntityData data{-7, -7};
        EXPECT_EQ(LookupEntity(c.name, data), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(data.first, c.first) << c.name;
            // For a single code point this also proves that second was set to 0 and did not keep
            // its -7.
            EXPECT_EQ(data.second, c.second) << c.name;
        } else {
            EXPECT_EQ(data.first, -7) << "a miss leaves the result alone: " << c.name;
        }
        EXPECT_EQ(IsLegacyEntity(c.name), c.legacy) << c.name;
    }
}

TEST(HtmlEntities, NumericRemapEqualsTheStandardsTable) {
    const TOracle& oracle = Oracle();
    // One entry for each value from 0x80 to 0x9F; a short list would leave values unchecked.
    ASSERT_EQ(oracle.remap.size(), 32u);
    for (const auto& [value, expected] : oracle.remap) EXPECT_EQ(RemapNumericReference(value), expected) << value;
    // The five values the old code page left unassigned stay as they are.
    for (const uint32_t value : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(RemapNumericReference(value), int32_t(value));
}

// Both sides of each boundary are tried. 0xD7FF and 0xE000 stay while the surrogates between them
// become 0xFFFD, and 0x10FFFF stays while 0x110000 does not. 0x80000000 and 0xFFFFFFFF would turn
// negative if they were narrowed to int32_t before the range check.
TEST(HtmlEntities, NumericReferenceEdgeValues) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x0, 0xFFFD},          {0x1, 0x1},           {0xD, 0xD},           {0x7F, 0x7F},
        {0x80, 0x20AC},         {0x9F, 0x178},        {0xA0, 0xA0},         {0xD7FF, 0xD7FF},
        {0xD800, 0xFFFD},       {0xDBFF, 0xFFFD},     {0xDC00, 0xFFFD},     {0xDFFF, 0xFFFD},
        {0xE000, 0xE000},       {0xFDD0, 0xFDD0},     {0xFFFE, 0xFFFE},     {0x1F600, 0x1F600},
        {0x10FFFF, 0x10FFFF},   {0x110000, 0xFFFD},   {0x7FFFFFFF, 0xFFFD}, {0x80000000, 0xFFFD},
        {0xFFFFFFFF, 0xFFFD},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(RemapNumericReference(value), expected) << std::hex << value;
}

}  // namespace
