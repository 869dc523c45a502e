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
#include <utility>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "core/db/General.SQLiteDB.Files.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::core {

namespace {

// The sentences of the start's report. Each is a key of the translation dictionary: a
// change here is a change there, in every language.
constexpr const char* kNoFolder =
    "There is no folder for the program's data; nothing changed in this session will be saved";
constexpr const char* kStillLocked =
    "The database %s is still locked by another program after %s seconds (%s); it was left untouched; nothing "
    "changed in this session will be saved";
constexpr const char* kLeftUntouched =
    "The database %s cannot be used (%s); it was left untouched; nothing changed in this session will be saved";
constexpr const char* kCannotUse = "The database %s cannot be used (%s); nothing changed in this session will be saved";
constexpr const char* kNewer =
    "The database %s was written by a newer version of the program (format version %s; this version reads up to "
    "%s); it was left untouched and nothing changed in this session will be kept";
constexpr const char* kReadOnlyFile =
    "The database %s is read-only; it was left untouched; nothing changed in this session will be saved";
constexpr const char* kReadOnlyFolder =
    "The folder of the database %s does not let the program create files in it (%s); the database was left "
    "untouched; nothing changed in this session will be saved";
constexpr const char* kDamaged =
    "The database %s was damaged (%s); it was kept as %s and a new, empty database was made";
constexpr const char* kRecovered =
    "The database %s was missing after an interrupted import; the catalog from before the import, %s, was put back "
    "in its place";
constexpr const char* kLinkLeadsNowhere =
    "The database %s is reached through a link to %s, which does not exist; nothing was created there; nothing "
    "changed in this session will be saved";
constexpr const char* kPutBack =
    "The imported catalog %s could not be opened (%s); it was kept as %s and the catalog from before the import "
    "was put back";

// Each look at a locked file waits this long; between looks the caller hears of the wait.
constexpr int32_t kLockSliceMs = 250;
// A wait shorter than this goes by without a word.
constexpr int32_t kWaitNoticeMs = 1000;

std::unique_ptr<TDatabase> OpenInMemory(TDatabaseOpenReport& report, const char* format,
                                        std::vector<std::string> args) {
    report.InMemory = true;
    report.Tell(format, std::move(args));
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
        const TFileHealth health = ProbeDatabaseFile(fileName, slice, TDatabase::kSchemaVersion, detail);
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

// The live file opened as a catalog: what an import or a put-back left beside it has done
// its job.
void RemoveLeftovers(const std::string& file, const std::vector<std::string>& previous) {
    for (const std::string& kept : previous) dbfiles::UnlinkFile(kept);
    const std::string copy = file + ".restore-tmp";
    for (const char* suffix : {"", "-journal"})
        if (dbfiles::FileExists(copy + suffix)) dbfiles::UnlinkFile(copy + suffix);
}

}  // namespace

void TDatabaseOpenReport::Tell(std::string format, std::vector<std::string> args) {
    Texts.push_back({std::move(format), std::move(args)});
    Reason = Text([](std::string_view text) { return std::string(text); });
}

std::string TDatabaseOpenReport::Text(const std::function<std::string(std::string_view)>& translate) const {
    std::string text;
    for (const TDatabaseOpenText& sentence : Texts) {
        std::vector<rtl::format::FormatArg> args;
        for (const std::string& arg : sentence.Args) args.push_back(rtl::format::MakeFormatArg(arg));
        std::string said;
        try {
            said = rtl::format::FormatArgs(translate(sentence.Format), args.data(), args.size());
        } catch (const rtl::EConvertError&) {
            said = rtl::format::FormatArgs(sentence.Format, args.data(), args.size());
        }
        text += text.empty() ? said : ". " + said;
    }
    return text;
}

std::unique_ptr<TDatabase> TDatabase::Open(const std::string& fileName, TDatabaseOpenReport& report,
                                           const TDatabaseOpenOptions& options) {
    report = {};
    if (fileName.empty()) return OpenInMemory(report, kNoFolder, {});
    if (fileName == ":memory:") return std::make_unique<TDatabase>(fileName);
    std::string detail;
    try {
        // The file a symbolic link stands for is the one looked at, set aside and put back;
        // the link itself stays as the user made it.
        const std::string file = dbfiles::ResolveLinks(fileName);
        // A catalog kept by an import: the file in place has not been opened since.
        std::vector<std::string> previous = FindPreviousFiles(file);
        // A crash between the two renames of an import without hard links, or of a
        // put-back, leaves the live name empty: the newest kept catalog takes it back before
        // anything could make a new, empty file there.
        if (!previous.empty() && !dbfiles::FileExists(file)) {
            if (!dbfiles::RenameFile(previous.back(), file))
                throw rtl::EOSError("Cannot put back " + previous.back(), errno);
            report.PutBack = true;
            report.Tell(kRecovered, {fileName, previous.back()});
            previous.pop_back();
        }
        // A link that leads nowhere stands for a place not there yet (a synced or network
        // folder not mounted) or moved: a catalog made through it would be empty, and hidden
        // once the real place is back. A link to an existing folder without a catalog file in
        // it gets a new catalog there, as on a first start.
        if (const std::string missing = dbfiles::MissingLinkTarget(fileName); !missing.empty())
            return OpenInMemory(report, kLinkLeadsNowhere, {fileName, missing});
        PreparePrivateFile(file);
        const TFileHealth health = ProbeWaitingForLock(file, options, report, detail);
        switch (health) {
            case TFileHealth::Busy:
                return OpenInMemory(report, kStillLocked, {fileName, Seconds(report.WaitedMs), detail});
            case TFileHealth::Newer:
                return OpenInMemory(report, kNewer, {fileName, detail, std::to_string(kSchemaVersion)});
            case TFileHealth::ReadOnly: return OpenInMemory(report, kReadOnlyFile, {fileName});
            case TFileHealth::FolderReadOnly: return OpenInMemory(report, kReadOnlyFolder, {fileName, detail});
            case TFileHealth::Unusable: return OpenInMemory(report, kLeftUntouched, {fileName, detail});
            case TFileHealth::Healthy:
            case TFileHealth::Damaged: break;
        }
        std::string failure = detail;
        if (health == TFileHealth::Healthy) {
            // Only a whole catalog lets the one from before go: an empty file or another
            // program's database under the live name is no import that succeeded.
            if (!previous.empty()) failure = CatalogFault(file);
            if (previous.empty() || failure.empty()) {
                try {
                    auto database = std::make_unique<TDatabase>(fileName);
                    RemoveLeftovers(file, previous);
                    return database;
                } catch (const std::exception& error) {
                    // A lock taken since the look is no fault of the file's.
                    if (previous.empty() || std::string_view(error.what()).starts_with(SQLiteErrorText(SQLITE_BUSY)))
                        throw;
                    failure = error.what();
                }
            }
        }
        if (!previous.empty()) {
            // The imported catalog fails its first open: the one from before comes back.
            const std::string kept = SetAsideDamagedFile(file, rtl::Now());
            if (!dbfiles::RenameFile(previous.back(), file))
                throw rtl::EOSError("Cannot put back " + previous.back(), errno);
            TDatabaseOpenReport again;
            auto database = Open(fileName, again, options);
            const std::vector<TDatabaseOpenText> before = std::move(report.Texts);
            report = {};
            for (const TDatabaseOpenText& text : before) report.Tell(text.Format, text.Args);
            report.Tell(kPutBack, {fileName, failure, kept});
            for (TDatabaseOpenText& text : again.Texts) report.Tell(std::move(text.Format), std::move(text.Args));
            report.InMemory = again.InMemory;
            report.SetAside = again.SetAside;
            report.WaitedMs = again.WaitedMs;
            report.PutBack = true;
            report.KeptFile = kept;
            return database;
        }
        report.KeptFile = SetAsideDamagedFile(file, rtl::Now());
        report.SetAside = true;
        report.Tell(kDamaged, {fileName, detail, report.KeptFile});
        auto database = std::make_unique<TDatabase>(fileName);
        RemoveLeftovers(file, {});
        return database;
    } catch (const std::exception& error) {
        return OpenInMemory(report, kCannotUse, {fileName, error.what()});
    }
}

}  // namespace quenvail::core
