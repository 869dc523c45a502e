// Taking in another database file: only a catalog in the format this program makes, and
// with some settings staying this computer's own.

#include <sqlite3.h>

#include <algorithm>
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
    const sqlitedb::TStatementPtr insert =
        sqlitedb::PrepareOn(connection, "INSERT INTO CONFIG (NAME, VALUE) VALUES (?1, ?2)");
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
                           (name != nullptr ? reinterpret_cast<const char*>(name) : "") +
                           ", which a catalog never has");
}

// ---- The schema of a copy beside the one this program makes ----

struct TSchemaObject {
    std::string Type, Name, Table, Sql;
};

std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The objects of the schema in their stored order; SQLite's own (sqlite_autoindex_...,
// sqlite_stat1, sqlite_sequence) left out: they follow from the others.
std::vector<TSchemaObject> ReadSchema(sqlite3* connection) {
    std::vector<TSchemaObject> objects;
    const sqlitedb::TStatementPtr select = sqlitedb::PrepareOn(
        connection,
        "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY rowid");
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(select.get())) == SQLITE_ROW)
        objects.push_back({Text(select.get(), 0), Text(select.get(), 1), Text(select.get(), 2), Text(select.get(), 3)});
    sqlitedb::CheckResult(result, connection);
    return objects;
}

const TSchemaObject* FindObject(const std::vector<TSchemaObject>& objects, const std::string& name) {
    for (const TSchemaObject& object : objects)
        if (SameName(object.Name, name)) return &object;
    return nullptr;
}

// One column as the table declares it: name, declared type, NOT NULL, default, place in
// the primary key, hidden or generated.
struct TColumn {
    std::string Name, Type, Default;
    int NotNull = 0, Key = 0, Hidden = 0;
    bool operator==(const TColumn& other) const {
        return SameName(Name, other.Name) && Upper(Type) == Upper(other.Type) && Default == other.Default &&
               NotNull == other.NotNull && Key == other.Key && Hidden == other.Hidden;
    }
};

std::vector<TColumn> ReadColumns(sqlite3* connection, const std::string& table) {
    std::vector<TColumn> columns;
    const sqlitedb::TStatementPtr select = sqlitedb::PrepareOn(
        connection, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)");
    sqlitedb::CheckResult(sqlite3_bind_text(select.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT), connection);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(select.get())) == SQLITE_ROW)
        columns.push_back({Text(select.get(), 0), Text(select.get(), 1), Text(select.get(), 3),
                           sqlite3_column_int(select.get(), 2), sqlite3_column_int(select.get(), 4),
                           sqlite3_column_int(select.get(), 5)});
    sqlitedb::CheckResult(result, connection);
    return columns;
}

// The tables another table's foreign keys refer to.
std::vector<std::string> ReferredTables(sqlite3* connection, const std::string& table) {
    std::vector<std::string> tables;
    const sqlitedb::TStatementPtr select =
        sqlitedb::PrepareOn(connection, "SELECT DISTINCT \"table\" FROM pragma_foreign_key_list(?1)");
    sqlitedb::CheckResult(sqlite3_bind_text(select.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT), connection);
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(select.get())) == SQLITE_ROW) tables.push_back(Text(select.get(), 0));
    sqlitedb::CheckResult(result, connection);
    return tables;
}

// A CREATE statement with its layout evened out: runs of white space as one space, none
// beside brackets and commas, letters in upper case. Hand-made files may lay the same
// statement out otherwise.
std::string Normalized(const std::string& sql) {
    std::string out;
    bool space = false;
    for (const char c : sql) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        const bool tight = c == '(' || c == ')' || c == ',';
        if (space && !tight && !out.empty() && out.back() != '(' && out.back() != ',') out += ' ';
        space = false;
        out += c;
    }
    return Upper(out);
}

