#include "html/base/Glimmet.StringIds.h"

#include <array>
#include <cassert>
#include <deque>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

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

class TStringTable {
public:
    TStringTable() : owner_(std::this_thread::get_id()), slots_(kFirstSlots) {
        for (int32_t id = 0; id < psid_count_; ++id) Intern(StringIdEnumName(id));
        // The empty text and "*" (the universal selector's tag) follow the built-in names.
        EmptyNameId = Intern("");
        UniversalTagId = Intern("*");
    }

    int32_t Intern(std::string_view text) {
        const size_t hash = Hash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return Add(slot, text, hash);
            if (slot.hash == static_cast<uint32_t>(hash) && names_[static_cast<size_t>(slot.id)] == text)
                return slot.id;
        }
    }

    int32_t Find(std::string_view text) const {
        const size_t hash = Hash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return kNoStringId;
            if (slot.hash == static_cast<uint32_t>(hash) && names_[static_cast<size_t>(slot.id)] == text)
                return slot.id;
        }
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
    // Open addressing over a flat array: a look-up reads one slot (usually) and the name it
    // points to, where a node-based map reads a bucket, a node before and the node. The
    // table holds every class name of every sheet, and sheets look names up by the hundred
    // thousand while their own data pushes the table out of the caches.
    struct TSlot {
        uint32_t hash = 0;  // the low bits of the name's hash, compared before the name
        int32_t id = kNoStringId;
    };
    static constexpr size_t kFirstSlots = 1024;

    static size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

    int32_t Add(TSlot& slot, std::string_view text, size_t hash) {
        const auto id = static_cast<int32_t>(names_.size());
        names_.emplace_back(text);
        slot = {static_cast<uint32_t>(hash), id};
        // At most half full, so that probe runs stay short.
        if (names_.size() * 2 > slots_.size()) Grow();
        return id;
    }

    void Grow() {
        std::vector<TSlot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const TSlot& slot : old) {
            if (slot.id == kNoStringId) continue;
            // The low 32 bits the slot keeps place it as the full hash would (far fewer slots).
            size_t i = slot.hash & mask;
            while (slots_[i].id != kNoStringId) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    [[maybe_unused]] std::thread::id owner_;  // the thread that built the table
    std::deque<std::string> names_;           // a deque: StringIdName hands out references that must stay valid
    std::vector<TSlot> slots_;                // a power of two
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
