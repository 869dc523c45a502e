/*
 * Checks where the per-user folders are placed and that the runtime folder is accepted only when
 * it is private. Each test sets the XDG or HOME variable it depends on for its own scope and then
 * calls the folder functions, which read the environment at each call.
 */
#include "platform/os/OSUtil.Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;

namespace {

// Uses lstat, so a link would show its own mode and not its target's. The mask 07777 keeps the
// setuid, setgid and sticky bits, so a match with 0700 rules those out as well.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(OSUtilFoldersTest, RuntimeFolderIsMadePrivateUnderXdgRuntimeDir) {
    TempFolder temp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.Path() + "/");
    EXPECT_EQ(os::PrivateRuntimeFolder(), temp.Path() + "/quenvail");
    EXPECT_EQ(ModeOf(temp / "quenvail"), 0700u);
    EXPECT_EQ(os::PrivateRuntimeFolder(), temp.Path() + "/quenvail") << "an existing private folder is taken";
}

TEST(OSUtilFoldersTest, RuntimeFolderThatOthersMayReachOrALinkIsRefused) {
    TempFolder temp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.Path());
    ::mkdir((temp / "quenvail").c_str(), 0755);
    ::chmod((temp / "quenvail").c_str(), 0755);
    EXPECT_THROW(os::PrivateRuntimeFolder(), rtl::EOSError);

    std::filesystem::remove(temp / "quenvail");
    ::mkdir((temp / "elsewhere").c_str(), 0700);
    // The target has mode 0700 and would pass by itself, so the refusal is due to the link.
    std::filesystem::create_directory_symlink(temp / "elsewhere", temp / "quenvail");
    EXPECT_THROW(os::PrivateRuntimeFolder(), rtl::EOSError) << "a link may point anywhere";
}

TEST(OSUtilFoldersTest, WithoutXdgRuntimeDirAFolderOfOurOwnInTmp) {
    // A relative value counts as unset, which leads to the folder in /tmp named after the
    // effective user id.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::string("relative/not/taken"));
    const std::string expected = "/tmp/quenvail-" + std::to_string(::geteuid());
    // This is the real shared /tmp, so a folder that was there before the test must stay.
    const bool existed = std::filesystem::exists(expected);
    const std::string folder = os::PrivateRuntimeFolder();
    EXPECT_EQ(folder, expected);
    EXPECT_EQ(ModeOf(folder), 0700u);
    if (!existed) std::filesystem::remove(expected);
}

TEST(OSUtilFoldersTest, XdgFolderFallsBackBelowHome) {
    ScopedEnv home("HOME", std::string("/home/someone/"));
    {
        // Trailing slashes are cut from the variable here and from HOME below, so joined paths
        // hold no double slash.
        ScopedEnv config("XDG_CONFIG_HOME", std::string("/xdg/config//"));
        EXPECT_EQ(os::XdgFolder("XDG_CONFIG_HOME", ".config"), "/xdg/config");
    }
    ScopedEnv config("XDG_CONFIG_HOME", std::string("not-absolute"));
    EXPECT_EQ(os::XdgFolder("XDG_CONFIG_HOME", ".config"), "/home/someone/.config");
}

}  // namespace
