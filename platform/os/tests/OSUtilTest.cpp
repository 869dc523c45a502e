/*
 * Compares the Linux operating-system service with independent sources: the output of id,
 * hostname, df and free, files with known times, and folders built for the test. Figures that
 * other processes can change are bracketed by a reading before and one after the call, with some
 * room added. Settings that come from the environment are replaced for one scope by ScopedEnv, and
 * the object under test is expected to follow them at the next call.
 */
#include "platform/os/OSUtil.Linux.h"
#include "platform/os/OSUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/netns/Process.h"

using namespace quenvail::os;
using namespace quenvail::net::testhelpers;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::RunProcess;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query has a
// nested #if of its own because a preprocessor without __has_feature could not parse it in a
// combined condition.
#define QV_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_HAS_LSAN 1
#endif
#endif
#ifdef QV_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// glibc keeps the search path of a locale loaded through LOCPATH for good; the leak
// checker must not count that against the test.
template <class F>
auto WithoutLeakCheck(F&& f) {
#ifdef QV_HAS_LSAN
    // Allocations made between the two calls are exempt from the leak report. The result is kept
    // in a variable so that checking is on again before returning, which means f must return a
    // value.
    __lsan_disable();
    auto result = f();
    __lsan_enable();
    return result;
#else
    return f();
#endif
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The numbers of a command's output, in order.
std::vector<uint64_t> Numbers(const std::string& text) {
    // Only words made entirely of digits count: "Mem: 100 20" gives {100, 20}, and df's heading
    // "1B-blocks" is dropped because of its other characters.
    std::vector<uint64_t> numbers;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos)
            numbers.push_back(std::stoull(word));
    return numbers;
}

}  // namespace

TEST(OSUtil, NamesAgreeWithTheSystemCommands) {
    TPlatformOSUtil os;
    // id -un names the effective user, the same identity the geteuid check below uses.
    const ExecResult user = RunProcess({"id", "-un"});
    ASSERT_TRUE(user.Ok()) << user.Describe();
    EXPECT_EQ(os.UserName(), FirstLine(user.out));
    const ExecResult host = RunProcess({"hostname"});
    ASSERT_TRUE(host.Ok()) << host.Describe();
    EXPECT_EQ(os.ComputerName(), FirstLine(host.out));
    EXPECT_EQ(os.IsAdmin(), geteuid() == 0);
}

TEST(OSUtil, DiskFiguresAgreeWithDf) {
    TPlatformOSUtil os;
    TempFolder temp;
    // Other work may write to the disk meanwhile: the free figure must lie between two
    // readings of df taken around ours (with a little room).
    const auto dfBefore = Numbers(RunProcess({"df", "-B1", "--output=size,avail", temp.Path()}).out);
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(os.GetDiskSpace(temp.Path(), freeBytes, totalBytes));
    const auto dfAfter = Numbers(RunProcess({"df", "-B1", "--output=size,avail", temp.Path()}).out);
    ASSERT_EQ(dfBefore.size(), 2u);
    ASSERT_EQ(dfAfter.size(), 2u);
    EXPECT_EQ(totalBytes, dfBefore[0]);
    // 64 MiB. It is added to the measured side because the values are unsigned: subtracting it
    // from a nearly full disk's figure would wrap round to a huge number.
    const uint64_t slack = 64u << 20;
    EXPECT_GE(freeBytes + slack, std::min(dfBefore[1], dfAfter[1]));
    EXPECT_LE(freeBytes, std::max(dfBefore[1], dfAfter[1]) + slack);

    // Arbitrary non-zero values, to show that a failed call leaves both outputs as they were.
    uint64_t untouchedFree = 7, untouchedTotal = 9;
    EXPECT_FALSE(os.GetDiskSpace(temp / "missing/deeper", untouchedFree, untouchedTotal));
    EXPECT_EQ(untouchedFree, 7u);
    EXPECT_EQ(untouchedTotal, 9u);
}

