// The connection wrapper on one thread: statements, columns and parameters by name, the
// error texts, the date forms, the scoped statement and transaction, and a connection that
// refuses writes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "core/db/tests/SQLiteTestSupport.h"

namespace quenvail::core {
namespace {

using testing::FileBytes;
using testing::RaisedMessage;
using testing::TTempFolder;
using testing::TTestDB;

// The date gives whole days and the time a fraction of a day, so their sum is the moment. A part
// the encoder rejects marks the test failed, but the function still returns a value.
rtl::TDateTime DateTimeOf(int y, int mo, int d, int h, int mi, int s, int ms) {
    rtl::TDateTime date = 0, time = 0;
    EXPECT_TRUE(rtl::TryEncodeDate(y, mo, d, date));
    EXPECT_TRUE(rtl::TryEncodeTime(h, mi, s, ms, time));
    return date + time;
}

TEST(SQLiteDBTest, NewDatabaseHasSchemaVersionZeroUntilSet) {
    struct TBare : TSQLiteDB {
        using TSQLiteDB::TSQLiteDB;
        // Doing nothing here means no table is made and no version is stored, so the first check
        // reads the 0 that SQLite gives a fresh database.
        void InitSchema() override {}
    } db(":memory:");
    EXPECT_EQ(db.GetUserVersion(), 0);
    db.SetUserVersion(42);
    EXPECT_EQ(db.GetUserVersion(), 42);
    // SQLite keeps user_version as a signed 32-bit number, so a negative one has to survive the
    // round trip.
    db.SetUserVersion(-7);
    EXPECT_EQ(db.GetUserVersion(), -7);
}

TEST(SQLiteDBTest, RelativeNamesAreFilesEvenWhenTheyLookLikeUris) {
    TTempFolder folder;
    const std::string before = std::filesystem::current_path().string();
    // The name must stay relative, because only then does it begin with "file:". Changing the
    // directory makes the file land in the temporary folder.
    std::filesystem::current_path(folder.Path());
    {
        // As a URI this would open a read-only file system layer and fail to write.
        TTestDB db("file:catalog.db?vfs=unix-none&mode=ro");
        db.Exec("INSERT INTO T VALUES (1, 'x')");
    }
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(before);
    // The folder holds exactly one entry, named by the full text with its query part, so nothing
    // was cut off or interpreted.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"file:catalog.db?vfs=unix-none&mode=ro"});
    EXPECT_EQ(SQLiteFileName(":memory:"), ":memory:");
    EXPECT_EQ(SQLiteFileName("/data/file:x"), "/data/file:x");
}

TEST(SQLiteDBTest, ErrorTextsNameTheCodeOrItsNumber) {
    // Code 2067 is the extended form of 19 (19 + 8 * 256). It gets the unknown text, so extended
    // codes are not reduced to their primary code here. Numbers without words of their own, such
    // as 24 and 25, fall back to the same form.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Successful result"},
        {5, "The database file is locked"},
        {19, "Abort due to constraint violation"},
        {23, "Authorization denied"},
        {24, "Unknown DB error (24)"},
        {25, "Unknown DB error (25)"},
        {100, "sqlite_step() has another row ready"},
        {101, "sqlite_step() has finished executing"},
        {-1, "Unknown DB error (-1)"},
        {2067, "Unknown DB error (2067)"},
    };
    for (const auto& c : cases) EXPECT_EQ(SQLiteErrorText(c.code), c.text) << c.code;
}

TEST(SQLiteDBTest, FailuresCarryTheCodeWordsAndSQLitesMessage) {
    TTestDB db(":memory:");
    EXPECT_EQ(RaisedMessage([&] { db.Exec("SELEC 1"); }), "SQL error or missing database: near \"SELEC\": syntax error");
    EXPECT_EQ(RaisedMessage([&] { db.GetTable("SELECT * FROM Missing"); }),
              "SQL error or missing database: no such table: Missing");
    EXPECT_EQ(RaisedMessage([&] { db.Prepare("SELECT nope FROM T"); }),
              "SQL error or missing database: no such column: nope");
    // None of the failed calls above may leave a statement behind, or the next Prepare on this
    // connection would raise.
    EXPECT_FALSE(db.HasStatement());

    db.Exec("INSERT INTO T VALUES (1, 'a')");
    // The scoped object only prepares and finalizes; binding and executing go through db, which
    // holds one statement at a time. K = 1 is taken by the row above, so the first Execute must
    // fail.
    TSQLiteStatement insert(db, "INSERT INTO T (K, V) VALUES (:K, :V)");
    db.BindInteger("K", 1);
    db.BindText("V", "again");
    EXPECT_EQ(RaisedMessage([&] { db.Execute(); }),
              "Abort due to constraint violation: UNIQUE constraint failed: T.K");
    // The statement stays usable after the failure: Reset does not raise it again.
    EXPECT_NO_THROW(db.Reset());
    db.BindInteger("K", 2);
    db.Execute();
    EXPECT_EQ(db.Changes(), 1);
}

TEST(SQLiteDBTest, BindingAnAbsentParameterNameRaisesTheRangeError) {
    TTestDB db(":memory:");
    TSQLiteStatement statement(db, "SELECT :A");
    // Code 25 has no words in the wrapper's table, so its number appears. The second half is asked
    // of the library rather than written out, so the test follows that library's wording.
    const std::string expected = std::string("Unknown DB error (25): ") + sqlite3_errstr(SQLITE_RANGE);
    EXPECT_EQ(RaisedMessage([&] { db.BindText("B", "x"); }), expected);
    // Names are given without the colon that the SQL text has. A misplaced colon or an empty name
    // must raise like an unknown one and not pick some parameter.
    EXPECT_EQ(RaisedMessage([&] { db.BindInteger("a:", 1); }), expected);
    EXPECT_EQ(RaisedMessage([&] { db.BindDateTime("", 0); }), expected);
    // Parameter positions start at 1, unlike column positions, which start at 0.
    EXPECT_EQ(db.ParamIndex("A"), 1);
}

TEST(SQLiteDBTest, StepRaisesWhenTheDatabaseIsLockedByAnotherConnection) {
    TTempFolder folder;
    TTestDB db(folder.File("busy.db"));
    db.Exec("INSERT INTO T VALUES (1, 'one')");
    TTestDB other(folder.File("busy.db"));
    // Without waiting, the locked database is reported at once instead of after a timeout.
    db.SetBusyTimeout(0);
    // Preparing before the other connection takes its lock makes Step the call that meets it.
    TSQLiteStatement query(db, "SELECT V FROM T");
    other.Exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(RaisedMessage([&] { (void)db.Step(); }), "The database file is locked: database is locked");
    other.Rollback();
    // The same statement is stepped again without a Reset or a new Prepare, so a lock failure must
    // not spoil it.
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.FieldAsString("V"), "one");
}

