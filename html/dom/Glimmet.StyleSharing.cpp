/*
 * Caches computed style records while a document styles its whole tree, so that elements with
 * equal inputs get the same record. Find tries the cheapest match first: the last text run, then
 * the address of a shared declared style, then a hash of the values confirmed by full comparison.
 * After a miss, Add stores the newly computed record for later elements. Both work only between
 * BeginPass and EndPass, which empty the cache; the two first records live on across passes.
 */
#include "html/dom/Glimmet.StyleSharing.h"

#include <bit>
#include <functional>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

using K = TGlimmetValueKind;

// Compares the stored form, not the resulting size: 1in and 96px count as different, which costs a
// missed share but never gives a wrong one.
bool SameLength(const TGlimmetCssLength& a, const TGlimmetCssLength& b) {
    return a.value == b.value && a.percentPart == b.percentPart && a.keywordIndex == b.keywordIndex &&
           a.units == b.units && a.predefined == b.predefined && a.mathKind == b.mathKind &&
           a.argCount == b.argCount && a.pixelParts[0] == b.pixelParts[0] && a.pixelParts[1] == b.pixelParts[1] &&
           a.percentParts[0] == b.percentParts[0] && a.percentParts[1] == b.percentParts[1];
}

bool SameColor(const TGlimmetWebColor& a, const TGlimmetWebColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha &&
           a.isCurrentColor == b.isCurrentColor;
}

// Compares what the computed-value step reads of a value of the kinds CanShare admits: the
// getters read only the field of the value's kind.
bool SameValue(const TGlimmetPropertyValue& a, const TGlimmetPropertyValue& b) {
    if (a.Kind != b.Kind || a.Important != b.Important) return false;
    switch (a.Kind) {
        case K::Keyword: return a.Keyword == b.Keyword;
        case K::Number: return a.Number == b.Number;
        case K::Length: return SameLength(a.Length, b.Length);
        case K::Color: return SameColor(a.Color, b.Color);
        case K::Text: return a.Text == b.Text;
        // Empty and Inherit carry no data, so equal kinds are enough. A kind that CanShare refuses
        // must not get here, since two different values of it would pass as equal.
        default: return true;
    }
}

bool SameStyle(const std::vector<std::pair<int32_t, TGlimmetPropertyValue>>& kept, const TGlimmetStyle& style) {
    // Equal sizes also keep the iterator below from running past the end. The walk pairs values by
    // position, so a different order only causes a miss.
    if (kept.size() != style.Values.size()) return false;
    auto it = style.Values.begin();
    for (const auto& [id, value] : kept) {
        if (it->first != id || !SameValue(it->second, value)) return false;
        ++it;
    }
    return true;
}

// Relies on the enum order: a container unit placed outside this range would be missed.
bool IsContainerUnit(TGlimmetCssUnits units) {
    return units >= TGlimmetCssUnits::cssUnitsCqw && units <= TGlimmetCssUnits::cssUnitsCqmax;
}

size_t Mix(size_t seed, size_t value) { return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

}  // namespace

const TGlimmetCssRecord& TGlimmetStyleSharing::FirstRecord(TGlimmetDisplay display) {
    // Only InlineText selects the text record; every other display uses the tag record. The
    // display is written once, when the record is made.
    TGlimmetCssRecord& record = display == TGlimmetDisplay::InlineText ? firstText_ : firstTag_;
    if (!record) {
        record = std::make_shared<TGlimmetCssProperties>();
        record->display = display;
    }
    return record;
}

void TGlimmetStyleSharing::BeginPass() {
    // Starts from an empty cache, even if the previous pass was not ended.
    EndPass();
    inPass_ = true;
}

void TGlimmetStyleSharing::EndPass() {
    inPass_ = false;
    // Points into entries_, so it must not outlive the clearing below.
    lastTextRun_ = nullptr;
    entries_.clear();
    sharedEntries_.clear();
    size_ = 0;
}

bool TGlimmetStyleSharing::CanShare(const TGlimmetStyle& style) {
    if (style.HasVarValues || style.HasDeferredValues) return false;
    for (const auto& [id, value] : style.Values) {
        switch (value.Kind) {
            case K::Empty: case K::Inherit: case K::Keyword: case K::Number: case K::Color: case K::Text: break;
            case K::Length:
                // A font size of 5cqw is refused, while the same unit on another property does not
                // rule out sharing.
                if (id == psid_font_size && IsContainerUnit(value.Length.units)) return false;
                break;
            default: return false;
        }
    }
    return true;
}

