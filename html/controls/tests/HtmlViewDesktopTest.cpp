// The HTML view's demo window on a private desktop, driven with xdotool as a user would: a
// long page with links and an anchor scrolls by 40 CSS pixels a wheel notch, to its end and
// back with End and Home, and zooms with Ctrl and the wheel; a drag selection and a double
// click's word are copied with Ctrl+C and read back with xclip; a link reaches OnAnchorClick
// and an in-page link scrolls to its target; GTK's simple input method commits "€"; a dark
// desktop theme applies the page's dark colour-scheme rule; and at GDK_SCALE 2 with
// GDK_DPI_SCALE 1.5 the window shows the picture the layout harness paints at scale 3; on a
// page of text fields typed text, Ctrl+C and Ctrl+V meet the desktop clipboard.

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "html/controls/tests/ScreenPictures.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::testsupport;
using namespace quenvail::html::screentest;

constexpr const char* kHtmlViewDemo = QUENVAIL_HTML_VIEW_DEMO;
constexpr const char* kHarness = QUENVAIL_LAYOUT_HARNESS;

// Rows of 30 CSS pixels: the words, a link to another page, a link to the anchor, then 100
// lines, the anchor (row 103, top 3090) and 20 more lines: 124 rows, 3720 pixels. The page
// is light, or navy with white text under a dark colour scheme.
constexpr int kRow = 30;
constexpr int kAnchorTop = 103 * kRow;

std::string LongPage() {
    std::string page =
        "<!doctype html><html><head><style>\n"
        "body { margin: 0; font: 16px/30px sans-serif; color: #000; background: #fff }\n"
        "p { margin: 0; height: 30px; padding-left: 4px }\n"
        "@media (prefers-color-scheme: dark) { body { background: rgb(0, 0, 128); color: #fff } }\n"
        "</style></head><body>\n"
        "<p>alpha bravo charlie</p>\n"
        "<p><a href=\"other.html\">next page</a></p>\n"
        "<p><a href=\"#target\">to the target</a></p>\n";
    for (int i = 1; i <= 100; ++i) page += "<p>line " + std::to_string(i) + " of the long page</p>\n";
    page += "<p id=\"target\">the target</p>\n";
    for (int i = 101; i <= 120; ++i) page += "<p>line " + std::to_string(i) + " of the long page</p>\n";
    return page + "</body></html>\n";
}

bool Seen(const std::string& output, const std::string& line) {
    return CountDemoLines(output, [&](const std::string& l) { return l == line; }) > 0;
}

