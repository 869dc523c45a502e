/*
 * Keeps the document's elements, looks them up, and serves fonts and lengths to styling and
 * layout. Elements live in one list whose slots are emptied on removal and closed up later, so a
 * removal need not shift the rest. A map from element to slot is made on first need and must
 * follow every change of the list. Whatever frees an element goes through FreeSlot, which first
 * clears the references that input and selection keep; only the destructor clears them itself and
 * empties the list directly.
 */
#include "html/dom/Glimmet.Document.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.FetchAhead.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/css/Glimmet.FontFace.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// The sheets and the registry exist from the start, because the accessors dereference them without
// a test.
TGlimmetDocument::TGlimmetDocument(TGlimmetContainer* container, uint8_t quirksMode)
    : container_(container),
      authorSheet_(std::make_unique<TGlimmetStylesheet>()),
      masterSheet_(std::make_unique<TGlimmetStylesheet>()),
      userSheet_(std::make_unique<TGlimmetStylesheet>()),
      fontFaces_(std::make_unique<TGlimmetFontFaceRegistry>()),
      quirksMode_(quirksMode) {}

// Tears down from the users to the used: the render tree before the elements it shows, and the
// fonts through the container, which must therefore outlive the document.
TGlimmetDocument::~TGlimmetDocument() {
    HoveredElement = PressedElement = FocusedElement = SelectionAnchor = SelectionFocus = nullptr;
    root_ = nullptr;
    renderRoot_.reset();
    if (container_) {
        for (const auto& entry : fonts_)
            if (entry.second.font) container_->DeleteFont(entry.second.font);
        for (const auto& face : fontFaces_->Entries)
            if (face->Loaded && face->FontHandle) container_->RemoveWebFont(face->FontHandle);
    }
    // The elements go before the sheets whose selectors they recorded.
    SelectedSet.clear();
    VisitBackwardFetchingAhead(elements_, [](std::unique_ptr<TGlimmetElement>& element) { element.reset(); });
    elements_.clear();
}

// ---- Elements

TGlimmetElement* TGlimmetDocument::RegisterElement(std::unique_ptr<TGlimmetElement> element) {
    // The size before the push is the slot the element is about to take, so this line has to come
    // first. While no index is kept there is nothing to update.
    if (slotsKept_) slots_.emplace(element.get(), elements_.size());
    elements_.push_back(std::move(element));
    return elements_.back().get();
}

// The first search walks the whole list to fill the map; later ones are a single hash look-up
// until PlaceNewContent discards the map.
size_t TGlimmetDocument::IndexOf(const TGlimmetElement* element) {
    if (!slotsKept_) {
        work_ += elements_.size();
        slots_.reserve(elements_.size() * 2);
        for (size_t i = 0; i < elements_.size(); ++i)
            if (elements_[i]) slots_.emplace(elements_[i].get(), i);
        slotsKept_ = true;
    }
    const auto found = slots_.find(element);
    return found == slots_.end() ? SIZE_MAX : found->second;
}

void TGlimmetDocument::FreeSlot(size_t index) {
    // Forgetting needs the live element and the map needs its address as key, so the element is
    // freed last. The slot stays behind as a hole, and the other indexes remain valid.
    ForgetElement(elements_[index].get());
    slots_.erase(elements_[index].get());
    elements_[index].reset();
    ++holes_;
}

void TGlimmetDocument::PlaceNewContent(const TGlimmetElement* parent, size_t firstNew) {
    // While a sweep runs, no element may change its slot, so the move is skipped.
    if (compactionHeld_ > 0 || firstNew >= elements_.size()) return;
    const size_t at = IndexOf(parent);
    // Nothing to do when the parent is not in the list or the new elements already follow it
    // directly.
    if (at == SIZE_MAX || at + 1 >= firstNew) return;
    const auto first = elements_.begin();
    // With the parent in slot 4 and three new elements in slots 10 to 12, the rotation puts the
    // new ones into 5 to 7 and shifts the former 5 to 9 up to 8 to 12. Both groups keep their
    // inner order.
    std::rotate(first + static_cast<ptrdiff_t>(at + 1), first + static_cast<ptrdiff_t>(firstNew), elements_.end());
    work_ += elements_.size() - at;
    // Every slot after the parent may have changed, so the map is discarded and the next IndexOf
    // builds it again.
    slots_.clear();
    slotsKept_ = false;
}

void TGlimmetDocument::Compact() {
    // Waiting until half the slots are empty spreads the cost of a full pass over many removals.
    // Of 10 slots, 4 holes leave the list alone and 5 compact it.
    if (compactionHeld_ > 0 || holes_ * 2 < elements_.size()) return;
    work_ += elements_.size();
    std::erase_if(elements_, [](const std::unique_ptr<TGlimmetElement>& e) { return !e; });
    holes_ = 0;
    slots_.clear();
    // Closing the holes shifts elements down, so their slots are recorded afresh; no entry is null
    // at this point.
    for (size_t i = 0; i < elements_.size(); ++i) slots_.emplace(elements_[i].get(), i);
}

void TGlimmetDocument::SweepElements(const std::function<void(size_t index, TGlimmetElement* element)>& visit) {
    // A count and not a flag, so that a sweep inside another does not let the list be compacted
    // before the outer one ends.
    ++compactionHeld_;
    TOnScopeExit release([this] {
        --compactionHeld_;
        Compact();
    });
    // The start is taken once and the index only falls, so elements registered during the sweep
    // are not visited. Each slot is read again on arrival, as an earlier visit may have emptied
    // it.
    for (size_t i = elements_.size(); i-- > 0;) {
        ++work_;
        if (TGlimmetElement* element = elements_[i].get()) visit(i, element);
    }
}

