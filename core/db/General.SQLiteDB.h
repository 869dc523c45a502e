#pragma once
// One SQLite connection as an object: it opens or creates a file, registers the collations
// "USER" and "USERNOCASE" and the functions "uupper" and "ulower", lets a subclass create or
// upgrade its schema, runs SQL text, runs one prepared statement at a time with parameters
// bound by name and columns read by name, keeps the schema version in the file header,
// writes a copy of the database and replaces the database by another file.
//
// Every SQLite failure becomes an ESQLiteException whose message names the result code in
// words, followed by ": " and SQLite's own message where it gives one. Every value reaches
// SQL through a bound parameter; only the schema version is formatted into SQL text.
//
// Dates are local time as text: "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss"; in memory a day
// count from 1899-12-30 (rtl::TDateTime).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.Exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quenvail::core {

class ESQLiteException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The words for a primary SQLite result code; "Unknown DB error (<code>)" for the others.
std::string SQLiteErrorText(int32_t result);

// "yyyy-mm-dd", with withTime " hh:nn:ss" after it (whole seconds, rounded to the
// millisecond before the milliseconds are dropped).
std::string DateToText(rtl::TDateTime value, bool withTime);
// The 19-character and 10-character forms above, read at fixed positions (the separators
// are not examined); any other length, a field that is not a number or a date or time that
// does not exist gives 0. Never raises.
[[nodiscard]] rtl::TDateTime TextToDate(std::string_view text);
// "yyyymmdd-hhnnss" of a local time: the stamp in the names of files kept beside a database.
std::string FileStampText(rtl::TDateTime at);
// Where RestoreFrom keeps the file it replaced when its owner keeps it: this prefix, then
// the stamp of the moment (and "-1", "-2" ... when that name is taken).
std::string PreviousFilePrefix(const std::string& fileName);

// The name handed to SQLite for a file: a relative name that SQLite would read as a URI
// ("file:...", which can name another file system layer or open mode) gets "./" before it.
std::string SQLiteFileName(const std::string& fileName);

