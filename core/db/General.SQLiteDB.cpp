// The connection, its one prepared statement, columns and parameters, transactions and the
// locked variant for shared use.

#include "core/db/General.SQLiteDB.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/db/General.SQLiteDB.Errors.h"
#include "platform/rtl/Rtl.IntParse.h"

namespace quenvail::core {

using sqlitedb::RaiseError;

namespace {

// Wraps one SQLite connection that carries at most one prepared statement. A query goes through
// Prepare, the Bind calls, Step until it returns false, then Finalize; the column readers look at
// the row the last Step left, guarded by hasRow_. Exec and GetTable work apart from that
// statement, the latter filling a result table of its own. Access is checked through the virtual
// CheckAccess, which does nothing in the base and demands the lock in the variant shared by
// threads. The scoped helpers at the end finalize or roll back when a block is left early.
constexpr const char* kQueryOnly = "PRAGMA query_only = 1";

}  // namespace

// ---- Life of the connection ----

TSQLiteDB::TSQLiteDB(std::string fileName) : fileName_(std::move(fileName)) { Open(); }

TSQLiteDB::~TSQLiteDB() {
    // Finalized before the close: sqlite3_close_v2 would otherwise keep the connection alive until
    // its last statement is gone.
    if (statement_ != nullptr) sqlite3_finalize(statement_);
    statement_ = nullptr;
    CloseHandle();
}

std::string SQLiteFileName(const std::string& fileName) {
    // The search is pinned to position 0: "file:a.db" becomes "./file:a.db", while
    // "data/file:a.db" stays as it is.
    return fileName.rfind("file:", 0) == 0 ? "./" + fileName : fileName;
}

void TSQLiteDB::Open() { Open(fileName_); }

void TSQLiteDB::Open(const std::string& file) {
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(SQLiteFileName(file).c_str(), &connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Stored before the check, because a failed open usually still yields a connection, which
    // holds the message and has to be closed in the handler below.
    handle_ = connection;
    inTransaction_ = false;
    try {
        Check(result);
        RegisterCollations(handle_);
        RegisterFunctions();
        // The switch belongs to the connection, not to the file, so each reopening has to set it
        // again.
        if (refusesWrites_) Check(sqlite3_exec(handle_, kQueryOnly, nullptr, nullptr, nullptr));
    } catch (...) {
        CloseHandle();
        throw;
    }
}

void TSQLiteDB::CloseHandle() noexcept {
    if (handle_ != nullptr) sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

void TSQLiteDB::RefuseWrites() {
    // SQLite's own switch: it refuses every statement that would write, whichever path of
    // the program runs it.
    Exec(kQueryOnly);
    refusesWrites_ = true;
}

sqlite3* TSQLiteDB::Connection() const {
    if (handle_ == nullptr) RaiseError(SQLITE_MISUSE, "the database is not open");
    return handle_;
}

sqlite3_stmt* TSQLiteDB::PreparedStatement() const {
    if (statement_ == nullptr) RaiseError(SQLITE_MISUSE, "no statement is prepared");
    return statement_;
}

// SQLite opens an empty name as a private temporary database, which has no named file either, so
// both count as memory.
bool TSQLiteDB::IsMemoryDatabase() const { return fileName_ == ":memory:" || fileName_.empty(); }

void TSQLiteDB::Check(int32_t result) const { sqlitedb::CheckResult(result, handle_); }

void TSQLiteDB::Check(int32_t result, sqlite3* connection) const { sqlitedb::CheckResult(result, connection); }

// ---- Whole statements and the database ----

void TSQLiteDB::Exec(const std::string& sql) {
    CheckAccess();
    char* error = nullptr;
    const int result = sqlite3_exec(Connection(), sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) sqlitedb::RaiseOwnedError(result, error, handle_);
    sqlite3_free(error);
}

void TSQLiteDB::FreeTable() {
    table_.clear();
    tableNull_.clear();
}

void TSQLiteDB::GetTable(const std::string& sql) {
    CheckAccess();
    char** cells = nullptr;
    int rows = 0;
    int columns = 0;
    char* error = nullptr;
    const int result = sqlite3_get_table(Connection(), sql.c_str(), &cells, &rows, &columns, &error);
    if (result != SQLITE_OK) {
        // The exception would skip the release at the end, so the cells are freed here as well.
        sqlite3_free_table(cells);
        sqlitedb::RaiseOwnedError(result, error, handle_);
    }
    sqlite3_free(error);
    // The old table is dropped only once the query has succeeded; a failing query leaves the
    // earlier result readable.
    FreeTable();
    // The extra row is the header. Two rows of three columns give 9 cells: 0 to 2 are the names,
    // and the first row starts at 3.
    const size_t count = static_cast<size_t>(rows + 1) * static_cast<size_t>(columns);
    table_.reserve(count);
    tableNull_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        table_.emplace_back(cells[i] != nullptr ? cells[i] : "");
        tableNull_.push_back(cells[i] == nullptr);
    }
    sqlite3_free_table(cells);
}

std::string TSQLiteDB::TableCell(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= table_.size()) return "";
    return table_[static_cast<size_t>(index)];
}

int32_t TSQLiteDB::GetUserVersion() {
    // This overwrites the result table, so read what you need from an earlier GetTable first. Cell
    // 0 is the column name and cell 1 the number.
    GetTable("PRAGMA user_version");
    return rtl::StrToInt(TableCell(1));
}

void TSQLiteDB::SetUserVersion(int32_t version) { Exec("PRAGMA user_version = " + std::to_string(version)); }

int32_t TSQLiteDB::Changes() {
    CheckAccess();
    return sqlite3_changes(Connection());
}

void TSQLiteDB::BeginTransaction() {
    Exec("BEGIN");
    // The flag follows these three methods only; a BEGIN or COMMIT run as text through Exec does
    // not change it.
    inTransaction_ = true;
}

void TSQLiteDB::Commit() {
    Exec("COMMIT");
    // Not reached when COMMIT raises, for example on a busy database, where the transaction is
    // still open and can be retried or rolled back.
    inTransaction_ = false;
}

void TSQLiteDB::Rollback() {
    Exec("ROLLBACK");
    inTransaction_ = false;
}

void TSQLiteDB::Vacuum() { Exec("VACUUM"); }

void TSQLiteDB::SetBusyTimeout(int32_t milliseconds) { Check(sqlite3_busy_timeout(Connection(), milliseconds)); }

// ---- The prepared statement ----

void TSQLiteDB::Prepare(const std::string& sql) {
    CheckAccess();
    if (statement_ != nullptr) RaiseError(SQLITE_MISUSE, "a statement is prepared already");
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(Connection(), sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        RaiseError(result, handle_);
    }
    // Empty text or a lone comment prepares with SQLITE_OK but yields no statement.
    if (statement == nullptr) RaiseError(SQLITE_MISUSE, "the SQL text holds no statement");
    statement_ = statement;
    hasRow_ = false;
    const int count = sqlite3_column_count(statement_);
    columns_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_, i);
        columns_.emplace_back(name != nullptr ? name : "");
    }
}

