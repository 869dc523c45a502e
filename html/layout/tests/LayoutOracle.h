#pragma once
// Where the layout comparisons and the flex benchmark find their geometry oracle:
// taffy-layout under node, installed by `make deps` (tests/setup_layout_oracle.sh) into a
// cache folder under the build folder, and the node scripts beside this header that run it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenvail::html::layouttest {

inline const std::string kOracleScripts = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/";

// The folder holding node_modules/taffy-layout (QUENVAIL_LAYOUT_ORACLE_CACHE moves it, as
// it moves the install script's target).
inline std::string LayoutOracleCache() {
    if (const char* env = std::getenv("QUENVAIL_LAYOUT_ORACLE_CACHE")) return env;
    return std::string(QUENVAIL_SOURCE_DIR) + "/build/layout-oracle";
}

// A program on PATH, or "" when there is none.
inline std::string ProgramOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return "";
}

inline std::string NodeProgram() { return ProgramOnPath("node"); }

// Why the oracle cannot run on this machine (no node or npm to install and run it), or ""
// when it can.
inline std::string LayoutOracleMissing() {
    if (NodeProgram().empty() || ProgramOnPath("npm").empty()) return "node or npm is not installed (Debian's nodejs)";
    return "";
}

// Why the installed oracle is not there although it could be, or "" when it is: the
// comparisons fail then rather than skip, so that a missing install does not pass unseen.
inline std::string LayoutOracleNotInstalled() {
    const std::string cache = LayoutOracleCache();
    if (!std::filesystem::exists(cache + "/node_modules/taffy-layout/package.json"))
        return "taffy-layout is not in " + cache + " (run make deps)";
    return "";
}

}  // namespace quenvail::html::layouttest
