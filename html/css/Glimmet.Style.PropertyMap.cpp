// The flat map of declared values: a style holds a few dozen values at most as a rule, so
// a scan finds them faster than hashing; a style with many (a long custom-property list)
// gets an index so that each look-up stays constant.

#include "html/css/Glimmet.Style.h"

#include <algorithm>

namespace quenvail::html {

namespace {

// Up to this many entries a scan finds an id; past it the index does.
constexpr size_t kScanLimit = 16;
// The first allocation holds this many entries, unless the style was given its size: most
// styles never grow past it.
constexpr size_t kFirstCapacity = 8;

uint64_t IdBit(int32_t id) { return uint64_t{1} << (static_cast<uint32_t>(id) & 63); }

size_t SlotOf(int32_t id, size_t mask) {
    return static_cast<size_t>((static_cast<uint32_t>(id) * 0x9E3779B1u) >> 7) & mask;
}

}  // namespace

void TGlimmetPropertyMap::clear() {
    entries_.clear();
    slots_.clear();
    idBits_ = 0;
}

bool TGlimmetPropertyMap::LiesIn(const TGlimmetSelectorArena& arena) const {
    return arena.HoldsElements(entries_) && arena.HoldsElements(slots_);
}

size_t TGlimmetPropertyMap::IndexOf(int32_t id) const {
    if ((idBits_ & IdBit(id)) == 0) return entries_.size();
    if (slots_.empty()) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == id) return i;
        return entries_.size();
    }
    const size_t mask = slots_.size() - 1;
    for (size_t slot = SlotOf(id, mask);; slot = (slot + 1) & mask) {
        const uint32_t entry = slots_[slot];
        if (entry == 0) return entries_.size();
        if (entries_[entry - 1].first == id) return entry - 1;
    }
}

void TGlimmetPropertyMap::AddToIndex(size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t slot = SlotOf(entries_[entry].first, mask);
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<uint32_t>(entry + 1);
}

void TGlimmetPropertyMap::Reindex() {
    // At most half the slots in use keeps the probes short.
    size_t capacity = 64;
    while (capacity < entries_.size() * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    for (size_t i = 0; i < entries_.size(); ++i) AddToIndex(i);
}

std::pair<TGlimmetPropertyMap::iterator, bool> TGlimmetPropertyMap::emplace(int32_t id, TGlimmetPropertyValue&& value) {
    const size_t found = IndexOf(id);
    if (found < entries_.size()) return {entries_.begin() + static_cast<std::ptrdiff_t>(found), false};
    append(id, std::move(value));
    return {entries_.end() - 1, true};
}

void TGlimmetPropertyMap::assign(const TGlimmetPropertyMap& other) {
    entries_.clear();
    entries_.reserve(std::max(other.entries_.size(), kFirstCapacity));
    for (const auto& [id, value] : other.entries_) entries_.emplace_back(id, CopyPropertyValue(value));
    slots_ = other.slots_;
    idBits_ = other.idBits_;
}

TGlimmetPropertyValue& TGlimmetPropertyMap::append(int32_t id, TGlimmetPropertyValue&& value) {
    if (entries_.capacity() == 0) entries_.reserve(kFirstCapacity);
    entries_.emplace_back(id, std::move(value));
    idBits_ |= IdBit(id);
    const size_t added = entries_.size() - 1;
    if (entries_.size() > kScanLimit) {
        if (slots_.empty() || entries_.size() * 2 > slots_.size())
            Reindex();
        else
            AddToIndex(added);
    }
    return entries_.back().second;
}

}  // namespace quenvail::html
