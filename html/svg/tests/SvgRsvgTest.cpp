// The program's own SVG pictures drawn by the canvas renderer on the cairo canvas, compared
// pixel by pixel with rsvg-convert's rendering of the same file at the same pixel size (in
// premultiplied form, as the canvas's scene tests compare): at 16, 64 and 256 px, and twice
// those pixels both through the canvas's scale and through the surface's device scale (the
// latter at 256 px for a share of them). Pictures that use what is not drawn yet (filters)
// are left out and counted. The Tango icons are
// compared at 48 px against a list of those known to differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/svg/tests/IconThemeSvgFiles.h"

namespace quenvail::html {
namespace {

using namespace scenetest;

// Per premultiplied channel; and of the pixels, the share that may exceed it (edge pixels
// where the two rasterisers cover a pixel a little differently).
constexpr int kTolerance = 8;
constexpr double kAllowedShare = 0.01;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool UsesWhatIsNotDrawnYet(const std::string& svg) {
    for (const char* feature : {"filter"})
        if (svg.find(feature) != std::string::npos) return true;
    return false;
}

// How a drawing gets more pixels than its logical size: through the canvas's own scale, or
// through the surface's device scale as on a HiDPI window, the canvas drawing in logical units.
enum class TScaling { canvas, device };

struct TDrawing {
    int logical = 0;
    double scale = 1;
    TScaling scaling = TScaling::canvas;
    [[nodiscard]] int Pixels() const { return static_cast<int>(logical * scale); }
    [[nodiscard]] std::string Name() const {
        return std::to_string(logical) + " px at " + (scaling == TScaling::device ? "device " : "canvas ") + "scale " +
               std::to_string(static_cast<int>(scale));
    }
};

// The logical sizes and scales the tests draw every picture at. Drawings of the same pixel
// size share rsvg-convert's picture.
const std::vector<TDrawing> kDrawings = {
    {16, 1},  {16, 2},  {16, 2, TScaling::device},  {64, 1},
    {64, 2},  {64, 2, TScaling::device},  {256, 1},
};

// 256 px at device scale 2 draws a quarter of a million pixels per picture on both sides: for
// the fixtures, and for every fifth picture of the other sets (in their fixed order), which
// keeps the test time small (all of them take some six seconds more under the sanitizers).
const TDrawing kLargeDeviceScaled = {256, 2, TScaling::device};

TSurface DrawPicture(const std::string& text, const TDrawing& drawing, bool& loaded) {
    RegisterEngineDecoders();  // the pictures of data: URIs
    const auto draw = [&](TGlimmetCairoCanvas& canvas) {
        TGlimmetSvgCanvasRenderer renderer(canvas);
        float width = 0, height = 0;
        loaded = renderer.LoadFromString(text, width, height);
        if (loaded) renderer.Render(0, 0, float(drawing.logical), float(drawing.logical));
    };
    return drawing.scaling == TScaling::device
               ? DrawDeviceScaledScene(draw, drawing.logical, drawing.logical, drawing.scale)
               : DrawCanvasScene(draw, drawing.logical, drawing.logical, drawing.scale);
}

// Draws one picture at each of the drawings and compares each with rsvg-convert's picture of
// the same pixel size, made once per size; one message per drawing that differs, with the
// figures and the folder that keeps the pictures.
std::vector<std::string> CompareDrawings(const std::filesystem::path& file, const std::string& text,
                                         const std::vector<TDrawing>& drawings) {
    const std::string work = NewWorkFolder(file.stem().string());
    if (work.empty()) return {"cannot make a work folder"};
    std::map<int, TSurface> expected;
    std::vector<std::string> failures;
    for (const TDrawing& drawing : drawings) {
        const int pixels = drawing.Pixels();
        std::string message;
        if (expected.count(pixels) == 0) {
            expected[pixels] =
                RenderSvg(file.string(), pixels, pixels, work + "/expected-" + std::to_string(pixels) + ".png", message);
        }
        if (expected[pixels] == nullptr) {
            failures.push_back(file.filename().string() + " at " + drawing.Name() + ": " + message);
            continue;
        }
        bool loaded = false;
        const TSurface actual = DrawPicture(text, drawing, loaded);
        const TSurface diff = NewSurface(pixels, pixels);
        const TComparison c = ComparePixels(actual.get(), expected[pixels].get(), kTolerance, diff.get());
        if (loaded && double(c.overTolerance) <= kAllowedShare * pixels * pixels) continue;
        const std::string name = std::to_string(drawing.logical) + "-" + (drawing.scaling == TScaling::device ? "d" : "c") +
                                 std::to_string(static_cast<int>(drawing.scale));
        cairo_surface_write_to_png(actual.get(), (work + "/actual-" + name + ".png").c_str());
        cairo_surface_write_to_png(diff.get(), (work + "/diff-" + name + ".png").c_str());
        failures.push_back(file.filename().string() + " at " + drawing.Name() + ": " + (loaded ? "" : "not loaded; ") +
                           std::to_string(c.overTolerance) + " of " + std::to_string(pixels * pixels) +
                           " pixels differ by more than " + std::to_string(kTolerance) + "; largest difference " +
                           std::to_string(c.maxDifference) + ", first at (" + std::to_string(c.firstX) + ", " +
                           std::to_string(c.firstY) + "); pictures in " + work);
    }
    if (failures.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
    return failures;
}

// Every picture drawn at each of the drawings, and one in `largeShare` of them, starting
// with the first, also at 256 px on a device scale of 2.
void CompareFiles(const std::vector<std::filesystem::path>& files, unsigned largeShare = 5) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    int compared = 0, leftOut = 0;
    unsigned drawn = 0;
    for (const std::filesystem::path& file : files) {
        const std::string text = ReadFile(file);
        if (UsesWhatIsNotDrawnYet(text)) {
            ++leftOut;
            continue;
        }
        std::vector<TDrawing> drawings = kDrawings;
        if (drawn++ % largeShare == 0) drawings.push_back(kLargeDeviceScaled);
        compared += static_cast<int>(drawings.size());
        for (const std::string& failure : CompareDrawings(file, text, drawings)) ADD_FAILURE() << failure;
    }
    EXPECT_GT(compared, 0);
    ::testing::Test::RecordProperty("compared", compared);
    ::testing::Test::RecordProperty("left_out", leftOut);
}

std::vector<std::filesystem::path> SvgFilesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUENVAIL_SOURCE_DIR) + "/" + folder))
        if (entry.path().extension() == ".svg") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SvgRsvg, CategoryIconsMatchRsvg) { CompareFiles(SvgFilesIn("resources/icons")); }