TEST(SQLiteDBTest, ColumnsByNameIgnoreCaseAndAbsentNamesReadAsNull) {
    TTestDB db(":memory:");
    TSQLiteStatement statement(
        db, "SELECT 'text' AS Name, 7 AS Count, NULL AS Gone, '2026-03-05 14:07:09' AS Seen, 'x' AS name");
    // Before the first row every column reads as NULL.
    EXPECT_TRUE(db.FieldIsNull("Name"));
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.FieldAsString("NAME"), "text");   // the first of the two "name" columns
    EXPECT_EQ(db.FieldAsInteger("count"), 7);
    EXPECT_TRUE(db.FieldAsBoolean("Count"));
    EXPECT_FALSE(db.FieldIsNull("Count"));
    EXPECT_TRUE(db.FieldIsNull("Gone"));
    EXPECT_EQ(db.FieldAsString("Gone"), "");
    // A NULL date reads as 0, which is also the value of 1899-12-30; only FieldIsNull tells the
    // two apart.
    EXPECT_EQ(db.FieldAsDateTime("Gone"), 0);
    EXPECT_EQ(db.FieldAsDateTime("Seen"), DateTimeOf(2026, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(db.FieldAsDate("Seen"), DateTimeOf(2026, 3, 5, 0, 0, 0, 0));

    // "Nam" is there because a column must match by its whole name, not by a prefix.
    for (const char* absent : {"Absent", "", "Nam"}) {
        EXPECT_EQ(db.ColumnIndex(absent), -1);
        EXPECT_EQ(db.FieldAsString(absent), "") << absent;
        EXPECT_EQ(db.FieldAsInteger(absent), 0) << absent;
        EXPECT_FALSE(db.FieldAsBoolean(absent)) << absent;
        EXPECT_TRUE(db.FieldIsNull(absent)) << absent;
        EXPECT_EQ(db.FieldAsDateTime(absent), 0) << absent;
        EXPECT_EQ(db.FieldAsDate(absent), 0) << absent;
    }
    // The query has five columns, 0 to 4, so 5 is the first position past the end.
    EXPECT_TRUE(db.ColumnIsNull(5));
    EXPECT_EQ(db.ColumnAsInteger(-1), 0);
    // The query yields a single row. Once the second Step reports the end, columns read as NULL
    // again, as they did before the first row.
    EXPECT_FALSE(db.Step());
    EXPECT_TRUE(db.FieldIsNull("Name"));
}

TEST(SQLiteDBTest, BoundValuesReadBackWithTheirTypes) {
    TTestDB db(":memory:");
    // A name used twice is one parameter, so :Text is bound once and fills two columns. The typeof
    // columns show the stored kind, which the reading methods would hide: NULL and empty text both
    // read as "".
    TSQLiteStatement statement(
        db, "SELECT :Text, typeof(:Text), :Empty, typeof(:Empty), :Int, :Yes, :No, typeof(:Null)");
    db.BindText("Text", "Grüße 'quoted'");
    db.BindText("Empty", "");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be a plain int literal.
    db.BindInteger("Int", -2147483647 - 1);
    db.BindBoolean("Yes", true);
    db.BindBoolean("No", false);
    // BindNull takes a position rather than a name, hence the lookup.
    db.BindNull(db.ParamIndex("Null"));
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.ColumnAsString(0), "Grüße 'quoted'");
    EXPECT_EQ(db.ColumnAsString(1), "text");
    EXPECT_EQ(db.ColumnAsString(2), "");
    EXPECT_EQ(db.ColumnAsString(3), "text");   // the empty text is not NULL
    EXPECT_EQ(db.ColumnAsInteger(4), -2147483647 - 1);
    EXPECT_EQ(db.ColumnAsInteger(5), 1);
    EXPECT_EQ(db.ColumnAsInteger(6), 0);
    EXPECT_EQ(db.ColumnAsString(7), "null");
}