bool TSQLiteDB::Step() {
    CheckAccess();
    const int result = sqlite3_step(PreparedStatement());
    // Updated before the result is sorted out, so the end of the rows and an error both make the
    // columns read as NULL.
    hasRow_ = result == SQLITE_ROW;
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    RaiseError(result, handle_);
}

void TSQLiteDB::Execute() {
    CheckAccess();
    sqlite3_stmt* statement = PreparedStatement();
    hasRow_ = false;
    // A row also passes this check, so a statement that returns rows is stepped once and the reset
    // discards its row.
    Check(sqlite3_step(statement));
    Check(sqlite3_reset(statement));
}

void TSQLiteDB::Reset() {
    CheckAccess();
    hasRow_ = false;
    // sqlite3_reset only repeats the result of the last step, which was raised then.
    sqlite3_reset(PreparedStatement());
}

void TSQLiteDB::Finalize() {
    CheckAccess();
    if (statement_ == nullptr) return;
    // As with Reset, the only failure sqlite3_finalize reports is the last step's.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    hasRow_ = false;
    columns_.clear();
}

// ---- Columns ----

bool TSQLiteDB::ColumnReadable(int32_t index) const {
    return statement_ != nullptr && hasRow_ && index >= 0 && static_cast<size_t>(index) < columns_.size();
}

