#pragma once
// Shared declared styles. While a document applies its sheets to the whole tree, elements
// that start from the same style and merge the same rule styles and hints in the same order
// come out with equal declared styles: they share one, made once. The table remembers each
// step (a shared style merged with an unchanging style, a rule's or a hint's values, gives
// the next shared style). A shared style is never changed: an element's first other write
// (its style attribute, var() substitution, late math, a write outside the pass) makes it
// a private copy first (TGlimmetHtmlTag::WritableStyle).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

using TGlimmetSharedStyle = std::shared_ptr<const TGlimmetStyle>;

class TGlimmetDeclaredStyles {
public:
    // The pass over the whole tree; steps are shared only between the two calls.
    void BeginPass();
    void EndPass();
    bool InPass() const { return inPass_; }

    // The shared style that from (nullptr: the empty style) becomes when added is merged
    // into it (CombineMerged when merged, else Combine). added must stay alive and unchanged
    // until EndPass: a rule's style or a constant hint's, never a temporary.
    TGlimmetSharedStyle Next(const TGlimmetSharedStyle& from, const TGlimmetStyle& added, bool merged);

    // The values of a hint as store writes them into an empty style, made once per pass for
    // each property and key (the text that decides them), alive until EndPass.
    const TGlimmetStyle& HintValues(int32_t id, std::string_view key,
                                    const std::function<void(TGlimmetStyle&)>& store);

    // Steps made in this pass, for the tests.
    size_t Size() const { return steps_.size(); }

private:
    struct TKey {
        const TGlimmetStyle* from = nullptr;
        const TGlimmetStyle* added = nullptr;
        bool merged = false;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& key) const;
    };
    struct TStep {
        TGlimmetSharedStyle from;  // kept, so that no other style takes its address in the pass
        TGlimmetSharedStyle next;
    };

    bool inPass_ = false;
    std::unordered_map<TKey, TStep, THash> steps_;
    std::unordered_map<std::string, std::unique_ptr<TGlimmetStyle>> hints_;
};

}  // namespace quenvail::html
