// The program's own SVG pictures drawn by the canvas renderer on the cairo canvas, compared
// pixel by pixel with rsvg-convert's rendering of the same file at the same pixel size (in
// premultiplied form, as the canvas's scene tests compare). Pictures that use what is not
// drawn yet (gradients, text, images, clips, masks, markers) are left out and counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/tests/SceneHarness.h"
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
    for (const char* feature : {"Gradient", "<text", "<image", "<mask", "clip-path", "marker", "<pattern", "filter"})
        if (svg.find(feature) != std::string::npos) return true;
    return false;
}

// The pictures at the logical sizes and device scales the tests draw them at.
const std::vector<std::pair<int, double>> kSizes = {{16, 1}, {16, 2}, {64, 1}, {64, 2}, {256, 1}};

// Draws the picture at the logical size and device scale and compares it with rsvg-convert's;
// false with the figures and where the pictures were kept.
bool MatchesRsvg(const std::filesystem::path& file, const std::string& text, int logical, double scale,
                 std::string& message) {
    const auto pixels = static_cast<int32_t>(logical * scale);
    const std::string work = NewWorkFolder(file.stem().string());
    if (work.empty()) {
        message = "cannot make a work folder";
        return false;
    }
    const TSurface expected = RenderSvg(file.string(), pixels, pixels, work + "/expected.png", message);
    if (expected == nullptr) return false;
    bool loaded = false;
    const TSurface actual = DrawCanvasScene(
        [&](TGlimmetCairoCanvas& canvas) {
            TGlimmetSvgCanvasRenderer renderer(canvas);
            float width = 0, height = 0;
            loaded = renderer.LoadFromString(text, width, height);
            if (loaded) renderer.Render(0, 0, float(logical), float(logical));
        },
        logical, logical, scale);
    const TSurface diff = NewSurface(pixels, pixels);
    const TComparison c = ComparePixels(actual.get(), expected.get(), kTolerance, diff.get());
    if (loaded && double(c.overTolerance) <= kAllowedShare * pixels * pixels) {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
        return true;
    }
    cairo_surface_write_to_png(actual.get(), (work + "/actual.png").c_str());
    cairo_surface_write_to_png(diff.get(), (work + "/diff.png").c_str());
    message = (loaded ? "" : "not loaded; ") + std::to_string(c.overTolerance) + " of " +
              std::to_string(pixels * pixels) + " pixels differ by more than " + std::to_string(kTolerance) +
              "; largest difference " + std::to_string(c.maxDifference) + ", first at (" + std::to_string(c.firstX) +
              ", " + std::to_string(c.firstY) + "); pictures in " + work;
    return false;
}

// Every picture drawn at each logical size and device scale; one failure per picture, size
// and scale that differ.
void CompareFiles(const std::vector<std::filesystem::path>& files) {
    if (!RsvgAvailable()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    int compared = 0, leftOut = 0;
    for (const std::filesystem::path& file : files) {
        const std::string text = ReadFile(file);
        if (UsesWhatIsNotDrawnYet(text)) {
            ++leftOut;
            continue;
        }
        for (const auto& [size, scale] : kSizes) {
            std::string message;
            ++compared;
            if (!MatchesRsvg(file, text, size, scale, message))
                ADD_FAILURE() << file.filename().string() << " at " << size << " px, scale " << scale << ": " << message;
        }
    }
    EXPECT_GT(compared, 0);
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
TEST(SvgRsvg, FixturesMatchRsvg) { CompareFiles(SvgFilesIn("html/svg/tests/fixtures")); }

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

// Every icon of the installed themes at 64 px, for the figures of a full run; only with
// QUENVAIL_SVG_ALL_ICONS set (make svg-all-icons), as it takes minutes. Reports, never fails
// on a picture: what is not drawn yet differs by design.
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
        std::string message;
        if (MatchesRsvg(path, text, 64, 1, message)) {
            ++matching;
        } else if (++differing <= 30) {
            std::cout << "differs: " << path << ": " << message << "\n";
        }
    }
    std::cout << "theme icons: " << matching << " match, " << differing << " differ, " << leftOut
              << " left out (gradients, text, images, clips, masks, markers, patterns, filters)\n";
    ::testing::Test::RecordProperty("matching", matching);
    ::testing::Test::RecordProperty("differing", differing);
    ::testing::Test::RecordProperty("left_out", leftOut);
}

TEST(SvgRsvg, AdwaitaSymbolicIconsFirstHalfMatchRsvg) { CompareAdwaitaHalf(0); }
TEST(SvgRsvg, AdwaitaSymbolicIconsSecondHalfMatchRsvg) { CompareAdwaitaHalf(1); }

}  // namespace
}  // namespace quenvail::html
