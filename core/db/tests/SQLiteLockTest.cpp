// The locked variant on one thread and across two: counting, the two refusals, and a
// holder on another thread does not let this one in.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "core/db/tests/SQLiteTestSupport.h"

namespace quenvail::core {
namespace {

using testing::RaisedMessage;
using testing::TTestDBEx;

constexpr const char* kRequiresLocking = "Database access requires locking";
constexpr const char* kNotBalanced = "Database locking is not balanced";

// Every operation that touches the connection, each of which must be refused without the lock.
std::vector<std::pair<const char*, std::function<void(TSQLiteDB&)>>> Accesses() {
    return {
        {"Exec", [](TSQLiteDB& db) { db.Exec("SELECT 1"); }},
        {"GetTable", [](TSQLiteDB& db) { db.GetTable("SELECT 1"); }},
        {"GetUserVersion", [](TSQLiteDB& db) { (void)db.GetUserVersion(); }},
        {"SetUserVersion", [](TSQLiteDB& db) { db.SetUserVersion(3); }},
        {"Changes", [](TSQLiteDB& db) { (void)db.Changes(); }},
        {"BeginTransaction", [](TSQLiteDB& db) { db.BeginTransaction(); }},
        {"Prepare", [](TSQLiteDB& db) { db.Prepare("SELECT 1"); }},
    };
}

TEST(SQLiteLockTest, LockCountsAndAccessNeedsAPositiveCount) {
    TTestDBEx db(":memory:");
    EXPECT_EQ(db.LockCount(), 0);
    for (const auto& [name, access] : Accesses()) {
        const auto& use = access;
        EXPECT_EQ(RaisedMessage([&] { use(db); }), kRequiresLocking) << name;
    }

    EXPECT_EQ(db.Lock(), 1);
    EXPECT_EQ(db.Lock(), 2);
    db.Unlock();
    EXPECT_EQ(db.LockCount(), 1);
    EXPECT_NO_THROW(db.Exec("INSERT INTO T VALUES (1, 'locked')"));
    db.Unlock();
    EXPECT_EQ(db.LockCount(), 0);
    EXPECT_EQ(RaisedMessage([&] { db.Exec("SELECT 1"); }), kRequiresLocking);
}

TEST(SQLiteLockTest, UnlockWithoutLockLeavesTheCountUnbalanced) {
    TTestDBEx db(":memory:");
    db.Unlock();
    EXPECT_EQ(db.LockCount(), -1);
    for (const auto& [name, access] : Accesses()) {
        const auto& use = access;
        EXPECT_EQ(RaisedMessage([&] { use(db); }), kNotBalanced) << name;
    }
    // The lock is still free for a balanced user.
    std::thread other([&] {
        db.Lock();
        db.Unlock();
    });
    other.join();
    EXPECT_EQ(db.LockCount(), -1);
}

TEST(SQLiteLockTest, AnotherThreadIsRefusedWhileOneHoldsTheLock) {
    TTestDBEx db(":memory:");
    db.Lock();
    db.Prepare("SELECT 1 AS One");
    std::string refusal;
    std::thread intruder([&] {
        refusal = RaisedMessage([&] { (void)db.Step(); });
        if (refusal.empty()) refusal = "stepped";
    });
    intruder.join();
    EXPECT_EQ(refusal, kRequiresLocking);
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.FieldAsInteger("One"), 1);
    db.Finalize();
    db.Unlock();
}

}  // namespace
}  // namespace quenvail::core
