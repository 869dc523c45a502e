#pragma once
// Running this test binary again as a child inside a lab host: through `ip netns exec`,
// so that it sees the host's own /etc/resolv.conf, and optionally as user nobody with no
// capabilities. The child runs one disabled gtest (so that it never runs on its own) that
// does its part only when the environment names it, and prints "RESULT ..." lines for the
// parent to check.

#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::net::testing {

inline constexpr const char* kChildVariable = "QV_NET_CHILD";

inline std::string SelfExe() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// True in the child that was started to run this test ("Suite.DISABLED_Name").
inline bool IsChildFor(const std::string& test) {
    const char* value = std::getenv(kChildVariable);
    return value != nullptr && test == value;
}

inline std::string ChildParam(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline void ChildReport(const std::string& line) {
    std::printf("RESULT %s\n", line.c_str());
    std::fflush(stdout);
}

inline testsupport::ExecResult RunChild(testsupport::NetnsLab& lab, const std::string& host, const std::string& test,
                                        const std::vector<std::pair<std::string, std::string>>& params,
                                        bool unprivileged) {
    std::vector<std::string> argv = {"env", std::string(kChildVariable) + "=" + test};
    for (const auto& [key, value] : params) argv.push_back(key + "=" + value);
    if (unprivileged)
        argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"});
    argv.push_back(SelfExe());
    argv.push_back("--gtest_also_run_disabled_tests");
    argv.push_back("--gtest_filter=" + test);
    return lab.Exec(host, argv, std::chrono::seconds(30));
}

// The child's RESULT lines, without the prefix.
inline std::vector<std::string> ChildResults(const testsupport::ExecResult& result) {
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RESULT ", 0) == 0) lines.push_back(line.substr(7));
    return lines;
}

}  // namespace quenvail::net::testing