// Equal styles should land in one bucket, but unequal ones may too: numbers and colors are left
// out, and a text counts only by its length. The caller therefore has to confirm a hit with
// SameKey and SameStyle.
size_t TGlimmetStyleSharing::HashOf(const TKey& key, const TGlimmetStyle* style) {
    size_t hash = std::hash<const void*>()(key.parent);
    hash = Mix(hash, std::hash<const void*>()(key.before));
    // Packs the two flags below the tag: tag 5, replaced and not a text run, gives 5 * 4 + 1 = 21.
    hash = Mix(hash, static_cast<size_t>(static_cast<uint32_t>(key.tag)) * 4 + (key.textRun ? 2 : 0) +
                         (key.replaced ? 1 : 0));
    if (!style) return hash;
    for (const auto& [id, value] : style->Values) {
        hash = Mix(hash, static_cast<size_t>(static_cast<uint32_t>(id)) * 16 + static_cast<size_t>(value.Kind));
        hash = Mix(hash, static_cast<size_t>(static_cast<uint32_t>(value.Keyword)));
        hash = Mix(hash, std::bit_cast<uint32_t>(value.Length.value));
        hash = Mix(hash, value.Text.size());
    }
    return hash;
}

// Hashes the style's address instead of its values. This holds for the pass because each shared
// entry owns its style, so the address cannot be reused.
size_t TGlimmetStyleSharing::HashOfShared(const TKey& key, const TGlimmetStyle* style) {
    return Mix(HashOf(key, nullptr), std::hash<const void*>()(style));
}

const TGlimmetStyleSharing::TSharedEntry* TGlimmetStyleSharing::FindShared(const TKey& key,
                                                                         const TGlimmetStyle* style) const {
    const auto found = sharedEntries_.find(HashOfShared(key, style));
    if (found == sharedEntries_.end()) return nullptr;
    for (const TSharedEntry& entry : found->second)
        if (entry.style.get() == style && SameKey(entry.key, key)) return &entry;
    return nullptr;
}

void TGlimmetStyleSharing::AddShared(const TKey& key, const TGlimmetSharedStyle& style,
                                     const TGlimmetCssRecord& record) {
    sharedEntries_[HashOfShared(key, style.get())].push_back({key, style, record});
}

bool TGlimmetStyleSharing::SameKey(const TKey& a, const TKey& b) {
    return a.parent == b.parent && a.before == b.before && a.tag == b.tag && a.textRun == b.textRun &&
           a.replaced == b.replaced;
}

TGlimmetCssRecord TGlimmetStyleSharing::Find(const TKey& key, const TGlimmetStyle* style,
                                             const TGlimmetSharedStyle& shared) {
    if (!inPass_) return nullptr;
    if (key.textRun && lastTextRun_ && SameKey(lastTextRun_->key, key)) return lastTextRun_->record;
    // The address may stand for the values only if the shared style is the very one passed in.
    const bool byAddress = shared && style && shared.get() == style;
    if (byAddress)
        if (const TSharedEntry* entry = FindShared(key, style)) return entry->record;
    // Still needed after a miss by address, as an equal style may have been stored from another
    // object.
    const auto found = entries_.find(HashOf(key, style));
    if (found == entries_.end()) return nullptr;
    for (const TEntry& entry : found->second) {
        if (!SameKey(entry.key, key) || (style && !SameStyle(entry.style, *style))) continue;
        if (key.textRun) lastTextRun_ = &entry;
        // Registers this address too, so the next element with the same shared style is found
        // without comparing values.
        if (byAddress) AddShared(key, shared, entry.record);
        return entry.record;
    }
    return nullptr;
}

void TGlimmetStyleSharing::Add(const TKey& key, const TGlimmetStyle* style, TGlimmetCssRecord record,
                               TGlimmetCssRecord parent, TGlimmetCssRecord before, const TGlimmetSharedStyle& shared) {
    if (!inPass_ || !record) return;
    // A shared record would skip the host's image loads of the elements after the first.
    if (!record->listStyleImage.empty() || (record->background && !record->background->images.empty())) return;
    // Done while record is still set, as it is moved into the entry further down.
    if (shared && style && shared.get() == style) AddShared(key, shared, record);
    TEntry entry;
    entry.key = key;
    if (style)
        for (const auto& [id, value] : style->Values) entry.style.emplace_back(id, CopyPropertyValue(value));
    entry.record = std::move(record);
    entry.parent = std::move(parent);
    entry.before = std::move(before);
    std::vector<TEntry>& bucket = entries_[HashOf(key, style)];
    bucket.push_back(std::move(entry));  // may move the entries of the bucket: the memo is set again
    // Growth of the map leaves its vectors in place, so only a push into the same bucket can move
    // the entry pointed to. An entry that is not a text run simply resets the memo.
    lastTextRun_ = key.textRun ? &bucket.back() : nullptr;
    // Counts the entries found by value, not the additional ones by address.
    ++size_;
}

// Without a document each call makes a new record, so nothing is shared.
TGlimmetCssRecord FirstCssRecord(TGlimmetDocument* document, TGlimmetDisplay display) {
    if (document) return document->StyleSharing().FirstRecord(display);
    auto record = std::make_shared<TGlimmetCssProperties>();
    record->display = display;
    return record;
}

}  // namespace quenvail::html
