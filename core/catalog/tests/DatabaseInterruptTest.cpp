// A process killed at each file step of an import (the copy, every link, rename and
// unlink, and the first start after it) and of a put-back of the catalog from before an
// import, on a file system with hard links and on one without: the next start, in a
// process of its own, finds the catalog from before or the imported one whole, never an
// empty one, and nothing of the import left beside it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/db/General.SQLiteDB.Files.h"

namespace quenvail::core {
namespace {

using dbfiles::TFileStep;
using testing::MakeCatalog;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const char* StepName(TFileStep step) {
    switch (step) {
        case TFileStep::fsLink: return "link";
        case TFileStep::fsRename: return "rename";
        case TFileStep::fsUnlink: return "unlink";
        case TFileStep::fsCopy: return "copy";
    }
    return "?";
}

// The steps a child took before it ended, one "<step> <file name>" each.
struct TChildRun {
    bool Killed = false;
    std::vector<std::string> Steps;
    bool Took(const std::string& step) const { return std::find(Steps.begin(), Steps.end(), step) != Steps.end(); }
};

// Runs work in a child process that kills itself at its killAt-th file step, before taking
// it. Without links every hard link fails as on a file system that has none.
TChildRun RunKilledAtStep(int killAt, bool links, const std::function<void()>& work) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        int steps = 0;
        dbfiles::SetFileStepHook([&](TFileStep step, const std::string& path) {
            if (++steps == killAt) ::kill(::getpid(), SIGKILL);
            const std::string line =
                std::string(StepName(step)) + " " + std::filesystem::path(path).filename().string() + "\n";
            if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
            return !links && step == TFileStep::fsLink ? EPERM : 0;
        });
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    TChildRun run;
    run.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!run.Killed) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (size_t start = 0, end; (end = said.find('\n', start)) != std::string::npos; start = end + 1)
        run.Steps.push_back(said.substr(start, end - start));
    return run;
}

// The devices the program's start finds, in a process of its own; -1 when the start kept
// the catalog in memory.
int DevicesAtStart(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        if (!report.Reason.empty()) std::fprintf(stderr, "start: %s\n", report.Reason.c_str());
        ::_exit(report.InMemory ? 255 : std::min(db->GetDeviceCount(), 254));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    const int devices = WEXITSTATUS(status);
    return devices == 255 ? -1 : devices;
}

bool HasLeftovers(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.find(".restore-tmp") != std::string::npos || name.find(".before-restore-") != std::string::npos)
            return true;
    }
    return false;
}

bool HoldsCorruptCopy(const std::string& folder, const std::string& bytes) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos && ReadBytes(entry.path()) == bytes)
            return true;
    return false;
}

enum class TInterrupted { Import, PutBack };

