#pragma once
// Shared pieces of the catalog tests: a private temporary folder, the sqlite3 command-line
// program as the independent reader and writer of database files (also as another program
// holding a lock for as long as the test says), file bytes and modes, and date-time values
// from their fields.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/i18n/General.Lang.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

extern "C" char** environ;

namespace quenvail::core::testing {

inline constexpr const char* kSqliteCli = "/usr/bin/sqlite3";

using TempDir = testsupport::TempFolder;

inline std::string DataFile(const std::string& name) {
    return std::string(QUENVAIL_SOURCE_DIR) + "/core/catalog/tests/data/" + name;
}

// A catalog of this program's with count devices, whose first MAC address ends in first,
// and the setting GenIfName "from <first>".
inline void MakeCatalog(const std::string& file, int count, int first) {
    TDatabase db(file);
    std::vector<TDeviceItem> items;
    for (int i = 0; i < count; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02X", first + i);
        items.emplace_back(net::StrToHWAddrValue(mac));
    }
    std::vector<const TDeviceItem*> rows;
    for (const TDeviceItem& item : items) rows.push_back(&item);
    db.SaveDevices(rows);
    db.SetConfigText("GenIfName", "from " + std::to_string(first));
}

// Every sentence of the report is a text of the dictionary, and a translation takes its
// place in the text the window shows.
inline void ExpectTranslatable(const TDatabaseOpenReport& report) {
    TLanguage lang;
    lang.LoadFromResource("German");
    const TLanguage::TTable* english = lang.Table("English");
    ASSERT_NE(english, nullptr);
    ASSERT_FALSE(report.Texts.empty());
    for (const TDatabaseOpenText& text : report.Texts)
        EXPECT_TRUE(english->contains(text.Format)) << "not in the dictionary: " << text.Format;
    const std::string german = report.Text([&lang](std::string_view text) { return lang.Translate(text); });
    EXPECT_NE(german, report.Reason);
    for (const TDatabaseOpenText& text : report.Texts)
        for (const std::string& arg : text.Args) EXPECT_NE(german.find(arg), std::string::npos) << arg;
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

// The sqlite3 program in an interactive session fed through a pipe, answering on another.
class CliSession {
public:
    explicit CliSession(const std::string& file) {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
        std::string program = kSqliteCli, path = file;
        char* argv[] = {program.data(), path.data(), nullptr};
        const int result = ::posix_spawn(&pid_, kSqliteCli, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
        if (result != 0) throw std::runtime_error("cannot start sqlite3");
    }
    ~CliSession() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    void Send(const std::string& text) { EXPECT_EQ(::write(input_, text.data(), text.size()), ssize_t(text.size())); }

    // Reads the answers until they hold marker; false after ten seconds without it.
    bool WaitFor(const std::string& marker) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (answers_.find(marker) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[512];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) return false;
            answers_.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    // Ends the session (end of input) and returns the exit status.
    int Finish() {
        ::close(input_);
        input_ = -1;
        WaitFor("\x01never");  // drains the answers until the program closes them
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    const std::string& Answers() const { return answers_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string answers_;
};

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
