#pragma once
// Running one disabled test of this test binary again as a child process inside a lab host
// (`ip netns exec`), so that it sees the host's /etc/netns files (resolv.conf, hosts): a
// thread that joins a namespace still sees the machine's own /etc. Optionally the child
// runs as user nobody with no capabilities.
//
// The child test is disabled (so that it never runs on its own) and does its part only
// when the environment names it:
//
//   TEST(NetnsThing, WorksInTheHost) {
//       ...
//       const ExecResult child = RunChildTest(lab, "client", "NetnsThing.DISABLED_Child", {{"QV_NAME", "a.test"}});
//       ExpectChildPassed(child);                     // or check its ChildResults
//   }
//   TEST(NetnsThing, DISABLED_Child) {
//       if (!IsChildFor("NetnsThing.DISABLED_Child")) GTEST_SKIP() << "runs only as a child";
//       ChildReport("name " + ChildParam("QV_NAME"));
//   }

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"

namespace quenvail::testsupport {

enum class ChildUser { Same, Nobody };

// Runs the test "Suite.DISABLED_Name" of this binary in the host; params become
// environment variables of the child. As nobody, the child runs from a copy of the binary
// in a folder that others may enter when the build tree is closed to them.
ExecResult RunChildTest(NetnsLab& lab, const std::string& host, const std::string& test,
                        const std::vector<std::pair<std::string, std::string>>& params = {},
                        ChildUser user = ChildUser::Same, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The running binary at a path that user nobody can run: itself, or a copy in a folder of
// its own (removed with this object) when the build tree is closed to others. A program
// that starts itself again as nobody (a benchmark's child) keeps one while the child runs.
class RunnableSelf {
public:
    explicit RunnableSelf(bool forOthers);
    ~RunnableSelf();
    RunnableSelf(const RunnableSelf&) = delete;
    RunnableSelf& operator=(const RunnableSelf&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string folder_;
};

// The command words that run what follows them as nobody, without groups or capabilities.
std::vector<std::string> AsNobody();

// The child's run ended well and its one test passed (not skipped).
void ExpectChildPassed(const ExecResult& child);

// In the child: true when this process was started to run that test.
bool IsChildFor(const std::string& test);
// In the child: a parameter the parent passed ("" when missing).
std::string ChildParam(const std::string& name);
// In the child: one "RESULT <line>" for the parent to read.
void ChildReport(const std::string& line);
// In the parent: the child's RESULT lines, without the prefix.
std::vector<std::string> ChildResults(const ExecResult& child);

}  // namespace quenvail::testsupport
