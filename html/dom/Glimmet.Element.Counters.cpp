// CSS counters: each lives on the element that reset it (or on the parent of the first
// element that incremented it with none in scope) and is seen by that element's later
// siblings and their descendants.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.ListCounter.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

// Each element keeps its own counters in a map, and scope is not stored but worked out at lookup
// by walking the tree. FindCounter gives the nearest holder to IncrementCounter and CounterText,
// while CountersText makes the same walk but gathers a value from every level that has one. A
// lookup sees only the counters set so far, so the order of resets and increments decides the
// result. Sums wrap around through unsigned arithmetic, since signed overflow would be undefined.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool TGlimmetElement::OwnCounter(int32_t id, int32_t& value) const {
    if (!counters_) return false;
    const auto found = counters_->find(id);
    if (found == counters_->end()) return false;
    value = found->second;
    return true;
}

void TGlimmetElement::ResetCounter(int32_t id, int32_t value) {
    if (!counters_) counters_ = std::make_unique<std::map<int32_t, int32_t>>();
    (*counters_)[id] = value;
}

void TGlimmetElement::RemoveCounter(int32_t id) {
    if (counters_) counters_->erase(id);
}

// Walks back from this element, so the nearest earlier sibling wins over those before it. Only the
// siblings' own counters are tried, not those of their descendants.
TGlimmetElement* TGlimmetElement::FindSiblingCounter(int32_t id, int32_t& value) {
    value = 0;
    if (!parent_) return nullptr;
    const std::vector<TGlimmetElement*>& siblings = parent_->children_;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    while (self != siblings.begin()) {
        --self;
        if ((*self)->OwnCounter(id, value)) return *self;
    }
    value = 0;
    return nullptr;
}

// At each level the element's own counter comes before its siblings', and both come before the
// parent's, so an inner reset hides an outer one.
bool TGlimmetElement::FindCounter(int32_t id, TGlimmetElement*& holder, int32_t& value) {
    for (TGlimmetElement* element = this; element; element = element->parent_) {
        if (element->OwnCounter(id, value)) {
            holder = element;
            return true;
        }
        if (TGlimmetElement* sibling = element->FindSiblingCounter(id, value)) {
            holder = sibling;
            return true;
        }
    }
    holder = nullptr;
    value = 0;
    return false;
}

void TGlimmetElement::IncrementCounter(int32_t id, int32_t delta) {
    TGlimmetElement* holder = nullptr;
    int32_t value = 0;
    if (FindCounter(id, holder, value)) {
        // Written back to the holder, not to this element, so that others in its scope see the new
        // value.
        holder->ResetCounter(id, WrappingAdd(value, delta));
        return;
    }
    // None in scope: a generated element creates it for its host, the parent.
    TGlimmetElement* start = this;
    const int32_t tag = GetTag();
    if (tag == psid__tag_before || tag == psid__tag_after) start = parent_;
    if (!start) return;
    // Held by the parent so that later siblings find it on their way up; a root has no parent and
    // holds it itself. The counter starts from 0, so its first value is delta.
    holder = start->parent_ ? start->parent_ : start;
    holder->ResetCounter(id, delta);
}

std::string TGlimmetElement::FormatCounterValue(int32_t value, std::string_view listStyle) {
    const int32_t index = IndexInList(listStyle, kListStyleTypeList, -1);
    if (index < 0) return std::to_string(value);
    return FormatListCounter(value, static_cast<uint8_t>(index));
}

std::string TGlimmetElement::CounterText(std::string_view name, std::string_view listStyle) {
    TGlimmetElement* holder = nullptr;
    int32_t value = 0;
    // The result can be ignored, as a miss leaves value at 0 and that is what gets formatted.
    FindCounter(GetStringId(name), holder, value);
    return FormatCounterValue(value, listStyle);
}

std::string TGlimmetElement::CountersText(std::span<const std::string> arguments) {
    if (arguments.size() < 2) return {};
    const int32_t id = GetStringId(arguments[0]);
    const std::string separator = TrimChars(arguments[1], "\"'");
    const std::string style = arguments.size() > 2 ? TrimChars(arguments[2], kCssWhitespaceChars) : std::string();
    std::vector<std::string> texts;  // innermost first
    for (TGlimmetElement* element = this; element; element = element->parent_) {
        int32_t value = 0;
        // The short circuit takes at most one value per level, the element's own first.
        if (element->OwnCounter(id, value) || element->FindSiblingCounter(id, value))
            texts.push_back(FormatCounterValue(value, style));
    }
    if (texts.empty()) return FormatCounterValue(0, style);
    std::string result;
    // Reversed to put the outermost first: an inner list at 3 inside an outer one at 2, with "."
    // as separator, gives "2.3".
    for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
        if (text != texts.rbegin()) result += separator;
        result += *text;
    }
    return result;
}

}  // namespace quenvail::html
