#pragma once
// The selectors of a sheet filed under one key each (an id, a class or a tag name): every
// key's selectors in sheet order, all keys' lists in one array, found through a flat
// open-addressed table of the keys. A sheet fills it once, after its cascade sort, and an
// element asks it for a few keys each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quenvail::html {

class TGlimmetCssSelector;

// The selectors filed under one key, in sheet order.
using TGlimmetSelectorRefs = std::span<TGlimmetCssSelector* const>;

class TGlimmetSelectorIndex {
public:
    struct TItem {
        int32_t key;
        TGlimmetCssSelector* selector;
    };

    // Files the items in their order; what the index held before is dropped.
    void Build(const std::vector<TItem>& items);
    void Clear();
    // The list of that key; nullptr when no selector has it.
    const TGlimmetSelectorRefs* Find(int32_t key) const;

private:
    struct TEntry {
        int32_t key;
        TGlimmetSelectorRefs refs;
    };
    static constexpr uint32_t kEmptySlot = UINT32_MAX;

    size_t SlotOf(int32_t key) const;
    // The entry of the key, made (with an empty list) when it is new.
    uint32_t EntryOf(int32_t key);

    std::vector<uint32_t> slots_;  // entry numbers; a power of two, at most half used
    std::vector<TEntry> entries_;  // in the order their keys first came
    std::vector<TGlimmetCssSelector*> refs_;
};

}  // namespace quenvail::html
