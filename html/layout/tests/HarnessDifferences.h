#pragma once
// What the layout comparisons share: the pages of a folder, the difference lines a
// reference script prints, and the committed list they must equal, so that a listed
// difference that disappears fails as an unlisted one that appears does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::html::layouttest {

// The .html files of a folder, sorted.
inline std::vector<std::string> Pages(const std::string& folder) {
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".html") pages.push_back(entry.path().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

inline std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// The "PAGE ID" keys of a committed list: one per line before " | " and the rule that
// explains it; "#" lines are comments.
inline std::set<std::string> KnownDifferences(const std::string& listFile) {
    std::set<std::string> known;
    std::ifstream in(listFile);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t bar = line.find(" | ");
        known.insert(line.substr(0, bar));
    }
    return known;
}

inline void ExpectTheListedDifferences(const std::set<std::string>& found, const std::string& listFile) {
    const std::set<std::string> known = KnownDifferences(listFile);
    for (const std::string& difference : found)
        EXPECT_TRUE(known.count(difference)) << "an unlisted difference: " << difference;
    for (const std::string& listed : known)
        EXPECT_TRUE(found.count(listed)) << "a listed difference is gone: " << listed;
}

}  // namespace quenvail::html::layouttest