TEST(OSUtil, MemoryFiguresAgreeWithFree) {
    TPlatformOSUtil os;
    // free -b reads /proc/meminfo: "Mem:" total used free shared buff/cache available.
    const auto line = [](const std::string& out) {
        // Cutting from "Mem:" to the end of that line keeps the Swap figures out, so exactly six
        // numbers remain: index 0 is the total and index 5 the available memory.
        const size_t at = out.find("Mem:");
        return at == std::string::npos ? std::vector<uint64_t>{} : Numbers(FirstLine(out.substr(at)));
    };
    const auto before = line(RunProcess({"free", "-b"}).out);
    uint64_t available = 0, total = 0;
    os.GetMemoryStatus(available, total);
    const auto after = line(RunProcess({"free", "-b"}).out);
    ASSERT_EQ(before.size(), 6u);
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(total, before[0]);
    const uint64_t slack = 256u << 20;
    EXPECT_GE(available + slack, std::min(before[5], after[5]));
    EXPECT_LE(available, std::max(before[5], after[5]) + slack);
}

TEST(OSUtil, FirstDayOfWeekFollowsTheTimeLocale) {
    TPlatformOSUtil os;
    // LC_ALL outranks LC_TIME, so it has to be unset for the values below to take effect.
    ScopedEnv noAll("LC_ALL", std::nullopt);
    {
        ScopedEnv time("LC_TIME", "C.UTF-8");
        EXPECT_EQ(os.GetFirstDayOfWeek(), 7);   // Sunday
    }
    {
        ScopedEnv time("LC_TIME", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(os.GetFirstDayOfWeek(), 1);   // unknown locale: the neutral Monday
    }
    // command -v is built into the shell, hence sh. A skip here gives up only the German check, as
    // the two scopes above have already run.
    if (RunProcess({"sh", "-c", "command -v localedef"}).exitCode != 0) GTEST_SKIP() << "localedef is missing";
    TempFolder locales;
    const ExecResult made = RunProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"});
    if (!made.Ok()) GTEST_SKIP() << "cannot build the de_DE locale: " << made.Describe();
    // Makes glibc look for locales in the temporary folder, so de_DE need not be installed on the
    // machine.
    ScopedEnv path("LOCPATH", locales.Path());
    ScopedEnv time("LC_TIME", "de_DE.UTF-8");
    EXPECT_EQ(WithoutLeakCheck([&] { return os.GetFirstDayOfWeek(); }), 1);   // Monday
}

TEST(OSUtil, DataFoldersFollowXdgAndAreCreatedPrivate) {
    TPlatformOSUtil os;
    TempFolder temp;
    {
        // Neither data nor home exists yet, so the call must create the missing parents too, and
        // the trailing slash must not reach the result.
        ScopedEnv data("XDG_DATA_HOME", temp / "data/home/");
        EXPECT_EQ(os.GetAppDataFolder(), temp / "data/home");
        struct stat st {};
        ASSERT_EQ(stat((temp / "data/home").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(os.GetAppDataPath("Maker", "Product"), temp / "data/home/Maker/Product");
        EXPECT_EQ(os.GetAppDataPath("Maker", ""), temp / "data/home/Maker");
        EXPECT_EQ(os.GetAppDataPath("", ""), temp / "data/home");
    }
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        ScopedEnv data("XDG_DATA_HOME", "relative/place");
        ScopedEnv home("HOME", temp / "home");
        EXPECT_EQ(os.GetAppDataFolder(), temp / "home/.local/share");
    }
    {
        // The variable is a colon-separated list, and its first entry is the one taken.
        ScopedEnv dirs("XDG_DATA_DIRS", temp / "common" + ":/usr/share");
        EXPECT_EQ(os.GetCommonAppDataFolder(), temp / "common");
    }
    {
        ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
        EXPECT_EQ(os.GetCommonAppDataFolder(), "/usr/local/share");
    }
}

TEST(OSUtil, FolderWritableLeavesNothingBehind) {
    TPlatformOSUtil os;
    TempFolder temp;
    // The emptiness check after this call shows that any probe file is removed again.
    EXPECT_TRUE(os.IsFolderWritable(temp.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    EXPECT_FALSE(os.IsFolderWritable(temp / "missing"));
    WriteFile(temp / "file", "x");
    EXPECT_FALSE(os.IsFolderWritable(temp / "file"));
    EXPECT_FALSE(os.IsFolderWritable(""));
    if (geteuid() != 0) {   // root may write anywhere
        mkdir((temp / "readonly").c_str(), 0500);
        EXPECT_FALSE(os.IsFolderWritable(temp / "readonly"));
    }
}

TEST(OSUtil, ExpandsDefinedVariablesOnly) {
    TPlatformOSUtil os;
    ScopedEnv a("QV_A", "alpha");
    ScopedEnv empty("QV_EMPTY", "");
    ScopedEnv loop("QV_LOOP", "$QV_A");
    ScopedEnv none("QV_NONE", std::nullopt);
    // Whatever is not a reference to a defined variable comes back unchanged, braces included.
    // Defined but empty differs from undefined: $QV_EMPTY vanishes, $QV_NONE stays.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"$QV_A/x", "alpha/x"},
        {"${QV_A}x", "alphax"},
        {"a$QV_A$QV_A", "aalphaalpha"},
        {"$QV_Ax", "$QV_Ax"},          // the name runs on: QV_Ax is not defined
        {"$QV_NONE and ${QV_NONE}", "$QV_NONE and ${QV_NONE}"},
        {"[$QV_EMPTY]", "[]"},
        {"$QV_LOOP", "$QV_A"},         // values are not expanded again
        {"$", "$"},
        {"${", "${"},
        {"${QV_A", "${QV_A"},
        {"${}", "${}"},
        {"$1 ${1}", "$1 ${1}"},
        {"100% %QV_A%", "100% %QV_A%"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(os.ExpandEnvironment(c.text), c.expanded) << c.text;
}

TEST(OSUtil, FileTimesAreLocalDateTimes) {
    TPlatformOSUtil os;
    TempFolder temp;
    const std::string file = temp / "f.txt";
    WriteFile(file, "12345");
    // 2021-06-15 12:34:56.789 UTC
    const timespec stamps[2] = {{1623760496, 789'000'000}, {1623760496, 789'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), stamps, 0), 0);
    // A date is a count of days with the time as its fraction, and 25569 is the day of the Unix
    // epoch. 1623760496.789 seconds are about 18793.5243 days, so this is about 44362.5243.
    const double utcDays = 25569.0 + 1623760496.789 / 86400.0;

    // POSIX zone strings count hours west of UTC, so XXX-3 is three hours ahead and YYY+5 five
    // hours behind.
    for (const auto& [tz, hours] : {std::pair{"UTC0", 0}, std::pair{"XXX-3", 3}, std::pair{"YYY+5", -5}}) {
        ScopedEnv zone("TZ", tz);
        // The C library must be told to read TZ again after the variable has changed.
        tzset();
        TDateTime created = 0, modified = 0;
        uint64_t size = 0;
        ASSERT_TRUE(os.GetFileTimes(file, created, modified, size)) << tz;
        // Half a millisecond expressed in days, so the 789 ms must survive the conversion.
        EXPECT_NEAR(modified, utcDays + hours / 24.0, 0.5 / 86400'000.0) << tz;
        EXPECT_EQ(size, 5u);
        // Birth time where recorded (just now), else the modification time.
        const double now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0 + hours / 24.0;
        EXPECT_TRUE(std::fabs(created - now) < 120.0 / 86400.0 || created == modified) << tz << " " << created;
    }
    // The last ScopedEnv has put TZ back by now; this makes the C library follow, so later tests
    // do not run in the zone YYY.
    tzset();

    TDateTime created = 1, modified = 2;
    uint64_t size = 3;
    EXPECT_FALSE(os.GetFileTimes(temp / "missing", created, modified, size));
}

TEST(OSUtil, WindowColourDarknessUsesLuminance) {
    // The limit lies between 127/255 = 0.498 and 128/255 = 0.502, with the channel values used
    // linearly.
    EXPECT_FALSE(TOSUtil::IsDarkColor({128, 128, 128}));   // luminance 0.502
    EXPECT_TRUE(TOSUtil::IsDarkColor({127, 127, 127}));
    EXPECT_TRUE(TOSUtil::IsDarkColor({255, 0, 255}));      // 0.2848: green weighs most
    EXPECT_FALSE(TOSUtil::IsDarkColor({0, 255, 0}));

    TPlatformOSUtil os;
    EXPECT_FALSE(os.IsDarkWindowColor());   // no toolkit: white
    // Set on the object already asked, so the colour must be fetched at each call. 30/255 is about
    // 0.118, which is dark.
    os.WindowColorSource = [] { return TRGBColor{30, 30, 30}; };
    EXPECT_TRUE(os.IsDarkWindowColor());
}

TEST(OSUtil, SingletonIsThePlatformObject) {
    TOSUtil& first = GetOSUtil();
    EXPECT_EQ(&first, &GetOSUtil());
    // A cast of a pointer gives null for another type instead of throwing, so a wrong class shows
    // up as a failed check.
    EXPECT_NE(dynamic_cast<TPlatformOSUtil*>(&first), nullptr);
}
