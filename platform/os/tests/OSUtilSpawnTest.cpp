#include "platform/os/OSUtil.Linux.h"
#include "platform/os/OSUtil.Spawn.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/ProcessCommandLine.h"

using namespace quenvail::os;
using namespace quenvail::net::testhelpers;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::NetnsLab;
using quenvail::testsupport::RunProcess;
using namespace std::chrono_literals;

namespace {

// The arguments a recording stand-in wrote, once it has finished ("<end>" seen).
std::optional<std::vector<std::string>> WaitForRecord(const std::string& path, size_t calls = 1) {
    std::string text;
    const bool done = NetnsLab::WaitUntil(
        [&] {
            text = ReadFile(path);
            size_t ends = 0;
            for (size_t at = text.find("<end>\n"); at != std::string::npos; at = text.find("<end>\n", at + 1)) ++ends;
            return ends >= calls;
        },
        5s);
    if (!done) return std::nullopt;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Every child this process started has been reaped (none left, not even as a zombie).
bool AllChildrenReaped() {
    return NetnsLab::WaitUntil([] { return ChildrenOfThisProcess().empty(); }, 5s);
}

// A copy of this test program started by the restart test with QV_RESTART_RECORD set plays
// the program that restarts: the first instance calls Restart, the instance it starts (seen
// by its "/restart") writes its arguments, one per line, to the record file. Either way it
// ends before the tests would run.
[[maybe_unused]] const bool kPlaysRestartingProgram = [] {
    const char* record = std::getenv("QV_RESTART_RECORD");
    if (!record) return false;
    const std::vector<std::string> args = quenvail::testsupport::ProcessCommandLine("self");
    if (args.size() > 1 && args[1] == "/restart") {
        std::string text;
        for (const auto& a : args) text += a + "\n";
        WriteFile(std::string(record) + ".part", text);
        std::rename((std::string(record) + ".part").c_str(), record);
        _exit(0);
    }
    try {
        GetOSUtil().Restart();
    } catch (...) {
    }
    _exit(3);
}();

}  // namespace

TEST(OSUtilShellOpen, PassesTheTargetAsOneArgumentWithoutShell) {
    TempFolder temp;
    const std::string record = temp / "record";
    WriteRecordingProgram(temp / "xdg-open", record);
    ScopedEnv path("PATH", temp.Path() + ":" + std::getenv("PATH"));
    TPlatformOSUtil os;

    const std::string targets[] = {
        "https://example.invalid/a b;touch " + temp / "pwned1",
        "http://example.invalid/$(touch " + temp / "pwned2" + ")`touch " + temp / "pwned3" + "`",
        "HTTP://example.invalid/?q='\"&|<>*",
        "mailto:someone@example.invalid?subject=a%20b",
    };
    for (size_t i = 0; i < std::size(targets); ++i) {
        ASSERT_TRUE(os.ShellOpen(targets[i])) << targets[i];
        const auto lines = WaitForRecord(record, i + 1);
        ASSERT_TRUE(lines) << "xdg-open was not run for " << targets[i];
        // This call's lines: the target as the only argument, then the end mark.
        ASSERT_EQ(lines->size(), 2 * (i + 1));
        EXPECT_EQ((*lines)[2 * i], targets[i]);
        EXPECT_EQ((*lines)[2 * i + 1], "<end>");
    }
    for (const char* name : {"pwned1", "pwned2", "pwned3"})
        EXPECT_FALSE(std::filesystem::exists(temp / name)) << name;
    EXPECT_TRUE(AllChildrenReaped());
}

TEST(OSUtilShellOpen, RefusesOptionsOtherSchemesAndLocalPaths) {
    TempFolder temp;
    const std::string record = temp / "record";
    WriteRecordingProgram(temp / "xdg-open", record);
    ScopedEnv path("PATH", temp.Path() + ":" + std::getenv("PATH"));
    TPlatformOSUtil os;

    const std::string refused[] = {
        "",
        "--help",
        "-rf",
        "-",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.invalid/",
        "httpx://example.invalid/",
        "https://example.invalid/\nsecond line",
        "http://example.invalid/\x7f",
        std::string("http://example.invalid/\0tail", 28),
        temp / "missing.txt",
        temp / "existing.txt",   // a page address is a web address, never a local file
        temp.Path(),
    };
    WriteFile(temp / "existing.txt", "x");
    for (const auto& target : refused) EXPECT_FALSE(os.ShellOpen(target)) << target;
    EXPECT_FALSE(os.RevealInExplorer(temp / "missing.txt"));

    // Only the accepted call after them reaches the stand-in: the folder of the revealed file.
    WriteFile(temp / "shown.txt", "x");
    ASSERT_TRUE(os.RevealInExplorer(temp / "shown.txt"));
    const auto lines = WaitForRecord(record);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{temp.Path(), "<end>"}));
    EXPECT_TRUE(AllChildrenReaped());
}