// The number after the last "demo: <prefix>" line, or -1.
int LastNumber(const std::string& output, const std::string& prefix) {
    int value = -1;
    for (const std::string& line : DemoLines(output))
        if (line.starts_with(prefix)) {
            const std::string_view text(line.data() + prefix.size(), line.size() - prefix.size());
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
    return value;
}

class HtmlViewDesktop : public DemoDesktopFixture {
protected:
    void SetUp() override {
        DemoDesktopFixture::SetUp();
        std::ofstream(folder_ / "page.html") << LongPage();
    }

    // Starts the demo on the page (the view WIDTH x HEIGHT, scrolled to SCROLLTOP) and waits
    // until it is ready; the window is then active with the view focused.
    void StartDemo(const std::vector<std::string>& environment, const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{"env", "ASAN_OPTIONS=detect_leaks=0", "GTK_IM_MODULE=gtk-im-context-simple"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(kHtmlViewDemo);
        argv.push_back(folder_ / "page.html");
        if (arguments.empty())
            argv.insert(argv.end(), {"360", "300"});
        else
            argv.insert(argv.end(), arguments.begin(), arguments.end());
        demo_ = std::make_unique<Background>(argv, folder_ / "demo.log");
        ASSERT_TRUE(WaitFor([](const std::string& out) { return LastNumber(out, "ready ") > 0; })) << demo_->Output();
        window_ = WaitForShownWindow("^Quenvail HTML view demo$");
        ASSERT_FALSE(window_.empty());
        Tool({"xdotool", "windowactivate", "--sync", window_});
    }
    bool WaitFor(const std::function<bool(const std::string&)>& seen) { return WaitForOutput(*demo_, seen); }
    bool WaitForLine(const std::string& line) {
        return WaitFor([&](const std::string& out) { return Seen(out, line); });
    }
    // xdotool arguments that move the pointer to a point of the view (client pixels).
    std::vector<std::string> MoveTo(int x, int y) {
        return {"mousemove", "--window", window_, std::to_string(x), std::to_string(y)};
    }
    void Xdotool(const std::vector<std::vector<std::string>>& steps) {
        std::vector<std::string> argv{"xdotool"};
        for (const auto& step : steps) argv.insert(argv.end(), step.begin(), step.end());
        Tool(argv);
    }
    // Copies the view's selection and waits until the clipboard holds want.
    bool CopiedText(const std::string& want, std::string& got) {
        Xdotool({{"key", "ctrl+c"}});
        return NetnsLab::WaitUntil(
            [&] {
                got = TrimLineEnds(session_->Run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out);
                return got == want;
            },
            kPatience);
    }
    TPng Shot(const std::string& name) {
        Tool({"import", "-window", window_, folder_ / name});
        return LoadPng(folder_ / name);
    }

    TempFolder folder_{"qv-html-view-demo"};
    std::unique_ptr<Background> demo_;
    std::string window_;
};

TEST_F(HtmlViewDesktop, WheelNotchesEndHomeAndCtrlWheelMoveTheView) {
    StartDemo({});
    const int height = LastNumber(demo_->Output(), "ready ");
    ASSERT_TRUE(Seen(demo_->Output(), "size 360 300")) << demo_->Output();
    EXPECT_EQ(height, 124 * kRow);

    Xdotool({MoveTo(100, 150), {"click", "--repeat", "3", "--delay", "60", "5"}});
    EXPECT_TRUE(WaitForLine("scroll 120")) << "three notches down, 40 CSS pixels each: " << demo_->Output();
    Xdotool({{"key", "End"}});
    EXPECT_TRUE(WaitForLine("scroll " + std::to_string(height - 300))) << demo_->Output();
    Xdotool({{"key", "Home"}});
    EXPECT_TRUE(WaitForLine("scroll 0")) << demo_->Output();

    Xdotool({{"keydown", "ctrl"}, {"click", "4"}, {"keyup", "ctrl"}});
    EXPECT_TRUE(WaitForLine("zoom 1.1")) << "Ctrl and a notch up zoom in: " << demo_->Output();
    EXPECT_EQ(LastNumber(demo_->Output(), "scroll "), 0) << "the zooming notch does not scroll";
}

TEST_F(HtmlViewDesktop, DraggedSelectionAndDoubleClickedWordAreCopied) {
    StartDemo({});
    Xdotool({MoveTo(5, kRow / 2), {"mousedown", "1"}, MoveTo(60, kRow / 2), MoveTo(300, kRow / 2), {"mouseup", "1"}});
    std::string copied;
    EXPECT_TRUE(CopiedText("alpha bravo charlie", copied)) << "clipboard: \"" << copied << "\"";

    // On another row: GTK would count a press close to the drag's as its second click.
    Xdotool({MoveTo(8, 3 * kRow + kRow / 2), {"click", "--repeat", "2", "--delay", "80", "1"}});
    EXPECT_TRUE(CopiedText("line", copied)) << "a double click selects one word: \"" << copied << "\"";
}

TEST_F(HtmlViewDesktop, LinksReachTheAnchorEventOrScrollToTheirTarget) {
    StartDemo({});
    Xdotool({MoveTo(20, kRow + kRow / 2), {"click", "1"}});
    EXPECT_TRUE(WaitFor([](const std::string& out) {
        return CountDemoLines(out, [](const std::string& l) { return l.starts_with("anchor ") && l.ends_with("other.html"); }) == 1;
    })) << demo_->Output();

    Xdotool({MoveTo(20, 2 * kRow + kRow / 2), {"click", "1"}});
    EXPECT_TRUE(WaitForLine("scroll " + std::to_string(kAnchorTop))) << "the in-page link: " << demo_->Output();
    EXPECT_EQ(CountDemoLines(demo_->Output(), [](const std::string& l) { return l.starts_with("anchor "); }), 1)
        << "an in-page jump raises no anchor event";
}

TEST_F(HtmlViewDesktop, InputMethodCommitReachesKeyPress) {
    StartDemo({});
    Xdotool({{"key", "--delay", "30", "ctrl+shift+u", "2", "0", "a", "c", "space"}});
    EXPECT_TRUE(WaitForLine("key \xE2\x82\xAC")) << demo_->Output();
}

// A page of text fields: what xdotool types reaches the field's value (the demo reports
// it), the field's Ctrl+C reaches the desktop clipboard and xclip's text arrives with Ctrl+V.
TEST_F(HtmlViewDesktop, FormControlsDesktopFieldsTypeCopyAndPaste) {
    std::ofstream(folder_ / "page.html")
        << "<!doctype html><html><body style='margin: 0; font: 16px sans-serif'>"
           "<p style='margin: 4px'><input id=name style='width: 300px'></p>"
           "<p style='margin: 4px'><textarea id=note rows=3 cols=30></textarea></p></body></html>\n";
    StartDemo({});
    Xdotool({MoveTo(40, 15), {"click", "1"}});
    Xdotool({{"type", "--delay", "30", "lan 10.0.0.1"}});
    EXPECT_TRUE(WaitForLine("value name lan 10.0.0.1")) << demo_->Output();
    Xdotool({{"key", "ctrl+a"}});
    std::string got;
    EXPECT_TRUE(CopiedText("lan 10.0.0.1", got)) << "xclip read: " << got;

    std::ofstream(folder_ / "clip.txt") << "from xclip\n42";
    // xclip stays in the background to serve the selection; it goes with its group.
    Background xclip({"xclip", "-i", "-selection", "clipboard", folder_ / "clip.txt"}, folder_ / "xclip.log");
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] { return session_->Run({"xclip", "-o", "-selection", "clipboard"}).out == "from xclip\n42"; }, kPatience));
    // Into the one-line field the line break becomes a blank; into the text area it stays.
    Xdotool({{"key", "End"}, {"key", "ctrl+v"}});
    EXPECT_TRUE(WaitForLine("value name lan 10.0.0.1from xclip 42")) << demo_->Output();
    Xdotool({MoveTo(40, 45), {"click", "1"}});
    Xdotool({{"key", "ctrl+v"}});
    EXPECT_TRUE(WaitForLine("value note from xclip\\n42")) << demo_->Output();
}

