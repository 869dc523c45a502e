#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "html/base/Glimmet.RecordArena.h"

using namespace quenvail::html;

namespace {

struct TKindA;
struct TKindB;
struct TKindC;
struct TKindM;
using TArenaA = TGlimmetRecordArena<TKindA>;
using TArenaB = TGlimmetRecordArena<TKindB>;
using TArenaC = TGlimmetRecordArena<TKindC, 512 * 1024, 8>;  // pointer-aligned records
using TArenaM = TGlimmetRecordArena<TKindM, 512 * 1024, 16, true>;  // maps its large runs

template <class TArena>
struct TArenaRecord {
    explicit TArenaRecord(int v) : value(v) {}
    static void* operator new(std::size_t size) { return TArena::AllocateRecord(size); }
    static void operator delete(void* block, std::size_t size) noexcept { TArena::FreeRecord(block, size); }
    int value;
    std::vector<int, TGlimmetRecordAllocator<int, TArena>> list;
};

TEST(RecordArena, RecordsComeFromTheOpenArenaOfTheirKindOnly) {
    TArenaA a;
    TArenaB b;
    std::unique_ptr<TArenaRecord<TArenaA>> outside = std::make_unique<TArenaRecord<TArenaA>>(1);
    {
        const TArenaA::TScope scope(a);
        auto inA = std::make_unique<TArenaRecord<TArenaA>>(2);
        inA->list.assign(100, 7);  // the list's storage from the arena as well
        // The other kind's slot is not open: its record comes from the heap.
        auto otherKind = std::make_unique<TArenaRecord<TArenaB>>(3);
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
    auto first = std::make_unique<TArenaRecord<TArenaA>>(1);
    const void* firstAddress = first.get();
    auto held = std::make_unique<TArenaRecord<TArenaA>>(2);
    first.reset();
    // A record still held: nothing is handed out again, and it stays intact.
    arena.Reset();
    auto next = std::make_unique<TArenaRecord<TArenaA>>(3);
    EXPECT_NE(static_cast<const void*>(next.get()), firstAddress);
    EXPECT_EQ(held->value, 2);
    held.reset();
    next.reset();
    arena.Reset();
    auto reused = std::make_unique<TArenaRecord<TArenaA>>(4);
    EXPECT_EQ(static_cast<const void*>(reused.get()), firstAddress);
    EXPECT_EQ(reused->value, 4);
}

template <class TArena>
class RecordArenaRuns : public ::testing::Test {};
using TRunKinds = ::testing::Types<TArenaA, TArenaM>;
TYPED_TEST_SUITE(RecordArenaRuns, TRunKinds);

TYPED_TEST(RecordArenaRuns, ManyRecordsSpanRunsThatAResetReusesInOrder) {
    TypeParam arena;
    const typename TypeParam::TScope scope(arena);
    std::vector<std::unique_ptr<TArenaRecord<TypeParam>>> records;
    // Far more than one run holds, and past the size after which a mapping kind maps its
    // runs; a block larger than a run comes from the heap.
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) records.push_back(std::make_unique<TArenaRecord<TypeParam>>(i));
    records.back()->list.assign(100000, 1);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(records[static_cast<size_t>(i)]->value, i);
    const void* firstAddress = records.front().get();
    EXPECT_EQ(arena.LiveRecords(), static_cast<size_t>(kCount));
    records.clear();
    EXPECT_EQ(arena.LiveRecords(), 0u);
    arena.Reset();
    for (int i = 0; i < kCount; ++i) records.push_back(std::make_unique<TArenaRecord<TypeParam>>(-i));
    EXPECT_EQ(static_cast<const void*>(records.front().get()), firstAddress);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(records[static_cast<size_t>(i)]->value, -i);
    for (const auto& record : records)
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record.get()) % alignof(std::max_align_t), 0u);
}

TEST(RecordArena, AKindOfSmallerAlignmentPacksItsRecordsCloser) {
    TArenaC arena;
    std::vector<std::unique_ptr<TArenaRecord<TArenaC>>> records;
    records.push_back(std::make_unique<TArenaRecord<TArenaC>>(-1));  // from the heap
    {
        const TArenaC::TScope scope(arena);
        for (int i = 0; i < 5000; ++i) records.push_back(std::make_unique<TArenaRecord<TArenaC>>(i));
    }
    for (const auto& record : records) ASSERT_EQ(reinterpret_cast<std::uintptr_t>(record.get()) % 8, 0u);
    // Neighbours in one run lie the record and an 8-byte header apart.
    const auto gap = reinterpret_cast<std::uintptr_t>(records[2].get()) - reinterpret_cast<std::uintptr_t>(records[1].get());
    EXPECT_EQ(gap, (sizeof(TArenaRecord<TArenaC>) + 7) / 8 * 8 + 8);
    for (std::size_t i = 1; i < records.size(); ++i) ASSERT_EQ(records[i]->value, static_cast<int>(i) - 1);
    records.clear();
    EXPECT_EQ(arena.LiveRecords(), 0u);
}

// A box's object comes from where a record of the kind would: the open arena, else the heap;
// it goes back to the arena it came from, whatever is open when it is freed, and a
// constructor that throws leaves nothing live.
TEST(RecordArena, BoxedObjectsFollowTheOpenArenaAndAFailedMakeKeepsNothing) {
    struct TThrows {
        TThrows() { throw std::runtime_error("refused"); }
    };
    TArenaA arena;
    auto outside = MakeRecordBox<std::vector<int>, TArenaA>(3, 1);
    TGlimmetRecordBox<std::vector<int>, TArenaA> inside;
    {
        const TArenaA::TScope scope(arena);
        inside = MakeRecordBox<std::vector<int>, TArenaA>(4, 2);
        EXPECT_EQ(arena.LiveRecords(), 1u);
        EXPECT_TRUE(arena.Holds(inside.get()));
        EXPECT_FALSE(arena.Holds(outside.get()));
        EXPECT_THROW((MakeRecordBox<TThrows, TArenaA>()), std::runtime_error);
        EXPECT_EQ(arena.LiveRecords(), 1u);
    }
    EXPECT_EQ(*inside, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(*outside, (std::vector<int>{1, 1, 1}));
    inside.reset();
    EXPECT_EQ(arena.LiveRecords(), 0u);
}

}  // namespace
