// Several starts of one small program that takes part in the single-instance protocol
// (app/demo/AppInstanceDemo.cpp), each test with its own runtime folder and session key.

#include "app/AppInstance.Posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crypto/Wirelo.Crypto.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/Process.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kWait = std::chrono::seconds(10);

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// One start of the demo.
class Demo : public BackgroundProcess {
public:
    explicit Demo(const std::vector<std::string>& args, const std::string& program = QUENVAIL_APP_INSTANCE_DEMO)
        : BackgroundProcess(WithProgram(program, args)) {}
    void Kill9() {
        Signal(SIGKILL);
        WaitExit();
    }

private:
    static std::vector<std::string> WithProgram(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
};

struct FirstLine {
    std::string socketPath;
    std::string lockPath;
};

// The "FIRST <socket> <lock>" line of a first instance.
FirstLine ExpectFirst(Demo& demo) {
    const std::string line = demo.ReadLine();
    EXPECT_EQ(line.rfind("FIRST ", 0), 0u) << line;
    FirstLine first;
    const size_t blank = line.find(' ', 6);
    if (line.rfind("FIRST ", 0) == 0 && blank != std::string::npos) {
        first.socketPath = line.substr(6, blank - 6);
        first.lockPath = line.substr(blank + 1);
    }
    return first;
}

std::string HandOverLine(const std::vector<std::string>& params) {
    std::string line = "HANDOVER";
    for (const std::string& param : params) line += " " + rtl::HexLower(param);
    return line;
}

// A later start: ends with 0 and prints nothing (no window, no output).
void ExpectHandedOver(const std::vector<std::string>& args) {
    Demo second(args);
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(second.RestOfOutput(), "");
}

std::string DemoPath() { return std::filesystem::canonical(QUENVAIL_APP_INSTANCE_DEMO).string(); }

// A python client of the socket; script gets the path as sys.argv[1].
ExecResult RunClient(const std::string& script, const std::string& socketPath,
                     const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {kPython3, "-c", script, socketPath});
    return RunProcess(argv, std::chrono::seconds(10));
}

// Waits until a file named name appears in folder (already there counts).
bool WaitForFile(const std::string& folder, const std::string& name, std::chrono::milliseconds timeout) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return false;
    inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    const Clock::time_point deadline = Clock::now() + timeout;
    bool found = false;
    while (!(found = std::filesystem::exists(folder + "/" + name))) {
        pollfd fd{watch, POLLIN, 0};
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0) break;
        char events[4096];
        [[maybe_unused]] const ssize_t got = ::read(watch, events, sizeof events);
    }
    ::close(watch);
    return found;
}

class AppInstanceProcessTest : public ::testing::Test {
protected:
    AppInstanceProcessTest() {
        ::mkdir(runtime_.c_str(), 0700);
    }

    TempFolder temp_{"qv-instance"};
    const std::string runtime_ = temp_ / "run";
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_};
    ScopedEnv sessionEnv_{"XDG_SESSION_ID", std::string("qv-test")};
};

TEST_F(AppInstanceProcessTest, LaterStartsHandOverTheirParametersToTheFirst) {
    Demo first({});
    const FirstLine paths = ExpectFirst(first);
    ASSERT_FALSE(paths.socketPath.empty());
    // Named after the session and the MD5 of the executable's real path.
    const std::string path = DemoPath();
    const std::string md5 = rtl::HexLower(
        crypto::ComputeHash(crypto::TWireloCryptoHashAlgorithm::haMD5, crypto::TBytes(path.begin(), path.end())));
    EXPECT_EQ(paths.socketPath, runtime_ + "/quenvail/AppInstance-qv-test-" + md5);
    EXPECT_EQ(paths.lockPath, paths.socketPath + ".lock");
    struct stat st {};
    ASSERT_EQ(::lstat(paths.socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "a path socket, not an abstract one";

    // The path, then the parameters as given, a non-ASCII one unchanged.
    ExpectHandedOver({"/scan", "Grüße ✓", "with blank"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "/scan", "Grüße ✓", "with blank"}));

    // A client that writes only 300 ms after connecting is still heard.
    const ExecResult late = RunClient(
        "import socket, sys, time\n"
        "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); time.sleep(0.3)\n"
        "s.sendall(b'late\\r\\nclient\\r\\n'); s.close()\n",
        paths.socketPath);
    ASSERT_TRUE(late.Ok()) << late.Describe();
    EXPECT_EQ(first.ReadLine(), HandOverLine({"late", "client"}));

    // A connection without bytes raises nothing: the next line is the next start's.
    const ExecResult empty = RunClient(
        "import socket, sys\ns = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.close()\n", paths.socketPath);
    ASSERT_TRUE(empty.Ok()) << empty.Describe();
    ExpectHandedOver({"after-empty"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "after-empty"}));

    // ss lists the listening socket by its path, owned by the first process.
    const ExecResult ss = RunProcess({"ss", "-xlp"});
    ASSERT_TRUE(ss.Ok()) << ss.Describe();
    bool listed = false;
    std::istringstream lines(ss.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find(paths.socketPath) != std::string::npos &&
            line.find("pid=" + std::to_string(first.Pid())) != std::string::npos)
            listed = true;
    EXPECT_TRUE(listed) << ss.out;
}

