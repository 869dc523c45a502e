#pragma once
// Runs one disabled test of the running test binary as a child process inside a lab host's
// namespace (`ip netns exec`), so that it sees the host's /etc/netns files (resolv.conf,
// hosts); a thread that joins a namespace still sees the machine's own /etc. The child
// test finds its settings in QV_SOCKETS_CHILD and skips when they are missing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/netns/NetnsLab.h"

namespace quenvail::net::testing {

inline void RunChildTest(testsupport::NetnsLab& lab, const std::string& host, const std::string& test,
                         const std::string& settings) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    testsupport::ExecResult r =
        lab.Exec(host, {"env", "QV_SOCKETS_CHILD=" + settings, self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                 std::chrono::seconds(30));
    EXPECT_TRUE(r.Ok()) << r.Describe() << "\n" << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
}

// The settings the parent passed, or nullptr when this is not a child run.
inline const char* ChildTestSettings() { return std::getenv("QV_SOCKETS_CHILD"); }

}  // namespace quenvail::net::testing
