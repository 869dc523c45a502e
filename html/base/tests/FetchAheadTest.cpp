#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "html/base/Glimmet.FetchAhead.h"

using namespace quenvail::html;

namespace {

// Lengths around the fetch distance, where an off-by-one would drop or repeat an entry.
const size_t kLengths[] = {0, 1, kFetchAhead - 1, kFetchAhead, kFetchAhead + 1, 3 * kFetchAhead + 2};

struct TRecord {
    int value = 0;
    char padding[200] = {};  // wider than a few cache lines
};

TEST(FetchAhead, WalksVisitEveryEntryOnceInOrderEmptyEntriesIncluded) {
    for (const size_t length : kLengths) {
        SCOPED_TRACE(length);
        std::vector<std::unique_ptr<TRecord>> owned;
        for (size_t i = 0; i < length; ++i) {
            owned.push_back(i % 3 == 1 ? nullptr : std::make_unique<TRecord>());
            if (owned.back()) owned.back()->value = static_cast<int>(i);
        }
        std::vector<TRecord*> raw;
        for (const auto& record : owned) raw.push_back(record.get());

        const auto valueOf = [](const TRecord* record) { return record ? record->value : -1; };
        std::vector<int> expected, forward, backward, backwardOwned;
        for (const TRecord* record : raw) expected.push_back(valueOf(record));
        VisitFetchingAhead(raw, [&](TRecord* record) { forward.push_back(valueOf(record)); });
        VisitBackwardFetchingAhead(raw, [&](TRecord* record) { backward.push_back(valueOf(record)); });
        VisitBackwardFetchingAhead(owned, [&](std::unique_ptr<TRecord>& record) {
            backwardOwned.push_back(valueOf(record.get()));
        });
        EXPECT_EQ(forward, expected);
        const std::vector<int> reversed(expected.rbegin(), expected.rend());
        EXPECT_EQ(backward, reversed);
        EXPECT_EQ(backwardOwned, reversed);
    }
}

TEST(FetchAhead, AVisitWritesTheEntryInPlace) {
    // The render tree's set-up puts an item's replacement into its parent's list this way,
    // and the document frees its elements by resetting their entries.
    TRecord a, b, replacement;
    std::vector<TRecord*> list = {&a, &b, &a};
    VisitFetchingAhead(list, [&](TRecord*& entry) {
        if (entry == &a) entry = &replacement;
    });
    EXPECT_EQ(list, (std::vector<TRecord*>{&replacement, &b, &replacement}));

    std::vector<std::unique_ptr<TRecord>> owned;
    for (int i = 0; i < 12; ++i) owned.push_back(std::make_unique<TRecord>());
    VisitBackwardFetchingAhead(owned, [](std::unique_ptr<TRecord>& entry) { entry.reset(); });
    for (const auto& entry : owned) EXPECT_EQ(entry, nullptr);
}

}  // namespace
