/*
 * Checks how the dark mode preference is decided from the desktop portal, the GNOME colour scheme,
 * the GTK_THEME variable and the GTK theme setting, in that order. The first tests feed canned
 * answers through a fake command runner, which also records what was asked. The last one runs the
 * real lookup against scripts placed first in PATH, so the process starts and the environment
 * handling are covered too.
 */
#include "platform/os/OSUtil.DarkMode.h"
#include "platform/os/OSUtil.Linux.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/support/ScopedEnv.h"

using namespace quenvail::os;
using namespace quenvail::net::testhelpers;
using quenvail::testsupport::ScopedEnv;

namespace {

// This list and the two below are lookup keys as well as commands: the fake compares the whole
// argument list, so a changed option or order in the code under test turns the answer into a
// failed program.
const std::vector<std::string> kPortalCall = {
    "gdbus", "call", "--session", "--timeout", "2", "--dest", "org.freedesktop.portal.Desktop",
    "--object-path", "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Settings.Read",
    "org.freedesktop.appearance", "color-scheme"};
const std::vector<std::string> kColorScheme = {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"};
const std::vector<std::string> kGtkTheme = {"gsettings", "get", "org.gnome.desktop.interface", "gtk-theme"};

// Answers the helper programs from a table (a missing entry: the program failed) and
// remembers every call.
struct FakeDesktop {
    std::map<std::vector<std::string>, std::string> answers;
    std::vector<std::vector<std::string>> calls;

    TCommandRunner Runner() {
        // The runner captures this object by pointer, so the FakeDesktop must outlive every use of
        // it. A call is recorded before the lookup, which makes unanswered ones count in calls
        // too.
        return [this](const std::vector<std::string>& argv) -> std::optional<std::string> {
            calls.push_back(argv);
            const auto it = answers.find(argv);
            return it == answers.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }
};

}  // namespace

TEST(OSUtilDarkMode, FirstDefiniteSourceWins) {
    // Portal value 1 means dark, 2 light and 0 no preference, which passes the decision on. With 0
    // and 'prefer-dark' the scheme decides, giving true. The garbled row lacks the quotes
    // gsettings prints, so even prefer-dark is not accepted there.
    const struct {
        const char* name;
        std::optional<std::string> portal, scheme, gtkTheme;
        std::string gtkThemeVariable;
        bool dark;
    } cases[] = {
        {"portal dark beats light scheme", "(<<uint32 1>>,)\n", "'prefer-light'\n", std::nullopt, "", true},
        {"portal light beats dark scheme", "(<<uint32 2>>,)\n", "'prefer-dark'\n", "'Adwaita-dark'\n", "", false},
        {"portal ReadOne form", "(<uint32 1>,)\n", std::nullopt, std::nullopt, "", true},
        {"portal no preference, scheme dark", "(<<uint32 0>>,)\n", "'prefer-dark'\n", std::nullopt, "", true},
        {"no portal, scheme light beats dark theme", std::nullopt, "'prefer-light'\n", "'Adwaita-dark'\n", "", false},
        {"scheme default, theme dark", std::nullopt, "'default'\n", "'Adwaita-dark'\n", "", true},
        {"scheme default, theme light", std::nullopt, "'default'\n", "'Adwaita'\n", "", false},
        {"theme named Darkly is not a dark variant", std::nullopt, "'default'\n", "'Darkly'\n", "", false},
        {"variable beats the theme setting", std::nullopt, "'default'\n", "'Adwaita-dark'\n", "Adwaita", false},
        {"variable with dark variant", std::nullopt, std::nullopt, std::nullopt, "Adwaita:dark", true},
        {"variable ending in -Dark", std::nullopt, std::nullopt, std::nullopt, "Yaru-Dark", true},
        {"garbled answers", "Error: no such interface", "prefer-dark", "Adwaita-dark", "", false},
        {"nothing answers", std::nullopt, std::nullopt, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        FakeDesktop desktop;
        // A source without a value gets no table entry, so the runner reports a failed program
        // rather than an empty answer.
        if (c.portal) desktop.answers[kPortalCall] = *c.portal;
        if (c.scheme) desktop.answers[kColorScheme] = *c.scheme;
        if (c.gtkTheme) desktop.answers[kGtkTheme] = *c.gtkTheme;
        TAppearanceSources sources{desktop.Runner(), true, c.gtkThemeVariable};
        EXPECT_EQ(PrefersDarkAppearance(sources), c.dark) << c.name;
    }
}

TEST(OSUtilDarkMode, WithoutSessionBusOnlyTheVariableCounts) {
    FakeDesktop desktop;
    // Both helpers would say dark if asked, so the false result below can only come from not
    // asking them.
    desktop.answers[kPortalCall] = "(<<uint32 1>>,)";
    desktop.answers[kColorScheme] = "'prefer-dark'";
    EXPECT_FALSE(PrefersDarkAppearance({desktop.Runner(), false, ""}));
    EXPECT_TRUE(PrefersDarkAppearance({desktop.Runner(), false, "Adwaita-dark"}));
    EXPECT_TRUE(desktop.calls.empty());   // gdbus could otherwise try to launch a bus
}

TEST(OSUtilDarkMode, AsksTheRealHelperPrograms) {
    // Stand-ins for gdbus and gsettings first in PATH; the portal has no preference.
    TempFolder bin;
    // The scripts ignore the option details: $3 is the key in "gsettings get schema key". Portal 0
    // and scheme 'default' both decide nothing, so Materia-dark settles the first check.
    WriteFile(bin / "gdbus", "#!/bin/sh\necho '(<<uint32 0>>,)'\n", 0755);
    WriteFile(bin / "gsettings",
              "#!/bin/sh\n"
              "case \"$3\" in\n"
              "  color-scheme) echo \"'default'\" ;;\n"
              "  gtk-theme) echo \"'Materia-dark'\" ;;\n"
              "  *) exit 1 ;;\n"
              "esac\n",
              0755);
    ScopedEnv path("PATH", bin.Path() + ":" + std::getenv("PATH"));
    // Without a session bus the helpers are not asked. The scripts never connect to it, so the
    // path need not exist.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // GTK_THEME beats the theme setting, so a value inherited from the tester's desktop could
    // change the result.
    ScopedEnv theme("GTK_THEME", std::nullopt);
    TPlatformOSUtil os;
    EXPECT_TRUE(os.IsDarkModePreferred());

    // The same object must ask again: portal light now overrides the unchanged dark theme, and a
    // remembered first answer would fail here.
    WriteFile(bin / "gdbus", "#!/bin/sh\necho '(<<uint32 2>>,)'\n", 0755);
    EXPECT_FALSE(os.IsDarkModePreferred());
}
