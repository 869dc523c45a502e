// counter-reset and counter-increment of an HTML tag: applied as its style grows, and put
// back in step when a refresh rebuilds the style.

#include <charconv>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

namespace {

// A decimal 32-bit integer with an optional sign, and nothing else.
bool ReadCounterNumber(std::string_view text, int32_t& number) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// Names each followed by an optional integer; a name without one gets defaultValue.
template <typename TEach>
void ReadCounterPairs(const TGlimmetPropertyValue& value, int32_t defaultValue, TEach each) {
    if (value.Kind != TGlimmetValueKind::TextList || !value.TextList) return;
    const TGlimmetValueList<std::string>& items = *value.TextList;
    for (size_t i = 0; i < items.size();) {
        const int32_t name = GetStringId(items[i++]);
        int32_t number = defaultValue;
        if (i < items.size() && ReadCounterNumber(items[i], number))
            ++i;
        else
            number = defaultValue;
        each(name, number);
    }
}

int32_t Negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

}  // namespace

void TGlimmetHtmlTag::UpdateCounters(const TGlimmetStyle& style) {
    // Called for every style an element takes, and few styles hold either property: one walk
    // over the declared values finds both, where two look-ups would walk them twice.
    const TGlimmetPropertyValue* resets = nullptr;
    const TGlimmetPropertyValue* increments = nullptr;
    for (const auto& entry : style.Values) {
        if (entry.first == psid_counter_reset)
            resets = &entry.second;
        else if (entry.first == psid_counter_increment)
            increments = &entry.second;
    }
    if (resets) ReadCounterPairs(*resets, 0, [this](int32_t name, int32_t value) {
        if (!counterResets_) counterResets_ = std::make_unique<TCounterMap>();
        (*counterResets_)[name] = value;
        if (!counterRefresh_) ResetCounter(name, value);
    });
    if (increments) ReadCounterPairs(*increments, 1, [this](int32_t name, int32_t value) {
        if (!counterIncrements_) counterIncrements_ = std::make_unique<TCounterMap>();
        int32_t& total = (*counterIncrements_)[name];
        total = WrappingAdd(total, value);
        IncrementCounter(name, value);
    });
}

void TGlimmetHtmlTag::BeginCounterRefresh() {
    if (counterIncrements_) {
        for (const auto& [name, value] : *counterIncrements_) IncrementCounter(name, Negated(value));
        counterIncrements_->clear();
    }
    if (counterRefresh_) return;
    counterRefresh_ = true;
    previousResets_ = std::move(counterResets_);
    counterResets_ = std::make_unique<TCounterMap>();
}

void TGlimmetHtmlTag::EndCounterRefresh() {
    if (!counterRefresh_) return;
    counterRefresh_ = false;
    if (counterResets_) {
        for (const auto& [name, value] : *counterResets_) {
            const auto before = previousResets_ ? previousResets_->find(name) : TCounterMap::iterator();
            if (previousResets_ && before != previousResets_->end()) {
                // Increments counted since the old reset survive the new one.
                int32_t current = 0;
                if (value != before->second && OwnCounter(name, current))
                    ResetCounter(name, WrappingAdd(current, WrappingAdd(value, Negated(before->second))));
                continue;
            }
            int32_t increment = 0;
            if (counterIncrements_) {
                const auto found = counterIncrements_->find(name);
                if (found != counterIncrements_->end()) increment = found->second;
            }
            IncrementCounter(name, Negated(increment));
            ResetCounter(name, value);
            IncrementCounter(name, increment);
        }
    }
    if (previousResets_)
        for (const auto& [name, value] : *previousResets_)
            if (!counterResets_ || counterResets_->find(name) == counterResets_->end()) RemoveCounter(name);
    previousResets_.reset();
}

}  // namespace quenvail::html
