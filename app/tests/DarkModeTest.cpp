// Dark mode switched on for the process: the palette the program paints with, the one-way
// switch, and a desktop theme without a dark variant.

#include "app/Linux.DarkMode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/widgets/Widgets.Palette.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::app;
using namespace quenvail::widgets;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;

namespace {

class DarkMode : public ::testing::Test {
protected:
    void TearDown() override { SetDarkPalette(false); }
};

TEST_F(DarkMode, EnableSwitchesThePaletteOnceAndForAll) {
    QUENVAIL_REQUIRE_GTK();
    ScopedEnv theme("GTK_THEME", std::string("Adwaita"));
    TDarkMode dark;
    ASSERT_TRUE(dark.IsSupported());
    EXPECT_FALSE(dark.Active());
    EXPECT_EQ(ColorToRGB(clBtnFace), LightSysColors()[15]);

    ASSERT_TRUE(dark.Enable());
    EXPECT_TRUE(dark.Active());
    EXPECT_TRUE(IsDarkPalette());
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBToColor(53, 53, 53));
    EXPECT_EQ(ColorToRGB(clBtnText), RGBToColor(255, 255, 255));
    EXPECT_EQ(ColorToRGB(clWindow), RGBToColor(42, 42, 42));
    EXPECT_EQ(ColorToRGB(SysColor(40)), clBlack) << "an index the palette does not have";
    EXPECT_EQ(TDarkMode::WindowColor(), RGBToColor(42, 42, 42));
    EXPECT_EQ(TDarkMode::WindowTextColor(), RGBToColor(255, 255, 255));

    // A second call finds it on: true, and nothing is done again (a palette switched back
    // by someone else stays as it is).
    SetDarkPalette(false);
    EXPECT_TRUE(dark.Enable());
    EXPECT_FALSE(IsDarkPalette());
}

TEST_F(DarkMode, AThemeWithoutADarkVariantIsNotSupported) {
    QUENVAIL_REQUIRE_GTK();
    TempFolder temp;
    const std::string dir = temp / "themes/QvNoDark/gtk-3.0";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/gtk.css") << "window { background-color: #f0f0f0; }\n";
    ScopedEnv dataHome("XDG_DATA_HOME", temp.Path());
    ScopedEnv theme("GTK_THEME", std::string("QvNoDark"));
    TDarkMode dark;
    EXPECT_FALSE(dark.IsSupported());
    EXPECT_FALSE(dark.Enable());
    EXPECT_FALSE(dark.Active());
    EXPECT_FALSE(IsDarkPalette());
    EXPECT_EQ(ColorToRGB(clWindow), LightSysColors()[5]);
}

}  // namespace