std::string TSQLiteDB::ColumnAsString(int32_t index) {
    CheckAccess();
    if (!ColumnReadable(index)) return "";
    // The text is fetched before its byte count, since fetching may convert the value to UTF-8 and
    // change its length. Using the count keeps embedded zero characters.
    const auto* text = sqlite3_column_text(statement_, index);
    if (text == nullptr) return "";
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement_, index)));
}

int32_t TSQLiteDB::ColumnAsInteger(int32_t index) {
    CheckAccess();
    return ColumnReadable(index) ? sqlite3_column_int(statement_, index) : 0;
}

bool TSQLiteDB::ColumnAsBoolean(int32_t index) { return ColumnAsInteger(index) != 0; }

bool TSQLiteDB::ColumnIsNull(int32_t index) {
    CheckAccess();
    return !ColumnReadable(index) || sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

rtl::TDateTime TSQLiteDB::ColumnAsDateTime(int32_t index) {
    // Date 0 also stands for text that is no valid date; ask ColumnIsNull to tell a missing value
    // apart.
    if (ColumnIsNull(index)) return 0;
    return TextToDate(ColumnAsString(index));
}

// Drops the time of day: 45000.75 becomes 45000.
rtl::TDateTime TSQLiteDB::ColumnAsDate(int32_t index) { return std::floor(ColumnAsDateTime(index)); }

int32_t TSQLiteDB::ColumnIndex(std::string_view name) const {
    const auto sameIgnoringCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    };
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameIgnoringCase(columns_[i], name)) return static_cast<int32_t>(i);
    // No column has position -1, so ColumnReadable rejects it and the Field readers give their
    // NULL values without a test of their own.
    return -1;
}

std::string TSQLiteDB::FieldAsString(std::string_view name) { return ColumnAsString(ColumnIndex(name)); }
int32_t TSQLiteDB::FieldAsInteger(std::string_view name) { return ColumnAsInteger(ColumnIndex(name)); }
bool TSQLiteDB::FieldAsBoolean(std::string_view name) { return ColumnAsBoolean(ColumnIndex(name)); }
bool TSQLiteDB::FieldIsNull(std::string_view name) { return ColumnIsNull(ColumnIndex(name)); }
rtl::TDateTime TSQLiteDB::FieldAsDateTime(std::string_view name) { return ColumnAsDateTime(ColumnIndex(name)); }
rtl::TDateTime TSQLiteDB::FieldAsDate(std::string_view name) { return ColumnAsDate(ColumnIndex(name)); }

// ---- Parameters ----

int32_t TSQLiteDB::ParamIndex(std::string_view name) {
    CheckAccess();
    const std::string parameter = ":" + std::string(name);
    // An unknown name gives 0. Positions start at 1, so the bind that follows fails with
    // SQLITE_RANGE, code 25. Unlike column names, parameter names must match in case.
    return sqlite3_bind_parameter_index(PreparedStatement(), parameter.c_str());
}

