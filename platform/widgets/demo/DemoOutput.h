#pragma once
// How the demo programs tell their desktop tests what happened: one line "demo: ..." on
// standard output, flushed at once, because the test reads it while the demo runs.

#include <cstdio>
#include <string>

namespace quenvail::widgets::demos {

inline void Say(const std::string& line) {
    std::printf("demo: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace quenvail::widgets::demos
