#pragma once
// Running this test binary again as a child inside a lab host: through `ip netns exec`,
// so that it sees the host's own /etc/resolv.conf, and optionally as user nobody with no
// capabilities. The child runs one disabled gtest (so that it never runs on its own) that
// does its part only when the environment names it, and prints "RESULT ..." lines for the
// parent to check.

#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// True when a user with no relation to the file's owner may run it: every folder on the
// way searchable and the file readable and executable by others.
inline bool OthersCanRun(const std::string& path) {
    std::filesystem::path p(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) return false;
    for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    return true;
}

// The test binary at a path that user nobody can run: itself, or a copy in a folder of
// its own (removed with this object) when the build tree is closed to others.
class TRunnableSelf {
public:
    explicit TRunnableSelf(bool forOthers) : Path(SelfExe()) {
        if (!forOthers || OthersCanRun(Path)) return;
        char folder[] = "/tmp/qv-net-child-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        Folder = folder;
        chmod(Folder.c_str(), 0755);
        const std::string copy = Folder + "/tests";
        std::error_code ec;
        std::filesystem::copy_file(Path, copy, ec);
        if (!ec && chmod(copy.c_str(), 0755) == 0) Path = copy;
    }
    ~TRunnableSelf() {
        std::error_code ec;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, ec);
    }
    TRunnableSelf(const TRunnableSelf&) = delete;
    TRunnableSelf& operator=(const TRunnableSelf&) = delete;

    std::string Path;

private:
    std::string Folder;
};

inline testsupport::ExecResult RunChild(testsupport::NetnsLab& lab, const std::string& host, const std::string& test,
                                        const std::vector<std::pair<std::string, std::string>>& params,
                                        bool unprivileged) {
    std::vector<std::string> argv = {"env", std::string(kChildVariable) + "=" + test};
    for (const auto& [key, value] : params) argv.push_back(key + "=" + value);
    if (unprivileged)
        argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"});
    const TRunnableSelf self(unprivileged);
    argv.insert(argv.end(), {self.Path, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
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