class TSQLiteDB {
public:
    // Opens the file (created when missing; ":memory:" for a database in memory) and
    // registers the collations and functions. A subclass runs InitSchema at the end of its
    // own constructor. Raises ESQLiteException when the file cannot be opened.
    explicit TSQLiteDB(std::string fileName);
    // Finalizes a statement still prepared and closes the connection; never raises.
    virtual ~TSQLiteDB();
    TSQLiteDB(const TSQLiteDB&) = delete;
    TSQLiteDB& operator=(const TSQLiteDB&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool InTransaction() const { return inTransaction_; }
    // From now on the connection changes nothing in its file, nor in one a restore reopens
    // it on: every statement that would write (VACUUM and pragmas that write included) raises
    // "Attempt to write a readonly database"; reads go on. For a file that no longer belongs
    // to this session, such as one an import put in place. It cannot be undone.
    void RefuseWrites();
    bool RefusesWrites() const { return refusesWrites_; }

    // Called first by every operation that touches the connection; nothing here.
    virtual void CheckAccess() {}
    // Creates or upgrades the schema; run by the subclass's constructor and by RestoreFrom.
    virtual void InitSchema() = 0;

    // ---- Whole statements and the database ----
    // Runs SQL text of one or more statements; result rows are discarded.
    void Exec(const std::string& sql);
    // Runs a query into the result table (header row of column names, then the rows).
    void GetTable(const std::string& sql);
    // A cell of the result table: 0 is the first column name, the first row follows the
    // header; a NULL cell or an index outside the table is an empty text.
    std::string TableCell(int32_t index) const;
    int32_t GetUserVersion();
    void SetUserVersion(int32_t version);
    // Rows changed by the last statement.
    int32_t Changes();
    void BeginTransaction();
    void Commit();
    void Rollback();
    void Vacuum();
    void SetBusyTimeout(int32_t milliseconds);
    // Writes a copy of the database into target with the online backup (and VACUUM on the
    // copy when asked); raises when the copy cannot start or complete.
    void BackupTo(const std::string& target, bool vacuum);
    // Replaces this database by a checked copy of source. Source must read without fault;
    // its pages are copied into a file beside the live one, and there the copy must pass
    // CheckRestoreCopy, this object's own InitSchema (the step that opens every file, so an
    // older format is brought up to date in the copy) and CheckRestoredSchema. settle, when
    // given, runs next on the copy: what it writes is part of it. Only then does the copy
    // take the live file's place in one rename. When the owner keeps the previous file
    // (KeepsPreviousFile), the replaced file stays beside it under PreviousFilePrefix.
    // While the checks, the schema step and settle run, Handle() is the copy's connection.
    // Refused while a statement is prepared or a transaction is open. On any failure the
    // live database stays as it was, byte for byte, and the error is raised, its message
    // naming source. A database in memory takes the copy into its own connection, and
    // gets its earlier pages back on failure.
    void RestoreFrom(const std::string& source, const std::function<void()>& settle = {});

    // ---- The prepared statement (one at a time) ----
    // Prepares the first statement of sql; raises when one is prepared already.
    void Prepare(const std::string& sql);
    // True for a row, false at the end of the rows; every other result raises.
    [[nodiscard]] bool Step();
    // Steps a statement without result rows once, then resets it.
    void Execute();
    // Rewinds the statement for another run; its bound values stay. The failure of the
    // last step is not raised again here (Step and Execute raised it already).
    void Reset();
    // Finalizes the statement (nothing when none is prepared) and forgets its columns; like
    // Reset it does not raise the last step's failure again.
    void Finalize();
    bool HasStatement() const { return statement_ != nullptr; }

    // ---- Columns of the current row, by zero-based position. A position outside the
    // columns, or no current row, reads as NULL. ----
    std::string ColumnAsString(int32_t index);
    int32_t ColumnAsInteger(int32_t index);
    bool ColumnAsBoolean(int32_t index);
    bool ColumnIsNull(int32_t index);
    rtl::TDateTime ColumnAsDateTime(int32_t index);
    // The whole-day part of the stored text's date.
    rtl::TDateTime ColumnAsDate(int32_t index);

    // ---- The same by column name (first match, ASCII case ignored). A name that is not a
    // column of the statement reads as NULL: "", 0, false, true for FieldIsNull, date 0. ----
    int32_t ColumnIndex(std::string_view name) const;   // -1 when absent
    std::string FieldAsString(std::string_view name);
    int32_t FieldAsInteger(std::string_view name);
    bool FieldAsBoolean(std::string_view name);
    bool FieldIsNull(std::string_view name);
    rtl::TDateTime FieldAsDateTime(std::string_view name);
    rtl::TDateTime FieldAsDate(std::string_view name);

    // ---- Parameters, by one-based position or by name ("NAME" for ":NAME" in the SQL). A
    // name the statement does not have raises "Unknown DB error (25): ..." ----
    int32_t ParamIndex(std::string_view name);
    void BindText(int32_t index, std::string_view value);
    void BindInteger(int32_t index, int32_t value);
    void BindBoolean(int32_t index, bool value);   // 1 or 0
    void BindNull(int32_t index);
    void BindDate(int32_t index, rtl::TDateTime value);
    void BindDateTime(int32_t index, rtl::TDateTime value);
    void BindText(std::string_view name, std::string_view value);
    void BindInteger(std::string_view name, int32_t value);
    void BindBoolean(std::string_view name, bool value);
    void BindDate(std::string_view name, rtl::TDateTime value);
    void BindDateTime(std::string_view name, rtl::TDateTime value);

protected:
    sqlite3* Handle() const { return handle_; }
    // Raises for any result but OK, ROW and DONE, with the connection's message.
    void Check(int32_t result) const;
    void Check(int32_t result, sqlite3* connection) const;
    // The tables a file must have to be restored; empty accepts any database.
    virtual std::vector<std::string> ExpectedTables() const { return {}; }
    // The newest user_version a file may have to be restored: a newer program's file holds
    // what this one cannot read. The base accepts any.
    virtual int32_t NewestUserVersion() const { return INT32_MAX; }
    // The checks of a copy about to replace the database, on Handle() (the copy's): before
    // the schema step, and after it. Each raises ESQLiteException with the reason to refuse.
    // Before: every ExpectedTables is a table, and user_version is from 0 to
    // NewestUserVersion. After: nothing in the base.
    virtual void CheckRestoreCopy();
    virtual void CheckRestoredSchema() {}
    // Whether RestoreFrom keeps the file it replaced beside the new one; the base removes it.
    virtual bool KeepsPreviousFile() const { return false; }

private:
    // Opens fileName_ (or file) into handle_ with the collations and functions; on failure
    // nothing stays open.
    void Open();
    void Open(const std::string& file);
    void CloseHandle() noexcept;
    // The open connection; raises when a failed restore could not reopen the file.
    sqlite3* Connection() const;
    // The prepared statement; raises when there is none.
    sqlite3_stmt* PreparedStatement() const;
    bool ColumnReadable(int32_t index) const;
    bool IsMemoryDatabase() const;
    void RegisterCollations(sqlite3* connection);
    void RegisterFunctions();
    void FreeTable();
    // The two ways of RestoreFrom once the source reads without fault.
    void RestoreFile(sqlite3* source, const std::function<void()>& settle);
    void RestoreMemory(sqlite3* source, const std::function<void()>& settle);
    // The checks, the schema step and settle on the copy that handle_ holds.
    void PrepareCopy(const std::function<void()>& settle);
    // Drops what a failed step left on handle_: the statement and an open transaction.
    void AbandonWork() noexcept;

    std::string fileName_;
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::vector<std::string> columns_;
    std::vector<std::string> table_;   // header row, then the rows; NULL cells empty
    std::vector<bool> tableNull_;
    bool inTransaction_ = false;
    bool hasRow_ = false;   // the last Step gave a row
    bool refusesWrites_ = false;
};

// For a connection shared by several threads: every access outside Lock ... Unlock raises
// "Database access requires locking". The lock is re-entrant; hold it from before Prepare
// until after Finalize.
class TSQLiteDBEx : public TSQLiteDB {
public:
    explicit TSQLiteDBEx(std::string fileName);