void CompareColumns(const std::string& table, const std::vector<TColumn>& expected, const std::vector<TColumn>& found) {
    for (const TColumn& column : expected) {
        const auto match = std::find_if(found.begin(), found.end(),
                                        [&](const TColumn& other) { return SameName(other.Name, column.Name); });
        if (match == found.end()) throw ESQLiteException("the table " + table + " has no column " + column.Name);
        if (!(*match == column))
            throw ESQLiteException("the column " + column.Name + " of the table " + table +
                                   " is not declared as in a catalog");
    }
    for (const TColumn& column : found) {
        const auto match = std::find_if(expected.begin(), expected.end(),
                                        [&](const TColumn& other) { return SameName(other.Name, column.Name); });
        if (match == expected.end())
            throw ESQLiteException("the table " + table + " has a column " + column.Name +
                                   ", which a catalog does not have");
    }
    // The program inserts rows without naming their columns: their order is part of the
    // format.
    for (size_t i = 0; i < expected.size(); ++i)
        if (!SameName(expected[i].Name, found[i].Name))
            throw ESQLiteException("the columns of the table " + table + " are in another order than in a catalog");
}

// Every table, column, constraint and index of the reference is in the copy as the
// reference has it; nothing else hangs on those tables; no other table refers to them.
void CompareSchema(sqlite3* reference, sqlite3* copy) {
    const std::vector<TSchemaObject> expected = ReadSchema(reference);
    const std::vector<TSchemaObject> found = ReadSchema(copy);
    const auto isCatalogTable = [&](const std::string& name) {
        const TSchemaObject* object = FindObject(expected, name);
        return object != nullptr && object->Type == "table";
    };
    for (const TSchemaObject& object : expected) {
        const TSchemaObject* match = FindObject(found, object.Name);
        if (match == nullptr || match->Type != object.Type)
            throw ESQLiteException("the " + object.Type + " " + object.Name + " is missing");
        if (object.Type == "table")
            CompareColumns(object.Name, ReadColumns(reference, object.Name), ReadColumns(copy, match->Name));
        if (Normalized(match->Sql) != Normalized(object.Sql))
            throw ESQLiteException("the " + object.Type + " " + object.Name + " is not defined as in a catalog");
    }
    for (const TSchemaObject& object : found) {
        if (FindObject(expected, object.Name) != nullptr) continue;
        // An index, view or trigger on a catalog table changes what the program's own
        // statements do (a unique index refuses rows, for one).
        if (isCatalogTable(object.Table))
            throw ESQLiteException("the file holds the " + object.Type + " " + object.Name + " on the table " +
                                   object.Table + ", which a catalog does not have");
        // A foreign key onto a catalog table makes the program's deletes and updates fail
        // or reach into that table.
        if (object.Type == "table")
            for (const std::string& referred : ReferredTables(copy, object.Name))
                if (isCatalogTable(referred))
                    throw ESQLiteException("the table " + object.Name + " refers to the table " + referred +
                                           ", which no table of a catalog's does");
    }
}

}  // namespace

void TDatabase::CheckRestoreCopy() {
    // Before the schema step: a trigger would already run inside its upgrade.
    TSQLiteDB::CheckRestoreCopy();
    RefuseTriggers(Handle());
}

void TDatabase::CheckRestoredSchema() {
    // The reference is what this program makes of a new file, through the same steps.
    TDatabase reference(":memory:");
    CompareSchema(reference.Handle(), Handle());
}

std::string TDatabase::CatalogFault(const std::string& fileName) {
    sqlitedb::TConnectionGuard file;
    file.Open(fileName, SQLITE_OPEN_READONLY);
    try {
        const sqlitedb::TStatementPtr version = sqlitedb::PrepareOn(file.Get(), "PRAGMA user_version");
        const int result = sqlite3_step(version.get());
        sqlitedb::CheckResult(result, file.Get());
        const int64_t found = result == SQLITE_ROW ? sqlite3_column_int64(version.get(), 0) : 0;
        // A file this program has opened is at its version: the schema step saw to that.
        if (found != kSchemaVersion)
            return "its format version is " + std::to_string(found) + ", not " + std::to_string(kSchemaVersion);
        RefuseTriggers(file.Get());
        TDatabase reference(":memory:");
        CompareSchema(reference.Handle(), file.Get());
    } catch (const ESQLiteException& error) {
        return error.what();
    }
    return {};
}

void TDatabase::RestoreKeepingConfig(const std::string& source, const std::vector<std::string>& keptKeys) {
    CheckAccess();
    const std::vector<TKeptRow> kept = ReadRows(Handle(), keptKeys);
    // The kept rows are written into the checked copy, before it replaces this database.
    RestoreFrom(source, [this, &kept] {
        TSQLiteTransaction transaction(*this);
        WriteRows(Handle(), kept);
        transaction.Commit();
    });
}

}  // namespace quenvail::core