// The length is passed along, so the view needs no terminating zero. SQLITE_TRANSIENT makes SQLite
// copy the bytes, so the caller's buffer may go as soon as this returns.
void TSQLiteDB::BindText(int32_t index, std::string_view value) {
    CheckAccess();
    // A null pointer would bind NULL: the empty text is bound as text.
    Check(sqlite3_bind_text64(PreparedStatement(), index, value.empty() ? "" : value.data(), value.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSQLiteDB::BindInteger(int32_t index, int32_t value) {
    CheckAccess();
    Check(sqlite3_bind_int(PreparedStatement(), index, value));
}

void TSQLiteDB::BindBoolean(int32_t index, bool value) { BindInteger(index, value ? 1 : 0); }

void TSQLiteDB::BindNull(int32_t index) {
    CheckAccess();
    Check(sqlite3_bind_null(PreparedStatement(), index));
}

// The formatted date is a temporary that dies at the end of this statement, which works because
// BindText has SQLite copy it.
void TSQLiteDB::BindDate(int32_t index, rtl::TDateTime value) { BindText(index, DateToText(value, false)); }
void TSQLiteDB::BindDateTime(int32_t index, rtl::TDateTime value) { BindText(index, DateToText(value, true)); }
void TSQLiteDB::BindText(std::string_view name, std::string_view value) { BindText(ParamIndex(name), value); }
void TSQLiteDB::BindInteger(std::string_view name, int32_t value) { BindInteger(ParamIndex(name), value); }
void TSQLiteDB::BindBoolean(std::string_view name, bool value) { BindBoolean(ParamIndex(name), value); }
void TSQLiteDB::BindDate(std::string_view name, rtl::TDateTime value) { BindDate(ParamIndex(name), value); }
void TSQLiteDB::BindDateTime(std::string_view name, rtl::TDateTime value) {
    BindDateTime(ParamIndex(name), value);
}

// ---- Shared use across threads ----

namespace {

// Distinct for every live thread and never 0.
uint64_t ThreadToken() {
    // Each live thread has its own copy of this variable, so its address identifies the thread. A
    // later thread may get the same address once this one has ended.
    thread_local const char token = 0;
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&token));
}

}  // namespace

// While the base constructor opens the file, the override of CheckAccess is not yet in effect, so
// no lock is needed. A subclass constructor that runs InitSchema does need Lock around it.
TSQLiteDBEx::TSQLiteDBEx(std::string fileName) : TSQLiteDB(std::move(fileName)) {}

int32_t TSQLiteDBEx::Lock() {
    lockSection_.lock();
    // ownerDepth_ is guarded by the mutex taken above. Only the outermost Lock records the owner;
    // a nested one raises depth and count from 1 to 2.
    if (ownerDepth_++ == 0) owner_.store(ThreadToken());
    return ++lockCount_;
}

void TSQLiteDBEx::Unlock() {
    // Can be read without the mutex: only this thread stores its own token, so the answer cannot
    // change during the comparison.
    if (owner_.load() == ThreadToken()) {
        --lockCount_;
        // The owner is cleared before the mutex is released. Afterwards another thread could
        // already have stored its token, and this 0 would erase it.
        if (--ownerDepth_ == 0) owner_.store(0);
        lockSection_.unlock();
        return;
    }
    // An Unlock without a Lock on this thread: it cannot release what it does not hold,
    // so it only leaves the count unbalanced for every later access to report.
    std::lock_guard<std::recursive_mutex> guard(lockSection_);
    --lockCount_;
}

void TSQLiteDBEx::CheckAccess() {
    if (lockCount_.load() < 0) throw ESQLiteException("Database locking is not balanced");
    // The zero test matters after a stray Unlock: the count goes to -1, the next Lock brings it to
    // 0, and access is still refused although this thread is the owner.
    if (owner_.load() != ThreadToken() || lockCount_.load() == 0)
        throw ESQLiteException("Database access requires locking");
}

// ---- Scoped helpers ----

TSQLiteStatement::~TSQLiteStatement() {
    // An exception leaving a destructor ends the program. With TSQLiteDBEx, let this object go
    // before Unlock, or the statement stays prepared and the next Prepare raises.
    try {
        db_.Finalize();
    } catch (...) {
        // Only the access check can refuse here; the statement then stays prepared until
        // the next Finalize or the end of the connection.
    }
}

TSQLiteTransaction::~TSQLiteTransaction() {
    if (done_) return;
    try {
        db_.Rollback();
    } catch (...) {
        // A failed rollback leaves SQLite to roll back when the connection closes.
    }
}

void TSQLiteTransaction::Commit() {
    db_.Commit();
    // Reached only when COMMIT succeeded; after a failed one the destructor still tries the
    // rollback.
    done_ = true;
}

}  // namespace quenvail::core