    int32_t Lock();
    void Unlock();
    // Raises "Database access requires locking" when this thread does not hold the lock,
    // and "Database locking is not balanced" after more Unlock than Lock calls.
    void CheckAccess() override;
    int32_t LockCount() const { return lockCount_.load(); }

private:
    std::recursive_mutex lockSection_;
    std::atomic<int32_t> lockCount_{0};
    std::atomic<uint64_t> owner_{0};   // a token of the holding thread; 0 when free
    int32_t ownerDepth_ = 0;           // how often the owner holds the lock; owner only
};

// Prepare on construction, Finalize on destruction (errors of that ignored).
class TSQLiteStatement {
public:
    TSQLiteStatement(TSQLiteDB& db, const std::string& sql) : db_(db) { db_.Prepare(sql); }
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

private:
    TSQLiteDB& db_;
};

// BEGIN on construction; Commit makes it last; destruction without Commit rolls back
// (errors of the rollback ignored).
class TSQLiteTransaction {
public:
    explicit TSQLiteTransaction(TSQLiteDB& db) : db_(db) { db_.BeginTransaction(); }
    ~TSQLiteTransaction();
    void Commit();
    TSQLiteTransaction(const TSQLiteTransaction&) = delete;
    TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;

private:
    TSQLiteDB& db_;
    bool done_ = false;
};

}  // namespace quenvail::core
