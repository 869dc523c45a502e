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

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// The red, green and blue of a pixel of an ARGB32 picture (opaque there).
uint32_t PixelAt(cairo_surface_t* picture, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * 4, 4);
    return pixel & 0xFFFFFF;
}

TEST(LayoutHarness, PaintsAsAZoomedViewScrolledWithItsBar) {
    testsupport::TempFolder work("qv-paint-view");
    const std::string page = work / "bands.html";
    std::ofstream(page) << "<!DOCTYPE html><html><body style='margin: 0'><div style='height: 300px; background: "
                           "rgb(255, 0, 0)'></div><div style='height: 300px; background: rgb(0, 0, 255)'></div>";
    // A window of 200 x 100 pixels at zoom 2 shows 100 x 50 CSS pixels; scrolled to 280 the
    // red band ends 20 CSS pixels (40 pixels) down. A position past the end stops at 550.
    for (const auto& [scroll, redRows] : {std::pair<std::string, int>{"280", 40}, {"9000", 0}}) {
        SCOPED_TRACE(scroll);
        const auto ours = testsupport::RunProcess(
            {QUENVAIL_LAYOUT_HARNESS, "paint", "200", "100", "1", scroll, "50", work.Path(), "--zoom=2",
             "--scrollbar", page},
            std::chrono::seconds(30));
        ASSERT_TRUE(ours.Ok()) << ours.Describe();
        cairo_surface_t* picture = cairo_image_surface_create_from_png((work / "bands.html.png").c_str());
        ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(picture), 200);
        EXPECT_EQ(cairo_image_surface_get_height(picture), 100);
        if (redRows > 0) {
            EXPECT_EQ(PixelAt(picture, 10, redRows - 2), 0xFF0000u);
        }
        EXPECT_EQ(PixelAt(picture, 10, redRows + 2), 0x0000FFu);
        // The thumb (4 CSS pixels wide, 6 from the right edge) greys the band below it: at 280
        // it spans 2 + 280 / 550 x 30 CSS pixels down for 16; at the end it sits at the bottom.
        const int thumbMiddle = redRows > 0 ? 50 : 90;
        const uint32_t thumb = PixelAt(picture, 192, thumbMiddle);
        EXPECT_NE(thumb, 0xFF0000u);
        EXPECT_NE(thumb, 0x0000FFu);
        EXPECT_EQ(PixelAt(picture, 192, redRows > 0 ? 20 : 30), redRows > 0 ? 0xFF0000u : 0x0000FFu);
        cairo_surface_destroy(picture);
    }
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