// A runtime folder of 100 characters puts the socket's path far past what an AF_UNIX
// address holds: the lock, the socket in its private folder and the hand-over work all the
// same, and the socket goes with the program.
TEST_F(AppInstanceProcessTest, ARuntimeFolderOfAnyLengthKeepsTheLockAndTheHandOver) {
    std::string deep = temp_ / "deep";
    deep += "/" + std::string(100 - deep.size() - 1, 'd');
    ASSERT_EQ(deep.size(), 100u);
    std::filesystem::create_directories(deep);
    ScopedEnv deepRuntime("XDG_RUNTIME_DIR", deep);

    Demo first({});
    const FirstLine paths = ExpectFirst(first);
    EXPECT_EQ(paths.socketPath.rfind(deep + "/quenvail/AppInstance-qv-test-", 0), 0u) << paths.socketPath;
    EXPECT_GT(paths.socketPath.size(), sizeof(sockaddr_un::sun_path));
    struct stat st {};
    ASSERT_EQ(::lstat(paths.socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(::lstat((deep + "/quenvail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ExpectHandedOver({"deep", "folder"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "deep", "folder"}));
    ExpectHandedOver({"quit"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "quit"}));
    EXPECT_EQ(first.ReadLine(), "QUIT");
    EXPECT_EQ(first.WaitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(paths.socketPath));
}

TEST_F(AppInstanceProcessTest, AChildStartedWithoutClosingDescriptorsHoldsNeitherLockNorSocket) {
    Demo first({});
    const FirstLine paths = ExpectFirst(first);
    ExpectHandedOver({"spawn"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "spawn"}));
    const std::string childLine = first.ReadLine();
    ASSERT_EQ(childLine.rfind("CHILD ", 0), 0u) << childLine;
    const std::string child = childLine.substr(6);
    // What the test harness passed down may be there; nothing of the instance's may.
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + child + "/fd")) {
        // The child's own start-up opens and closes files meanwhile: one gone is not held.
        std::error_code gone;
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        if (gone) continue;
        if (target == paths.lockPath || target.rfind("socket:", 0) == 0 || target == "anon_inode:[eventfd]")
            held.push_back(entry.path().filename().string() + " -> " + target);
    }
    ::kill(std::stoi(child), SIGKILL);
    EXPECT_TRUE(held.empty()) << "inherited: " << ::testing::PrintToString(held);
}

TEST_F(AppInstanceProcessTest, QuittingEndsTheListenerAtOnce) {
    Demo first({});
    ExpectFirst(first);
    ExpectHandedOver({"quit"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "quit"}));
    EXPECT_EQ(first.ReadLine(), "QUIT");
    // The listener waits for clients without a time limit: only its stop event ends it.
    const Clock::time_point quitAt = Clock::now();
    EXPECT_EQ(first.WaitExit(), 0);
    EXPECT_LT(Clock::now() - quitAt, std::chrono::milliseconds(1500));
}