TEST(SQLiteDBTest, DatesAreBoundAsTextInWholeSeconds) {
    // Subtracting 1e-10 of a day takes off about 9 microseconds. Plain truncation would turn
    // 14:07:09 into 14:07:08, so an error that small has to be absorbed before the fraction is
    // dropped, while 999 milliseconds must still not round up.
    const struct {
        rtl::TDateTime value;
        const char* date;
        const char* dateTime;
    } cases[] = {
        {DateTimeOf(2026, 3, 5, 14, 7, 9, 0), "2026-03-05", "2026-03-05 14:07:09"},
        // Milliseconds are dropped, never carried into the seconds.
        {DateTimeOf(2026, 3, 5, 14, 7, 9, 999), "2026-03-05", "2026-03-05 14:07:09"},
        // A fraction a hair below the second is that second.
        {DateTimeOf(2026, 3, 5, 14, 7, 9, 0) - 1e-10, "2026-03-05", "2026-03-05 14:07:09"},
        {DateTimeOf(2026, 12, 31, 23, 59, 59, 999), "2026-12-31", "2026-12-31 23:59:59"},
        {0, "1899-12-30", "1899-12-30 00:00:00"},
        {DateTimeOf(1, 1, 1, 0, 0, 0, 0), "0001-01-01", "0001-01-01 00:00:00"},
    };
    TTestDB db(":memory:");
    for (const auto& c : cases) {
        EXPECT_EQ(DateToText(c.value, false), c.date);
        EXPECT_EQ(DateToText(c.value, true), c.dateTime);
        // Declared inside the loop so that it is finalized each turn; a second Prepare over a live
        // statement raises.
        TSQLiteStatement statement(db, "SELECT :D, :T");
        db.BindDate("D", c.value);
        db.BindDateTime("T", c.value);
        ASSERT_TRUE(db.Step());
        EXPECT_EQ(db.ColumnAsString(0), c.date);
        EXPECT_EQ(db.ColumnAsString(1), c.dateTime);
    }
}

