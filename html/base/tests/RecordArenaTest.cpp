#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/Glimmet.RecordArena.h"

using namespace quenvail::html;

namespace {

struct TKindA;
struct TKindB;
struct TKindC;
using TArenaA = TGlimmetRecordArena<TKindA>;
using TArenaB = TGlimmetRecordArena<TKindB>;
using TArenaC = TGlimmetRecordArena<TKindC, 512 * 1024, 8>;  // pointer-aligned records

template <class TArena>
struct TRecord {
    explicit TRecord(int v) : value(v) {}
    static void* operator new(std::size_t size) { return TArena::AllocateRecord(size); }
    static void operator delete(void* block, std::size_t size) noexcept { TArena::FreeRecord(block, size); }
    int value;
    std::vector<int, TGlimmetRecordAllocator<int, TArena>> list;
};

TEST(RecordArena, RecordsComeFromTheOpenArenaOfTheirKindOnly) {
    TArenaA a;
    TArenaB b;
    std::unique_ptr<TRecord<TArenaA>> outside = std::make_unique<TRecord<TArenaA>>(1);
    {
        const TArenaA::TScope scope(a);
        auto inA = std::make_unique<TRecord<TArenaA>>(2);
        inA->list.assign(100, 7);  // the list's storage from the arena as well
        // The other kind's slot is not open: its record comes from the heap.
        auto otherKind = std::make_unique<TRecord<TArenaB>>(3);
        EXPECT_EQ(a.LiveRecords(), 2u);
        EXPECT_EQ(b.LiveRecords(), 0u);
        inA.reset();
        EXPECT_EQ(a.LiveRecords(), 0u);
    }
    EXPECT_EQ(a.LiveRecords(), 0u);
    // Made before the scope: from the heap, freed there after the scope closed.
    outside.reset();
    EXPECT_EQ(a.LiveRecords(), 0u);
}

TEST(RecordArena, ResetHandsTheRunsOutAgainOnlyWhenNoRecordIsLeft) {
    TArenaA arena;
    const TArenaA::TScope scope(arena);
    auto first = std::make_unique<TRecord<TArenaA>>(1);
    const void* firstAddress = first.get();
    auto held = std::make_unique<TRecord<TArenaA>>(2);
    first.reset();
    // A record still held: nothing is handed out again, and it stays intact.
    arena.Reset();
    auto next = std::make_unique<TRecord<TArenaA>>(3);
    EXPECT_NE(static_cast<const void*>(next.get()), firstAddress);
    EXPECT_EQ(held->value, 2);
    held.reset();
    next.reset();
    arena.Reset();
    auto reused = std::make_unique<TRecord<TArenaA>>(4);
    EXPECT_EQ(static_cast<const void*>(reused.get()), firstAddress);
    EXPECT_EQ(reused->value, 4);
}

TEST(RecordArena, ManyRecordsSpanRunsThatAResetReusesInOrder) {
    TArenaA arena;
    const TArenaA::TScope scope(arena);
    std::vector<std::unique_ptr<TRecord<TArenaA>>> records;
    // Far more than one run holds; a block larger than a run comes from the heap.
    for (int i = 0; i < 50000; ++i) records.push_back(std::make_unique<TRecord<TArenaA>>(i));
    records.back()->list.assign(100000, 1);
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(records[static_cast<size_t>(i)]->value, i);
    const void* firstAddress = records.front().get();
    EXPECT_EQ(arena.LiveRecords(), 50000u);
    records.clear();
    EXPECT_EQ(arena.LiveRecords(), 0u);
    arena.Reset();
    for (int i = 0; i < 50000; ++i) records.push_back(std::make_unique<TRecord<TArenaA>>(-i));
    EXPECT_EQ(static_cast<const void*>(records.front().get()), firstAddress);
    for (int i = 0; i < 50000; ++i) ASSERT_EQ(records[static_cast<size_t>(i)]->value, -i);
    for (const auto& record : records)
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record.get()) % alignof(std::max_align_t), 0u);
}

TEST(RecordArena, AKindOfSmallerAlignmentPacksItsRecordsCloser) {
    TArenaC arena;
    std::vector<std::unique_ptr<TRecord<TArenaC>>> records;
    records.push_back(std::make_unique<TRecord<TArenaC>>(-1));  // from the heap
    {
        const TArenaC::TScope scope(arena);
        for (int i = 0; i < 5000; ++i) records.push_back(std::make_unique<TRecord<TArenaC>>(i));
    }
    for (const auto& record : records) ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record.get()) % 8, 0u);
    // Neighbours in one run lie the record and an 8-byte header apart.
    const auto gap = reinterpret_cast<std::uintptr_t>(records[2].get()) - reinterpret_cast<std::uintptr_t>(records[1].get());
    EXPECT_EQ(gap, (sizeof(TRecord<TArenaC>) + 7) / 8 * 8 + 8);
    for (std::size_t i = 1; i < records.size(); ++i) ASSERT_EQ(records[i]->value, static_cast<int>(i) - 1);
    records.clear();
    EXPECT_EQ(arena.LiveRecords(), 0u);
}

}  // namespace
