// The program's start without a desktop, and the small rules of the main window's start:
// the "scan" switch, the identification cache's file name, the icon's picture size.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GUI.MainView.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

TEST(MainProgram, WithoutADisplayItSaysSoAndEndsBeforeAnyWindow) {
    testsupport::TempFolder folder("qv-nodisplay");
    // Its own runtime and data folders: the single-instance lock and the database are
    // never the user's.
    const testsupport::ExecResult run = testsupport::RunProcess(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + folder.Path(),
         "XDG_DATA_HOME=" + folder.Path() + "/data", "ASAN_OPTIONS=detect_leaks=0", QUENVAIL_PROGRAM},
        std::chrono::seconds(20));
    EXPECT_EQ(run.exitCode, 1) << run.Describe();
    EXPECT_EQ(run.err, "Quenvail needs a graphical desktop session: DISPLAY is not set\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/data/quenvail")) << "no database before a window";
}

// The single-instance lock lives in the runtime folder: a deep one still holds it, and one
// that is not private is named as the reason the program cannot start. Either way the
// program ends in words, never in an abort.
TEST(MainProgram, ADeepRuntimeFolderHoldsTheLockAndOneNotPrivateIsToldNeverAnAbort) {
    testsupport::TempFolder folder("qv-runtime");
    std::string deep = folder / "deep";
    deep += "/" + std::string(100 - deep.size() - 1, 'd');
    const std::string open = folder / "open";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(open + "/quenvail");
    std::filesystem::permissions(open + "/quenvail", std::filesystem::perms(0755));
    const std::string noDisplay = "Quenvail needs a graphical desktop session: DISPLAY is not set\n";
    const struct {
        std::string runtime;
        std::string err;
    } cases[] = {
        {deep, noDisplay},
        {open, "Quenvail could not start: The runtime folder " + open +
                   "/quenvail is not a private folder of this user [13]: Permission denied\n" + noDisplay},
    };
    for (const auto& c : cases) {
        const testsupport::ExecResult run = testsupport::RunProcess(
            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + c.runtime,
             "XDG_DATA_HOME=" + folder.Path() + "/data", "ASAN_OPTIONS=detect_leaks=0", QUENVAIL_PROGRAM},
            std::chrono::seconds(20));
        EXPECT_EQ(run.exitCode, 1) << c.runtime << ": " << run.Describe();
        EXPECT_EQ(run.err, c.err) << c.runtime;
    }
}

TEST(MainProgram, TheScanSwitchTakesEitherSwitchCharacterAndAnyCase) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"-scan"}, true},   {{"/SCAN"}, true},    {{"/restart", "-Scan"}, true}, {{}, false},
        {{"scan"}, false},   {{"--scan"}, false},  {{"-scanner"}, false},         {{"+scan"}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string text;
        for (const std::string& argument : arguments) text += argument + " ";
        EXPECT_EQ(HasScanSwitch(arguments), expected) << text;
    }
}

TEST(MainProgram, TheIdentificationCacheLiesBesideTheDatabase) {
    EXPECT_EQ(IdentifyCacheFile("/home/u/.local/share/quenvail/Quenvail.DB"),
              "/home/u/.local/share/quenvail/Quenvail.DBM");
    EXPECT_EQ(IdentifyCacheFile("/data.d/quenvail"), "/data.d/quenvail.DBM");
    EXPECT_EQ(IdentifyCacheFile(":memory:"), "");
    EXPECT_EQ(IdentifyCacheFile(""), "");
}

TEST(MainProgram, TheIconPictureIsTheFirstSizeNotBelowTheSystemIcon) {
    const std::vector<std::pair<std::pair<int, int>, int>> cases = {
        {{16, 16}, 16}, {{20, 20}, 20}, {{17, 16}, 20}, {{16, 22}, 24}, {{64, 64}, 64}, {{70, 70}, 64}, {{0, 0}, 16},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(TfmQVLMain::TrayPictureSize(size.first, size.second), expected) << size.first << "x" << size.second;
}

}  // namespace
}  // namespace quenvail::app
