// The layout harness beside WeasyPrint: every page of tests/pages (blocks) and of
// tests/text-pages (lines of text in the box font and in DejaVu) laid out by the harness
// tool and by WeasyPrint at one viewport under the text tests' private font set; the
// differences must be exactly each folder's committed list (known-differences.txt), so
// that a listed one that disappears fails as an unlisted one that appears does. The pages
// of tests/paint-pages are painted by the harness and rasterised from WeasyPrint's PDF at
// two scales; pixels and the hit test's answers must agree (tests/weasyprint_paint.py).
// Tables have pages of their own: tests/table-pages within 1 px (column and row edges sit
// on whole pixels), automatic layout reported rather than held to WeasyPrint's (our column
// widths are spread by rules of their own), and the part backgrounds of
// tests/table-paint-pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/TextTestFonts.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/pages";
const std::string kTextPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/text-pages";
const std::string kPaintPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/paint-pages";
const std::string kTablePages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/table-pages";
const std::string kTablePaintPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/table-paint-pages";
const std::string kReference = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/weasyprint_boxes.py";
const std::string kPaintReference = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/weasyprint_paint.py";

std::vector<std::string> Pages(const std::string& folder = kPages) {
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".html") pages.push_back(entry.path().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// The "PAGE ID" keys of a folder's committed list.
std::set<std::string> KnownDifferences(const std::string& folder) {
    std::set<std::string> known;
    std::ifstream in(folder + "/known-differences.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar = line.find(" | ");
        known.insert(line.substr(0, bar));
    }
    return known;
}

// The differences between the harness's boxes of a folder's pages and WeasyPrint's, one
// "PAGE ID" line each; fails the test when either side does not run.
std::set<std::string> DifferencesFromWeasyPrint(const std::string& folder) {
    testsupport::TempFolder work("qv-layout-harness");
    const auto fonts = texttest::RunTextFonts({"setup", work.Path()});
    EXPECT_TRUE(fonts.Ok()) << fonts.Describe();
    testsupport::ScopedEnv fontSet("FONTCONFIG_FILE", work / "fonts.conf");

    const std::vector<std::string> pages = Pages(folder);
    EXPECT_FALSE(pages.empty());
    std::vector<std::string> harness{QUENVAIL_LAYOUT_HARNESS, "500", "400"};
    harness.insert(harness.end(), pages.begin(), pages.end());
    const auto ours = testsupport::RunProcess(harness, std::chrono::seconds(30));
    EXPECT_TRUE(ours.Ok()) << ours.Describe();
    std::ofstream(work / "ours.json") << ours.out;

    std::vector<std::string> reference{"/usr/bin/python3", kReference, "diff", work / "ours.json", "500",
                                       "400"};
    reference.insert(reference.end(), pages.begin(), pages.end());
    const auto compared = testsupport::RunProcess(reference, std::chrono::seconds(60));
    EXPECT_TRUE(compared.Ok()) << compared.Describe();
    return Lines(compared.out);
}

void ExpectTheListedDifferences(const std::set<std::string>& found, const std::string& folder) {
    const std::set<std::string> known = KnownDifferences(folder);
    for (const std::string& difference : found)
        EXPECT_TRUE(known.count(difference)) << "an unlisted difference: " << difference;
    for (const std::string& listed : known)
        EXPECT_TRUE(found.count(listed)) << "a listed difference is gone: " << listed;
}

bool WeasyPrintInstalled() {
    return testsupport::RunProcess({"/usr/bin/python3", "-c", "import weasyprint"}, std::chrono::seconds(30)).Ok();
}

TEST(LayoutHarness, PagesAgreeWithWeasyPrintButForTheListedDifferences) {
    if (!WeasyPrintInstalled()) GTEST_SKIP() << "Debian's python3-weasyprint is not installed";
    const std::set<std::string> found = DifferencesFromWeasyPrint(kPages);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kPages);
}

TEST(LayoutHarness, TextPagesAgreeWithWeasyPrintButForTheListedDifferences) {
    if (!WeasyPrintInstalled()) GTEST_SKIP() << "Debian's python3-weasyprint is not installed";
    const std::set<std::string> found = DifferencesFromWeasyPrint(kTextPages);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kTextPages);
}

bool PaintReferenceInstalled() {
    const auto modules = testsupport::RunProcess({"/usr/bin/python3", "-c", "import weasyprint, PIL, numpy"},
                                                 std::chrono::seconds(30));
    return modules.Ok() && std::filesystem::exists("/usr/bin/pdftoppm");
}

// The reference's report on the painted pages of a folder: empty when every page agrees.
void ExpectPaintLikeWeasyPrint(const std::string& folder) {
    testsupport::TempFolder work("qv-paint-harness");
    const std::vector<std::string> pages = Pages(folder);
    ASSERT_FALSE(pages.empty());
    // The harness once per scale, then one reference process for every page and scale.
    for (const std::string scale : {"1", "2"}) {
        std::filesystem::create_directory(work / scale);
        std::vector<std::string> harness{QUENVAIL_LAYOUT_HARNESS, "paint", "400", "360", scale, "0", "10",
                                         work / scale};
        harness.insert(harness.end(), pages.begin(), pages.end());
        const auto ours = testsupport::RunProcess(harness, std::chrono::seconds(30));
        ASSERT_TRUE(ours.Ok()) << ours.Describe();
        std::ofstream(work / scale + "/ours.json") << ours.out;
    }
    std::vector<std::string> reference{"/usr/bin/python3", kPaintReference, work.Path(), "400", "360", "1,2"};
    reference.insert(reference.end(), pages.begin(), pages.end());
    const auto compared = testsupport::RunProcess(reference, std::chrono::seconds(60));
    ASSERT_TRUE(compared.Ok()) << compared.Describe();
    EXPECT_EQ(compared.out, "") << "differences beyond the tolerance";
}

TEST(LayoutHarness, PaintedPagesMatchWeasyPrintsRasterAndTheHitTest) {
    if (!PaintReferenceInstalled())
        GTEST_SKIP() << "Debian's python3-weasyprint, python3-pil, python3-numpy or poppler-utils is not installed";
    ExpectPaintLikeWeasyPrint(kPaintPages);
}

TEST(WeasyTable, TablePagesAgreeWithWeasyPrintWithinAPixelButForTheListedDifferences) {
    if (!WeasyPrintInstalled()) GTEST_SKIP() << "Debian's python3-weasyprint is not installed";
    const std::set<std::string> found = DifferencesFromWeasyPrint(kTablePages);
    if (HasFailure()) return;
    std::set<std::string> held;
    for (const std::string& difference : found) {
        if (difference.rfind("table-auto-", 0) == 0)
            std::cout << "automatic layout differs from WeasyPrint's: " << difference << "\n";
        else
            held.insert(difference);
    }
    ExpectTheListedDifferences(held, kTablePages);
}

TEST(WeasyTable, ColumnGroupRowBackgroundsMatchWeasyPrintsRasterAndTheHitTest) {
    if (!PaintReferenceInstalled())
        GTEST_SKIP() << "Debian's python3-weasyprint, python3-pil, python3-numpy or poppler-utils is not installed";
    ExpectPaintLikeWeasyPrint(kTablePaintPages);
}

}  // namespace
}  // namespace quenvail::html
