#pragma once
// The simple selectors both selector readings make (unit Glimmet.CssSelector, internal):
// the general one over component values and the quick one over a rule's text.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "html/css/Glimmet.CssSelector.h"

namespace quenvail::html {

// The id of the name ASCII lower-cased.
int32_t LowerNameId(std::string_view name);
// A class or id selector: its name kept as Value too, lower-cased in quirks mode 1.
std::unique_ptr<TGlimmetAttrSelector> MakeNamedSelector(TGlimmetSelectorKind kind, std::string_view text,
                                                        uint8_t quirksMode);
// The pseudo-class of a plain name (any case; "any-link" stored as link, "focus-visible"
// as focus); nullptr for a name that is not one.
std::unique_ptr<TGlimmetAttrSelector> MakePseudoClass(std::string_view name);
// The pseudo-element of a name (any case), before or after; nullptr for any other.
std::unique_ptr<TGlimmetAttrSelector> MakePseudoElement(std::string_view name);
// The pseudo-class of a function (nth forms, is, where, not, lang) with its arguments as
// component values; nullptr for any other function or invalid arguments.
std::unique_ptr<TGlimmetAttrSelector> MakeFunctionalPseudoClass(const TGlimmetCssToken& function, uint8_t quirksMode);
// The text without the CSS white space at its ends.
void TrimCssSpace(std::string_view& text);
// One of the four nth forms' names, lower-cased.
bool IsNthPseudoClassName(std::string_view lowerName);
// An nth form (name lower-cased) of its "An+B" text; nullptr when the text is not one.
std::unique_ptr<TGlimmetAttrSelector> MakeNthPseudoClass(std::string_view lowerName, std::string_view nthText);
// :is, :where or :not, lower-cased.
bool IsListPseudoClassName(std::string_view lowerName);
// :is, :where or :not (name lower-cased) of its argument list; nullptr for another name or
// an empty :not.
std::unique_ptr<TGlimmetAttrSelector> MakeListPseudoClass(std::string_view lowerName,
                                                          std::unique_ptr<TGlimmetCssSelectorList> arguments);
// One of the HTML attributes whose values compare ignoring ASCII case (name lower-cased).
bool IsCaseInsensitiveAttribute(std::string_view name);

// The parts of one compound as they are parsed: the first few held here, the rest in the
// compound's list; Finish puts them all there in order.
// The held parts are owned as plain pointers, counted: a compound's buffer is made and
// dropped for every compound of a sheet, and only the entries in use are ever touched.
class TGlimmetPartBuffer {
public:
    using TParts = TGlimmetSelectorParts;
    explicit TGlimmetPartBuffer(TParts& parts) : parts_(parts) {}
    ~TGlimmetPartBuffer() {
        for (size_t i = 0; i < count_; ++i) delete held_[i];
    }
    TGlimmetPartBuffer(const TGlimmetPartBuffer&) = delete;
    TGlimmetPartBuffer& operator=(const TGlimmetPartBuffer&) = delete;

    void Add(std::unique_ptr<TGlimmetAttrSelector> part) {
        if (count_ < kHeld && parts_.empty()) held_[count_++] = part.release();
        else parts_.push_back(std::move(part));
    }
    void Finish() {
        if (count_ == 0) return;
        TParts more = std::move(parts_);
        parts_.clear();
        // Once the room is there nothing below throws, so no part is owned twice.
        parts_.reserve(count_ + more.size());
        for (size_t i = 0; i < count_; ++i) parts_.emplace_back(held_[i]);
        count_ = 0;
        for (auto& part : more) parts_.push_back(std::move(part));
    }

private:
    static constexpr size_t kHeld = 8;
    TParts& parts_;
    TGlimmetAttrSelector* held_[kHeld];
    size_t count_ = 0;
};

}  // namespace quenvail::html
