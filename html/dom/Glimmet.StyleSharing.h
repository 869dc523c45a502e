#pragma once
// Shared computed records. A document's elements start on one shared record per kind
// (text runs and other elements) instead of one each, and while the document computes the
// styles of its whole tree, elements whose records must come out equal share one: the same
// parent record, the same record before the pass, the same tag and replaced-ness and an
// equal declared style (for text runs: the parent record and the record before the pass).
// An element never changes a shared record: TGlimmetElement::Css() copies it first.
//
// Left out, so that they compute as before: elements with a style attribute, var() or
// late math values, values held as lists or tokens, font sizes in container units (they
// read ancestors beyond the parent), records whose computation asks the host to load an
// image, and elements whose record was their own before the pass (computed in place).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.Style.h"
#include "html/dom/Glimmet.DeclaredStyles.h"

namespace quenvail::html {

class TGlimmetDocument;
class TGlimmetHtmlTag;

using TGlimmetCssRecord = std::shared_ptr<TGlimmetCssProperties>;

class TGlimmetStyleSharing {
public:
    // What a shared record stands for.
    struct TKey {
        const TGlimmetCssProperties* parent = nullptr;
        const TGlimmetCssProperties* before = nullptr;  // the element's record before the pass
        int32_t tag = 0;                                 // unused for text runs
        bool textRun = false;
        bool replaced = false;
    };

    // The record a new element starts on: shared by the document's elements of the kind.
    const TGlimmetCssRecord& FirstRecord(TGlimmetDisplay display);

    // The whole-tree pass; records are shared only between the two calls.
    void BeginPass();
    void EndPass();
    bool InPass() const { return inPass_; }

    // Whether an element's declared style can take part; false leaves it to compute alone.
    static bool CanShare(const TGlimmetStyle& style);
    // A record computed for the key and style before, or nullptr. style is ignored for text runs.
    // shared is the element's shared declared style when style is that one, else nullptr:
    // the elements of one shared style are then found by its address, without comparing
    // values.
    TGlimmetCssRecord Find(const TKey& key, const TGlimmetStyle* style,
                           const TGlimmetSharedStyle& shared = nullptr);
    // Offers a record just computed from the key's two records, which the entry keeps (so
    // that no other record takes their place in memory during the pass); records that asked
    // the host to load an image are not kept.
    void Add(const TKey& key, const TGlimmetStyle* style, TGlimmetCssRecord record, TGlimmetCssRecord parent,
             TGlimmetCssRecord before, const TGlimmetSharedStyle& shared = nullptr);

    // Keys, kept records and look-ups that found one, for the tests.
    size_t Size() const { return size_; }

private:
    struct TEntry {
        TKey key;
        std::vector<std::pair<int32_t, TGlimmetPropertyValue>> style;
        TGlimmetCssRecord record;
        TGlimmetCssRecord parent;
        TGlimmetCssRecord before;
    };
    // A key and a shared declared style, which the entry keeps alive for the pass.
    struct TSharedEntry {
        TKey key;
        TGlimmetSharedStyle style;
        TGlimmetCssRecord record;
    };
    static size_t HashOf(const TKey& key, const TGlimmetStyle* style);
    static size_t HashOfShared(const TKey& key, const TGlimmetStyle* style);
    static bool SameKey(const TKey& a, const TKey& b);
    const TSharedEntry* FindShared(const TKey& key, const TGlimmetStyle* style) const;
    void AddShared(const TKey& key, const TGlimmetSharedStyle& style, const TGlimmetCssRecord& record);

    TGlimmetCssRecord firstTag_;
    TGlimmetCssRecord firstText_;
    bool inPass_ = false;
    size_t size_ = 0;
    // The runs of one parent come one after another: the last text-run entry is tried first.
    mutable const TEntry* lastTextRun_ = nullptr;
    std::unordered_map<size_t, std::vector<TEntry>> entries_;
    std::unordered_map<size_t, std::vector<TSharedEntry>> sharedEntries_;
};

// The first record of a new element: the document's shared one, or one of its own without
// a document.
TGlimmetCssRecord FirstCssRecord(TGlimmetDocument* document, TGlimmetDisplay display);

}  // namespace quenvail::html
