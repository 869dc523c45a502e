// The lists' natural order: cases of its rules and of where it differs from the original
// platform's order, the order of python3-natsort (natsorted with IGNORECASE, ties in code
// point order) over seeded random names, and a strict total order.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/GUI.CommonTree.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/netns/Process.h"

namespace quenvail::app {
namespace {

int Sign(int32_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(CompareNaturalTest, RulesAndTheListedDifferences) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"", "0", -1},
        {"10.0.0.2", "10.0.0.10", -1},
        {"host9", "host10", -1},
        {"a19", "a123", -1},    // a shared first digit is no number of its own
        {"a100b", "a10b", 1},
        {"\xc3\xa9", "\xc3\x89x", -1},  // a shared first byte of "é" and "É": one letter, folded
        {"file 2 b", "file 10 a", -1},
        {"99999999999999999999999", "100000000000000000000000", -1},  // longer than 64 bits
        {"a1", "ab", -1},   // a number before a letter
        {"a1", "a.", -1},   // and before punctuation
        {"1a", "a", -1},
        {"Apple", "apple", -1},  // alike but case: ordered by their bytes, never 0
        {"apple", "BANANA", -1},
        {"Ärger", "ärger", -1},
        {"ÄRGER", "zebra", 1},   // letters by code point: "Ä" after "z" (a collation puts it near "a")
        {"é", "z", 1},
        {"a01", "a1", -1},       // alike but leading zeros: by their bytes
        {"a001", "a01", -1},
        {"a1b", "a01c", -1},
        {"a-b", "ab", -1},       // "-" is not skipped
        {"x\xff", "x\xfe", 1},   // ill-formed bytes compare byte by byte
        {"x\xff", "x\xc3\xa9", 1},
        {"same", "same", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(CompareNatural(c.a, c.b)), c.sign);
        EXPECT_EQ(Sign(CompareNatural(c.b, c.a)), -c.sign);
    }
}

// Names from an alphabet of letters in both cases (Latin, accented, Greek, Cyrillic),
// digits, leading zeros and punctuation. Where natsort differs stays out: full case folding
// (ß, ligatures), digits other than ASCII ones, and its decomposition of every text (NFD)
// before comparing: the accented letters here are decomposed already.
std::vector<std::string> RandomNames(size_t count, uint32_t seed) {
    static const std::vector<std::string> pieces = {
        "a", "A", "b", "B", "x", "X", "z", "e\u0301", "E\u0301", "o\u0308", "O\u0308", "σ", "Σ", "ж", "Ж", "0", "00", "1", "2", "9",
        "10", "42", "007", "123456789012345678901234", ".", "-", "_", " ", "host", "Host", "10.0.0."};
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (size_t n = 0; n < count; ++n) {
        std::string name;
        for (size_t k = random() % 7; k > 0; --k) name += pieces[random() % pieces.size()];
        names.push_back(name);
    }
    return names;
}

TEST(CompareNaturalTest, SortsAsNatsortWithIgnoreCase) {
    core::testing::TempDir dir;
    const std::string input = dir.Path() + "/names.txt";
    const std::vector<std::string> names = RandomNames(3000, 86);
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    core::testing::WriteBytes(input, text);
    const auto result = testsupport::RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys\n"
         "from natsort import natsorted, ns\n"
         "names = open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]\n"
         "sys.stdout.write(''.join(n + '\\n' for n in natsorted(sorted(names), alg=ns.IGNORECASE)))\n",
         input},
        std::chrono::seconds(30));
    ASSERT_TRUE(result.Ok()) << result.Describe();
    std::vector<std::string> theirs;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) theirs.push_back(line);

    std::vector<std::string> ours = names;
    std::sort(ours.begin(), ours.end(), [](const std::string& a, const std::string& b) { return CompareNatural(a, b) < 0; });
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], theirs[i]) << "first difference at " << i;
}

TEST(CompareNaturalTest, IsAStrictTotalOrder) {
    const std::vector<std::string> names = RandomNames(120, 7);
    for (const std::string& a : names)
        for (const std::string& b : names) {
            const int ab = Sign(CompareNatural(a, b));
            ASSERT_EQ(ab, -Sign(CompareNatural(b, a))) << a << " / " << b;
            ASSERT_EQ(ab == 0, a == b) << a << " / " << b;
            if (ab > 0) continue;
            for (const std::string& c : names)
                if (Sign(CompareNatural(b, c)) <= 0) {
                    ASSERT_LE(Sign(CompareNatural(a, c)), 0) << a << " / " << b << " / " << c;
                }
        }
}

}  // namespace
}  // namespace quenvail::app