TEST(SvgRsvg, ProgramPicturesMatchRsvg) { CompareFiles(SvgFilesIn("resources/pictures")); }

// One committed fixture per drawing part, each where the renderer and SVG agree.
TEST(SvgRsvg, FixturesMatchRsvg) { CompareFiles(SvgFilesIn("html/svg/tests/fixtures"), 1); }

// Gradients, patterns and data: images at 64 and 256 px, at scale 1 and twice the pixels (at
// 16 px a picture shrunk fourfold differs by filtering alone). Their gradients keep opaque
// stops: between partly transparent stops the canvas interpolates premultiplied colours, as
// CSS gradients do, and rsvg-convert does not.
TEST(SvgRsvg, PaintServerFixturesMatchRsvg) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    for (const std::filesystem::path& file : SvgFilesIn("html/svg/tests/fixtures/paint-servers"))
        for (const std::string& failure :
             CompareDrawings(file, ReadFile(file), {{64, 1}, {64, 2}, {64, 2, TScaling::device}, {256, 1},
                                                    {256, 2, TScaling::device}}))
            ADD_FAILURE() << failure;
}

// Clip paths, masks and markers where the renderer and SVG agree, at scale 1 and twice the pixels.
TEST(SvgRsvg, ClipMaskAndMarkerFixturesMatchRsvg) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    for (const std::filesystem::path& file : SvgFilesIn("html/svg/tests/fixtures/clips-masks-markers"))
        for (const std::string& failure :
             CompareDrawings(file, ReadFile(file), {{64, 1}, {64, 2}, {64, 2, TScaling::device}, {256, 1}}))
            ADD_FAILURE() << failure;
}

// 60 symbolic icons of the installed Adwaita theme (fixed seed), in two halves.
std::vector<std::filesystem::path> AdwaitaSymbolicIcons() {
    std::vector<std::filesystem::path> symbolic;
    for (const std::string& path : test::IconThemeSvgPaths())
        if (path.find("/Adwaita/") != std::string::npos && path.find("-symbolic") != std::string::npos &&
            !UsesWhatIsNotDrawnYet(ReadFile(path)))
            symbolic.emplace_back(path);
    std::mt19937 random(56);
    std::shuffle(symbolic.begin(), symbolic.end(), random);
    symbolic.resize(std::min<size_t>(symbolic.size(), 60));
    return symbolic;
}

void CompareAdwaitaHalf(size_t half) {
    const std::vector<std::filesystem::path> icons = AdwaitaSymbolicIcons();
    if (icons.empty()) GTEST_SKIP() << "the Adwaita icon theme is not installed";
    const size_t middle = icons.size() / 2;
    CompareFiles(half == 0 ? std::vector<std::filesystem::path>(icons.begin(), icons.begin() + std::ptrdiff_t(middle))
                           : std::vector<std::filesystem::path>(icons.begin() + std::ptrdiff_t(middle), icons.end()));
}

