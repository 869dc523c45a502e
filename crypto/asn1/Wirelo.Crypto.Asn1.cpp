// The element classes: copying, cloning, lookup by name, CHOICE selection and repetitions.

#include "crypto/asn1/Wirelo.Crypto.Asn1.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Access.h"

#include <utility>

namespace quenvail::crypto {

namespace {

using TDT = TWireloCryptoASN1DataType;

[[noreturn]] void Raise(TWireloCryptoErrorCode code) { throw EWireloCryptoError(code); }

// Folds ASCII letters only and ignores the locale; other bytes in a name must match exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

}  // namespace

// ---- base element ----

TWireloCryptoLexemInfo::TWireloCryptoLexemInfo() = default;

// Loaded content may be part of a key, so it is wiped before its memory is released.
TWireloCryptoLexemInfo::~TWireloCryptoLexemInfo() { SecureWipe(data_); }

std::size_t TWireloCryptoLexemInfo::GetItemCount() const { return 0; }

TWireloCryptoLexemInfo& TWireloCryptoLexemInfo::GetItem(std::size_t) const {
    Raise(TWireloCryptoErrorCode::seInvalidInputArgs);
}

// A plain element cannot repeat; the array class overrides this together with GetItemCount and
// GetItem.
void TWireloCryptoLexemInfo::SetItemCount(int64_t) { Raise(TWireloCryptoErrorCode::seCannotConvert); }

// Copies the element's own state. The parent link and the children are left alone, as CloneInto
// and CloneChildrenInto handle them.
void TWireloCryptoLexemInfo::AssignTo(TWireloCryptoLexemInfo& dest) const {
    // Needed for correctness: the wipe below would destroy the source data if both were the same
    // object.
    if (&dest == this) return;
    // Wiped before the assignment, which may free the old buffer or shorten it with old bytes
    // still in place.
    SecureWipe(dest.data_);
    dest.data_ = data_;
    dest.offset_ = offset_;
    dest.headerLength_ = headerLength_;
    dest.size_ = size_;
    dest.dataType_ = dataType_;
    dest.declaredType_ = declaredType_;
    dest.name_ = name_;
    dest.tagByte_ = tagByte_;
    dest.flags_ = flags_;
    dest.allowedTypes_ = allowedTypes_;
}

// NewInstance supplies an object of the element's own class, and CloneInto fills it. A derived
// class that adds state must extend NewInstance and AssignTo, or clones lose that state.
std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoLexemInfo::Clone() const { return CloneInto(NewInstance()); }

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoLexemInfo::CloneInto(
    std::unique_ptr<TWireloCryptoLexemInfo> fresh) const {
    AssignTo(*fresh);
    // The copy hangs below the element it was made from, which suits repetitions of an array.
    // Callers placing it elsewhere must set the parent again, as CloneChildrenInto does.
    fresh->parent_ = const_cast<TWireloCryptoLexemInfo*>(this);
    CloneChildrenInto(*fresh);
    return fresh;
}

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoLexemInfo::NewInstance() const {
    return std::make_unique<TWireloCryptoLexemInfo>();
}

void TWireloCryptoLexemInfo::CloneChildrenInto(TWireloCryptoLexemInfo&) const {}

TWireloCryptoLexemInfo* TWireloCryptoLexemInfo::Search(std::string_view) { return nullptr; }

void RaiseAsn1ElementNotFound(std::string_view name) {
    throw EWireloCryptoError("ASN.1 element '" + std::string(name) + "' was not found",
                             TWireloCryptoErrorCode::seElementNotFound);
}

// The raising form of Search, which itself reports a missing name with nullptr.
TWireloCryptoLexemInfo& TWireloCryptoLexemInfo::FindElement(std::string_view name) {
    if (TWireloCryptoLexemInfo* found = Search(name)) return *found;
    RaiseAsn1ElementNotFound(name);
}

TWireloCryptoLexemInfo& TWireloCryptoLexemInfo::Resolve() { return *this; }

void TWireloCryptoLexemInfo::SelectChoice(std::string_view) { Raise(TWireloCryptoErrorCode::seInvalidInputArgs); }

void TWireloCryptoLexemInfo::SetFlagUpwards(TWireloCryptoLexemFlag flag) {
    // Starts with this element and ends at the top, so a change deep in the tree is visible on
    // each ancestor.
    for (TWireloCryptoLexemInfo* e = this; e != nullptr; e = e->parent_) asn1detail::TLexemAccess::SetFlag(*e, flag, true);
}

void TWireloCryptoLexemInfo::ClearFlagUpwards(TWireloCryptoLexemFlag flag) {
    for (TWireloCryptoLexemInfo* e = this; e != nullptr; e = e->parent_) asn1detail::TLexemAccess::SetFlag(*e, flag, false);
}

// ---- OBJECT IDENTIFIER ----

void TWireloCryptoOidLexemInfo::AssignTo(TWireloCryptoLexemInfo& dest) const {
    TWireloCryptoLexemInfo::AssignTo(dest);
    // The destination may be of another class; the common fields are then copied and the fixed
    // value is dropped.
    if (auto* oid = dynamic_cast<TWireloCryptoOidLexemInfo*>(&dest)) oid->fixedValue_ = fixedValue_;
}

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoOidLexemInfo::NewInstance() const {
    return std::make_unique<TWireloCryptoOidLexemInfo>();
}

// ---- complex ----

TWireloCryptoLexemInfo& TWireloCryptoComplexLexemInfo::Child(std::size_t index) const {
    if (index >= children_.size()) Raise(TWireloCryptoErrorCode::seInvalidInputArgs);
    return *children_[index];
}

void TWireloCryptoComplexLexemInfo::AssignTo(TWireloCryptoLexemInfo& dest) const {
    TWireloCryptoLexemInfo::AssignTo(dest);
    // The index stays meaningful in a clone because CloneChildrenInto keeps the order of the
    // children.
    if (auto* complex = dynamic_cast<TWireloCryptoComplexLexemInfo*>(&dest)) complex->selectedIndex_ = selectedIndex_;
}

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoComplexLexemInfo::NewInstance() const {
    return std::make_unique<TWireloCryptoComplexLexemInfo>();
}

// Appends to the destination without clearing it, so the destination must be fresh for the
// selected index to fit.
void TWireloCryptoComplexLexemInfo::CloneChildrenInto(TWireloCryptoLexemInfo& dest) const {
    auto* complex = dynamic_cast<TWireloCryptoComplexLexemInfo*>(&dest);
    // A destination that cannot hold children simply gets none.
    if (complex == nullptr) return;
    complex->children_.reserve(children_.size());
    for (const auto& child : children_) {
        std::unique_ptr<TWireloCryptoLexemInfo> copy = child->Clone();
        // Clone left the copy pointing at the original child. Without this line, flag changes and
        // document lookup would climb into the source tree.
        copy->parent_ = complex;
        complex->children_.push_back(std::move(copy));
    }
}

// Follows one level: if the chosen alternative is itself a CHOICE, that CHOICE is returned.
// Without a valid selection the element stands for itself.
TWireloCryptoLexemInfo& TWireloCryptoComplexLexemInfo::Resolve() {
    if (DataType() == TDT::dtChoice && selectedIndex_ >= 0 && std::size_t(selectedIndex_) < children_.size())
        return *children_[std::size_t(selectedIndex_)];
    return *this;
}

// The first alternative whose name matches, ignoring ASCII case, is taken. An unknown name raises
// and leaves the earlier selection and flags as they were.
void TWireloCryptoComplexLexemInfo::SelectChoice(std::string_view name) {
    if (DataType() != TDT::dtChoice) Raise(TWireloCryptoErrorCode::seInvalidInputArgs);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!SameName(children_[i]->Name(), name)) continue;
        selectedIndex_ = static_cast<int32_t>(i);
        // The alternative lies below this element, so the upward walk that follows would not reach
        // it; its flag is cleared separately.
        asn1detail::TLexemAccess::SetFlag(*children_[i], TWireloCryptoLexemFlag::lfEmpty, false);
        ClearFlagUpwards(TWireloCryptoLexemFlag::lfEmpty);
        SetFlagUpwards(TWireloCryptoLexemFlag::lfModified);
        return;
    }
    Raise(TWireloCryptoErrorCode::seInvalidInputArgs);
}

