#pragma once
// The pages of the HTML benchmarks, made once per run by make_bench_pages.py (beside this
// file) in a temporary folder: the device list of thousands of table rows, article text
// with inline markup, comments and a few bad bytes, and a page heavy with script and style.

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::bench {

struct TPage {
    std::string name;
    std::string bytes;
};

inline const std::vector<TPage>& Pages() {
    static const std::vector<TPage> pages = [] {
        testsupport::TempFolder folder("qv-htmlbench");
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/benchmarks/make_bench_pages.py";
        const auto run = testsupport::RunProcess({testsupport::kPython3, script, folder.Path()}, std::chrono::seconds(120));
        if (!run.Ok()) throw std::runtime_error("make_bench_pages.py failed: " + run.Describe());
        std::vector<TPage> result;
        std::istringstream names(run.out);
        std::string name;
        while (std::getline(names, name)) {
            std::ifstream file(folder / name, std::ios::binary);
            result.push_back({name, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
        }
        return result;
    }();
    return pages;
}

// The device list page, the one most of the styling benchmarks work on.
inline const std::string& DevicesPage() {
    for (const TPage& page : Pages())
        if (page.name == "devices.html") return page.bytes;
    throw std::runtime_error("make_bench_pages.py wrote no devices.html");
}

}  // namespace quenvail::html::bench
