#pragma once
// The conformance data the project did not write (html5lib-tests, css-parsing-tests,
// JSONTestSuite) lies in a shared folder beside the repository. Tests that use it find it
// here and skip when it is absent.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// The folder of the shared test data named by a path below it: under $QUENVAIL_TESTDATA,
// beside the repository, or beside the folder of worktrees that holds it.
inline std::optional<std::filesystem::path> SharedTestData(const std::string& folder) {
    std::vector<std::string> roots;
    if (const char* env = std::getenv("QUENVAIL_TESTDATA")) roots.push_back(env);
    const std::string source = QUENVAIL_SOURCE_DIR;
    roots.push_back(source + "/../shared/testdata");
    roots.push_back(source + "/../../shared/testdata");
    for (const std::string& root : roots)
        if (std::filesystem::is_directory(root + "/" + folder)) return std::filesystem::canonical(root + "/" + folder);
    return std::nullopt;
}

}  // namespace quenvail::testsupport