// Direct children by name first, then each complex child in schema order; a CHOICE with a
// selection stands for its alternative.
TWireloCryptoLexemInfo* TWireloCryptoComplexLexemInfo::Search(std::string_view name) {
    // All direct children are tried before any descent, so a later sibling wins over an equally
    // named element nested in an earlier one.
    for (const auto& child : children_)
        if (SameName(child->Name(), name)) return child.get();
    for (const auto& child : children_) {
        auto* complex = dynamic_cast<TWireloCryptoComplexLexemInfo*>(child.get());
        if (complex == nullptr) continue;
        // Once an alternative is selected, the others are hidden from the search. A CHOICE without
        // a selection falls to the branch below, where all its alternatives can be found.
        if (complex->DataType() == TDT::dtChoice && complex->selectedIndex_ >= 0 &&
            std::size_t(complex->selectedIndex_) < complex->children_.size()) {
            TWireloCryptoLexemInfo& chosen = *complex->children_[std::size_t(complex->selectedIndex_)];
            // The alternative's own name is tested here because its Search looks only at what lies
            // beneath it.
            if (SameName(chosen.Name(), name)) return &chosen;
            if (TWireloCryptoLexemInfo* found = chosen.Search(name)) return found;
        } else if (!complex->children_.empty()) {
            if (TWireloCryptoLexemInfo* found = complex->Search(name)) return found;
        }
    }
    return nullptr;
}

