// tree-render: paints the tree's scenes headless into PNG files, one per scene and device
// scale, for looking at what the painting tests check.
//
//   tree-render <output folder> [scene...]
// Without scene names every scene is painted at the scales 1, 1.5 and 2, as
// <scene>@<scale>.png. Unknown scene names are reported and skipped.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tree/tools/TreeRenderSurface.h"
#include "tree/tools/TreeScenes.h"

using namespace quenvail::tree::render;

// In the sanitizer build: fontconfig keeps a pattern's elements through offsets, which the
// leak checker takes for lost (see html/canvas/tests/LeakSuppressions.cpp).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tree-render <output folder> [scene...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tree-render: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty())
        for (const auto& [name, setup] : Scenes()) names.push_back(name);
    int failures = 0;
    for (const std::string& name : names) {
        const auto scene = Scenes().find(name);
        if (scene == Scenes().end()) {
            std::fprintf(stderr, "tree-render: no scene named %s\n", name.c_str());
            ++failures;
            continue;
        }
        for (const char* scale : {"1", "1.5", "2"}) {
            TSceneTree tree;
            scene->second(tree);
            TRenderSurface surface(kSceneWidth, kSceneHeight, std::stod(scale));
            surface.Paint(tree.tree);
            const std::filesystem::path file = folder / (name + "@" + scale + ".png");
            if (!surface.WritePng(file)) {
                std::fprintf(stderr, "tree-render: cannot write %s\n", file.c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
