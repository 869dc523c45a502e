#include "html/css/Glimmet.SelectorIndex.h"

#include <bit>

namespace quenvail::html {

size_t TGlimmetSelectorIndex::SlotOf(int32_t key) const {
    // Ids are small consecutive numbers: spread them over the table.
    return (static_cast<uint32_t>(key) * 0x9E3779B1u) & (slots_.size() - 1);
}

uint32_t TGlimmetSelectorIndex::EntryOf(int32_t key) {
    for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
        uint32_t& slot = slots_[i];
        if (slot == kEmptySlot) {
            slot = static_cast<uint32_t>(entries_.size());
            entries_.push_back({key, {}});
            return slot;
        }
        if (entries_[slot].key == key) return slot;
    }
}

void TGlimmetSelectorIndex::Build(const std::vector<TItem>& items) {
    Clear();
    if (items.empty()) return;
    // No more keys than items, so twice the items' count keeps the table at most half used.
    slots_.assign(std::bit_ceil(items.size() * 2), kEmptySlot);
    // First each key's count, then its list's place in the one array, then the array filled
    // in item order, which keeps each list in sheet order.
    std::vector<uint32_t> entryOfItem(items.size());
    std::vector<uint32_t> counts;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t entry = EntryOf(items[i].key);
        if (entry == counts.size()) counts.push_back(0);
        ++counts[entry];
        entryOfItem[i] = entry;
    }
    std::vector<uint32_t> next(entries_.size());
    uint32_t start = 0;
    for (size_t entry = 0; entry < entries_.size(); ++entry) {
        next[entry] = start;
        start += counts[entry];
    }
    refs_.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) refs_[next[entryOfItem[i]]++] = items[i].selector;
    for (size_t entry = 0; entry < entries_.size(); ++entry) {
        const uint32_t end = next[entry];
        entries_[entry].refs = TGlimmetSelectorRefs(refs_.data() + (end - counts[entry]), counts[entry]);
    }
}

void TGlimmetSelectorIndex::Clear() {
    slots_.clear();
    entries_.clear();
    refs_.clear();
}

const TGlimmetSelectorRefs* TGlimmetSelectorIndex::Find(int32_t key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
        const uint32_t slot = slots_[i];
        if (slot == kEmptySlot) return nullptr;
        if (entries_[slot].key == key) return &entries_[slot].refs;
    }
}

}  // namespace quenvail::html
