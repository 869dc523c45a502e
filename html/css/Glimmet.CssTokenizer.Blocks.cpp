// The memory of tokens: a sheet makes and frees its tokens by the hundred thousand, rule
// by rule, so freed token blocks, and the storage of the small lists that hold values and
// functions' items, are kept in per-thread caches and handed out again before the general
// allocator is asked. The caches are bounded, so together they never hold more than about
// a megabyte, and they are emptied when their thread ends. Under AddressSanitizer a cached
// block stays poisoned until it is handed out, so a use after free is still caught.
// The few tokens a sheet's values keep are moved into the sheet's arena instead, where they
// lie together and are let go with it; such a token is marked, so that when it is freed
// its block goes back to its arena.

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "html/base/Glimmet.MemoryPoison.h"
#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

namespace {

constexpr size_t kMaxCachedBlocks = 4096;

// The list storage sizes cached: room for one, two, four or eight items, which is what
// growth from empty and a function's first room ask for.
constexpr size_t kListItemBytes = sizeof(std::unique_ptr<TGlimmetCssToken>);
constexpr size_t kListCacheClasses = 4;
static_assert(kCssChildrenReserved * kListItemBytes == kListItemBytes << (kListCacheClasses - 1));

// The class of a storage size, or kListCacheClasses for a size not cached.
size_t ListCacheClass(size_t size) {
    switch (size) {
        case kListItemBytes: return 0;
        case kListItemBytes * 2: return 1;
        case kListItemBytes * 4: return 2;
        case kListItemBytes * 8: return 3;
        default: return kListCacheClasses;
    }
}

struct TFreeBlock {
    TFreeBlock* next;
};

// Plain data, never destroyed, so a block freed while its thread ends (after the drain
// below) finds it still readable and goes to the general allocator.
struct TBlockCache {
    TFreeBlock* head;
    size_t count;
    bool closed;
};

thread_local TBlockCache t_tokenCache{nullptr, 0, false};
thread_local std::array<TBlockCache, kListCacheClasses> t_listCaches{};

// Empties the caches when the thread ends and closes them to later blocks.
struct TBlockCacheDrain {
    bool armed = false;
    TBlockCacheDrain() = default;
    TBlockCacheDrain(const TBlockCacheDrain&) = delete;
    TBlockCacheDrain& operator=(const TBlockCacheDrain&) = delete;
    ~TBlockCacheDrain() {
        Drain(t_tokenCache, sizeof(TGlimmetCssToken), [](void* block) { ::operator delete(block); });
        for (size_t i = 0; i < kListCacheClasses; ++i) {
            const size_t size = kListItemBytes << i;
            Drain(t_listCaches[i], size, [size](void* block) { TGlimmetKeptTokenArena::FreeRecord(block, size); });
        }
    }

    template <class TRelease>
    static void Drain(TBlockCache& cache, size_t size, TRelease release) {
        cache.closed = true;
        while (cache.head != nullptr) {
            TFreeBlock* block = cache.head;
            UnpoisonMemory(block, size);
            cache.head = block->next;
            release(block);
        }
        cache.count = 0;
    }
};

thread_local TBlockCacheDrain t_drain;

// A cached block of that size, unpoisoned; nullptr when the cache is empty.
void* TakeCachedBlock(TBlockCache& cache, size_t size) {
    TFreeBlock* block = cache.head;
    if (block == nullptr) return nullptr;
    UnpoisonMemory(block, size);
    cache.head = block->next;
    --cache.count;
    return block;
}

// Keeps the block for the next one asked for; false when the cache is full or closed.
bool CacheBlock(TBlockCache& cache, void* block, size_t size) {
    if (cache.closed || cache.count >= kMaxCachedBlocks) return false;
    // The drain is made with the first block cached, so that it runs when the thread ends.
    if (cache.count == 0) t_drain.armed = true;
    auto* freed = static_cast<TFreeBlock*>(block);
    freed->next = cache.head;
    cache.head = freed;
    ++cache.count;
    PoisonMemory(freed, size);
    return true;
}

// The arena of the innermost kept-token scope on the thread.
thread_local TGlimmetKeptTokenArena* t_keptArena = nullptr;

// The lists still to visit in a walk without recursion, last in first out: most values nest
// a few levels, so their lists wait here without taking memory; only a deeper nesting does.
template <class TList>
class TPendingLists {
public:
    explicit TPendingLists(TList* first) { push(first); }
    bool empty() const { return size_ == 0; }
    void push(TList* list) {
        if (size_ < kHeld) held_[size_] = list;
        else more_.push_back(list);
        ++size_;
    }
    TList* pop() {
        --size_;
        if (size_ < kHeld) return held_[size_];
        TList* list = more_.back();
        more_.pop_back();
        return list;
    }

private:
    static constexpr size_t kHeld = 16;
    std::array<TList*, kHeld> held_;
    std::vector<TList*> more_;
    size_t size_ = 0;
};

}  // namespace

void* TGlimmetCssToken::operator new(std::size_t size) {
    static_assert(sizeof(TGlimmetCssToken) >= sizeof(TFreeBlock));
    if (TGlimmetKeptTokenArena::IsOpen()) return TGlimmetKeptTokenArena::AllocateRecord(size);
    if (size == sizeof(TGlimmetCssToken))
        if (void* block = TakeCachedBlock(t_tokenCache, size)) return block;
    return ::operator new(size);
}

