#pragma once
// The rules of a document's style sheets, by selector key. Each key keeps the declaration
// texts of its rules, joined by ";" in sheet order, and the same declarations parsed once into
// the last value of each property that resolution reads, so that resolving an element costs
// the keys it matches rather than the size of the sheets.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/svg/Glimmet.SvgProperties.h"

namespace quenvail::html {

// The four kinds of key never collide: each has its own map.
enum class TGlimmetSvgSelectorKind : uint8_t {
    Id = 0,        // the id as written
    Class = 1,     // the class name, lower case
    Tag = 2,       // the tag name, lower case
    TagClass = 3,  // tag and class name, lower case
};

struct TGlimmetSvgRuleEntry {
    std::string Text;                 // the rules' declaration texts joined by ";"
    TGlimmetSvgProperties Properties;  // the same, parsed: the last value of each resolved property
};

class TGlimmetSvgStyleRules {
public:
    // The declaration bytes all entries may hold together. A selector list copies its block to
    // every key, so a hostile sheet could otherwise multiply its size; rules past the budget
    // are dropped.
    static constexpr size_t kTextBudget = size_t{64} << 20;

    // Appends declarations to the key's entry, creating it. A TagClass key is given as its two
    // parts (a tag holding "." is no such key and adds nothing); the others take the key alone
    // with `className` empty. Class, Tag and TagClass keys are matched in lower case.
    void Add(TGlimmetSvgSelectorKind kind, std::string_view key, std::string_view className,
             std::string_view declarations);
    [[nodiscard]] const TGlimmetSvgRuleEntry* Find(TGlimmetSvgSelectorKind kind, std::string_view key,
                                                   std::string_view className = {}) const;
    [[nodiscard]] bool Empty() const;
    void Clear();

private:
    std::array<TGlimmetSvgTextMap<TGlimmetSvgRuleEntry>, 4> entries_;
    size_t textBytes_ = 0;
};

}  // namespace quenvail::html
