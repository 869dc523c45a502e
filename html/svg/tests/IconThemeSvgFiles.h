#pragma once
// The SVG files of the installed Adwaita and Tango icon themes: real-world documents that the
// reader's differential test and the loading benchmark both run over.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::html::test {

// Paths of every .svg file under the themes' folders, sorted so runs see them in one order;
// empty when neither theme is installed.
inline std::vector<std::string> IconThemeSvgPaths() {
    std::vector<std::string> paths;
    for (const char* theme : {"/usr/share/icons/Adwaita", "/usr/share/icons/Tango"}) {
        if (!std::filesystem::is_directory(theme)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(theme))
            if (entry.is_regular_file() && entry.path().extension() == ".svg") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace quenvail::html::test
