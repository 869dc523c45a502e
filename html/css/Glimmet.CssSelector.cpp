// Selector records, specificity, the cascade sort and the chain queries.

#include "html/css/Glimmet.CssSelector.h"

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssMemory.h"

#include <algorithm>
#include <utility>

namespace quenvail::html {

namespace {

// Each record block starts with a header that says where it came from; its size keeps the
// record aligned as the general allocator aligns.
constexpr std::size_t kRecordHeader = alignof(std::max_align_t);
constexpr unsigned char kFromHeap = 0;
constexpr unsigned char kFromArena = 1;
// The size of an arena's runs; a larger block gets a run of its own.
constexpr std::size_t kRunSize = 32 * 1024;

thread_local TGlimmetSelectorArena* t_openArena = nullptr;

}  // namespace

TGlimmetSelectorArena::~TGlimmetSelectorArena() {
    // Freed blocks were poisoned; the runs go back to the allocator whole.
    for (const auto& run : runs_) UnpoisonCssMemory(run.get(), kRunSize);
}

TGlimmetSelectorArena::TScope::TScope(TGlimmetSelectorArena& arena) : previous_(t_openArena) { t_openArena = &arena; }

TGlimmetSelectorArena::TScope::~TScope() { t_openArena = previous_; }

void* TGlimmetSelectorArena::Allocate(std::size_t size) {
    size = (size + kRecordHeader - 1) / kRecordHeader * kRecordHeader;
    if (size > kRunSize) return nullptr;
    if (capacity_ - used_ < size) {
        runs_.push_back(std::make_unique_for_overwrite<std::byte[]>(kRunSize));
        used_ = 0;
        capacity_ = kRunSize;
    }
    void* block = runs_.back().get() + used_;
    used_ += size;
    return block;
}

void* TGlimmetSelectorArena::AllocateRecord(std::size_t size) {
    void* raw = t_openArena != nullptr ? t_openArena->Allocate(size + kRecordHeader) : nullptr;
    unsigned char from = kFromArena;
    if (raw == nullptr) {
        raw = ::operator new(size + kRecordHeader);
        from = kFromHeap;
    }
    *static_cast<unsigned char*>(raw) = from;
    return static_cast<std::byte*>(raw) + kRecordHeader;
}

void TGlimmetSelectorArena::FreeRecord(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    std::byte* raw = static_cast<std::byte*>(block) - kRecordHeader;
    if (*reinterpret_cast<unsigned char*>(raw) == kFromHeap) {
        ::operator delete(raw);
        return;
    }
    // Kept until the arena goes; poisoned so that a use after free is still caught.
    PoisonCssMemory(block, size);
}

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

TGlimmetCompoundSelector::TGlimmetCompoundSelector() : PrefixId(EmptyNameId), TagId(UniversalTagId) {}

TGlimmetCssSelector::TGlimmetCssSelector() : Compound(std::make_unique<TGlimmetCompoundSelector>()) {}

TGlimmetCssSelector::TGlimmetCssSelector(std::unique_ptr<TGlimmetCompoundSelector> compound)
    : Compound(std::move(compound)) {}

TGlimmetCssSelector::~TGlimmetCssSelector() {
    std::unique_ptr<TGlimmetCssSelector> next = std::move(Left);
    while (next) next = std::move(next->Left);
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
    // The chain is walked from its left end so that each link adds its left part's total.
    std::vector<TGlimmetCssSelector*> chain;
    for (TGlimmetCssSelector* link = this; link; link = link->Left.get()) chain.push_back(link);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TGlimmetCssSelector& link = **it;
        link.IsDynamic = 0;
        link.Specificity = CompoundSpecificity(*link.Compound, link.IsDynamic);
        if (link.Left) {
            AddSpecificity(link.Specificity, link.Left->Specificity);
            if (link.Left->IsDynamic) link.IsDynamic = 1;
        }
    }
}

namespace {

// Bottom-up merge sort over owning or plain pointers: stable, and a right item goes first
// only when strictly earlier.
template <typename TPointer>
void MergeSortSelectors(std::vector<TPointer>& list) {
    const size_t count = list.size();
    if (count < 2) return;
    std::vector<TPointer> from = std::move(list);
    std::vector<TPointer> to(count);
    auto before = [](const TGlimmetCssSelector& right, const TGlimmetCssSelector& left) {
        const int32_t order = CompareSpecificity(right.Specificity, left.Specificity);
        return order < 0 || (order == 0 && right.Order < left.Order);
    };
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t start = 0; start < count; start += 2 * width) {
            const size_t middle = std::min(start + width, count);
            const size_t end = std::min(start + 2 * width, count);
            size_t left = start;
            size_t right = middle;
            for (size_t out = start; out < end; ++out) {
                if (left < middle && (right >= end || !before(*from[right], *from[left])))
                    to[out] = std::move(from[left++]);
                else
                    to[out] = std::move(from[right++]);
            }
        }
        std::swap(from, to);
    }
    list = std::move(from);
}

}  // namespace

void SortCssSelectors(TGlimmetCssSelectorList& list) { MergeSortSelectors(list); }
void SortCssSelectors(std::vector<TGlimmetCssSelector*>& list) { MergeSortSelectors(list); }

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
