#pragma once
// Walk records: a value that names a tree, an order and its parameters, stepped with
// Step(current) or enumerated with a range-for loop. Included by Ramulet.Core.h.

#include <cstdint>
#include <iterator>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

enum class TRTNodeWalkMode : uint8_t {
    wmAllNodes,
    wmCheckedNodes,
    wmChildNodes,
    wmInitializedNodes,
    wmLeafNodes,
    wmLevelNodes,
    wmNoInitNodes,
    wmSelectedNodes,
    wmVisibleNodes,
    wmVisibleChildNodes,
    wmVisibleChildNodesNoInit,
    wmVisibleNodesNoInit,
};

struct TRTNodeWalk {
    TRTNodeWalkMode Mode = TRTNodeWalkMode::wmAllNodes;
    TBaseRamulTree* Tree = nullptr;
    bool ChildrenAbove = false;
    PRamulNode Node = nullptr;  // start node, or the parent of a child walk
    uint32_t Level = 0;
    TCheckState CheckState{};
    bool IncludeFiltered = false;  // the first node only; later steps return shown nodes

    // The walk's first node for nil, else the node after current.
    PRamulNode Step(PRamulNode current) const;

    // The enumerator: positioned before the first node until MoveNext.
    struct Enumerator {
        const TRTNodeWalk* Walk = nullptr;
        PRamulNode Current = nullptr;
        bool More = true;
        bool MoveNext() {
            Current = Walk->Step(Current);
            More = Current != nullptr;
            return More;
        }
    };
    Enumerator GetEnumerator() const { return Enumerator{this}; }

    // Range-for support over the same steps.
    struct Iterator {
        using iterator_category = std::input_iterator_tag;
        using value_type = PRamulNode;
        using difference_type = std::ptrdiff_t;
        const TRTNodeWalk* Walk = nullptr;
        PRamulNode Current = nullptr;
        PRamulNode operator*() const { return Current; }
        Iterator& operator++() {
            Current = Walk->Step(Current);
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return Current == nullptr; }
    };
    Iterator begin() const { return Iterator{this, Step(nullptr)}; }
    std::default_sentinel_t end() const { return {}; }
};

}  // namespace quenvail::tree
