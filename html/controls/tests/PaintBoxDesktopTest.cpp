// The controls' demo window on a private desktop, at GDK_SCALE 1 and 2: screenshots of the
// buffered and the unbuffered paint box equal the demo's headless rendering of the same box
// (edges stay sharp at scale 2); a box that takes its parents' colour shows the form colour
// and changes with the dark switch; xdotool's double click arrives as one double click, a
// wheel notch as 120, Shift+Tab leaves the input control, and Ctrl+Shift+U 20ac space through
// GTK's simple input method arrives as "€". GDK_DPI_SCALE=1.25 gives the controls scale 1.25.

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html/controls/tests/ScreenPictures.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/ShownWindow.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;
using namespace quenvail::html::screentest;

constexpr const char* kPaintBoxDemo = QUENVAIL_CONTROLS_DEMO;
// An upper limit for a command or a wait, not a fixed delay: a condition that comes true earlier
// ends its wait earlier.
constexpr auto kPatience = 30s;

// Where the part stands in the whole, pixel for pixel (colour only), or nothing.
std::optional<std::pair<int, int>> Find(cairo_surface_t* whole, cairo_surface_t* part) {
    // Tries the positions from top to bottom and left to right, so the topmost match wins. A part
    // as large as the whole can match at (0, 0) alone, and a larger one gives nothing because the
    // loop bounds fail at once.
    const int ww = cairo_image_surface_get_width(whole), wh = cairo_image_surface_get_height(whole);
    const int pw = cairo_image_surface_get_width(part), ph = cairo_image_surface_get_height(part);
    for (int y = 0; y + ph <= wh; ++y)
        for (int x = 0; x + pw <= ww; ++x) {
            // The flag ends both inner loops at the first differing pixel, which keeps the search
            // affordable on a full screenshot.
            bool same = true;
            for (int py = 0; py < ph && same; ++py)
                for (int px = 0; px < pw && same; ++px) same = Pixel(whole, x + px, y + py) == Pixel(part, px, py);
            if (same) return std::pair{x, y};
        }
    return std::nullopt;
}

// The top left of the first magenta pixel: the demo's input control.
std::optional<std::pair<int, int>> FindInput(cairo_surface_t* shot) {
    // The scan goes row by row, so nothing above the input control may be pure magenta, or the
    // positions derived from this point would be wrong.
    for (int y = 0; y < cairo_image_surface_get_height(shot); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(shot); ++x)
            if (Pixel(shot, x, y) == 0xFF00FFu) return std::pair{x, y};
    return std::nullopt;
}

// The line break is part of the search text, so "wheel 120" does not count "wheel 1200", and a
// line still being written does not count yet.
int CountLines(const std::string& output, const std::string& line) {
    int count = 0;
    for (size_t at = output.find("demo: " + line + "\n"); at != std::string::npos;
         at = output.find("demo: " + line + "\n", at + 1))
        ++count;
    return count;
}

// The text after the last "demo: <prefix>" line.
std::string LastValue(const std::string& output, const std::string& prefix) {
    const size_t at = output.rfind("demo: " + prefix);
    if (at == std::string::npos) return {};
    // Six is the length of "demo: ". For "demo: scale 1.250000" and the prefix "scale " the value
    // starts 12 characters after the match. Without a line break yet, the count is huge and substr
    // stops at the end of the text.
    const size_t start = at + 6 + prefix.size();
    return output.substr(start, output.find('\n', start) - start);
}

