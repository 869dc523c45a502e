// The family name reader against python's fonttools (font_name_oracle.py): the first
// Windows Unicode family record, decoded, for every installed DejaVu and Liberation file and
// for fonts made at test time whose family names are CJK and supplementary-plane texts; and
// fc-query must list the name we read among the file's families.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "html/css/Glimmet.FontFace.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using testsupport::kPython3;
using testsupport::RunProcess;
using testsupport::TempFolder;

// Checks ReadFontFamilyName against a Python script that both makes test fonts in a temporary
// folder and prints the expected names. The first test pairs the script's output lines with the
// files by position, then asks fc-query about each file as a second opinion. The second test reads
// ever longer beginnings of two fonts and accepts only an empty or a complete name.
const std::string kFontNameOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/font_name_oracle.py";

// A file that cannot be opened gives an empty vector, which the truncation test takes to mean that
// the font is not installed.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unsigned char matters: a negative char would index outside kDigits. 'N' is 0x4e and gives
// "4e"; an empty text gives "-", so that it still has a visible form.
std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

// With the error_code overload a missing folder yields an empty list instead of an exception.
// Directory order is unspecified, hence the sort.
std::vector<std::string> FontFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".ttf") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FontFaceFonttoolsTest, FamilyNameEqualsFonttoolsAndFcQuery) {
    TempFolder folder("qv-font-names");
    const auto made = RunProcess({kPython3, kFontNameOracle, "make", folder.Path()}, std::chrono::seconds(60));
    ASSERT_TRUE(made.Ok()) << made.Describe();
    std::vector<std::string> files = FontFiles(folder.Path());
    ASSERT_EQ(files.size(), 9u);
    for (const char* installed : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"}) {
        const std::vector<std::string> more = FontFiles(installed);
        // Does not stop the test, so the remaining fonts are still compared when one folder has
        // none.
        EXPECT_FALSE(more.empty()) << installed;
        files.insert(files.end(), more.begin(), more.end());
    }
    std::vector<std::string> argv = {kPython3, kFontNameOracle, "names"};
    // The script gets the files in the order the loop below walks them; changing one order without
    // the other would pair names with the wrong fonts.
    argv.insert(argv.end(), files.begin(), files.end());
    const auto names = RunProcess(argv, std::chrono::seconds(60));
    ASSERT_TRUE(names.Ok()) << names.Describe();
    std::istringstream expected(names.out);
    for (const std::string& file : files) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line)) << file;
        const std::string family = ReadFontFamilyName(ReadBytes(file));
        EXPECT_EQ(Hex(family), line) << file << ": " << family;
        const auto query = RunProcess({"/usr/bin/fc-query", "-f", "%{family}", file}, std::chrono::seconds(30));
        ASSERT_TRUE(query.Ok()) << query.Describe();
        bool listed = false;
        std::istringstream families(query.out);
        // The families arrive separated by commas and are compared whole. A substring search would
        // wrongly find "DejaVu Sans" inside "DejaVu Sans Mono".
        for (std::string name; std::getline(families, name, ',');) listed |= name == family;
        EXPECT_TRUE(listed) << file << ": " << family << " not among " << query.out;
    }
}

// Cut copies of exactly each size, so that AddressSanitizer sees any read past the data: a
// made font at every byte, an installed one at 300 points spread over the file.
TEST(FontFaceFonttoolsTest, TruncatedFontsReadNothingOutside) {
    TempFolder folder("qv-font-cuts");
    const auto made = RunProcess({kPython3, kFontNameOracle, "make", folder.Path()}, std::chrono::seconds(60));
    ASSERT_TRUE(made.Ok()) << made.Describe();
    const std::vector<uint8_t> small = ReadBytes(folder / "family-06.ttf");
    const std::string whole = ReadFontFamilyName(small);
    ASSERT_FALSE(whole.empty());
    for (size_t size = 0; size < small.size(); ++size) {
        const std::string name = ReadFontFamilyName(std::vector<uint8_t>(small.begin(), small.begin() + ptrdiff_t(size)));
        // A cut may lose the name but must not shorten or garble it.
        EXPECT_TRUE(name.empty() || name == whole) << size << ": " << name;
    }
    const std::vector<uint8_t> large = ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (large.empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    for (size_t step = 0; step < 300; ++step) {
        // Multiplying before dividing spreads the cuts evenly, and step % 7 shifts them off a
        // regular grid: for 300000 bytes, step 10 cuts at 10000 + 3.
        const size_t size = large.size() * step / 300 + step % 7;
        // The added remainder could pass the end of a small file, so the size is capped to keep
        // the iterator in range.
        const std::vector<uint8_t> cut(large.begin(), large.begin() + ptrdiff_t(std::min(size, large.size())));
        const std::string name = ReadFontFamilyName(cut);
        EXPECT_TRUE(name.empty() || name == "DejaVu Sans") << size << ": " << name;
    }
}

}  // namespace
}  // namespace quenvail::html