TEST_F(AppInstanceProcessTest, ACrashedFirstLeavesTheLockToTheNextStartAndACopyIsItsOwnFirst) {
    Demo first({});
    const FirstLine original = ExpectFirst(first);

    const std::string copy = temp_ / "copy";
    std::filesystem::create_directory(copy);
    std::filesystem::copy_file(QUENVAIL_APP_INSTANCE_DEMO, copy + "/app_instance_demo");
    Demo copied({}, copy + "/app_instance_demo");
    const FirstLine other = ExpectFirst(copied);
    EXPECT_NE(other.socketPath, original.socketPath) << "another executable, another instance";

    first.Kill9();
    ASSERT_TRUE(std::filesystem::exists(original.socketPath)) << "the crash leaves its socket file";
    Demo next({});
    EXPECT_EQ(ExpectFirst(next).socketPath, original.socketPath);
    ExpectHandedOver({"after-crash"});
    EXPECT_EQ(next.ReadLine(), HandOverLine({DemoPath(), "after-crash"}));
}

TEST_F(AppInstanceProcessTest, ARestartRunsAtOnceAndTakesTheLockWhenTheOldProcessEnds) {
    Demo old({});
    const FirstLine paths = ExpectFirst(old);
    Demo restarted({"/restart", "/scan"});
    ExpectFirst(restarted);  // first at once, while the old process still holds the lock

    ExpectHandedOver({"quit"});  // still the old process's
    EXPECT_EQ(old.ReadLine(), HandOverLine({DemoPath(), "quit"}));
    ASSERT_EQ(old.WaitExit(), 0);
    // The old process removed its socket; the restarted one makes it once it holds the lock.
    ASSERT_TRUE(WaitForFile(std::filesystem::path(paths.socketPath).parent_path().string(),
                            std::filesystem::path(paths.socketPath).filename().string(), kWait));

    ExpectHandedOver({"third"});
    EXPECT_EQ(restarted.ReadLine(), HandOverLine({DemoPath(), "third"}));
    // The switch in capitals is an ordinary parameter.
    ExpectHandedOver({"-RESTART"});
    EXPECT_EQ(restarted.ReadLine(), HandOverLine({DemoPath(), "-RESTART"}));
    // The listener that the lock-retry thread started ends with the program.
    ExpectHandedOver({"quit"});
    EXPECT_EQ(restarted.ReadLine(), HandOverLine({DemoPath(), "quit"}));
    EXPECT_EQ(restarted.ReadLine(), "QUIT");
    EXPECT_EQ(restarted.WaitExit(), 0);
}

TEST_F(AppInstanceProcessTest, AClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody (setpriv)";
    Demo first({});
    const FirstLine paths = ExpectFirst(first);
    // Make the socket reachable for nobody, then private again for the next start.
    const std::string quenvail = runtime_ + "/quenvail";
    for (const std::string& folder : {temp_.Path(), runtime_, quenvail}) ::chmod(folder.c_str(), 0711);
    ::chmod(paths.socketPath.c_str(), 0777);
    const ExecResult intruder = RunClient(
        // The listener may drop the intruder before it has written: its write then fails.
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.sendall(b'intruder\\r\\nquit\\r\\n'); s.shutdown(socket.SHUT_WR)\n"
        "    print('closed' if s.recv(1) == b'' else 'open')\n"
        "except (ConnectionResetError, BrokenPipeError):\n    print('closed')\n",
        paths.socketPath, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    for (const std::string& folder : {temp_.Path(), runtime_, quenvail}) ::chmod(folder.c_str(), 0700);
    ASSERT_TRUE(intruder.Ok()) << intruder.Describe();
    EXPECT_EQ(intruder.out, "closed\n");
    ExpectHandedOver({"own-user"});
    EXPECT_EQ(first.ReadLine(), HandOverLine({DemoPath(), "own-user"})) << "the intruder's bytes were dropped";
}

}  // namespace

namespace {

// The key becomes part of a file name: nothing in the environment may steer the path.
TEST(AppInstanceSessionKeyTest, SessionIdElseDisplayMadeSafeForAFileName) {
    struct Case {
        std::optional<std::string> session;
        std::optional<std::string> display;
        std::string key;
    };
    const Case cases[] = {
        {"c2", ":0", "c2"},
        {std::nullopt, ":1.0", ":1.0"},
        {std::string(), "localhost:10.0", "localhost:10.0"},
        {"../../etc/x", std::nullopt, ".._.._etc_x"},
        {std::string(40, 'a'), std::nullopt, std::string(32, 'a')},
        {std::nullopt, std::nullopt, "0"},
    };
    for (const Case& c : cases) {
        ScopedEnv session("XDG_SESSION_ID", c.session);
        ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(app::TPosixAppInstance::SessionKey(), c.key);
    }
}

}  // namespace