// The tests share one desktop session, held in static members because gtest makes a new fixture
// object for each test. Each started demo has its own log and folder.
class PaintBoxDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            session_ = new DesktopSession();
        } catch (const std::exception& e) {
            // The text is kept so that SetUp can fail each test with the reason; session_ stays
            // null then.
            failure_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        // This check has to come first: it returns before the null session_ of a failed start is
        // used. A desktop that is merely unavailable skips the test instead of failing it.
        ASSERT_TRUE(failure_.empty()) << failure_;
        if (!session_->Available()) GTEST_SKIP() << session_->SkipReason();
    }

    // A failed command is recorded, but its output is still returned and the test goes on.
    // Trailing line breaks and spaces are cut so that a window id can be passed on as an argument.
    std::string Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = kPatience) {
        const auto result = session_->Run(argv, timeout);
        EXPECT_TRUE(result.Ok()) << result.Describe();
        std::string out = result.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The program runs through env, which takes the leading NAME=value words as settings and the
    // first other word as the command, so the assignments must stand before the demo's path. It
    // returns once "ready" is logged, or with a recorded failure.
    std::unique_ptr<Background> StartDemo(const std::vector<std::string>& environment, const TempFolder& folder) {
        std::vector<std::string> argv{"env", "ASAN_OPTIONS=detect_leaks=0", "GTK_IM_MODULE=gtk-im-context-simple"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(kPaintBoxDemo);
        argv.push_back(folder.Path());
        auto demo = std::make_unique<Background>(argv, folder / "demo.log");
        EXPECT_TRUE(WaitFor(*demo, [](const std::string& out) { return CountLines(out, "ready") == 1; }))
            << demo->Output();
        return demo;
    }
    // The wait also ends when the demo exits, so a crash does not cost the full patience. The
    // output is then checked again, since an ended demo may or may not have written the line.
    static bool WaitFor(Background& demo, const std::function<bool(const std::string&)>& seen) {
        return NetnsLab::WaitUntil([&] { return seen(demo.Output()) || !demo.Running(); }, kPatience) &&
               seen(demo.Output());
    }
    std::string Window() {
        // The command gets five seconds more than the search itself, so the search can give up by
        // its own limit before it is cut off.
        return Run(ShownWindowSearch("--name", "^Quenvail paint box demo$", kPatience), kPatience + 5s);
    }
    // Writes over an earlier picture of the same path, which lets a caller repeat it until the
    // screen has changed.
    TPng Shot(const std::string& window, const std::string& path) {
        Run({"import", "-window", window, path});
        return LoadPng(path);
    }

    static DesktopSession* session_;
    static std::string failure_;
};

DesktopSession* PaintBoxDesktop::session_ = nullptr;
std::string PaintBoxDesktop::failure_;

// Each scale gets a fresh demo, so the line counts start from zero. The later steps build on the
// earlier ones: the click into the input control comes before the wheel and the typed keys.
TEST_F(PaintBoxDesktop, ScreensMatchTheHeadlessRenderingAndInputArrivesAsTheEngineExpects) {
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        TempFolder folder("qv-paintbox-demo");
        auto demo = StartDemo({"GDK_SCALE=" + std::to_string(scale)}, folder);
        // Without the expected device scale, the offsets multiplied by scale below would point at
        // the wrong pixels.
        ASSERT_EQ(LastValue(demo->Output(), "device "), std::to_string(scale)) << demo->Output();
        const std::string window = Window();
        ASSERT_FALSE(window.empty());
        // The key commands below name no window and go to the one with the focus, so the demo must
        // be active first.
        Run({"xdotool", "windowactivate", "--sync", window});

        TPng shot = Shot(window, folder / "shot.png");
        TPng buffered = LoadPng(folder / "buffered.png"), direct = LoadPng(folder / "direct.png");
        ASSERT_TRUE(shot && buffered && direct) << demo->Output();
        EXPECT_FALSE(Find(buffered.get(), direct.get()) == std::nullopt) << "both paths draw the same pixels";
        const auto bufferedAt = Find(shot.get(), buffered.get());
        ASSERT_TRUE(bufferedAt.has_value()) << "the buffered box on the screen";
        // The unbuffered box stands right below it. It paints on the window's own surface,
        // whose antialiased edges the X server rasterises: edge pixels (under 1% of the box)
        // may differ; a missing or shifted box differs in thousands.
        const int64_t edgePixels = Mismatches(shot.get(), direct.get(), bufferedAt->first,
                                              bufferedAt->second + cairo_image_surface_get_height(buffered.get()), 2);
        // Widened before the multiplication. A box of 200 by 150 device pixels has 30000, so 300
        // may differ; at twice the scale it is 1200 of 120000.
        const int64_t area = int64_t{cairo_image_surface_get_width(direct.get())} * cairo_image_surface_get_height(direct.get());
        EXPECT_LE(edgePixels, area / 100) << "the unbuffered box on the screen";

        // The follower sits above the input control and shows the form colour.
        const auto input = FindInput(shot.get());
        ASSERT_TRUE(input.has_value());
        // Samples 5 units right of and 15 units above the input's corner. With the corner at (40,
        // 300) and scale 2 that is pixel (50, 270). Six hex digits make the result comparable with
        // the logged colour as text.
        const auto followerColour = [&](cairo_surface_t* picture) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", Pixel(picture, input->first + 5 * scale, input->second - 15 * scale));
            return std::string(hex);
        };
        // Read before the dark switch, because LastValue gives the newest line and would return
        // the dark colour afterwards.
        const std::string formColour = LastValue(demo->Output(), "form colour ");
        EXPECT_EQ(followerColour(shot.get()), formColour);

        const std::string x = std::to_string(input->first + 20 * scale), y = std::to_string(input->second + 10 * scale);
        // Both clicks come from one command, 80 ms apart; starting xdotool twice would add its
        // start time to the gap.
        Run({"xdotool", "mousemove", "--window", window, x, y, "click", "--repeat", "2", "--delay", "80", "1"});
        EXPECT_TRUE(WaitFor(*demo, [](const std::string& out) { return CountLines(out, "down double") == 1; }))
            << demo->Output();
        EXPECT_EQ(CountLines(demo->Output(), "down single"), 1) << "the second press is the double click";
        // Button 4 is the wheel turned up in X11. The pointer still rests on the input control
        // from the move above.
        Run({"xdotool", "click", "4"});
        EXPECT_TRUE(WaitFor(*demo, [](const std::string& out) { return CountLines(out, "wheel 120") == 1; }))
            << demo->Output();

        // The expected bytes are the UTF-8 form of U+20AC. The whole line must match, so the
        // digits arriving as separate texts would not pass.
        Run({"xdotool", "key", "--delay", "30", "ctrl+shift+u", "2", "0", "a", "c", "space"});
        EXPECT_TRUE(WaitFor(*demo, [](const std::string& out) { return CountLines(out, "text \xE2\x82\xAC") == 1; }))
            << demo->Output();

        Run({"xdotool", "key", "F5"});
        ASSERT_TRUE(WaitFor(*demo, [](const std::string& out) { return CountLines(out, "dark 1") == 1; }))
            << demo->Output();
        // Read without a further wait, so the demo has to log the new form colour before "dark 1".
        const std::string darkColour = LastValue(demo->Output(), "form colour ");
        EXPECT_NE(darkColour, formColour);
        EXPECT_GE(CountLines(demo->Output(), "follower repaint"), 1);
        TPng darkShot;
        EXPECT_TRUE(NetnsLab::WaitUntil(
            [&] {
                // The log can be ahead of the screen, so new pictures are taken until the colour
                // fits. The sample point comes from the first shot, which assumes that the switch
                // moves nothing.
                darkShot = Shot(window, folder / "dark.png");
                return darkShot && followerColour(darkShot.get()) == darkColour;
            },
            kPatience))
            << "the follower repaints in the dark form colour";

        // Focus may have left before, so the test asks for more lines than now instead of exactly
        // one.
        const int focusOuts = CountLines(demo->Output(), "focus out");
        Run({"xdotool", "key", "shift+Tab"});
        EXPECT_TRUE(WaitFor(*demo, [&](const std::string& out) { return CountLines(out, "focus out") > focusOuts; }))
            << "Shift+Tab leaves the control: " << demo->Output();
        session_->Screenshot("paintbox-demo-scale-" + std::to_string(scale));
    }
}

TEST_F(PaintBoxDesktop, DpiScaleGivesTheControlScale) {
    TempFolder folder("qv-paintbox-dpi");
    auto demo = StartDemo({"GDK_DPI_SCALE=1.25"}, folder);
    // Compared as text, so the six decimals belong to the demo's log format.
    EXPECT_EQ(LastValue(demo->Output(), "scale "), "1.250000") << demo->Output();
}

}  // namespace
