// Selector records, specificity, the cascade sort and the chain queries.

#include "html/css/Glimmet.CssSelector.h"

#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace quenvail::html {

int32_t CompareSpecificity(const TGlimmetSpecificity& x, const TGlimmetSpecificity& y) {
    if (x.a != y.a) return x.a - y.a;
    if (x.b != y.b) return x.b - y.b;
    if (x.c != y.c) return x.c - y.c;
    return x.d - y.d;
}

void AddSpecificity(TGlimmetSpecificity& total, const TGlimmetSpecificity& add) {
    total.a += add.a;
    total.b += add.b;
    total.c += add.c;
    total.d += add.d;
}

TGlimmetAttrSelector::TGlimmetAttrSelector(TGlimmetSelectorKind kind, std::string_view name)
    : Kind(kind),
      PrefixId(EmptyNameId),
      NameId(kind == TGlimmetSelectorKind::Class || kind == TGlimmetSelectorKind::Id ? InternString(name)
                                                                                     : GetStringId(name)) {}

TGlimmetAttrSelector::TGlimmetAttrSelector(TGlimmetSelectorKind kind, int32_t nameId)
    : Kind(kind), PrefixId(EmptyNameId), NameId(nameId) {}

TGlimmetCompoundSelector::TGlimmetCompoundSelector() : PrefixId(EmptyNameId), TagId(UniversalTagId) {}

TGlimmetCssSelector::TGlimmetCssSelector() : Compound(std::make_unique<TGlimmetCompoundSelector>()) {}

TGlimmetCssSelector::TGlimmetCssSelector(std::unique_ptr<TGlimmetCompoundSelector> compound)
    : Compound(std::move(compound)) {}

TGlimmetCssSelector::~TGlimmetCssSelector() {
    std::unique_ptr<TGlimmetCssSelector> next = std::move(Left);
    while (next) next = std::move(next->Left);
}

TGlimmetSelectorListBox BoxSelectorList(TGlimmetCssSelectorList&& list) {
    return MakeRecordBox<TGlimmetCssSelectorList, TGlimmetSelectorArena>(std::move(list));
}

bool ChainLiesIn(const TGlimmetCssSelector& selector, const TGlimmetSelectorArena& arena) {
    // Argument lists nest no deeper than the functions they were read from, which the
    // parser bounds; the left chain has no bound and is walked link by link.
    for (const TGlimmetCssSelector* link = &selector; link; link = link->Left.get()) {
        if (!link->Compound || !arena.Holds(link) || !arena.Holds(link->Compound.get())) return false;
        const TGlimmetSelectorParts& parts = link->Compound->Parts;
        if (!arena.HoldsElements(parts)) return false;
        for (const auto& part : parts) {
            if (!arena.Holds(part.get()) || !arena.HoldsElements(part->Value)) return false;
            if (!part->Arguments) continue;
            if (!arena.Holds(part->Arguments.get()) || !arena.HoldsElements(*part->Arguments)) return false;
            for (const auto& argument : *part->Arguments)
                if (!argument || !ChainLiesIn(*argument, arena)) return false;
        }
    }
    return true;
}

bool IsStructuralPseudoClass(int32_t id) {
    return (id >= psid_root && id <= psid_lang) || id == psid_empty;
}

namespace {

// The specificity of one compound alone; argument selectors are computed on the way.
TGlimmetSpecificity CompoundSpecificity(const TGlimmetCompoundSelector& compound, uint8_t& dynamic) {
    TGlimmetSpecificity result;
    if (compound.TagId != UniversalTagId) result.d = 1;
    for (const auto& part : compound.Parts) {
        if (part->Kind == TGlimmetSelectorKind::PseudoClass && !IsStructuralPseudoClass(part->NameId)) dynamic = 1;
        switch (part->Kind) {
        case TGlimmetSelectorKind::Id: ++result.b; break;
        case TGlimmetSelectorKind::PseudoElement: ++result.d; break;
        default:
            if (part->Kind == TGlimmetSelectorKind::PseudoClass && part->Arguments) {
                if (part->NameId != psid_is && part->NameId != psid_not) ++result.c;
                TGlimmetSpecificity largest;
                for (const auto& argument : *part->Arguments) {
                    argument->CalcSpecificity();
                    if (CompareSpecificity(argument->Specificity, largest) > 0) largest = argument->Specificity;
                    if (argument->IsDynamic) dynamic = 1;
                }
                if (!part->IsWhere) AddSpecificity(result, largest);
            } else {
                ++result.c;
            }
        }
    }
    return result;
}

}  // namespace

