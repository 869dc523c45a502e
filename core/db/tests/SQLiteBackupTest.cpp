// Copies of a database: BackupTo writes one that other programs open, RestoreFrom takes one
// in only after checking it and leaves the live file exactly as it was on any failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "core/db/tests/SQLiteTestSupport.h"
#include "tests/netns/Process.h"

namespace quenvail::core {
namespace {

using testing::FileBytes;
using testing::RaisedMessage;
using testing::TTempFolder;
using testing::TTestDB;
using testing::WriteBytes;

// Rows get the keys first to first + count - 1, and each value is the text followed by its key, so
// Fill(db, 1, 3, "row") stores row1, row2 and row3. They arrive in one transaction, committed
// after the last insert.
void Fill(TSQLiteDB& db, int32_t first, int32_t count, const std::string& text) {
    TSQLiteTransaction transaction(db);
    for (int32_t k = first; k < first + count; ++k) {
        // The statement lives for one pass of the loop, so the last one is gone before Commit
        // runs.
        TSQLiteStatement insert(db, "INSERT INTO T (K, V) VALUES (:K, :V)");
        db.BindInteger("K", k);
        db.BindText("V", text + std::to_string(k));
        db.Execute();
    }
    transaction.Commit();
}

// The result is one flat list of cells with the column heading in cell 0, so the count is the text
// in cell 1.
int32_t Count(TSQLiteDB& db) {
    db.GetTable("SELECT count(*) FROM T");
    return std::stoi(db.TableCell(1));
}

// What the command-line shell answers for a query on a file.
std::string Shell(const std::string& file, const std::string& sql) {
    // A separate process sees only what has reached the file, not what a connection in this
    // process holds in memory. The sqlite3 program has to be installed.
    const auto result = testsupport::RunProcess({"sqlite3", file, sql});
    EXPECT_TRUE(result.Ok()) << result.Describe();
    return result.out;
}

TEST(SQLiteBackupTest, TheCopyOpensElsewhereWithEveryRow) {
    TTempFolder folder;
    // The target names depend on vacuum alone, so the passes for the memory database write over
    // the copies the file passes left, which held four rows each.
    for (const std::string& live : {folder.File("live.db"), std::string(":memory:")}) {
        for (const bool vacuum : {false, true}) {
            TTestDB db(live);
            // live.db outlives the first of its two passes and still holds that pass's four rows
            // and its index, so each pass empties T and creates the index only if it is missing.
            db.Exec("DELETE FROM T");
            Fill(db, 1, 3, "row");
            // An index on the collation: VACUUM on the copy rebuilds it with the collation.
            db.Exec("CREATE INDEX IF NOT EXISTS ByText ON T (V COLLATE USER)");
            const std::string target = folder.File(std::string("copy") + (vacuum ? "-v" : "") + ".db");
            db.BackupTo(target, vacuum);
            // The shell puts a bar between columns and a newline after each row: three rows with
            // the greatest value row3, then the user version 1, which has to travel with the copy.
            EXPECT_EQ(Shell(target, "SELECT count(*), max(V) FROM T; PRAGMA user_version;"), "3|row3\n1\n")
                << live << ' ' << vacuum;
            // Key 10 is clear of the keys 1 to 3, so the second copy must hold 3 + 1 = 4 rows.
            Fill(db, 10, 1, "more");
            db.BackupTo(target, vacuum);   // over an existing copy
            EXPECT_EQ(Shell(target, "SELECT count(*) FROM T"), "4\n");
        }
    }
}

TEST(SQLiteBackupTest, ATargetThatCannotBeWrittenRaises) {
    TTempFolder folder;
    TTestDB db(":memory:");
    Fill(db, 1, 3, "row");
    // The parent folder does not exist; the empty list of names below shows that the backup
    // neither creates it nor leaves a partial file behind.
    EXPECT_EQ(RaisedMessage([&] { db.BackupTo(folder.File("no/such/folder/copy.db"), false); }),
              "Unable to open the database file: unable to open database file");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});

