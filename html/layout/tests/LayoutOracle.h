#pragma once
// Where the layout comparisons and the flex benchmark find their geometry oracle:
// taffy-layout under node, installed by tests/setup_layout_oracle.sh into a cache folder
// outside the source tree, and the node scripts beside this header that run it.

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
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.cache/quenvail/layout-oracle";
}

// The node program on PATH, or "" when there is none.
inline std::string NodeProgram() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "node";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return "";
}

// Why the oracle cannot run here, or "" when it can.
inline std::string LayoutOracleMissing() {
    if (NodeProgram().empty()) return "node is not installed (Debian's nodejs)";
    const std::string cache = LayoutOracleCache();
    if (!std::filesystem::exists(cache + "/node_modules/taffy-layout/package.json"))
        return "taffy-layout is not in " + cache + " (run html/layout/tests/setup_layout_oracle.sh)";
    return "";
}

}  // namespace quenvail::html::layouttest