TEST(SQLiteDBTest, TextToDateReadsOnlyTheTwoFormsAndNeverRaises) {
    const rtl::TDateTime withTime = DateTimeOf(2026, 3, 5, 14, 7, 9, 0);
    const rtl::TDateTime dateOnly = DateTimeOf(2026, 3, 5, 0, 0, 0, 0);
    // An expected 0 means the text was refused, but the last case is a valid date whose value
    // happens to be 0, so callers cannot tell it from a failure.
    const struct {
        const char* text;
        rtl::TDateTime expected;
    } cases[] = {
        {"2026-03-05 14:07:09", withTime},
        {"2026-03-05", dateOnly},
        {"2026/03/05T14.07.09", withTime},   // the separators are not examined
        {"2026-3-5", 0},
        {"2026-03-5", 0},
        {"2026-13-05", 0},
        {"2026-02-29", 0},
        {"2024-02-29", DateTimeOf(2024, 2, 29, 0, 0, 0, 0)},
        {"0000-01-01", 0},
        {"2026-03-05 25:00:00", 0},
        {"2026-03-05 14:60:00", 0},
        {"2026-03-05 14:07:9x", 0},
        {"2026-03-05 -4:07:09", 0},
        {"+026-03-05", 0},
        {"2026-03-05 14:07:09.123", 0},
        {"", 0},
        {"0", 0},
        {"２０２６-03-05", 0},   // full-width digits are not decimal digits here
        {"1899-12-30 00:00:00", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToDate(c.text), c.expected) << c.text;
    // Positions count characters, not bytes: ten characters in twelve bytes is a date.
    EXPECT_EQ(TextToDate("2026\xC2\xB7" "03\xC2\xB7" "05"), dateOnly);
    // The two-byte dot stands where the space would be, giving 19 characters in 20 bytes. The
    // literal is split because a hex escape would otherwise swallow the digits after it.
    EXPECT_EQ(TextToDate("2026-03-05\xC2\xB7" "14:07:09"), withTime);
    // Ten characters again, but the dot now stands where a digit must be.
    EXPECT_EQ(TextToDate("2026-03-0\xC2\xB7"), 0);
}

TEST(SQLiteDBTest, PrepareWhilePreparedRaisesAndKeepsTheFirstStatement) {
    TTestDB db(":memory:");
    db.Exec("INSERT INTO T VALUES (1, 'one'), (2, 'two')");
    // Prepared without the scoped object, so the test itself decides when Finalize runs.
    db.Prepare("SELECT V FROM T ORDER BY K");
    EXPECT_EQ(RaisedMessage([&] { db.Prepare("SELECT 1"); }),
              "Library used incorrectly: a statement is prepared already");
    ASSERT_TRUE(db.Step());
    EXPECT_EQ(db.FieldAsString("V"), "one");
    db.Finalize();
    EXPECT_FALSE(db.HasStatement());
    EXPECT_NO_THROW(db.Finalize());
    EXPECT_EQ(RaisedMessage([&] { (void)db.Step(); }), "Library used incorrectly: no statement is prepared");
    // SQLite accepts text with only a comment and hands back no statement; the wrapper has to turn
    // that into an error itself.
    EXPECT_EQ(RaisedMessage([&] { db.Prepare("  -- only a comment"); }),
              "Library used incorrectly: the SQL text holds no statement");
    EXPECT_FALSE(db.HasStatement());
}

TEST(SQLiteDBTest, ScopedStatementAndTransactionCleanUpOnExceptions) {
    TTestDB db(":memory:");
    try {
        TSQLiteTransaction transaction(db);
        EXPECT_TRUE(db.InTransaction());
        db.Exec("INSERT INTO T VALUES (1, 'lost')");
        // Declared after the transaction, so unwinding finalizes the statement first and rolls
        // back afterwards. Key 1 is already taken, so Execute raises and Commit is not reached.
        TSQLiteStatement statement(db, "INSERT INTO T VALUES (1, 'duplicate')");
        db.Execute();
        transaction.Commit();
    } catch (const ESQLiteException&) {
    }
    EXPECT_FALSE(db.HasStatement());
    EXPECT_FALSE(db.InTransaction());
    // Cell 0 holds the column name, so the count is in cell 1. It is 0 because the rollback also
    // removed the first row.
    db.GetTable("SELECT count(*) FROM T");
    EXPECT_EQ(db.TableCell(1), "0");

    {
        TSQLiteTransaction transaction(db);
        db.Exec("INSERT INTO T VALUES (2, 'kept')");
        transaction.Commit();
    }
    // Cells run row by row with the names first: with three columns, 0 to 2 are names and 3 to 5
    // the only row. Cell 5 is NULL and cell 6 lies past the end, yet both read as "".
    db.GetTable("SELECT K, V, NULL AS N FROM T");
    EXPECT_EQ(db.TableCell(0), "K");
    EXPECT_EQ(db.TableCell(2), "N");
    EXPECT_EQ(db.TableCell(3), "2");
    EXPECT_EQ(db.TableCell(4), "kept");
    EXPECT_EQ(db.TableCell(5), "");
    EXPECT_EQ(db.TableCell(6), "");
    EXPECT_EQ(db.TableCell(-1), "");
}

TEST(SQLiteDBTest, DestructionWithAStatementStillPreparedReleasesTheFile) {
    TTempFolder folder;
    const std::string file = folder.File("left.db");
    {
        TTestDB setup(file);
        setup.Exec("INSERT INTO T VALUES (1, 'one'), (2, 'two')");
    }
    // SQLite's plain close refuses while a statement is alive, so the destructor has to finalize
    // first. With two rows and one Step, the read is still unfinished when db goes away.
    EXPECT_NO_THROW({
        TTestDB db(file);
        db.Prepare("SELECT V FROM T");
        ASSERT_TRUE(db.Step());   // a read in progress holds a lock on the file
    });
    TTestDB other(file);
    other.SetBusyTimeout(0);
    // An exclusive transaction cannot start while another connection holds any lock on the file,
    // so success shows that none was left.
    EXPECT_NO_THROW(other.Exec("BEGIN EXCLUSIVE; COMMIT"));
}

// A file handed over to another owner (an import's) gets nothing more from this connection,
// whichever statement tries, also once the connection has been opened again.
TEST(SQLiteDBTest, AConnectionThatRefusesWritesLeavesTheFileAsItIsAndStillReads) {
    TTempFolder folder;
    const std::string file = folder.File("handed.db");
    const std::string source = folder.File("source.db");
    {
        TTestDB other(source);
        other.Exec("INSERT INTO T VALUES (7, 'seven')");
    }
    TTestDB db(file);
    db.Exec("INSERT INTO T VALUES (1, 'one')");
    EXPECT_FALSE(db.RefusesWrites());
    db.RefuseWrites();
    EXPECT_TRUE(db.RefusesWrites());
    // Taken after RefuseWrites, so the comparison covers just the refused statements.
    const std::string before = FileBytes(file);
    const std::string refused = "Attempt to write a readonly database: attempt to write a readonly database";
    // These reach the file in different ways: rows, a complete rebuild, the header's version
    // number and the schema.
    for (const std::string& sql : {"INSERT INTO T VALUES (2, 'two')", "UPDATE T SET V = 'x'", "DELETE FROM T", "VACUUM",
                                   "PRAGMA user_version = 9", "CREATE TABLE U (A)"})
        EXPECT_EQ(RaisedMessage([&] { db.Exec(sql); }), refused) << sql;
    EXPECT_EQ(RaisedMessage([&] {
                  TSQLiteStatement insert(db, "INSERT INTO T (K, V) VALUES (:K, :V)");
                  db.BindInteger("K", 4);
                  db.BindText("V", "four");
                  db.Execute();
              }),
              refused);
    EXPECT_EQ(FileBytes(file), before);
    db.GetTable("SELECT V FROM T");
    EXPECT_EQ(db.TableCell(1), "one");

    // Reopened on another file by a restore, the connection refuses writes there too.
    EXPECT_EQ(RaisedMessage([&] { db.RestoreFrom(source); }), "");
    EXPECT_EQ(RaisedMessage([&] { db.Exec("INSERT INTO T VALUES (5, 'five')"); }), refused);
    db.GetTable("SELECT V FROM T");
    // The source's row shows that the restore took place, even though writes through SQL stay
    // refused.
    EXPECT_EQ(db.TableCell(1), "seven");
}

TEST(SQLiteDBTest, OpeningAFileThatCannotBeCreatedRaises) {
    TTempFolder folder;
    // SQLite creates a missing file but not missing folders, so the constructor itself must raise.
    EXPECT_EQ(RaisedMessage([&] { TTestDB db(folder.File("missing/sub/x.db")); }),
              "Unable to open the database file: unable to open database file");
}

}  // namespace
}  // namespace quenvail::core
