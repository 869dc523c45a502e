// The HTML tag element: its tree operations, tag, id, class list and attributes, state
// pseudo-classes and mouse state with click bubbling.

#include "html/dom/Glimmet.HtmlTag.h"

#include <algorithm>
#include <utility>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElText.h"

namespace quenvail::html {

TGlimmetHtmlTag::TGlimmetHtmlTag(TGlimmetDocument* document) : TGlimmetElement(document) { isHtmlTag_ = true; }

TGlimmetHtmlTag::~TGlimmetHtmlTag() = default;

std::unique_ptr<TGlimmetHtmlTag> TGlimmetHtmlTag::CreateAnonymous(TGlimmetElement* parent,
                                                                  std::string_view styleText) {
    auto box = std::make_unique<TGlimmetHtmlTag>(parent ? parent->Document() : nullptr);
    {
        TGlimmetStyle style;
        style.AddDeclarations(styleText, "");
        // The style dies with this block, so it goes through AddStyle; AddLastingStyle would need
        // one that stays alive through the style pass.
        box->AddStyle(style);
    }
    box->SetParent(parent);
    // Comes after SetParent because inherited values are taken from the parent's record.
    box->ComputeStyles(true);
    return box;
}

// ---- Tree

bool TGlimmetHtmlTag::AppendChild(TGlimmetElement* element) {
    if (!element) return false;
    // Only the parent pointer and this list change, so an element still listed under another
    // parent must be removed there first.
    element->SetParent(this);
    std::vector<TGlimmetElement*>& children = MutableChildren();
    if (children.capacity() == 0) children.reserve(4);  // rows, lists and words come several at once
    children.push_back(element);
    return true;
}

bool TGlimmetHtmlTag::InsertChild(TGlimmetElement* element, TGlimmetElement* before) {
    if (!element) return false;
    // A null before means the end of the list, so callers need no separate case for it.
    if (!before) return AppendChild(element);
    auto& children = MutableChildren();
    const auto at = std::find(children.begin(), children.end(), before);
    // An unknown before leaves everything untouched, since the parent is set only after the search
    // succeeds.
    if (at == children.end()) return false;
    element->SetParent(this);
    children.insert(at, element);
    return true;
}

bool TGlimmetHtmlTag::RemoveChild(TGlimmetElement* element) {
    // The parent pointer decides, not the list: an anonymous box whose parent is set but which was
    // not listed is still detached and gives true. The element itself is not destroyed.
    if (!element || element->Parent() != this) return false;
    element->SetParent(nullptr);
    auto& children = MutableChildren();
    const auto at = std::find(children.begin(), children.end(), element);
    if (at != children.end()) children.erase(at);
    return true;
}

void TGlimmetHtmlTag::ClearChildren() {
    auto& children = MutableChildren();
    if (TGlimmetDocument* document = Document())
        for (auto child = children.rbegin(); child != children.rend(); ++child) document->RemoveElement(*child);
    children.clear();
    // The cached index pointed into the old list.
    cachedChildIndex_ = 0;
}

void TGlimmetHtmlTag::CollectText(std::string& text) const {
    for (const TGlimmetElement* child : Children()) child->CollectText(text);
}

void TGlimmetHtmlTag::SetTextContent(std::string_view text) {
    // The old children go even when the new text is empty or there is no document, which leaves
    // the element without children.
    ClearChildren();
    TGlimmetDocument* document = Document();
    if (text.empty() || !document) return;
    // RegisterElement takes over ownership, and the pointer it returns is what goes into the child
    // list.
    AppendChild(document->RegisterElement(std::make_unique<TGlimmetElText>(document, text)));
}

void TGlimmetHtmlTag::ApplyAttributes() {
    if (ownHintsOnly_) return;
    for (TGlimmetElement* child : Children()) child->ApplyAttributes();
}

void TGlimmetHtmlTag::GetContentSize(TGlimmetSize& size, float availableWidth) {
    // A block fills the width on offer; any other display starts from no content size of its own.
    size.width = std::as_const(*this).Css().display == TGlimmetDisplay::Block ? availableWidth : 0;
    size.height = 0;
}

std::string TGlimmetHtmlTag::DumpText() const {
    return (tag_ == kNoStringId ? std::string("anon") : GetTagName()) + " [html_tag]";
}

bool IsGeneratedTag(int32_t tag) { return tag == psid__tag_before || tag == psid__tag_after; }

TGlimmetContainer* ContainerOf(const TGlimmetElement* element) {
    return element && element->Document() ? element->Document()->Container() : nullptr;
}

TGlimmetContainer* TGlimmetHtmlTag::Container() const { return ContainerOf(this); }

bool IntListContains(std::span<const int32_t> list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The list must be ascending, as ClassIds() is; in an unsorted list the search can miss a value
// that is there.
bool SortedIntListContains(std::span<const int32_t> list, int32_t value) {
    return std::binary_search(list.begin(), list.end(), value);
}

// O(n log n): a class attribute may hold any number of tokens.
void SortIntList(std::vector<int32_t>& list) { std::sort(list.begin(), list.end()); }

uint8_t TGlimmetHtmlTag::InQuirksMode() const { return Document() ? Document()->QuirksMode() : 0; }

// ---- Tag, id, attributes

std::string TGlimmetHtmlTag::GetTagName() const { return StringIdName(tag_); }

// Lowercasing before the lookup gives "DIV" and "div" the same tag id.
void TGlimmetHtmlTag::SetTagName(std::string_view name) { tag_ = GetStringId(LowerCaseAscii(name)); }

void TGlimmetHtmlTag::AppendData(std::string_view) {}

void TGlimmetHtmlTag::SetAttribute(std::string_view name, std::string_view value) {
    attributes_.insert_or_assign(std::string(name), std::string(value));
    // Only quirks mode 1 makes class names and ids ignore case; another non-zero mode does not.
    // The stored attribute keeps its original case either way.
    const bool quirks = InQuirksMode() == 1;
    if (EqualsLowerAscii(name, "class")) {
        // Declared outside the condition because text may view it until the tokens are split.
        std::string lowered;
        if (quirks) lowered = LowerCaseAscii(value);
        const std::string_view text = quirks ? std::string_view(lowered) : value;
        classNames_.clear();
        classIds_.clear();
        SplitTokens(text, classNames_, kCssWhitespaceChars, "", "\"");
        classIds_.reserve(classNames_.size());
        for (const std::string& token : classNames_) classIds_.push_back(InternString(token));
        // Sorted for binary search, while classNames_ keeps the order of the attribute. For "b a"
        // the two lists need not match index by index.
        SortIntList(classIds_);
    } else if (EqualsLowerAscii(name, "id")) {
        id_ = InternString(quirks ? LowerCaseAscii(value) : std::string(value));
    }
}

void TGlimmetHtmlTag::RemoveAttribute(std::string_view name) {
    const auto found = attributes_.find(name);
    if (found == attributes_.end()) return;
    attributes_.erase(found);
    // The derived names and ids must go with the attribute, or selectors would go on matching
    // them.
    if (EqualsLowerAscii(name, "class")) {
        classNames_.clear();
        classIds_.clear();
    } else if (EqualsLowerAscii(name, "id")) {
        id_ = kNoStringId;
    }
}

std::string TGlimmetHtmlTag::GetAttribute(std::string_view name, std::string_view defaultValue) const {
    const auto found = attributes_.find(name);
    return found != attributes_.end() ? found->second : std::string(defaultValue);
}

// The view points into the stored value and holds only until that attribute is set again or
// removed; GetAttribute returns a copy instead.
std::string_view TGlimmetHtmlTag::AttributeValue(std::string_view name) const {
    const auto found = attributes_.find(name);
    return found != attributes_.end() ? std::string_view(found->second) : std::string_view();
}

// ---- State

bool TGlimmetHtmlTag::HasPseudoClass(int32_t id) const { return IntListContains(pseudoClasses_, id); }

bool TGlimmetHtmlTag::SetPseudoClass(int32_t id, bool on) {
    const auto found = std::find(pseudoClasses_.begin(), pseudoClasses_.end(), id);
    // A call that would change nothing returns false here, which also keeps an id from being
    // listed twice.
    if (on == (found != pseudoClasses_.end())) return false;
    if (on)
        pseudoClasses_.push_back(id);
    else
        pseudoClasses_.erase(found);
    // Runs only on a real change of focus and marks this element and its ancestors. The nested
    // calls carry a different id, so they do not come back here.
    if (id == psid_focus) SetPseudoClassUpward(psid_focus_within, on);
    return true;
}

bool TGlimmetHtmlTag::SetPseudoClassUpward(int32_t id, bool on) {
    bool changed = false;
    for (TGlimmetElement* element = this; element; element = element->Parent())
        if (element->SetPseudoClass(id, on)) changed = true;
    return changed;
}

bool TGlimmetHtmlTag::OnMouseOver() { return SetPseudoClassUpward(psid_hover, true); }

bool TGlimmetHtmlTag::OnMouseLeave() {
    const bool hover = SetPseudoClassUpward(psid_hover, false);
    // The active state is cleared on the left of the || so that it happens even when hover has
    // already changed.
    return SetPseudoClassUpward(psid_active, false) || hover;
}

bool TGlimmetHtmlTag::OnLButtonDown() { return SetPseudoClassUpward(psid_active, true); }

bool TGlimmetHtmlTag::OnLButtonUp(bool isClick) {
    // The active state ends before the click is delivered, and the result reports only that state
    // change, not whether the click was handled.
    const bool changed = SetPseudoClassUpward(psid_active, false);
    if (isClick) OnClick();
    return changed;
}

// The container is asked at each element from the clicked one upward until it accepts. An element
// without a parent ends the climb with true and is not offered to the container.
bool TGlimmetHtmlTag::OnClick() {
    TGlimmetElement* parent = Parent();
    if (!parent) return true;
    if (TGlimmetContainer* container = Container(); container && container->OnElementClick(this)) return true;
    return parent->OnClick();
}

}  // namespace quenvail::html
