#pragma once
// Finding shown windows: the bounded wait for one, and a program's window among several of
// the same title (its main window, its notification icon, its message boxes) by the width
// each is shown at.

#include <chrono>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/DesktopSession.h"

namespace quenvail::testsupport {

// The command that waits until a window matching `pattern` is shown and prints its id:
// `by` is "--name" or "--classname". xdotool's --sync waits without end, so it runs under
// timeout for `patience` (run it with a longer limit, so that timeout ends it first).
inline std::vector<std::string> ShownWindowSearch(const std::string& by, const std::string& pattern,
                                                  std::chrono::seconds patience) {
    return {"timeout", std::to_string(patience.count()), "xdotool", "search", "--sync", "--limit", "1",
            "--onlyvisible", by, pattern};
}

// The first shown window titled exactly `title` whose width lies in [minWidth, maxWidth] and
// whose height is at least minHeight; empty when none is.
inline std::string ShownWindowByWidth(DesktopSession& session, const std::string& title, int minWidth,
                                      int maxWidth = INT_MAX, int minHeight = 0) {
    const ExecResult found = session.Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    std::istringstream ids(found.out);
    for (std::string id; std::getline(ids, id);) {
        const std::string geometry = session.Run({"xdotool", "getwindowgeometry", id}).out;
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos) continue;
        const std::string size = geometry.substr(at + 10);
        const int width = std::stoi(size);
        const size_t by = size.find('x');
        const int height = by == std::string::npos ? 0 : std::stoi(size.substr(by + 1));
        if (width >= minWidth && width <= maxWidth && height >= minHeight) return id;
    }
    return {};
}

}  // namespace quenvail::testsupport
