/*
 * Builds declared styles step by step and returns the earlier result when the same start style,
 * added style and merge kind come again. Keys compare addresses, not contents, so each step keeps
 * its start style alive and hint values stay owned here until the pass ends. BeginPass and EndPass
 * both empty the two tables, so no address outlives its pass as a key.
 */
#include "html/dom/Glimmet.DeclaredStyles.h"

#include <functional>

namespace quenvail::html {

size_t TGlimmetDeclaredStyles::THash::operator()(const TKey& key) const {
    const size_t from = std::hash<const void*>()(key.from);
    const size_t added = std::hash<const void*>()(key.added);
    return (from * 0x9E3779B97F4A7C15ull) ^ (added + (key.merged ? 1 : 0));
}

void TGlimmetDeclaredStyles::BeginPass() {
    EndPass();
    inPass_ = true;
}

void TGlimmetDeclaredStyles::EndPass() {
    inPass_ = false;
    steps_.clear();
    hints_.clear();
}

const TGlimmetStyle& TGlimmetDeclaredStyles::HintValues(int32_t id, std::string_view key,
                                                        const std::function<void(TGlimmetStyle&)>& store) {
    // The id's bytes have a fixed length, so an id and a key never run together into another
    // pair's name.
    std::string name(reinterpret_cast<const char*>(&id), sizeof id);
    name += key;
    std::unique_ptr<TGlimmetStyle>& values = hints_[name];
    // The entry is filled only after store returns; if store throws, it stays null and the next
    // call tries again.
    if (!values) {
        auto fresh = std::make_unique<TGlimmetStyle>();
        store(*fresh);
        values = std::move(fresh);
    }
    return *values;
}

TGlimmetSharedStyle TGlimmetDeclaredStyles::Next(const TGlimmetSharedStyle& from, const TGlimmetStyle& added,
                                                 bool merged) {
    const TKey key{from.get(), &added, merged};
    if (const auto found = steps_.find(key); found != steps_.end()) return found->second.next;
    // Merging works on a copy, because other elements may already share from.
    std::unique_ptr<TGlimmetStyle> next = from ? from->Clone() : std::make_unique<TGlimmetStyle>();
    if (merged)
        next->CombineMerged(added);
    else
        next->Combine(added);
    TStep& step = steps_[key];
    step.from = from;
    step.next = std::move(next);
    return step.next;
}

}  // namespace quenvail::html
