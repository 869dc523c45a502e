#pragma once
// A stand-in for the styled element of the element cascade issue: a declared style and a
// parent, and the one look-up that var() substitution makes (the element's own kind-11
// value, else the nearest ancestor's). Tests and the fuzz target build chains of them.

#include <string>
#include <vector>

#include "html/css/Glimmet.Style.h"

namespace quenvail::html::styletest {

class FakeElement : public TGlimmetStyledElement {
public:
    explicit FakeElement(const FakeElement* parent = nullptr) : parent_(parent) {}

    const TGlimmetPropertyValue* GetCustomProperty(int32_t id) const override {
        ++lookups;
        for (const FakeElement* e = this; e != nullptr; e = e->parent_) {
            const auto it = e->style.Values.find(id);
            if (it != e->style.Values.end() && it->second.Kind == TGlimmetValueKind::Tokens) return &it->second;
        }
        return nullptr;
    }

    TGlimmetStyle style;
    mutable int64_t lookups = 0;

private:
    const FakeElement* parent_;
};

// The stored tokens of a value as text without separators; "<kind>" for other kinds.
inline std::string TokensText(const TGlimmetPropertyValue& value) {
    if (value.Kind != TGlimmetValueKind::Tokens) return std::string("<") + ValueKindName(value.Kind) + ">";
    return value.Tokens ? CssTokensToText(*value.Tokens, 0, -1, true) : std::string("<no list>");
}

}  // namespace quenvail::html::styletest
