#include "html/base/Glimmet.StringIds.h"

#include <array>
#include <cassert>
#include <deque>
#include <functional>
#include <iterator>
#include <thread>
#include <unordered_map>

#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

// Constant-initialised, so that code reading them before the table exists sees the same
// numbers; building the table interns both texts and assigns them again.
int32_t EmptyNameId = psid_count_;
int32_t UniversalTagId = psid_count_ + 1;

namespace {

// The members' own names; the text of each built-in id is derived from them.
constexpr const char* kMemberNames[] = {
#define QV_STRING_ID(member) #member,
#include "html/base/Glimmet.StringIds.def"
#undef QV_STRING_ID
};
static_assert(std::size(kMemberNames) == psid_count_);
static_assert(psid_count_ == 381, "the built-in ids are numbered by other code");

constexpr std::string_view kMemberPrefix = "psid_";
constexpr int32_t kFirstPropertyId = psid_background;
constexpr int32_t kLastPropertyId = psid_counter_increment;
static_assert(kFirstPropertyId == 178 && kLastPropertyId == 338);

// Hashes std::string and std::string_view alike, so that finding a view builds no string.
// Deliberately not noexcept: the standard library then keeps each name's hash in its node,
// so a look-up compares stored hashes instead of hashing every name in the bucket again
// (the table holds every class name of every sheet, and sheets look names up by the
// hundred thousand).
struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class TStringTable {
public:
    TStringTable() : owner_(std::this_thread::get_id()) {
        for (int32_t id = 0; id < psid_count_; ++id) Intern(StringIdEnumName(id));
        // The empty text and "*" (the universal selector's tag) follow the built-in names.
        EmptyNameId = Intern("");
        UniversalTagId = Intern("*");
    }

    int32_t Intern(std::string_view text) {
        if (const auto it = ids_.find(text); it != ids_.end()) return it->second;
        const auto id = static_cast<int32_t>(names_.size());
        names_.emplace_back(text);
        ids_.emplace(names_.back(), id);
        return id;
    }

    int32_t Find(std::string_view text) const {
        const auto it = ids_.find(text);
        return it == ids_.end() ? kNoStringId : it->second;
    }

    const std::string& Name(int32_t id) const {
        static const std::string empty;
        return id >= 0 && static_cast<size_t>(id) < names_.size() ? names_[static_cast<size_t>(id)] : empty;
    }

    // The engine is single-threaded: the table has no lock, and debug builds check the caller.
    void CheckThread() const {
        assert(std::this_thread::get_id() == owner_ && "interned names used off the main thread");
    }

private:
    std::deque<std::string> names_;  // a deque: StringIdName hands out references that must stay valid
    std::unordered_map<std::string, int32_t, TTextHash, std::equal_to<>> ids_;
    [[maybe_unused]] std::thread::id owner_;  // the thread that built the table
};

TStringTable& BuildTable() {
    static TStringTable table;
    return table;
}

TStringTable& Table() {
    TStringTable& table = BuildTable();
    table.CheckThread();
    return table;
}

// Names of this length are lower-cased on the stack; longer ones in a string.
constexpr size_t kShortName = 64;

bool HasAsciiUpper(std::string_view text) {
    for (const char c : text)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

bool IsCustomPropertyName(std::string_view name) { return name.size() >= 3 && name.starts_with("--"); }

// Calls use(view) with name ASCII lower-cased, without allocating for short names.
template <typename Use>
auto WithLowerCase(std::string_view name, Use&& use) {
    if (!HasAsciiUpper(name)) return use(name);
    if (name.size() <= kShortName) {
        std::array<char, kShortName> buffer;
        for (size_t i = 0; i < name.size(); ++i) buffer[i] = rtl::AsciiLower(name[i]);
        return use(std::string_view(buffer.data(), name.size()));
    }
    std::string lower(name);
    for (char& c : lower) c = rtl::AsciiLower(c);
    return use(std::string_view(lower));
}

}  // namespace

int32_t GetStringId(std::string_view name) {
    TStringTable& table = Table();
    if (IsCustomPropertyName(name)) return table.Intern(name);
    return WithLowerCase(name, [&](std::string_view lower) { return table.Intern(lower); });
}

int32_t InternString(std::string_view text) { return Table().Intern(text); }

const std::string& StringIdName(int32_t id) { return Table().Name(id); }

bool IsCssPropertyName(std::string_view name) {
    if (IsCustomPropertyName(name)) return true;
    const TStringTable& table = Table();
    const int32_t id = WithLowerCase(name, [&](std::string_view lower) { return table.Find(lower); });
    return id >= kFirstPropertyId && id <= kLastPropertyId;
}

std::string StringIdEnumName(int32_t id) {
    if (id < 0 || id >= psid_count_) return {};
    std::string text(std::string_view(kMemberNames[id]).substr(kMemberPrefix.size()));
    for (char& c : text)
        if (c == '_') c = '-';
    return text;
}

}  // namespace quenvail::html
