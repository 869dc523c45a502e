// The program's rule for opening its database file: a failure is never silent.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

namespace {

constexpr const char* kNotSaved = "; nothing changed in this session will be saved";
// Each look at a locked file waits this long; between looks the caller hears of the wait.
constexpr int32_t kLockSliceMs = 250;
// A wait shorter than this goes by without a word.
constexpr int32_t kWaitNoticeMs = 1000;

std::unique_ptr<TDatabase> OpenInMemory(TDatabaseOpenReport& report, const std::string& reason) {
    report.InMemory = true;
    report.Reason = report.Reason.empty() ? reason : report.Reason + ". " + reason;
    return std::make_unique<TDatabase>(":memory:");
}

// Looks at the file until no other program holds it locked, or the wait is over.
TFileHealth ProbeWaitingForLock(const std::string& fileName, const TDatabaseOpenOptions& options,
                                TDatabaseOpenReport& report, std::string& detail) {
    const auto start = std::chrono::steady_clock::now();
    const auto waited = [&start] {
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    for (;;) {
        const int32_t slice = std::clamp(options.LockWaitMs - waited(), 1, kLockSliceMs);
        const auto lookStart = std::chrono::steady_clock::now();
        const TFileHealth health = ProbeDatabaseFile(fileName, slice, detail);
        if (health != TFileHealth::Busy) return health;
        // A lock SQLite does not wait for (its busy handler is not called for every kind)
        // is looked at again after the slice, not at once.
        std::this_thread::sleep_until(lookStart + std::chrono::milliseconds(slice));
        report.WaitedMs = waited();
        if (report.WaitedMs >= options.LockWaitMs) return health;
        if (report.WaitedMs >= kWaitNoticeMs && options.OnWaiting) options.OnWaiting(report.WaitedMs);
    }
}

std::string Seconds(int32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", milliseconds / 1000.0);
    return text;
}

}  // namespace

std::unique_ptr<TDatabase> TDatabase::Open(const std::string& fileName, TDatabaseOpenReport& report,
                                           const TDatabaseOpenOptions& options) {
    report = {};
    if (fileName.empty())
        return OpenInMemory(report, std::string("There is no folder for the program's data") + kNotSaved);
    if (fileName == ":memory:") return std::make_unique<TDatabase>(fileName);
    std::string detail;
    try {
        PreparePrivateFile(fileName);
        // A catalog kept by an import: the file in place has not been opened since.
        const std::vector<std::string> previous = FindPreviousFiles(fileName);
        const TFileHealth health = ProbeWaitingForLock(fileName, options, report, detail);
        if (health == TFileHealth::Busy)
            return OpenInMemory(report, "The database " + fileName + " is still locked by another program after " +
                                            Seconds(report.WaitedMs) + " seconds (" + detail +
                                            "); it was left untouched" + kNotSaved);
        std::string failure;
        if (health == TFileHealth::Healthy) {
            try {
                auto database = std::make_unique<TDatabase>(fileName);
                // The imported catalog opened: the one from before the import has done its job.
                for (const std::string& file : previous) ::unlink(file.c_str());
                return database;
            } catch (const std::exception& error) {
                // A lock taken since the look is no fault of the file's.
                if (previous.empty() || std::string_view(error.what()).starts_with(SQLiteErrorText(SQLITE_BUSY))) throw;
                failure = error.what();
            }
        } else {
            failure = detail;
        }
        if (!previous.empty()) {
            // The imported catalog fails its first open: the one from before comes back.
            const std::string kept = SetAsideDamagedFile(fileName, rtl::Now());
            if (std::rename(previous.back().c_str(), fileName.c_str()) != 0)
                throw rtl::EOSError("Cannot put back " + previous.back(), errno);
            TDatabaseOpenReport again;
            auto database = Open(fileName, again, options);
            report = again;
            report.PutBack = true;
            report.KeptFile = kept;
            const std::string reason = "The imported catalog " + fileName + " could not be opened (" + failure +
                                       "); it was kept as " + kept + " and the catalog from before the import was put back";
            report.Reason = again.Reason.empty() ? reason : reason + ". " + again.Reason;
            return database;
        }
        if (health == TFileHealth::Damaged) {
            report.KeptFile = SetAsideDamagedFile(fileName, rtl::Now());
            report.SetAside = true;
            report.Reason = "The database " + fileName + " was damaged (" + detail + "); it was kept as " +
                            report.KeptFile + " and a new, empty database was made";
            return std::make_unique<TDatabase>(fileName);
        }
        return OpenInMemory(report, "The database " + fileName + " cannot be used (" + detail +
                                        "); it was left untouched" + kNotSaved);
    } catch (const std::exception& error) {
        return OpenInMemory(report, "The database " + fileName + " cannot be used (" + error.what() + ")" + kNotSaved);
    }
}

}  // namespace quenvail::core
