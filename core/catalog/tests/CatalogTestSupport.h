#pragma once
// Shared pieces of the catalog tests: a private temporary folder, the sqlite3 command-line
// program as the independent reader and writer of database files, file bytes and modes,
// and date-time values from their fields.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/Rtl.DateTime.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core::testing {

inline constexpr const char* kSqliteCli = "/usr/bin/sqlite3";

using TempDir = testsupport::TempFolder;

inline std::string DataFile(const std::string& name) {
    return std::string(QUENVAIL_SOURCE_DIR) + "/core/catalog/tests/data/" + name;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Permission bits of a file or folder; -1 when it does not exist.
inline int ModeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Runs SQL (or a dot-command) through the command-line program on file; the test fails
// when the program does.
inline std::string Cli(const std::string& file, const std::string& sql) {
    const auto result = testsupport::RunProcess({kSqliteCli, "-bail", file, sql});
    EXPECT_TRUE(result.Ok()) << sql << ": " << result.Describe();
    return result.out;
}

// Feeds a script file to the command-line program on file.
inline void CliScript(const std::string& file, const std::string& scriptPath) {
    testsupport::RunOptions options;
    options.inputPath = scriptPath;
    const auto result = testsupport::RunProcess({kSqliteCli, "-bail", file}, options);
    ASSERT_TRUE(result.Ok()) << scriptPath << ": " << result.Describe();
}

inline rtl::TDateTime DateTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    rtl::TDateTime date = 0, time = 0;
    EXPECT_TRUE(rtl::TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(rtl::TryEncodeTime(hour, minute, second, 0, time));
    return date + time;
}

// Umask for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace quenvail::core::testing
