#pragma once
// What the identification client's tests share: MACs and addresses from text, and the
// cache file read and changed through a connection of the test's own, beside the client's.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "core/identify/Orbique.Core.h"
#include "net/addr/NetUtil.h"

namespace quenvail::core::testing {

inline net::THWAddr Mac(uint8_t last) { return net::THWAddr{{0x02, 0x77, 0x10, 0x20, 0x30, last}}; }

inline net::TIPAddr Ip(const char* text) {
    net::TIPAddr addr{};
    EXPECT_TRUE(net::TryStrToIPAddr(text, addr)) << text;
    return addr;
}

// Settings that make the client answer from its cache alone.
inline TBatcherSettings Unconfigured() { return TBatcherSettings{}; }

// One connection to a cache file; every call runs a statement to its end.
class CacheFile {
public:
    explicit CacheFile(const std::string& fileName) {
        if (sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << fileName;
        sqlite3_busy_timeout(db_, 2000);
    }
    ~CacheFile() { sqlite3_close(db_); }
    CacheFile(const CacheFile&) = delete;
    CacheFile& operator=(const CacheFile&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
            sqlite3_free(error);
        }
    }

    // The first column of the first row, none when there is no row.
    std::optional<std::string> Text(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::optional<std::string> value;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return value;
        }
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        return value;
    }

    // Writes a row as an earlier run would have left it, CREATED given as SQL.
    void PutRow(const net::THWAddr& mac, const std::string& result, const std::string& createdSql) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql =
            "INSERT OR REPLACE INTO MAPPING (MAC, RESULT, CREATED) VALUES (?1, ?2, " + createdSql + ")";
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        const std::string hex = net::HWAddrToHex(mac);
        sqlite3_bind_text(statement, 1, hex.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, result.c_str(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
    }
    void PutRow(const net::THWAddr& mac, const std::string& result) { PutRow(mac, result, "CURRENT_TIMESTAMP"); }

    std::optional<std::string> Result(const net::THWAddr& mac) {
        return Text("SELECT RESULT FROM MAPPING WHERE MAC = '" + net::HWAddrToHex(mac) + "'");
    }
    std::optional<std::string> Created(const net::THWAddr& mac) {
        return Text("SELECT CREATED FROM MAPPING WHERE MAC = '" + net::HWAddrToHex(mac) + "'");
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace quenvail::core::testing