void TGlimmetDocument::RemoveElement(TGlimmetElement* element) {
    if (!element) return;
    // The subtree level by level without recursion; freed from the end, so that children go
    // before their parents, last child first.
    std::vector<TGlimmetElement*> subtree{element};
    // The vector grows while it is walked, hence the index instead of an iterator. An element A
    // with children B and C, and D under B, gives A, B, C, D, and is freed as D, C, B, A.
    for (size_t i = 0; i < subtree.size(); ++i)
        subtree.insert(subtree.end(), subtree[i]->Children().begin(), subtree[i]->Children().end());
    work_ += subtree.size();
    // Boxes of the render tree would keep pointing at the freed elements, and the next hit
    // test would reach them: the tree goes until the restyle that a change of content calls
    // for builds it again.
    if (renderRoot_ && std::any_of(subtree.begin(), subtree.end(),
                                   [](const TGlimmetElement* e) { return e->FirstRenderItem() != nullptr; }))
        DropRenderTree();
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        const size_t index = IndexOf(*it);
        // Descendants that the document does not hold have no slot and are passed over.
        if (index != SIZE_MAX) FreeSlot(index);
    }
    Compact();
}

void TGlimmetDocument::ForgetElement(TGlimmetElement* element) {
    // Runs while the hovered and pressed references are still set, since these tell whether the
    // element lies on one of their chains.
    ReleasePointerChains(element);
    for (TGlimmetElement** reference :
         {&HoveredElement, &PressedElement, &FocusedElement, &SelectionAnchor, &SelectionFocus, &WordOrigin,
          &titleElement_, &root_})
        if (*reference == element) *reference = nullptr;
    SelectedSet.erase(element);
}

TGlimmetElement* TGlimmetDocument::GetElementById(std::string_view id) {
    // Ids are compared as interned numbers. Only mode 1 lower-cases the name; mode 2 compares it
    // as written.
    const int32_t wanted = InternString(quirksMode_ == 1 ? LowerCaseAscii(id) : std::string(id));
    for (const auto& element : elements_)
        if (element && element->GetId() == wanted && !IsAnonymousOrPseudo(element.get())) return element.get();
    return nullptr;
}

TGlimmetElement* TGlimmetDocument::GetAnchorTarget(std::string_view name) {
    // An id wins over a name attribute, even when the named element comes earlier in the list.
    if (TGlimmetElement* byId = GetElementById(name)) return byId;
    for (const auto& element : elements_)
        if (element && !IsAnonymousOrPseudo(element.get()) && element->GetAttribute("name", "\x01") == name)
            return element.get();
    return nullptr;
}

// ---- Style sheets, fonts and lengths

void TGlimmetDocument::AddCssText(std::string_view text, std::string_view baseUrl, std::string_view media) {
    if (text.empty()) return;
    // The views are copied, so the caller's text may go once this returns. The texts are parsed in
    // the order they were queued.
    cssTexts_.push_back({std::string(text), std::string(baseUrl), std::string(media)});
}

TGlimmetFont TGlimmetDocument::GetFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) {
    metrics = TGlimmetFontMetrics();
    if (description.size == 0) return 0;
    const auto found = fonts_.find(TGlimmetFontDescription::Key(description));
    if (found == fonts_.end()) return CreateFont(description, metrics);
    // Metrics are cached beside the font, so a hit answers both without asking the container.
    metrics = found->second.metrics;
    return found->second.font;
}

TGlimmetFont TGlimmetDocument::CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) {
    metrics = TGlimmetFontMetrics();
    TGlimmetFontItem item;
    if (container_) item.font = container_->CreateFont(description, this, item.metrics);
    metrics = item.metrics;
    // Stored even when the font is 0, as it is without a container, so the next GetFont for this
    // description finds the entry and does not ask again.
    fonts_[TGlimmetFontDescription::Key(description)] = item;
    return item.font;
}

float TGlimmetDocument::OtherUnitsToPixels(const TGlimmetCssLength& length, const TGlimmetFontMetrics& metrics,
                                           float percentBase) const {
    if (length.Units() == TGlimmetCssUnits::cssUnitsPercentage)
        return SanitizeLength(TGlimmetCssLength::CalcPercent(length, percentBase));
    // Building the context copies the media features.
    TGlimmetLengthContext context;
    context.container = container_;
    context.media = mediaFeatures_;
    // Without a root, rem units count against 16 pixels.
    context.rootFontSize = root_ ? std::as_const(*root_).Css().fontSize.Value() : 16;
    return CssLengthToPx(length, metrics, context);
}

bool TGlimmetDocument::LangMatches(std::string_view language) const {
    if (!root_) return false;
    const std::string lang = root_->GetAttribute("lang", "");
    if (lang.empty()) return false;
    if (lang.size() == language.size()) return SameTextAscii(lang, language);
    // A longer lang value matches only when the prefix ends at a hyphen: "en-US" matches "en", but
    // "eng" does not, as its third character is a letter. A lang value shorter than the wanted
    // language never matches.
    return lang.size() > language.size() && lang[language.size()] == '-' &&
           SameTextAscii(std::string_view(lang).substr(0, language.size()), language);
}

}  // namespace quenvail::html
