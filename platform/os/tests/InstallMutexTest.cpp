/*
 * Checks that the install mutex is a shared lock on a file below XDG_RUNTIME_DIR which an outside
 * flock can probe, and that it is merely not held when its folder is open to others. Both tests
 * point the variable at a temporary folder first, because the lock path is derived from it.
 */
#include "platform/os/Core.Install.Linux.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;

namespace {

TEST(InstallMutexTest, TwoCopiesHoldItSharedAndAScriptSeesItWithFlock) {
    TempFolder temp{"qv-install"};
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.Path());
    const std::string path = temp / "quenvail/Quenvail";
    {
        os::TInstallMutex first("Quenvail");
        os::TInstallMutex second("Quenvail");
        EXPECT_TRUE(first.Held());
        EXPECT_TRUE(second.Held()) << "a second running copy takes it without error";
        EXPECT_EQ(first.Path(), path);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // flock -n asks for an exclusive lock and returns 1 at once while a shared holder remains.
        // After the block both holders are destroyed, so the same call returns 0.
        EXPECT_EQ(RunProcess({"flock", "-n", path, "true"}).exitCode, 1) << "the script sees the program running";
    }
    EXPECT_EQ(RunProcess({"flock", "-n", path, "true"}).exitCode, 0) << "gone with the program";
}

TEST(InstallMutexTest, WithoutAPrivateRuntimeFolderItIsNotHeldAndNothingRaises) {
    TempFolder temp{"qv-install"};
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.Path());
    ::mkdir((temp / "quenvail").c_str(), 0755);
    ::chmod((temp / "quenvail").c_str(), 0755);
    std::optional<os::TInstallMutex> mutex;
    EXPECT_NO_THROW(mutex.emplace("Quenvail"));
    EXPECT_FALSE(mutex->Held());
}

}  // namespace