namespace {

// Destroys the token and gives its block back where it came from.
[[gnu::noinline]] void DestroyAndRelease(TGlimmetCssToken* token, bool inArena) noexcept {
    token->~TGlimmetCssToken();
    if (inArena) {
        TGlimmetKeptTokenArena::FreeRecord(token, sizeof(TGlimmetCssToken));
        return;
    }
    if (!CacheBlock(t_tokenCache, token, sizeof(TGlimmetCssToken))) ::operator delete(token);
}

}  // namespace

void TGlimmetCssToken::operator delete(TGlimmetCssToken* token, std::destroying_delete_t) noexcept {
    const bool inArena = token->arenaMark_.inArena;
    // Most tokens are leaves from the heap, without list storage: they are freed here, where
    // nothing but their texts and the cache is left to do, without the walk over children.
    if (!inArena && token->Children.data() == nullptr && token->Children.empty()) [[likely]] {
        token->~TGlimmetCssToken();
        if (!CacheBlock(t_tokenCache, token, sizeof(TGlimmetCssToken))) ::operator delete(token);
        return;
    }
    DestroyAndRelease(token, inArena);
}

void TGlimmetCssToken::operator delete(void* block, std::size_t size) noexcept {
    // The new-expression that failed took its block from where operator new does.
    if (TGlimmetKeptTokenArena::IsOpen())
        TGlimmetKeptTokenArena::FreeRecord(block, size);
    else
        ::operator delete(block);
}

void* AllocateTokenListStorage(std::size_t size) {
    static_assert(kListItemBytes >= sizeof(TFreeBlock));
    // Inside a route the storage comes from the arena, as every kept-token record then.
    if (const size_t sizeClass = ListCacheClass(size);
        sizeClass < kListCacheClasses && !TGlimmetKeptTokenArena::IsOpen())
        if (void* block = TakeCachedBlock(t_listCaches[sizeClass], size)) return block;
    return TGlimmetKeptTokenArena::AllocateRecord(size);
}

void FreeTokenListStorage(void* block, std::size_t size) noexcept {
    // Only heap blocks are cached: an arena's block goes back to its arena.
    if (const size_t sizeClass = ListCacheClass(size); sizeClass < kListCacheClasses && block != nullptr &&
                                                      TGlimmetKeptTokenArena::FromHeap(block) &&
                                                      CacheBlock(t_listCaches[sizeClass], block, size))
        return;
    TGlimmetKeptTokenArena::FreeRecord(block, size);
}

TGlimmetKeptTokenScope::TGlimmetKeptTokenScope(TGlimmetKeptTokenArena& arena) : previous_(t_keptArena) {
    t_keptArena = &arena;
}

TGlimmetKeptTokenScope::~TGlimmetKeptTokenScope() { t_keptArena = previous_; }

TGlimmetKeptTokenRoute::TGlimmetKeptTokenRoute() {
    if (t_keptArena != nullptr) route_.emplace(*t_keptArena);
}

TGlimmetKeptTokenRoute::~TGlimmetKeptTokenRoute() = default;

void KeepCssTokens(TGlimmetCssTokenList& list) {
    if (t_keptArena == nullptr) return;
    const TGlimmetKeptTokenArena::TScope route(*t_keptArena);
    // The lists still to move, without recursion: a value's nesting may be deep.
    TPendingLists<TGlimmetCssTokenList> pending(&list);
    while (!pending.empty()) {
        TGlimmetCssTokenList& items = *pending.pop();
        if (!t_keptArena->HoldsElements(items)) {
            TGlimmetCssTokenList moved;
            moved.reserve(items.size());
            for (std::unique_ptr<TGlimmetCssToken>& item : items) moved.push_back(std::move(item));
            items = std::move(moved);
        }
        for (std::unique_ptr<TGlimmetCssToken>& item : items) {
            if (item == nullptr) continue;
            if (!item->arenaMark_.inArena || !t_keptArena->Holds(item.get())) {
                // Made while the route is open: from the arena, as every block that small,
                // and marked so.
                item = std::make_unique<TGlimmetCssToken>(std::move(*item));
            }
            // A text too long for the string's own room is copied beside the token.
            if (!t_keptArena->HoldsElements(item->Text)) item->Text = TGlimmetCssTokenText(item->Text);
            if (!t_keptArena->HoldsElements(item->Repr)) item->Repr = TGlimmetCssTokenText(item->Repr);
            if (!item->Children.empty()) pending.push(&item->Children);
        }
    }
}

bool CssTokensLieIn(const TGlimmetCssTokenList& list, const TGlimmetKeptTokenArena& arena) {
    TPendingLists<const TGlimmetCssTokenList> pending(&list);
    while (!pending.empty()) {
        const TGlimmetCssTokenList& items = *pending.pop();
        if (!arena.HoldsElements(items)) return false;
        for (const std::unique_ptr<TGlimmetCssToken>& item : items) {
            if (item == nullptr) continue;
            if (!item->arenaMark_.inArena || !arena.Holds(item.get())) return false;
            if (!arena.HoldsElements(item->Text) || !arena.HoldsElements(item->Repr)) return false;
            if (!ElementsInline(item->Children)) pending.push(&item->Children);
        }
    }
    return true;
}

}  // namespace quenvail::html