    const std::string text = folder.File("notes.txt");
    // A run of the letter n has no SQLite file header, so the target is refused as something other
    // than a database, and its content must survive the attempt.
    WriteBytes(text, std::string(4096, 'n'));
    EXPECT_EQ(RaisedMessage([&] { db.BackupTo(text, true); }), "Unknown DB error (26): file is not a database");
    EXPECT_EQ(FileBytes(text), std::string(4096, 'n'));

    const std::string busy = folder.File("busy.db");
    TTestDB holder(busy);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first read or
    // write, so the backup meets a locked file.
    holder.Exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(RaisedMessage([&] { db.BackupTo(busy, false); }), "The database file is locked: database is locked");
    holder.Rollback();
    db.BackupTo(busy, false);
    // This reads through the connection that stayed open during the backup, which must see the
    // three copied rows.
    EXPECT_EQ(Count(holder), 3);
}

TEST(SQLiteBackupTest, RestoreReplacesTheDataAndRunsTheSchemaStep) {
    TTempFolder folder;
    {
        // The inner scope closes the source before the restore reads it.
        TTestDB source(folder.File("source.db"));
        Fill(source, 1, 5, "restored");
    }
    TTestDB db(folder.File("live.db"), {"T"});
    // The keys 100 and 101 do not clash with the source's 1 to 5, so a restore that merged rows
    // would give a count of 7 instead of 5.
    Fill(db, 100, 2, "old");
    const int runsBefore = db.schemaRuns;
    db.RestoreFrom(folder.File("source.db"));
    // Once on the copy beside the live file, once more on the file in its place.
    EXPECT_EQ(db.schemaRuns, runsBefore + 2);
    EXPECT_EQ(Count(db), 5);
    TSQLiteStatement query(db, "SELECT V FROM T WHERE K = 3");
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.FieldAsString("V"), "restored3");
    // Only the live file and the untouched source are left; the restored file is private.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"live.db", "source.db"}));
    struct stat status {};
    ASSERT_EQ(::stat(folder.File("live.db").c_str(), &status), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SQLiteBackupTest, RestoreOfAnUnfitSourceLeavesTheLiveFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> make;
        const char* reason;   // a part of the message
    };
    // The function returned here runs after this call has ended, so it captures by value. For
    // extraSql that copies only the pointer, which stays valid because the callers pass string
    // literals.
    const auto database = [](int32_t rows, int32_t version, const char* extraSql) {
        return [=](const std::string& source) {
            TTestDB db(source);
            // Long values make the file span many pages: 400 rows hold at least 80,000 bytes of
            // text, so half of the file cuts off real data.
            Fill(db, 1, rows, std::string(200, 'x'));
            db.Exec(extraSql);
            db.SetUserVersion(version);
        };
    };
    const Case cases[] = {
        {"not a database", [](const std::string& s) { WriteBytes(s, std::string(8192, 'z')); }, "file is not a database"},
        {"truncated",
         [&](const std::string& s) {
             database(400, 1, "")(s);
             // The first half still begins with a valid header, so the expected reason is damage,
             // not a file of another kind.
             const std::string bytes = FileBytes(s);
             WriteBytes(s, bytes.substr(0, bytes.size() / 2));
         },
         "malformed"},
        {"missing", [](const std::string&) {}, "unable to open database file"},
        {"lacking a table", database(3, 1, "ALTER TABLE T RENAME TO Other"), "the table T is missing"},
        {"from a newer program", database(3, 9, ""), "The database was written by a newer program"},
    };
    for (const Case& c : cases) {
        TTempFolder folder;
        const std::string source = folder.File("source.db");
        c.make(source);
        const std::string live = folder.File("live.db");
        TTestDB db(live, {"T"});
        Fill(db, 1, 20, "live");
        const std::string before = FileBytes(live);
        // Taken after the source was made and the live file filled, so the list fits the case
        // without a source as well.
        const std::vector<std::string> namesBefore = folder.Names();

        const std::string message = RaisedMessage([&] { db.RestoreFrom(source); });
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix of the message.
        EXPECT_EQ(message.rfind("Cannot restore from '" + source + "': ", 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
        // Comparing to a bool keeps a failure from printing the contents of both files.
        EXPECT_EQ(FileBytes(live) == before, true) << c.name;
        EXPECT_EQ(folder.Names(), namesBefore) << c.name;
        EXPECT_EQ(Count(db), 20) << c.name;
        // The connection must still accept writes after the refusal; key 50 lies outside the live
        // keys 1 to 20.
        EXPECT_NO_THROW(Fill(db, 50, 1, "after")) << c.name;
    }
}

TEST(SQLiteBackupTest, RestoreWhileTheDatabaseIsInUseChangesNothing) {
    TTempFolder folder;
    {
        TTestDB source(folder.File("source.db"));
        Fill(source, 1, 5, "restored");
    }
    for (const std::string& live : {folder.File("live.db"), std::string(":memory:")}) {
        TTestDB db(live);
        Fill(db, 1, 2, "live");
        const bool inFile = live != ":memory:";
        const std::string before = inFile ? FileBytes(live) : "";

        // Preparing without stepping is enough to count as use, and the refusal must not disturb
        // the statement: it still steps to live1 afterwards.
        db.Prepare("SELECT V FROM T ORDER BY K");
        std::string message = RaisedMessage([&] { db.RestoreFrom(folder.File("source.db")); });
        EXPECT_NE(message.find("a statement is still prepared"), std::string::npos) << message;
        if (inFile) {
            EXPECT_EQ(FileBytes(live) == before, true);
        }
        ASSERT_TRUE(db.Step());
        EXPECT_EQ(db.FieldAsString("V"), "live1");
        db.Finalize();

        db.BeginTransaction();
        // The row is still uncommitted when the restore is refused. The transaction must stay
        // open, so that Commit gives 2 + 1 = 3 rows.
        db.Exec("INSERT INTO T VALUES (3, 'pending')");
        message = RaisedMessage([&] { db.RestoreFrom(folder.File("source.db")); });
        EXPECT_NE(message.find("a transaction is open"), std::string::npos) << message;
        if (inFile) {
            EXPECT_EQ(FileBytes(live) == before, true);
        }
        db.Commit();
        EXPECT_EQ(Count(db), 3) << live;
        // The list holds for the memory pass too, since live.db remains from the pass before.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"live.db", "source.db"}));
    }
}

TEST(SQLiteBackupTest, AFailedSchemaStepOnTheCopyLeavesTheLiveConnectionAsItWas) {
    TTempFolder folder;
    {
        TTestDB newer(folder.File("newer.db"));
        // Version 9 is above the version 1 that the test database carries, which makes the schema
        // step reject the copy.
        newer.SetUserVersion(9);
    }
    TTestDB db(folder.File("live.db"));
    Fill(db, 1, 3, "live");
    const int runsBefore = db.schemaRuns;
    EXPECT_NE(RaisedMessage([&] { db.RestoreFrom(folder.File("newer.db")); }), "");
    EXPECT_EQ(Count(db), 3);
    // The copy's step failed; the live connection was never closed, so its own step need
    // not run again.
    EXPECT_EQ(db.schemaRuns, runsBefore + 1);
    EXPECT_EQ(db.GetUserVersion(), 1);
}

// The step the caller runs on the copy is part of the replacement: its writes arrive with
// the copy, and its failure puts the live file back byte for byte, on a file as in memory.
TEST(SQLiteBackupTest, TheSettleStepWritesIntoTheCopyAndItsFailurePutsTheLiveDatabaseBack) {
    TTempFolder folder;
    {
        TTestDB source(folder.File("source.db"));
        Fill(source, 1, 5, "restored");
    }
    for (const std::string& live : {folder.File("live.db"), std::string(":memory:")}) {
        SCOPED_TRACE(live);
        TTestDB db(live, {"T"});
        Fill(db, 100, 2, "old");
        const bool inFile = live != ":memory:";
        const std::string before = inFile ? FileBytes(live) : "";
        const std::string message = RaisedMessage([&] {
            // The callback throws before its transaction commits, so this covers a failure with a
            // write already made and pending.
            db.RestoreFrom(folder.File("source.db"), [&db] {
                TSQLiteTransaction transaction(db);
                db.Exec("INSERT INTO T VALUES (7, 'settled')");
                throw ESQLiteException("kept settings could not be written");
            });
        });
        EXPECT_NE(message.find("kept settings could not be written"), std::string::npos) << message;
        if (inFile) {
            EXPECT_EQ(FileBytes(live) == before, true);
        }
        // Two rows are the old ones; 5 would mean the restored data stayed, and 6 that the settled
        // row did as well.
        EXPECT_EQ(Count(db), 2);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"live.db", "source.db"}));

        // The same restore now succeeds: five source rows plus the settled one make 6.
        db.RestoreFrom(folder.File("source.db"), [&db] { db.Exec("INSERT INTO T VALUES (7, 'settled')"); });
        EXPECT_EQ(Count(db), 6);
        if (inFile) {
            EXPECT_EQ(Shell(live, "SELECT V FROM T WHERE K = 7"), "settled\n");
        }
    }
}