void TGlimmetCssSelector::CalcSpecificity() {
    // Each link's total is its own compound's plus its left part's total. The first walk
    // leaves each link its own compound's figures and sums the chain's; the second hands
    // each link the sum of itself and everything left of it, the chain's sum less the links
    // to its right, so that no list of the links is needed.
    TGlimmetSpecificity total;
    int64_t dynamicLinks = 0;
    for (TGlimmetCssSelector* link = this; link; link = link->Left.get()) {
        link->IsDynamic = 0;
        link->Specificity = CompoundSpecificity(*link->Compound, link->IsDynamic);
        AddSpecificity(total, link->Specificity);
        dynamicLinks += link->IsDynamic;
    }
    for (TGlimmetCssSelector* link = this; link; link = link->Left.get()) {
        const TGlimmetSpecificity own = link->Specificity;
        const uint8_t ownDynamic = link->IsDynamic;
        link->Specificity = total;
        link->IsDynamic = dynamicLinks > 0 ? 1 : 0;
        total.a -= own.a;
        total.b -= own.b;
        total.c -= own.c;
        total.d -= own.d;
        dynamicLinks -= ownDynamic;
    }
}

namespace {

// The sort reads each selector once, into a key that also holds its place in the list:
// with the place as the last tie-break no two keys are equal, so an unstable sort of the
// keys gives the stable order (ascending specificity, then Order, then place).
struct TSortKey {
    TGlimmetSpecificity specificity;
    int32_t order;
    uint32_t place;
};

bool KeyBefore(const TSortKey& x, const TSortKey& y) {
    if (const int32_t by = CompareSpecificity(x.specificity, y.specificity); by != 0) return by < 0;
    if (x.order != y.order) return x.order < y.order;
    return x.place < y.place;
}

// Up to this many selectors (the usual candidates of one element) an insertion sort in
// place, which moves only past a selector strictly after, gives the same stable order
// without allocating.
constexpr size_t kInsertionSortLimit = 16;

bool SelectorBefore(const TGlimmetCssSelector& x, const TGlimmetCssSelector& y) {
    if (const int32_t by = CompareSpecificity(x.Specificity, y.Specificity); by != 0) return by < 0;
    return x.Order < y.Order;
}

TGlimmetCssSelector* Release(std::unique_ptr<TGlimmetCssSelector>& pointer) { return pointer.release(); }
TGlimmetCssSelector* Release(TGlimmetCssSelector*& pointer) { return pointer; }

// The specificity in 32 bits, a in the highest byte, when every component fits in a byte.
std::optional<uint32_t> PackedSpecificity(const TGlimmetSpecificity& specificity) {
    constexpr uint32_t kByte = 0xFF;
    const auto fits = [](int32_t value) { return static_cast<uint32_t>(value) <= kByte; };
    if (!fits(specificity.a) || !fits(specificity.b) || !fits(specificity.c) || !fits(specificity.d))
        return std::nullopt;
    return static_cast<uint32_t>(specificity.a) << 24 | static_cast<uint32_t>(specificity.b) << 16 |
           static_cast<uint32_t>(specificity.c) << 8 | static_cast<uint32_t>(specificity.d);
}

// A sheet's list comes in Order already (it numbers its selectors as it adds them), so the
// place breaks ties as Order would, and a key of the packed specificity over the place is
// one number (the place in the low half): fewer bytes to sort and one compare each. Empty
// when some selector stands before a lower Order or has a component past a byte.
template <typename TPointer, typename TAllocator>
std::vector<uint64_t> PackedKeys(const std::vector<TPointer, TAllocator>& list) {
    if (list.size() > UINT32_MAX) return {};
    std::vector<uint64_t> keys(list.size());
    bool packed = true;
    size_t place = 0;
    int32_t previousOrder = 0;
    // A big sheet's selectors lie far apart: each is asked for a few places ahead.
    VisitFetchingAhead(list, [&](const TPointer& selector) {
        if (!packed) return;
        const std::optional<uint32_t> specificity = PackedSpecificity(selector->Specificity);
        if (!specificity || (place > 0 && selector->Order < previousOrder)) {
            packed = false;
            return;
        }
        previousOrder = selector->Order;
        keys[place] = uint64_t{*specificity} << 32 | place;
        ++place;
    });
    if (!packed) keys.clear();
    return keys;
}

// Sorts keys made by PackedKeys. Their low halves already rise, so a stable sort on the
// specificity alone gives their full order: one byte at a time from the lowest, passing over
// a byte that every key shares (a sheet's selectors have few distinct specificities).
void SortPackedKeys(std::vector<uint64_t>& keys) {
    constexpr size_t kBytes = 4;
    constexpr size_t kValues = 256;
    std::array<std::array<size_t, kValues>, kBytes> counts{};
    for (const uint64_t key : keys)
        for (size_t byte = 0; byte < kBytes; ++byte) ++counts[byte][(key >> (32 + 8 * byte)) & 0xFF];
    std::vector<uint64_t> sorted;
    for (size_t byte = 0; byte < kBytes; ++byte) {
        const unsigned shift = 32 + 8 * static_cast<unsigned>(byte);
        std::array<size_t, kValues>& places = counts[byte];
        if (places[(keys[0] >> shift) & 0xFF] == keys.size()) continue;
        size_t next = 0;
        for (size_t& place : places) next += std::exchange(place, next);
        sorted.resize(keys.size());
        for (const uint64_t key : keys) sorted[places[(key >> shift) & 0xFF]++] = key;
        keys.swap(sorted);
    }
}

template <typename TPointer, typename TAllocator>
void SortSelectorsByKey(std::vector<TPointer, TAllocator>& list) {
    const size_t count = list.size();
    if (count < 2) return;
    if (count <= kInsertionSortLimit) {
        for (size_t i = 1; i < count; ++i) {
            TPointer item = std::move(list[i]);
            size_t j = i;
            for (; j > 0 && SelectorBefore(*item, *list[j - 1]); --j) list[j] = std::move(list[j - 1]);
            list[j] = std::move(item);
        }
        return;
    }
    if (std::vector<uint64_t> keys = PackedKeys(list); !keys.empty()) {
        SortPackedKeys(keys);
        // The keys' array takes the selectors in their new order, then the list takes them
        // back: no second list of pointers.
        for (uint64_t& key : keys)
            key = reinterpret_cast<uintptr_t>(Release(list[static_cast<uint32_t>(key)]));
        for (size_t i = 0; i < count; ++i) list[i] = TPointer(reinterpret_cast<TGlimmetCssSelector*>(keys[i]));
        return;
    }
    std::vector<TSortKey> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = {list[i]->Specificity, list[i]->Order, static_cast<uint32_t>(i)};
    std::sort(keys.begin(), keys.end(), KeyBefore);
    std::vector<TPointer, TAllocator> sorted;
    sorted.reserve(count);
    for (const TSortKey& key : keys) sorted.push_back(std::move(list[key.place]));
    list = std::move(sorted);
}

}  // namespace

void SortCssSelectors(TGlimmetCssSelectorList& list) { SortSelectorsByKey(list); }
void SortCssSelectors(std::vector<TGlimmetCssSelector*>& list) { SortSelectorsByKey(list); }

bool HasPartKind(const TGlimmetCssSelector& selector, TGlimmetSelectorKind kind, std::string_view name) {
    for (const TGlimmetCssSelector* link = &selector; link; link = link->Left.get()) {
        for (const auto& part : link->Compound->Parts) {
            if (part->Kind != kind) continue;
            if (name.empty() || SameTextAscii(StringIdName(part->NameId), name)) return true;
        }
    }
    return false;
}

}  // namespace quenvail::html