TEST(OSUtilSound, PlaysThroughThePlayerAndReapsIt) {
    TempFolder temp;
    const std::string record = temp / "record";
    WriteRecordingProgram(temp / "paplay", record);
    const std::string sound = temp / "alert sound.wav";
    WriteFile(sound, "RIFF");
    TPlatformOSUtil os;
    {
        ScopedEnv path("PATH", temp.Path() + ":" + std::getenv("PATH"));
        ASSERT_TRUE(os.PlaySoundFile(sound));
        const auto lines = WaitForRecord(record);
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, (std::vector<std::string>{sound, "<end>"}));
        EXPECT_FALSE(os.PlaySoundFile(temp / "missing.wav"));
        EXPECT_FALSE(os.PlaySoundFile(temp.Path()));   // a folder
        EXPECT_TRUE(AllChildrenReaped());
    }
    TempFolder emptyBin;
    ScopedEnv path("PATH", emptyBin.Path());
    EXPECT_FALSE(os.PlaySoundFile(sound));   // no player installed
}

TEST(OSUtilSpawn, CapturesOutputAndExitStatus) {
    EXPECT_EQ(RunAndCapture({"printf", "a\\000b\\nc"}, 5s), std::string("a\0b\nc", 5));
    EXPECT_EQ(RunAndCapture({"sh", "-c", "echo out; echo err >&2; exit 3"}, 5s), std::nullopt);
    EXPECT_EQ(RunAndCapture({"no-such-program-qv"}, 5s), std::nullopt);
    EXPECT_EQ(RunAndCapture({}, 5s), std::nullopt);
    EXPECT_EQ(RunAndCapture({"echo", std::string("cut\0short", 9)}, 5s), std::nullopt);
    // The child gets no descriptor of ours beyond the standard three.
    const auto fds = RunAndCapture({"ls", "/proc/self/fd"}, 5s);
    ASSERT_TRUE(fds);
    EXPECT_EQ(*fds, "0\n1\n2\n3\n");   // 3: the folder ls itself is reading
    EXPECT_TRUE(AllChildrenReaped());
}

TEST(OSUtilSpawn, ADetachedStartThatFailsSaysWhy) {
    TempFolder temp;
    const struct {
        std::vector<std::string> argv;
        int error;
    } cases[] = {
        {{"no-such-program-qv"}, ENOENT},
        {{temp.Path()}, EACCES},  // a folder
        {{}, EINVAL},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_FALSE(SpawnDetached(c.argv));
        EXPECT_EQ(errno, c.error) << (c.argv.empty() ? "" : c.argv[0]);
    }
}

TEST(OSUtilSpawn, KillsTheWholeGroupAtTheDeadlineOrOnTooMuchOutput) {
    TempFolder temp;
    // The helper starts a grandchild, notes its pid and then never ends.
    const std::string script = temp / "hang";
    WriteFile(script, "#!/bin/sh\nsleep 600 &\necho $! > '" + temp / "grandchild" + "'\nexec sleep 600\n", 0755);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunAndCapture({script}, 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(AllChildrenReaped());
    const std::string grandchild = ReadFile(temp / "grandchild");
    ASSERT_FALSE(grandchild.empty());
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return ProcessEnded(std::stoi(grandchild)); }, 5s));

    EXPECT_EQ(RunAndCapture({"yes"}, 5s, 1000), std::nullopt);
    EXPECT_TRUE(AllChildrenReaped());
}

TEST(OSUtilRestart, BuildsTheNewArgumentList) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(TPlatformOSUtil::RestartArguments({"quenvail"}), (Args{"quenvail", "/restart"}));
    EXPECT_EQ(TPlatformOSUtil::RestartArguments({"quenvail", "/restart", "/home/u/My Files/a.txt"}),
              (Args{"quenvail", "/restart", "/home/u/My Files/a.txt"}));
    EXPECT_EQ(TPlatformOSUtil::RestartArguments({"q", "scan", "/RESTART", "/Restart", "", "/restartx"}),
              (Args{"q", "/restart", "scan", "", "/restartx"}));
    EXPECT_EQ(TPlatformOSUtil::RestartArguments({}), (Args{"/proc/self/exe", "/restart"}));
}

TEST(OSUtilRestart, StartsItselfAgainWithTheOldArguments) {
    TempFolder temp;
    const std::string record = temp / "record";
    ScopedEnv env("QV_RESTART_RECORD", record);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::vector<std::string> argv = {self, "/RESTART", "/home/u/My Files/a.txt", "scan", "", " two  blanks "};
    // The first copy ends as soon as it has started the second; the second ends after writing.
    const auto result = RunProcess(argv, 20s);
    EXPECT_EQ(result.exitCode, 0) << result.Describe();
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return std::filesystem::exists(record); }, 10s));
    EXPECT_EQ(ReadFile(record), self + "\n/restart\n/home/u/My Files/a.txt\nscan\n\n two  blanks \n");
}
