#pragma once
// What the wrapper's tests share: a database of one table that counts its schema runs, a
// folder of its own for every test, and the bytes of a file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core::testing {

// Table T (K integer key, V text), schema version 1; a file of a later version is refused
// the way a real schema step refuses a file written by a newer program.
template <typename Base>
class TTestDBOf : public Base {
public:
    static constexpr int32_t kSchemaVersion = 1;

    explicit TTestDBOf(std::string fileName, std::vector<std::string> expectedTables = {})
        : Base(std::move(fileName)), expectedTables_(std::move(expectedTables)) {
        InitSchema();
    }

    void InitSchema() override {
        if constexpr (std::is_same_v<Base, TSQLiteDBEx>) this->Lock();
        try {
            ++schemaRuns;
            const int32_t version = this->GetUserVersion();
            if (version > kSchemaVersion) throw ESQLiteException("The database was written by a newer program");
            this->Exec("CREATE TABLE IF NOT EXISTS T (K INTEGER PRIMARY KEY, V TEXT)");
            // A file already at this version is left unwritten, as a real schema step does.
            if (version != kSchemaVersion) this->SetUserVersion(kSchemaVersion);
        } catch (...) {
            if constexpr (std::is_same_v<Base, TSQLiteDBEx>) this->Unlock();
            throw;
        }
        if constexpr (std::is_same_v<Base, TSQLiteDBEx>) this->Unlock();
    }

    int schemaRuns = 0;

protected:
    std::vector<std::string> ExpectedTables() const override { return expectedTables_; }

private:
    std::vector<std::string> expectedTables_;
};

using TTestDB = TTestDBOf<TSQLiteDB>;
using TTestDBEx = TTestDBOf<TSQLiteDBEx>;

using TTempFolder = testsupport::TempFolder;

inline std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The message of the ESQLiteException that action raises ("" when it raises none).
template <typename Action>
std::string RaisedMessage(Action&& action) {
    try {
        action();
    } catch (const ESQLiteException& error) {
        return error.what();
    }
    return "";
}

}  // namespace quenvail::core::testing
