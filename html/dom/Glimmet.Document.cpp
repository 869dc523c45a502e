#include "html/dom/Glimmet.Document.h"

#include <algorithm>
#include <unordered_set>

#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Container.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

TGlimmetDocument::TGlimmetDocument(TGlimmetContainer* container, uint8_t quirksMode)
    : container_(container), quirksMode_(quirksMode) {}

TGlimmetDocument::~TGlimmetDocument() {
    if (!container_) return;
    for (const auto& entry : fonts_)
        if (entry.second.font) container_->DeleteFont(entry.second.font);
}

TGlimmetFont TGlimmetDocument::GetFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) {
    metrics = TGlimmetFontMetrics();
    if (description.size <= 0 || !container_) return 0;
    const std::string key = TGlimmetFontDescription::Key(description);
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        TCachedFont made;
        made.font = container_->CreateFont(description, this, made.metrics);
        found = fonts_.emplace(key, made).first;
    }
    metrics = found->second.metrics;
    return found->second.font;
}

TGlimmetElement* TGlimmetDocument::RegisterElement(std::unique_ptr<TGlimmetElement> element) {
    elements_.push_back(std::move(element));
    return elements_.back().get();
}

void TGlimmetDocument::RemoveElement(TGlimmetElement* element) {
    if (!element) return;
    // The subtree, gathered without recursion; then one pass over the list frees it.
    std::unordered_set<const TGlimmetElement*> doomed;
    std::vector<TGlimmetElement*> pending{element};
    while (!pending.empty()) {
        TGlimmetElement* next = pending.back();
        pending.pop_back();
        if (!doomed.insert(next).second) continue;
        ForgetElement(next);
        pending.insert(pending.end(), next->Children().begin(), next->Children().end());
    }
    std::erase_if(elements_, [&](const std::unique_ptr<TGlimmetElement>& e) { return doomed.contains(e.get()); });
}

void TGlimmetDocument::ForgetElement(TGlimmetElement* element) {
    if (root_ == element) root_ = nullptr;
}

bool TGlimmetDocument::LangMatches(std::string_view language) const {
    if (!root_) return false;
    const std::string lang = root_->GetAttribute("lang", "");
    if (lang.empty()) return false;
    if (lang.size() == language.size()) return SameTextAscii(lang, language);
    return lang.size() > language.size() && lang[language.size()] == '-' &&
           SameTextAscii(std::string_view(lang).substr(0, language.size()), language);
}

}  // namespace quenvail::html