// 5 devices live, 3 in the file taken in. The put-back starts from a finished import whose
// file was then damaged.
TEST(DatabaseInterrupt, TheStartAfterAKillAtAnyStepHoldsTheOldOrTheImportedCatalog) {
    for (const bool links : {true, false}) {
        for (const TInterrupted what : {TInterrupted::Import, TInterrupted::PutBack}) {
            const bool import = what == TInterrupted::Import;
            // The files every run starts from, made once.
            TempDir pristine;
            MakeCatalog(pristine / "Quenvail.DB", 5, 0x01);
            MakeCatalog(pristine / "import.db", 3, 0x10);
            std::string damaged;
            if (!import) {
                {
                    TDatabase db(pristine / "Quenvail.DB");
                    db.RestoreKeepingConfig(pristine / "import.db", {"GenExecCommand"});
                }
                damaged = ReadBytes(pristine / "Quenvail.DB");
                damaged.replace(0, 100, std::string(100, 'x'));
                WriteBytes(pristine / "Quenvail.DB", damaged);
            }
            int killAt = 1;
            for (;; ++killAt) {
                SCOPED_TRACE(std::string(import ? "import" : "put-back") + (links ? "" : " without links") +
                             ", killed at step " + std::to_string(killAt));
                TempDir dir;
                std::filesystem::copy(pristine.Path(), dir.Path());
                const std::string live = dir / "Quenvail.DB";
                const std::string source = dir / "import.db";
                const TChildRun run = RunKilledAtStep(killAt, links, [&] {
                    if (import) {
                        TDatabase db(live);
                        db.RestoreKeepingConfig(source, {"GenExecCommand"});
                    }
                    // The start that follows an import: the import's first open.
                    TDatabaseOpenReport report;
                    (void)TDatabase::Open(live, report);
                });
                const int devices = DevicesAtStart(live);
                if (import) {
                    // Once the copy took the live name the import holds; never before.
                    EXPECT_EQ(devices, run.Took("rename Quenvail.DB.restore-tmp") ? 3 : 5);
                } else {
                    EXPECT_EQ(devices, 5);
                    EXPECT_TRUE(HoldsCorruptCopy(dir.Path(), damaged)) << "the damaged import is not kept";
                }
                EXPECT_FALSE(HasLeftovers(dir.Path())) << ::testing::PrintToString(dir.Names());
                EXPECT_TRUE(std::filesystem::is_symlink(live) || std::filesystem::is_regular_file(live));
                // Without links the live file is moved aside for the swap.
                if (!links && run.Took("rename Quenvail.DB.restore-tmp")) EXPECT_TRUE(run.Took("rename Quenvail.DB"));
                if (!run.Killed) break;
                ASSERT_LT(killAt, 60) << "the steps never end";
            }
            // The runs killed somewhere: every step of the work was a place to stop.
            EXPECT_GT(killAt, import ? 5 : 2);
            std::printf("[ steps ] %s%s: %d\n", import ? "import" : "put-back", links ? "" : " without links",
                        killAt - 1);
        }
    }
}

// A kept catalog beside a live name that holds no catalog at all: the import did not
// finish (a crash left the name empty, and something may have made a file there since), so
// the catalog from before comes back, any file in its place is kept aside, never the
// reverse, and the report says so.
TEST(DatabaseInterrupt, AKeptCatalogGoesOnlyOnceTheLiveFileIsACatalog) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // null: the name stays empty
        const char* told;
    };
    const Case cases[] = {
        {"no file", nullptr, "was missing after an interrupted import; the catalog from before the import, "},
        {"an empty file", [](const std::string& file) { WriteBytes(file, ""); }, "its format version is 0, not 5"},
        {"another program's database",
         [](const std::string& file) {
             testing::Cli(file, "CREATE TABLE NOTES (TEXT); INSERT INTO NOTES VALUES ('x');");
         },
         "could not be opened"},
        {"a catalog of an older format",
         [](const std::string& file) {
             MakeCatalog(file, 2, 0x20);
             testing::Cli(file, "DROP TABLE COLUMN_LAYOUT; PRAGMA user_version = 4;");
         },
         "its format version is 4, not 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string live = dir / "Quenvail.DB";
        MakeCatalog(live, 5, 0x01);
        const std::string kept = PreviousFilePrefix(live) + "20260101-120000";
        std::filesystem::rename(live, kept);
        if (c.make) c.make(live);
        const std::string bytes = ReadBytes(live);

        TDatabaseOpenReport report;
        auto db = TDatabase::Open(live, report);
        EXPECT_TRUE(report.PutBack) << report.Reason;
        EXPECT_FALSE(report.InMemory) << report.Reason;
        EXPECT_NE(report.Reason.find(c.told), std::string::npos) << report.Reason;
        EXPECT_EQ(db->GetDeviceCount(), 5);
        if (c.make)
            EXPECT_TRUE(ReadBytes(report.KeptFile) == bytes) << "the live file was not kept as it was";
        else
            EXPECT_NE(report.Reason.find(kept), std::string::npos) << report.Reason;
        EXPECT_TRUE(FindPreviousFiles(live).empty());
        testing::ExpectTranslatable(report);
    }
}

}  // namespace
}  // namespace quenvail::core
