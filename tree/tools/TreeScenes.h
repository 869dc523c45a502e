/*
 * Builds small trees ready to paint and keeps a table of named setups that fill them. A caller
 * makes a fresh TSceneTree, looks up a setup in Scenes(), runs it on that tree and then paints.
 * Setups add nodes through Add, which stores their cell texts in a map; when the tree asks for a
 * text, the OnGetText handler reads it from there.
 */
#pragma once
// The scenes the tree-render tool paints and the painting tests check: a string tree of
// device rows in a 240 x 160 window, each scene setting what it shows.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Palette.h"
#include "tree/tools/HeadlessTreeHost.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree::render {

constexpr int32_t kSceneWidth = 240, kSceneHeight = 160;

// A tree whose cells show "<row> / <column>" texts unless a scene sets its own.
struct TSceneTree {
    // Must stay declared before tree, which is built on it: members are destroyed in reverse
    // order, so the host outlives the tree.
    THeadlessTreeHost host;
    TRamulStringTree tree{host};
    std::map<PRamulNode, std::vector<std::string>> texts;

    TSceneTree() {
        host.clientSize = {kSceneWidth, kSceneHeight};
        host.focused = true;
        tree.SetDefaultNodeHeight(20);
        // The handler captures this, so a TSceneTree has to stay where it was built.
        tree.OnGetText = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType type,
                                std::string& text) {
            if (type == TRSTTextType::ttStatic) return;
            const auto found = texts.find(node);
            if (found == texts.end()) return;
            // A negative column reads the first cell. With the cells {"Lamp"}, column -1 gives
            // "Lamp" and column 1 an empty text.
            const size_t index = column < 0 ? 0 : static_cast<size_t>(column);
            text = index < found->second.size() ? found->second[index] : std::string();
        };
    }
    PRamulNode Add(PRamulNode parent, std::vector<std::string> cells) {
        const PRamulNode node = tree.AddChildNode(parent);
        // The key is the new node itself, so a text asked for during AddChildNode finds no entry
        // and is left unchanged.
        texts[node] = std::move(cells);
        return node;
    }
    void AddColumns(std::initializer_list<int32_t> widths) {
        for (const int32_t width : widths) tree.Header().Columns().Add().SetWidth(width);
    }
    void ShowHeader(int32_t height) {
        // This is a copy; the change reaches the header through SetOptions, and options already
        // set are kept.
        auto options = tree.Header().Options();
        options.Include(TRTHeaderOption::hoVisible);
        tree.Header().SetOptions(options);
        tree.Header().SetHeight(height);
    }
    void IncludePaint(std::initializer_list<TRTPaintOption> add) {
        auto options = tree.TreeOptions().PaintOptions();
        for (const TRTPaintOption o : add) options.Include(o);
        tree.TreeOptions().SetPaintOptions(options);
    }
};

using TSceneSetup = std::function<void(TSceneTree&)>;

// Every scene of the tool, by name.
inline const std::map<std::string, TSceneSetup>& Scenes() {
    // Built once, on the first call, so iterators from separate calls belong to one map and can be
    // compared. The map sorts by name, whatever the order here.
    static const std::map<std::string, TSceneSetup> scenes{
        {"empty-message",
         [](TSceneTree& s) {
             s.ShowHeader(24);
             s.tree.SetEmptyListMessage("No devices found");
         }},
        {"all-filtered",
         [](TSceneTree& s) {
             s.tree.SetEmptyListMessage("No devices found");
             s.tree.SetNodeFiltered(s.Add(nullptr, {"Router"}), true);
         }},
        {"bands",
         [](TSceneTree& s) {
             s.tree.Colors().Set(TRTColorIndex::OddRowColor, widgets::RGBToColor(255, 0, 0));
             s.tree.Colors().Set(TRTColorIndex::EvenRowColor, widgets::clNone);
             const PRamulNode first = s.Add(nullptr, {"Kitchen"});
             s.Add(first, {"Lamp"});
             s.Add(nullptr, {"Garage"});
             s.Add(nullptr, {"Office"});
             s.tree.ToggleNode(first);
         }},
        {"grid-columns",
         [](TSceneTree& s) {
             // The columns take 180 of the 240 pixels, leaving 60 to their right without a column.
             s.AddColumns({80, 100});
             s.IncludePaint({TRTPaintOption::toShowVertGridLines, TRTPaintOption::toFullVertGridLines});
             s.Add(nullptr, {"10.0.0.1", "Router"});
             s.Add(nullptr, {"10.0.0.2", "Printer"});
         }},
        {"group-rows",
         [](TSceneTree& s) {
             s.AddColumns({80, 80});
             // The columns must exist before they are indexed, so AddColumns comes first.
             s.tree.Header().Columns()[0].SetGroupText("Device");
             s.tree.Header().Columns()[1].SetGroupText("Device");
             s.ShowHeader(40);
             s.tree.Colors().Set(TRTColorIndex::OddRowColor, widgets::RGBToColor(255, 0, 0));
             s.Add(nullptr, {"10.0.0.1", "Router"});
             s.Add(nullptr, {"10.0.0.2", "Printer"});
         }},
        {"tree-lines",
         [](TSceneTree& s) {
             s.IncludePaint({TRTPaintOption::toShowRoot, TRTPaintOption::toShowRootTreeLines,
                             TRTPaintOption::toShowTreeLines, TRTPaintOption::toShowButtons});
             const PRamulNode home = s.Add(nullptr, {"Home"});
             const PRamulNode shelf = s.Add(home, {"Shelf"});
             s.Add(shelf, {"Lamp"});
             s.Add(nullptr, {"Guest"});
             // Runs after the last Add, so that Shelf and Lamp, two levels below Home, are there
             // to expand.
             s.tree.FullExpand();
         }},
    };
    return scenes;
}

}  // namespace quenvail::tree::render