TEST_F(HtmlViewDesktop, DarkThemeAppliesThePagesDarkRule) {
    // Right of the first row's words: the page background.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        StartDemo(dark ? std::vector<std::string>{"GTK_THEME=Adwaita:dark"} : std::vector<std::string>{});
        TPng shot = Shot(dark ? "dark.png" : "light.png");
        ASSERT_TRUE(shot);
        EXPECT_EQ(Pixel(shot.get(), 300, 10), dark ? 0x000080u : 0xFFFFFFu);
        demo_.reset();
    }
}

TEST_F(HtmlViewDesktop, ScaledWindowShowsTheHarnessPicture) {
    // A view of 360 x 300 at DPI scale 1.5 shows 240 x 200 CSS pixels on 720 x 600 device pixels.
    StartDemo({"GDK_SCALE=2", "GDK_DPI_SCALE=1.5"}, {"360", "300", "120"});
    ASSERT_TRUE(Seen(demo_->Output(), "size 360 300")) << demo_->Output();
    const ExecResult harness = session_->Run(
        {"env", "ASAN_OPTIONS=detect_leaks=0", kHarness, "paint", "240", "200", "3", "120", "100", folder_.Path(),
         folder_ / "page.html"});
    ASSERT_TRUE(harness.Ok()) << harness.Describe();
    TPng picture = LoadPng(folder_ / "page.html.png"), shot = Shot("scaled.png");
    ASSERT_TRUE(picture && shot);
    ASSERT_EQ(Width(picture.get()), 720);
    ASSERT_EQ(Height(picture.get()), 600);
    // The overlay bar's strip (8 CSS pixels at the right) is left out: it fades on its own
    // clock. Text edges that the X server blends may differ slightly; a shifted line or a
    // wrong scale differs in thousands of pixels.
    const int width = 720 - 8 * 3, height = 600;
    const int64_t mismatches = Mismatches(shot.get(), picture.get(), 0, 0, 2, width, height);
    EXPECT_LE(mismatches, int64_t{width} * height / 200) << "pixels differing by more than 2 in a channel";
}

}  // namespace