// The file an interrupted restore left beside the live one holds the user's earlier data:
// later restores, whether they succeed or fail, keep their own copy elsewhere and leave it.
TEST(SQLiteBackupTest, RestoreNeverReplacesAFileLeftByAnEarlierRestore) {
    TTempFolder folder;
    {
        TTestDB source(folder.File("source.db"));
        Fill(source, 1, 5, "restored");
        TTestDB newer(folder.File("newer.db"));
        newer.SetUserVersion(9);
    }
    // The name is that of the live file with a suffix. The content need not be a database, as the
    // test only compares its bytes.
    const std::string left = folder.File("live.db.before-restore");
    WriteBytes(left, "the catalog before an interrupted restore");
    TTestDB db(folder.File("live.db"), {"T"});
    Fill(db, 100, 2, "old");

    // A failing restore comes first and a successful one second, and the bytes are compared after
    // each.
    EXPECT_NE(RaisedMessage([&] { db.RestoreFrom(folder.File("newer.db")); }), "");
    EXPECT_EQ(Count(db), 2);
    EXPECT_EQ(FileBytes(left), "the catalog before an interrupted restore");
    db.RestoreFrom(folder.File("source.db"));
    EXPECT_EQ(Count(db), 5);
    EXPECT_EQ(FileBytes(left), "the catalog before an interrupted restore");
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"live.db", "live.db.before-restore", "newer.db", "source.db"}));
}

TEST(SQLiteBackupTest, RestoreIntoAMemoryDatabaseCopiesIntoTheOpenConnection) {
    TTempFolder folder;
    {
        TTestDB source(folder.File("source.db"));
        Fill(source, 1, 5, "restored");
        TTestDB newer(folder.File("newer.db"));
        newer.SetUserVersion(9);
    }
    TTestDB db(":memory:", {"T"});
    Fill(db, 1, 2, "live");
    db.RestoreFrom(folder.File("source.db"));
    EXPECT_EQ(Count(db), 5);
    EXPECT_NE(RaisedMessage([&] { db.RestoreFrom(folder.File("newer.db")); }), "");
    // The second restore fails, so the five rows of the first one must remain, not the two from
    // before it.
    EXPECT_EQ(Count(db), 5);
    EXPECT_EQ(db.GetUserVersion(), 1);
}

}  // namespace
}  // namespace quenvail::core