// ---- array ----

std::size_t TWireloCryptoArrayLexemInfo::GetItemCount() const { return items_ ? items_->Count() : 0; }

TWireloCryptoLexemInfo& TWireloCryptoArrayLexemInfo::GetItem(std::size_t index) const {
    // No list exists until SetItemCount has made one, so any index is invalid before that.
    if (!items_) Raise(TWireloCryptoErrorCode::seInvalidInputArgs);
    return *(*items_)[index];
}

// Grows or shrinks the list to count. Shrinking removes from the end, so earlier repetitions keep
// their values; growing appends clones of this element, the template. With 2 items, a count of 4
// adds two clones and a count of 1 deletes the second item.
void TWireloCryptoArrayLexemInfo::SetItemCount(int64_t count) {
    const TDT type = DataType();
    if (type != TDT::dtImplicitArray && type != TDT::dtSequence && type != TDT::dtSet)
        Raise(TWireloCryptoErrorCode::seCannotConvert);
    if (count < 1) {
        // Zero and negative counts drop the whole list, after which Search looks in the template
        // again. This also keeps the unsigned casts below to positive values.
        items_.reset();
    } else {
        if (!items_) items_ = std::make_unique<TWireloCryptoObjectList<TWireloCryptoLexemInfo>>();
        while (items_->Count() > uint64_t(count)) items_->Delete(items_->Count() - 1);
        while (items_->Count() < uint64_t(count)) items_->Add(Clone());
    }
    // Set after the clones are made, so new repetitions carry the flags the template had before
    // this call. It is set even when the count did not change.
    SetFlagUpwards(TWireloCryptoLexemFlag::lfModified);
}

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoArrayLexemInfo::NewInstance() const {
    return std::make_unique<TWireloCryptoArrayLexemInfo>();
}

// With repetitions only they are searched; the template is not.
TWireloCryptoLexemInfo* TWireloCryptoArrayLexemInfo::Search(std::string_view name) {
    // Without repetitions the template answers, so fields can be found by name before any item
    // exists.
    if (GetItemCount() == 0) return TWireloCryptoComplexLexemInfo::Search(name);
    for (std::size_t i = 0; i < items_->Count(); ++i) {
        TWireloCryptoLexemInfo* item = (*items_)[i];
        // Simple items have no named elements inside, and an item's own name is not compared.
        // Among complex items the first repetition holding the name wins.
        if (dynamic_cast<TWireloCryptoComplexLexemInfo*>(item) == nullptr) continue;
        if (TWireloCryptoLexemInfo* found = item->Search(name)) return found;
    }
    return nullptr;
}

// ---- root ----

std::unique_ptr<TWireloCryptoLexemInfo> TWireloCryptoRootLexemInfo::NewInstance() const {
    return std::make_unique<TWireloCryptoRootLexemInfo>();
}

// The root is searched like any complex element, never by repetitions.
TWireloCryptoLexemInfo* TWireloCryptoRootLexemInfo::Search(std::string_view name) {
    return TWireloCryptoComplexLexemInfo::Search(name);
}

namespace asn1detail {

// Copies the array's state and children into a plain complex element, so the repetition is not an
// array itself. Its parent is the array until the caller changes it.
std::unique_ptr<TWireloCryptoComplexLexemInfo> CloneAsRepetition(const TWireloCryptoArrayLexemInfo& array) {
    std::unique_ptr<TLexem> copy = TLexemAccess::CloneInto(array, std::make_unique<TWireloCryptoComplexLexemInfo>());
    // The cast holds because CloneInto returns the very object it was given; release passes
    // ownership straight to the new pointer.
    return std::unique_ptr<TWireloCryptoComplexLexemInfo>(static_cast<TWireloCryptoComplexLexemInfo*>(copy.release()));
}

}  // namespace asn1detail

}  // namespace quenvail::crypto
