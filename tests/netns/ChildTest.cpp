/*
 * Builds one command line from `env`, an optional `setpriv` prefix and this binary's own path, has
 * the lab run it in a host, and reads the outcome from the captured output. The environment
 * carries the test's name and parameters in, and RESULT lines on stdout carry findings out. Both
 * directions agree only on text, so a changed prefix or variable must change on the writing and
 * the reading side together.
 */
#include "tests/netns/ChildTest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace quenvail::testsupport {
namespace {

constexpr const char* kChildVariable = "QV_CHILD_TEST";

std::string SelfExe() {
    char path[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length; a
    // failure gives "".
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// True when a user with no relation to the file's owner may run it: every folder on the
// way searchable and the file readable and executable by others.
bool OthersCanRun(const std::string& path) {
    std::filesystem::path p(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) return false;
    // The walk ends before the root folder: for "/home/u/tests" it checks /home/u, then /home.
    for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    return true;
}

}  // namespace

RunnableSelf::RunnableSelf(bool forOthers) : path_(SelfExe()) {
    if (!forOthers || OthersCanRun(path_)) return;
    char folder[] = "/tmp/qv-child-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    // Stored before the copy is attempted, so the destructor removes the folder even when copying
    // fails; path_ then stays the original binary.
    folder_ = folder;
    // mkdtemp creates the folder with mode 0700, which user nobody could not enter.
    chmod(folder_.c_str(), 0755);
    const std::string copy = folder_ + "/tests";
    std::error_code ec;
    std::filesystem::copy_file(path_, copy, ec);
    if (!ec && chmod(copy.c_str(), 0755) == 0) path_ = copy;
}

RunnableSelf::~RunnableSelf() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> AsNobody() {
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
}

ExecResult RunChildTest(NetnsLab& lab, const std::string& host, const std::string& test,
                        const std::vector<std::pair<std::string, std::string>>& params, ChildUser user,
                        std::chrono::milliseconds timeout) {
    std::vector<std::string> argv = {"env", std::string(kChildVariable) + "=" + test};
    for (const auto& [key, value] : params) argv.push_back(key + "=" + value);
    const bool nobody = user == ChildUser::Nobody;
    if (nobody) {
        const std::vector<std::string> prefix = AsNobody();
        argv.insert(argv.end(), prefix.begin(), prefix.end());
    }
    // Has to live until Exec returns, because its destructor deletes the copy the child runs from.
    const RunnableSelf self(nobody);
    argv.insert(argv.end(), {self.Path(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    return lab.Exec(host, argv, timeout);
}

void ExpectChildPassed(const ExecResult& child) {
    EXPECT_TRUE(child.Ok()) << child.Describe() << "\n" << child.out;
    // The exit status is not enough: a skipped test, or a filter that matches nothing, also exits
    // with 0.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
}

bool IsChildFor(const std::string& test) {
    const char* value = std::getenv(kChildVariable);
    return value != nullptr && test == value;
}

std::string ChildParam(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

void ChildReport(const std::string& line) {
    std::printf("RESULT %s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::string> ChildResults(const ExecResult& child) {
    std::vector<std::string> lines;
    std::istringstream in(child.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RESULT ", 0) == 0) lines.push_back(line.substr(7));
    return lines;
}

}  // namespace quenvail::testsupport
