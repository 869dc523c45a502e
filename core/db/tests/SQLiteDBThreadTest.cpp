// Several threads share one locked connection, each running whole statements under the
// lock; run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "core/db/tests/SQLiteTestSupport.h"

namespace quenvail::core {
namespace {

using testing::TTestDBEx;

// Lock ... Unlock for one scope.
class TLockScope {
public:
    // Blocks until the connection is free; the destructor gives it back on an exception too.
    explicit TLockScope(TSQLiteDBEx& db) : db_(db) { db_.Lock(); }
    ~TLockScope() { db_.Unlock(); }
    TLockScope(const TLockScope&) = delete;
    TLockScope& operator=(const TLockScope&) = delete;

private:
    TSQLiteDBEx& db_;
};

TEST(SQLiteDBThreadTest, ThreadsTakeTurnsOnOneConnection) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    TTestDBEx db(":memory:");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                try {
                    // Held for both statements, since the connection has room for one prepared
                    // statement and Changes must still refer to this thread's insert.
                    TLockScope lock(db);
                    {
                        // The inner block finalizes the insert before the query is prepared.
                        TSQLiteStatement insert(db, "INSERT INTO T (K, V) VALUES (:K, :V)");
                        // Each thread has its own range of 50 keys: thread 2 in round 7 writes
                        // 107.
                        db.BindInteger("K", t * kRounds + round);
                        db.BindText("V", "thread " + std::to_string(t));
                        db.Execute();
                        if (db.Changes() != 1) ++failures;
                    }
                    TSQLiteStatement query(db, "SELECT count(*) AS N FROM T WHERE V = :V");
                    db.BindText("V", "thread " + std::to_string(t));
                    // Only this thread's rows are counted, so the others' progress does not
                    // matter.
                    if (!db.Step() || db.FieldAsInteger("N") != round + 1) ++failures;
                } catch (const ESQLiteException&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    TLockScope lock(db);
    db.GetTable("SELECT count(*) FROM T");
    EXPECT_EQ(db.TableCell(1), std::to_string(kThreads * kRounds));
    // Just this scope's lock remains, so every earlier one was released.
    EXPECT_EQ(db.LockCount(), 1);
}

}  // namespace
}  // namespace quenvail::core
