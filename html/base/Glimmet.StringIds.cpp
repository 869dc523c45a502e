#include "html/base/Glimmet.StringIds.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#include "html/base/Glimmet.FreshMemory.h"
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

// The storage of a big slot table: aligned to huge pages and asked to be backed by them, since
// a sheet's look-ups land on random slots of megabytes (each slot is a cache line). A
// smaller table is allocated as usual.
template <class T>
struct THugeTableAllocator {
    using value_type = T;
    THugeTableAllocator() noexcept = default;
    template <class U>
    THugeTableAllocator(const THugeTableAllocator<U>&) noexcept {}
    static std::align_val_t AlignmentFor(std::size_t bytes) {
        return std::align_val_t{bytes >= kMappedRunSize ? kMappedRunSize : alignof(T)};
    }
    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        void* block = ::operator new(bytes, AlignmentFor(bytes));
        if (bytes >= kMappedRunSize) AdviseHugePages(block, bytes);
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { ::operator delete(block, AlignmentFor(count * sizeof(T))); }
    template <class U>
    bool operator==(const THugeTableAllocator<U>&) const noexcept {
        return true;
    }
};

class TStringTable {
public:
    // Out of line: the table is made once, and every look-up passes by where it is made.
    [[gnu::noinline]] TStringTable() : owner_(std::this_thread::get_id()), slots_(kFirstSlots) {
        for (int32_t id = 0; id < psid_count_; ++id) Intern(StringIdEnumName(id));
        // The empty text and "*" (the universal selector's tag) follow the built-in names.
        EmptyNameId = Intern("");
        UniversalTagId = Intern("*");
    }

    int32_t Intern(std::string_view text) {
        const TKey key(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return Add(slot, key);
            if (Holds(slot, key)) return slot.id;
        }
    }

    int32_t Find(std::string_view text) const {
        const TKey key(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.id == kNoStringId) return kNoStringId;
            if (Holds(slot, key)) return slot.id;
        }
    }

    // The slot where a look-up of the text begins.
    const void* FirstSlot(std::string_view text) const { return &slots_[Hash(text) & (slots_.size() - 1)]; }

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
    // is one cache line and keeps the name's length and its first bytes, which are the whole
    // of nearly every name, and where the rest is: a look-up reads nothing but the slot, and
    // one of a longer name never reads the string object (nor the deque's block map) on its
    // way to its bytes.
    static constexpr size_t kHeadSize = 44;

    // A slot keeps a 32-bit length; one of 4 GiB or more keeps this, and its own string
    // gives the real length.
    static constexpr uint32_t kLongSize = UINT32_MAX;

    static uint32_t SlotSize(size_t size) { return static_cast<uint32_t>(std::min<size_t>(size, kLongSize)); }

    // The text looked up, with its hash and its length as a slot keeps them.
    struct TKey {
        explicit TKey(std::string_view name) : text(name), hash(Hash(name)), size(SlotSize(name.size())) {}
        std::string_view text;
        uint64_t hash;
        uint32_t size;
    };

    struct alignas(64) TSlot {
        uint32_t hash = 0;  // the low bits of the name's hash, compared before the name
        int32_t id = kNoStringId;
        uint32_t size = 0;
        char head[kHeadSize] = {};   // the name's first bytes, zeros after a shorter name
        const char* data = nullptr;  // the bytes of names_[id], which never move
    };
    static_assert(sizeof(TSlot) == 64, "a slot to a cache line");

    // A name's first bytes compared as two words without a call.
    static constexpr size_t kWordsSize = 12;

    bool Holds(const TSlot& slot, const TKey& key) const {
        if (slot.hash != static_cast<uint32_t>(key.hash) || slot.size != key.size) return false;
        const size_t size = key.text.size();
        const char* text = key.text.data();
        if (size < kWordsSize) {
            // A byte loop: a call for so few bytes would cost more than the comparison.
            for (size_t i = 0; i < size; ++i)
                if (slot.head[i] != text[i]) return false;
            return true;
        }
        // The first bytes as two words; then a rest of up to eight bytes as the last eight
        // (which may overlap them), so that most names need no call.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        const auto* head = reinterpret_cast<const unsigned char*>(slot.head);
        if (Load64(head) != Load64(bytes) || Load32(head + 8) != Load32(bytes + 8)) return false;
        if (size <= kWordsSize + 8) return Load64(head + size - 8) == Load64(bytes + size - 8);
        const size_t rest = size - kWordsSize;
        if (size <= kHeadSize) return std::memcmp(head + kWordsSize, bytes + kWordsSize, rest) == 0;
        if (slot.size == kLongSize && names_[static_cast<size_t>(slot.id)].size() != size) return false;
        const auto* stored = reinterpret_cast<const unsigned char*>(slot.data);
        return std::memcmp(stored + kWordsSize, bytes + kWordsSize, rest) == 0;
    }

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

    int32_t Add(TSlot& slot, const TKey& key) {
        const auto id = static_cast<int32_t>(names_.size());
        const std::string& name = names_.emplace_back(key.text);
        slot.hash = static_cast<uint32_t>(key.hash);
        slot.id = id;
        slot.size = key.size;
        std::memcpy(slot.head, name.data(), std::min(name.size(), kHeadSize));
        slot.data = name.data();
        // At most half full, so that probe runs stay short.
        if (names_.size() * 2 > slots_.size()) Grow();
        return id;
    }

    void Grow() {
        TSlots old(slots_.size() * 2);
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
    using TSlots = std::vector<TSlot, THugeTableAllocator<TSlot>>;
    TSlots slots_;                            // a power of two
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

// The hint stays in this function: the compiler drops a call to a helper made only of it,
// which it takes for a call without effects.
void PrefetchStringId(std::string_view text) { __builtin_prefetch(Table().FirstSlot(text)); }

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
