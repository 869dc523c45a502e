#pragma once
// The tree construction conformance cases (html5lib-tests' tree-construction/*.dat) and
// the committed list of the cases that do not apply to this builder.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/SharedTestData.h"

namespace quenvail::html::treetext {

struct TreeCase {
    std::string key;        // "file.dat index", the index counted from 0 in its file
    std::string input;
    std::string context;    // the fragment's context ("td", "svg path"); empty for a document
    bool fragment = false;
    bool scriptOn = false;
    std::string expected;   // the "| <tag>" lines as the file has them
};

// Every case of every .dat file directly in the folder (the scripted/ folder is not read:
// its cases need scripting).
inline std::vector<TreeCase> ReadTreeCases(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".dat") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<TreeCase> cases;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        size_t index = 0;
        for (size_t i = 0; i < lines.size();) {
            if (lines[i] != "#data" || (i > 0 && !lines[i - 1].empty())) {
                ++i;
                continue;
            }
            TreeCase c;
            c.key = path.filename().string() + " " + std::to_string(index++);
            std::string section;
            std::vector<std::string> data, document;
            for (++i; i < lines.size(); ++i) {
                const std::string& l = lines[i];
                if (l == "#data" && !document.empty() && document.back().empty()) break;
                const bool inData = section.empty() || section == "#data";
                const bool header = inData ? l == "#errors"
                                           : (l == "#errors" || l == "#new-errors" || l == "#document-fragment" ||
                                              l == "#script-on" || l == "#script-off" || l == "#document");
                if (header && section != "#document") {
                    section = l;
                    if (l == "#script-on") c.scriptOn = true;
                    continue;
                }
                if (section.empty() || section == "#data") {
                    section = "#data";
                    data.push_back(l);
                } else if (section == "#document-fragment") {
                    c.fragment = true;
                    c.context = l;
                    section = "#fragment-read";
                } else if (section == "#document") {
                    document.push_back(l);
                }
            }
            for (size_t k = 0; k < data.size(); ++k) c.input += (k ? "\n" : "") + data[k];
            while (!document.empty() && document.back().empty()) document.pop_back();
            for (const std::string& l : document) c.expected += l + "\n";
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// "file.dat index" (index may be "*" for the whole file), a tab and the reason.
inline std::map<std::string, std::string> ReadTreeSkips(const std::string& path) {
    std::map<std::string, std::string> skips;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        skips[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return skips;
}

inline const std::string* SkipReason(const std::map<std::string, std::string>& skips, const TreeCase& c) {
    auto it = skips.find(c.key);
    if (it == skips.end()) it = skips.find(c.key.substr(0, c.key.find(' ')) + " *");
    return it == skips.end() ? nullptr : &it->second;
}

inline const std::string kTreeSkipsPath =
    std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/tests/data/html5lib-tree-skips.txt";

}  // namespace quenvail::html::treetext