// Every icon of the installed themes at 64 px, at scale 1 and on a device scale of 2, for the
// figures of a full run; only with QUENVAIL_SVG_ALL_ICONS set (make svg-all-icons), as it
// takes far longer than a test may. An icon matches when both drawings do. Reports, never
// fails on a picture: what is not drawn yet differs by design.
TEST(SvgRsvgAllIcons, EveryThemeIconFigures) {
    if (std::getenv("QUENVAIL_SVG_ALL_ICONS") == nullptr) GTEST_SKIP() << "set QUENVAIL_SVG_ALL_ICONS (make svg-all-icons)";
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    int matching = 0, differing = 0, leftOut = 0;
    for (const std::string& path : test::IconThemeSvgPaths()) {
        const std::string text = ReadFile(path);
        if (UsesWhatIsNotDrawnYet(text)) {
            ++leftOut;
            continue;
        }
        const std::vector<std::string> failures = CompareDrawings(path, text, {{64, 1}, {64, 2, TScaling::device}});
        if (failures.empty()) {
            ++matching;
        } else if (++differing <= 30) {
            std::cout << "differs: " << path << ": " << failures.front() << "\n";
        }
    }
    std::cout << "theme icons: " << matching << " match, " << differing << " differ, " << leftOut
              << " left out (text, clips, masks, markers, filters)\n";
    ::testing::Test::RecordProperty("matching", matching);
    ::testing::Test::RecordProperty("differing", differing);
    ::testing::Test::RecordProperty("left_out", leftOut);
}

// The Tango icons without filter elements (gradients with href chains and transforms
// throughout), in their sorted order.
std::vector<std::filesystem::path> TangoIcons() {
    std::vector<std::filesystem::path> icons;
    for (const std::string& path : test::IconThemeSvgPaths())
        if (path.find("/Tango/") != std::string::npos && ReadFile(path).find("<filter") == std::string::npos)
            icons.emplace_back(path);
    return icons;
}

// The icons known to differ from rsvg-convert at 48 px (paths below the theme folder), from
// a full run (the file says what is known of why they differ).
std::set<std::string> TangoKnownDifferences() {
    std::set<std::string> known;
    std::istringstream lines(ReadFile(std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/tango-known-differences.txt"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') known.insert(line);
    return known;
}

std::string TangoName(const std::filesystem::path& icon) {
    const std::string path = icon.string();
    return path.substr(path.find("/Tango/") + 7);
}

// Each icon at 48 px, scale 1: an icon that differs must be a known difference; known ones
// that match now are reported so that the list can shrink.
void CompareTango(const std::vector<std::filesystem::path>& icons) {
    const std::set<std::string> known = TangoKnownDifferences();
    int matching = 0, knownDiffering = 0;
    for (const std::filesystem::path& icon : icons) {
        const std::vector<std::string> failures = CompareDrawings(icon, ReadFile(icon), {{48, 1}});
        const bool listed = known.count(TangoName(icon)) != 0;
        if (failures.empty()) {
            ++matching;
            if (listed) std::cout << "matches now: " << TangoName(icon) << "\n";
        } else if (listed) {
            ++knownDiffering;
        } else {
            ADD_FAILURE() << TangoName(icon) << ": " << failures.front();
        }
    }
    std::cout << "Tango icons: " << matching << " of " << icons.size() << " match, " << knownDiffering
              << " known to differ\n";
    ::testing::Test::RecordProperty("matching", matching);
    ::testing::Test::RecordProperty("known_differing", knownDiffering);
}

// A fixed-seed share of the icons, in two halves, for every run.
void CompareTangoSampleHalf(size_t half) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    std::vector<std::filesystem::path> icons = TangoIcons();
    if (icons.empty()) GTEST_SKIP() << "the Tango icon theme is not installed (Debian tango-icon-theme)";
    std::mt19937 random(74);
    std::shuffle(icons.begin(), icons.end(), random);
    icons.resize(std::min<size_t>(icons.size(), 60));
    const size_t middle = icons.size() / 2;
    CompareTango(half == 0 ? std::vector<std::filesystem::path>(icons.begin(), icons.begin() + std::ptrdiff_t(middle))
                           : std::vector<std::filesystem::path>(icons.begin() + std::ptrdiff_t(middle), icons.end()));
}

TEST(SvgRsvg, TangoSampleFirstHalfMatchesRsvg) { CompareTangoSampleHalf(0); }
TEST(SvgRsvg, TangoSampleSecondHalfMatchesRsvg) { CompareTangoSampleHalf(1); }

// Every Tango icon without filters; only with QUENVAIL_SVG_ALL_ICONS set (make svg-all-icons).
TEST(SvgRsvgAllIcons, EveryTangoIconMatchesRsvg) {
    if (std::getenv("QUENVAIL_SVG_ALL_ICONS") == nullptr) GTEST_SKIP() << "set QUENVAIL_SVG_ALL_ICONS (make svg-all-icons)";
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    const std::vector<std::filesystem::path> icons = TangoIcons();
    if (icons.empty()) GTEST_SKIP() << "the Tango icon theme is not installed (Debian tango-icon-theme)";
    CompareTango(icons);
}

TEST(SvgRsvg, AdwaitaSymbolicIconsFirstHalfMatchRsvg) { CompareAdwaitaHalf(0); }
TEST(SvgRsvg, AdwaitaSymbolicIconsSecondHalfMatchRsvg) { CompareAdwaitaHalf(1); }

}  // namespace
}  // namespace quenvail::html
