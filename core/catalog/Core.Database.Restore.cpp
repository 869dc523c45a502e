// Taking in another database file while some settings stay this computer's own.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/db/General.SQLiteDB.Errors.h"

namespace quenvail::core {

namespace {

struct TValueFree {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
};
using TValuePtr = std::unique_ptr<sqlite3_value, TValueFree>;

// One CONFIG row as it is stored: a copy of the value keeps its kind (integer, text, real,
// NULL), which a detour through text would lose.
struct TKeptRow {
    std::string Name;
    TValuePtr Value;  // null: no row
};

void BindName(sqlite3* connection, sqlite3_stmt* statement, const std::string& name) {
    sqlite3_reset(statement);
    sqlitedb::CheckResult(sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT),
                          connection);
}

std::vector<TKeptRow> ReadRows(sqlite3* connection, const std::vector<std::string>& names) {
    std::vector<TKeptRow> rows;
    const sqlitedb::TStatementPtr select = sqlitedb::PrepareOn(connection, "SELECT VALUE FROM CONFIG WHERE NAME = ?1");
    for (const std::string& name : names) {
        BindName(connection, select.get(), name);
        const int result = sqlite3_step(select.get());
        sqlitedb::CheckResult(result, connection);
        TValuePtr value;
        if (result == SQLITE_ROW) {
            value.reset(sqlite3_value_dup(sqlite3_column_value(select.get(), 0)));
            if (value == nullptr) sqlitedb::RaiseError(SQLITE_NOMEM, connection);
        }
        rows.push_back({name, std::move(value)});
    }
    return rows;
}

void WriteRows(sqlite3* connection, const std::vector<TKeptRow>& rows) {
    const sqlitedb::TStatementPtr remove = sqlitedb::PrepareOn(connection, "DELETE FROM CONFIG WHERE NAME = ?1");
    const sqlitedb::TStatementPtr insert = sqlitedb::PrepareOn(connection, "INSERT INTO CONFIG (NAME, VALUE) VALUES (?1, ?2)");
    for (const TKeptRow& row : rows) {
        BindName(connection, remove.get(), row.Name);
        sqlitedb::CheckResult(sqlite3_step(remove.get()), connection);
        if (!row.Value) continue;
        BindName(connection, insert.get(), row.Name);
        sqlitedb::CheckResult(sqlite3_bind_value(insert.get(), 2, row.Value.get()), connection);
        sqlitedb::CheckResult(sqlite3_step(insert.get()), connection);
    }
}

// A trigger runs inside this program's own writes: one in a file from elsewhere could put
// back what the kept rows replace (or change any row later). The program makes none.
void RefuseTriggers(sqlite3* connection) {
    const sqlitedb::TStatementPtr find =
        sqlitedb::PrepareOn(connection, "SELECT name FROM sqlite_master WHERE type = 'trigger' LIMIT 1");
    const int result = sqlite3_step(find.get());
    sqlitedb::CheckResult(result, connection);
    if (result != SQLITE_ROW) return;
    const auto* name = sqlite3_column_text(find.get(), 0);
    throw ESQLiteException(std::string("the file holds the trigger ") +
                           (name != nullptr ? reinterpret_cast<const char*>(name) : "") + ", which a catalog never has");
}

}  // namespace

void TDatabase::RestoreKeepingConfig(const std::string& source, const std::vector<std::string>& keptKeys) {
    CheckAccess();
    const std::vector<TKeptRow> kept = ReadRows(Handle(), keptKeys);
    RestoreFrom(source, [this, &kept] {
        RefuseTriggers(Handle());
        TSQLiteTransaction transaction(*this);
        WriteRows(Handle(), kept);
        transaction.Commit();
    });
}

}  // namespace quenvail::core
