#include "html/base/Glimmet.StringIds.h"

#include <array>
#include <cassert>
#include <cstring>
#include <deque>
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
        const uint64_t hash = Hash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return Add(slot, text, hash);
            if (slot.Holds(text, hash)) return slot.id;
        }
    }

    int32_t Find(std::string_view text) const {
        const uint64_t hash = Hash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return kNoStringId;
            if (slot.Holds(text, hash)) return slot.id;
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
    // Open addressing over a flat array: a look-up reads one slot (usually) and the bytes of
    // the name it points to, where a node-based map reads a bucket, a node before and the
    // node. The table holds every class name of every sheet, and sheets look names up by
    // the hundred thousand while their own data pushes the table out of the caches; the slot
    // keeps the name's length and where its bytes are, so that a look-up never reads the
    // string object (nor the deque's block map) on its way to them.
    struct TSlot {
        uint32_t hash = 0;  // the low bits of the name's hash, compared before the name
        int32_t id = kNoStringId;
        const char* data = nullptr;  // the bytes of names_[id], which never move
        size_t size = 0;

        bool Holds(std::string_view text, uint64_t fullHash) const {
            return hash == static_cast<uint32_t>(fullHash) && size == text.size() &&
                   std::memcmp(data, text.data(), size) == 0;
        }
    };
    static constexpr size_t kFirstSlots = 1024;

    // The names are short (tag, class and property names): read eight bytes at a time, and
    // a shorter rest in at most two overlapping loads, then mixed so that the low bits the
    // table uses depend on every byte.
    static uint64_t Hash(std::string_view text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        size_t left = text.size();
        uint64_t hash = 0x9E3779B97F4A7C15ull ^ left;
        const auto mix = [&hash](uint64_t word) {
            hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
            hash ^= hash >> 31;
        };
        for (; left >= 8; left -= 8, bytes += 8) mix(Load64(bytes));
        if (left >= 4)
            mix(Load32(bytes) | Load32(bytes + left - 4) << 32);
        else if (left > 0)
            mix(uint64_t{bytes[0]} | uint64_t{bytes[left / 2]} << 8 | uint64_t{bytes[left - 1]} << 16);
        hash *= 0x94D049BB133111EBull;
        return hash ^ (hash >> 29);
    }

    static uint64_t Load64(const unsigned char* bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    static uint64_t Load32(const unsigned char* bytes) {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    int32_t Add(TSlot& slot, std::string_view text, uint64_t hash) {
        const auto id = static_cast<int32_t>(names_.size());
        const std::string& name = names_.emplace_back(text);
        slot = {static_cast<uint32_t>(hash), id, name.data(), name.size()};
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
