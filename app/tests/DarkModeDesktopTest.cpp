// Dark mode on a private desktop: the demo window (a list with column headings, buttons, an
// HTML status line with a state chip) under the Adwaita theme, without and with dark mode
// enabled at its start. The accessibility bus gives where each part is on the screen; the
// screenshots, kept for review, give its colours.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kDemo = QUENVAIL_DARK_MODE_DEMO;
constexpr const char* kTitle = "Quenvail dark mode demo";

struct TBox {
    int x = 0, y = 0, width = 0, height = 0;
};

struct TRgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const TRgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TRgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

TBox ParseBox(const std::string& text) {
    TBox box;
    std::istringstream in(text.substr(text.rfind('|') == std::string::npos ? 0 : text.rfind('|') + 1));
    in >> box.x >> box.y >> box.width >> box.height;
    return box;
}

// Where the parts of the demo's window are on the screen.
struct TParts {
    TBox list, header, button, status;
};

class DarkModeDesktop : public DemoDesktopFixture {
protected:
    std::string Driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython3, std::string(QUENVAIL_SOURCE_DIR) +
                                                       "/platform/widgets/tests/atspi_driver.py",
                                         "app_dark_mode_demo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv, 20s);
    }

    TRgb Pixel(const std::string& picture, int x, int y) {
        const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
        const std::string text = Tool({"convert", picture, "-format",
                                       "%[fx:round(255*" + at + ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" +
                                           at + ".b)]",
                                       "info:"});
        TRgb c;
        std::istringstream(text) >> c.r >> c.g >> c.b;
        return c;
    }

    // Starts the demo, waits for its window and reads where its parts are; then the
    // screenshot of the whole screen, kept under name.
    std::optional<std::string> ShowDemo(bool dark, const std::string& name, TParts& parts, Background*& demo) {
        demo_ = std::make_unique<Background>(
            dark ? std::vector<std::string>{kDemo, "--dark"} : std::vector<std::string>{kDemo}, folder_ / (name + ".log"));
        demo = demo_.get();
        if (!WaitForOutput(*demo_, [](const std::string& out) { return out.find("demo: ready") != std::string::npos; }))
            return std::nullopt;
        WaitForShownWindow(std::string("^") + kTitle + "$");
        parts.list = ParseBox(Driver({"box", "table", "*"}));
        parts.header = ParseBox(Driver({"cell", "table", "*", "-1", "1"}));
        parts.button = ParseBox(Driver({"box", "push_button", "Scan Now"}));
        parts.status = ParseBox(Driver({"box", "drawing_area", "*"}));
        const std::string shot = Session().Screenshot(name);
        if (shot.empty()) return std::nullopt;
        return shot;
    }

    // The colours of the parts: the list's empty area below its rows, the heading of its
    // second column away from the text, the button's face left of its caption, the status
    // line at its right end.
    std::vector<TRgb> Sample(const std::string& shot, const TParts& p) {
        return {Pixel(shot, p.list.x + p.list.width / 2, p.list.y + p.list.height - 12),
                Pixel(shot, p.header.x + p.header.width - 12, p.header.y + p.header.height / 2),
                Pixel(shot, p.button.x + 5, p.button.y + p.button.height / 2),
                Pixel(shot, p.status.x + p.status.width - 3, p.status.y + p.status.height / 2)};
    }

    // Whether the colour covers at least a few pixels of the box in the screenshot.
    bool HasColour(const std::string& shot, const TBox& box, const TRgb& c) {
        const std::string histogram =
            Tool({"convert", shot, "-crop",
                  std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) + "+" +
                      std::to_string(box.y),
                  "-depth", "8", "-format", "%c", "histogram:info:-"});
        const std::string wanted = "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
        std::istringstream in(histogram);
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos && line.find(wanted, colon) != std::string::npos &&
                std::stol(line.substr(0, colon)) >= 20)
                return true;
        }
        return false;
    }

    TempFolder folder_{"qv-dark"};
    std::unique_ptr<Background> demo_;
};

TEST_F(DarkModeDesktop, ListHeaderButtonsAndStatusLineTurnDark) {
    // The sanitizer's leak report at exit is about the toolkit's caches, not the demo.
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    ScopedEnv theme("GTK_THEME", std::string("Adwaita"));
    TParts parts;
    Background* demo = nullptr;

    const std::optional<std::string> light = ShowDemo(false, "dark-mode-01-light", parts, demo);
    ASSERT_TRUE(light) << demo->Output();
    const std::vector<TRgb> before = Sample(*light, parts);
    EXPECT_EQ(before[0], (TRgb{255, 255, 255})) << "the light list";
    for (size_t i = 1; i < before.size(); ++i) EXPECT_GT(before[i].r, 200) << "part " << i << " light: " << before[i];
    EXPECT_TRUE(HasColour(*light, parts.status, {230, 230, 230})) << "the light --chip";
    demo_.reset();

    const std::optional<std::string> dark = ShowDemo(true, "dark-mode-02-dark", parts, demo);
    ASSERT_TRUE(dark) << demo->Output();
    EXPECT_NE(demo->Output().find("demo: dark mode on"), std::string::npos) << demo->Output();
    const std::vector<TRgb> after = Sample(*dark, parts);
    EXPECT_EQ(after[0], (TRgb{42, 42, 42})) << "list background";
    EXPECT_EQ(after[1], (TRgb{53, 53, 53})) << "column heading";
    EXPECT_EQ(after[2], (TRgb{53, 53, 53})) << "button";
    EXPECT_EQ(after[3], (TRgb{53, 53, 53})) << "status line";
    EXPECT_TRUE(HasColour(*dark, parts.status, {60, 60, 60})) << "the dark --chip";
    EXPECT_FALSE(HasColour(*dark, parts.status, {230, 230, 230})) << "no light chip left";
}

}  // namespace
