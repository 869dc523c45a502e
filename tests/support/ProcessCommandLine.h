#pragma once
// A running process's command line as the kernel keeps it, one word an entry; empty once the
// process has gone.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// `pid` is a process id or "self".
inline std::vector<std::string> ProcessCommandLine(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

}  // namespace quenvail::testsupport
