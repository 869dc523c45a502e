// The layout harness beside WeasyPrint: every page of tests/pages (blocks) and of
// tests/text-pages (lines of text in the box font and in DejaVu) laid out by the harness
// tool and by WeasyPrint at one viewport under the text tests' private font set; the
// differences must be exactly each folder's committed list (known-differences.txt), so
// that a listed one that disappears fails as an unlisted one that appears does; the pages
// of tests/flex-pages (flex containers with text in their items: button rows, headers,
// toolbars, order) likewise. The pages
// of tests/paint-pages are painted by the harness and rasterised from WeasyPrint's PDF at
// two scales; pixels and the hit test's answers must agree (tests/weasyprint_paint.py).
// Tables have pages of their own: tests/table-pages within 1 px (column and row edges sit
// on whole pixels), automatic layout reported rather than held to WeasyPrint's (our column
// widths are spread by rules of their own), and the part backgrounds of
// tests/table-paint-pages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "html/canvas/tests/TextTestFonts.h"
#include "html/layout/tests/HarnessDifferences.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using layouttest::Lines;
using layouttest::Pages;

const std::string kPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/pages";
const std::string kTextPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/text-pages";
const std::string kFlexPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/flex-pages";
const std::string kPaintPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/paint-pages";
const std::string kTablePages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/table-pages";
const std::string kTablePaintPages = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/table-paint-pages";
const std::string kReference = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/weasyprint_boxes.py";
const std::string kPaintReference = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/weasyprint_paint.py";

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
    layouttest::ExpectTheListedDifferences(found, folder + "/known-differences.txt");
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

TEST(WeasyFlex, PagesAgreeWithWeasyPrintButForTheListedDifferences) {
    if (!WeasyPrintInstalled()) GTEST_SKIP() << "Debian's python3-weasyprint is not installed";
    const std::set<std::string> found = DifferencesFromWeasyPrint(kFlexPages);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kFlexPages);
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
