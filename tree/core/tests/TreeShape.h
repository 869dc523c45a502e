#pragma once
// Test helpers for the property tests: a small tree of mixed states made through the tree's
// own initialisation events, and the height totals and shown-node count worked out afresh
// from the node states, to hold the tree's incremental figures against.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree::testing {

inline uint32_t LevelOf(TBaseRamulTree& tree, PRamulNode node) {
    uint32_t level = 0;
    for (PRamulNode p = tree.NodeParent(node); p; p = tree.NodeParent(p)) ++level;
    return level;
}

// Six top-level nodes of three children each; the first child of each has two children.
// Even top-level nodes and every first child are expanded; some nodes of each level are
// filtered. Every node is initialised.
inline void BuildMixedTree(TBaseRamulTree& tree) {
    using enum TRamulNodeInitState;
    tree.OnInitNode = [](TBaseRamulTree* sender, PRamulNode, PRamulNode node, TRamulNodeInitStates& states) {
        const uint32_t level = LevelOf(*sender, node);
        const uint32_t i = node->Index;
        if (level == 0) {
            states.Include(ivsHasChildren);
            if (i % 2 == 0) states.Include(ivsExpanded);
            if (i == 1 || i == 4) states.Include(ivsFiltered);
        } else if (level == 1) {
            if (i == 0) {
                states.Include(ivsHasChildren);
                states.Include(ivsExpanded);
            }
            if (i == 2) states.Include(ivsFiltered);
        } else if (i == 1) {
            states.Include(ivsFiltered);
        }
    };
    tree.OnInitChildren = [](TBaseRamulTree* sender, PRamulNode node, uint32_t& count) {
        count = LevelOf(*sender, node) == 0 ? 3 : 2;
    };
    tree.SetRootNodeCount(6);
    tree.InitChildNodes(nullptr, true);
}

// Every existing node, parents before children, found without recursion.
inline std::vector<PRamulNode> AllNodes(TBaseRamulTree& tree) {
    std::vector<PRamulNode> nodes;
    std::vector<PRamulNode> pending;
    for (PRamulNode n = tree.RootNode()->LastChild; n; n = n->PrevSibling) pending.push_back(n);
    while (!pending.empty()) {
        PRamulNode n = pending.back();
        pending.pop_back();
        nodes.push_back(n);
        for (PRamulNode c = n->LastChild; c; c = c->PrevSibling) pending.push_back(c);
    }
    return nodes;
}

struct TShownFigures {
    std::unordered_map<PRamulNode, uint32_t> totalHeight;  // the root included
    uint32_t visibleCount = 0;
};

// The figures as the node states, heights and the filter option make them.
inline TShownFigures RecomputeShown(TBaseRamulTree& tree) {
    using enum TRamulNodeState;
    const bool showFiltered = tree.TreeOptions().PaintOptions().Contains(TRTPaintOption::toShowFilteredNodes);
    const auto filteredOut = [&](PRamulNode n) { return n->States.Contains(vsFiltered) && !showFiltered; };
    TShownFigures f;
    const std::vector<PRamulNode> nodes = AllNodes(tree);
    std::unordered_map<PRamulNode, bool> fullyVisible;
    PRamulNode root = tree.RootNode();
    fullyVisible[root] = true;
    for (PRamulNode n : nodes) {
        const bool parentShows = fullyVisible[n->Parent] && n->Parent->States.Contains(vsExpanded);
        fullyVisible[n] = parentShows && n->States.Contains(vsVisible);
        if (fullyVisible[n] && !filteredOut(n)) ++f.visibleCount;
    }
    f.totalHeight[root] = root->NodeHeight;
    for (PRamulNode n : nodes) f.totalHeight[n] = filteredOut(n) ? 0 : n->NodeHeight;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        PRamulNode n = *it;
        if (n->Parent->States.Contains(vsExpanded) && n->States.Contains(vsVisible))
            f.totalHeight[n->Parent] += f.totalHeight[n];
    }
    return f;
}

// Compares the tree's figures with the recomputed ones; an empty result means they agree.
inline std::string ShownFiguresMismatch(TBaseRamulTree& tree) {
    const TShownFigures f = RecomputeShown(tree);
    if (f.visibleCount != tree.VisibleCount())
        return "VisibleCount " + std::to_string(tree.VisibleCount()) + " instead of " + std::to_string(f.visibleCount);
    for (const auto& [node, height] : f.totalHeight)
        if (node->TotalHeight != height)
            return "TotalHeight " + std::to_string(node->TotalHeight) + " instead of " + std::to_string(height) +
                   " at level " + std::to_string(node == tree.RootNode() ? -1 : int(LevelOf(tree, node))) +
                   " index " + std::to_string(node->Index);
    return {};
}

}  // namespace quenvail::tree::testing
