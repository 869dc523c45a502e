// A process killed at random moments while it saves devices in transactions: the file must
// open cleanly, pass the integrity check and hold whole transactions only.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::TempDir;

// Six kills over about 50 transactions: some 10,000 devices in all.
constexpr int kDevicesPerTransaction = 200;

// What the writer says on its pipe: a transaction's rows are written but not committed, or
// its commit returned.
enum : int32_t { kWritten = 1, kCommitted = 2 };
struct TReport {
    int32_t kind = 0;
    int32_t number = -1;
};

// Numbers transactions on from the last one the file holds and reports each one twice:
// written and committed. At transaction holdAt it stops between the two, its rows written
// (a cache this small spills them into the file) and never committed, until killed.
[[noreturn]] void SaveUntilKilled(const std::string& file, int reportFd, int32_t holdAt) {
    auto report = [reportFd](int32_t kind, int32_t number) {
        const TReport message{kind, number};
        if (::write(reportFd, &message, sizeof message) != sizeof message) ::_exit(3);
    };
    try {
        TDatabase db(file);
        db.Exec("PRAGMA cache_size = 2");
        const std::string filler(600, 'f');
        for (int32_t number = db.GetConfigInteger("LastTransaction", -1) + 1;; ++number) {
            TSQLiteTransaction transaction(db);
            for (int k = 0; k < kDevicesPerTransaction; ++k) {
                const auto n = static_cast<uint32_t>(number);
                TDeviceItem item(net::THWAddr{{0x02, 0x00, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(k)}});
                item.Info = "transaction " + std::to_string(number) + " " + filler;
                db.SaveDevice(item);
            }
            db.SetConfigInteger("LastTransaction", number);
            report(kWritten, number);
            if (number == holdAt) ::pause();
            transaction.Commit();
            report(kCommitted, number);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// Reads one report; false at the end of the reports or after ten seconds without one.
bool ReadReport(int fd, TReport& message) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    return ::read(fd, &message, sizeof message) == sizeof message;
}

TEST(DatabaseCrash, KilledWriterLeavesOnlyWholeTransactions) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    std::mt19937 random(20261213);
    int32_t lastCommitted = -1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Even rounds hold the writer inside a chosen transaction; odd rounds kill it a
        // chosen moment after a chosen commit, wherever it then is.
        const bool hold = round % 2 == 0;
        const int32_t target = lastCommitted + std::uniform_int_distribution<int32_t>(1, 16)(random);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveUntilKilled(file, pipeFds[1], hold ? target : -1);
        }
        ::close(pipeFds[1]);

        TReport message;
        const int32_t awaitedKind = hold ? kWritten : kCommitted;
        bool reached = false;
        while (!reached && ReadReport(pipeFds[0], message)) {
            if (message.kind == kCommitted) lastCommitted = message.number;
            reached = message.kind == awaitedKind && message.number == target;
        }
        const auto killAt = std::chrono::steady_clock::now() + (hold ? std::chrono::microseconds(0) : delay);
        while (std::chrono::steady_clock::now() < killAt) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(reached) << "the writer stopped before transaction " << target;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        // Every report written before the kill is still in the pipe.
        while (ReadReport(pipeFds[0], message))
            if (message.kind == kCommitted) lastCommitted = message.number;
        ::close(pipeFds[0]);
        if (hold) {
            EXPECT_TRUE(std::filesystem::exists(file + "-journal")) << "killed outside a transaction";
        }

        // The program's own open rolls back the interrupted transaction.
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        ASSERT_TRUE(report.Clean()) << report.Reason;
        const int32_t stored = db->GetConfigInteger("LastTransaction", -1);
        const int32_t devices = db->GetDeviceCount();
        db.reset();

        // Every reported commit is there. A held transaction never is; otherwise one more
        // is possible only when the kill fell between its commit and its report. A
        // transaction is never there in part.
        if (hold) {
            EXPECT_EQ(stored, lastCommitted);
        } else {
            EXPECT_TRUE(stored == lastCommitted || stored == lastCommitted + 1)
                << "stored " << stored << ", committed " << lastCommitted;
        }
        EXPECT_EQ(devices, (stored + 1) * kDevicesPerTransaction);
        EXPECT_EQ(Cli(file, "PRAGMA integrity_check"), "ok\n");
        EXPECT_EQ(Cli(file, "SELECT substr(INFO, 1, 20) AS T FROM DEVICE GROUP BY T HAVING COUNT(*) <> " +
                               std::to_string(kDevicesPerTransaction)), "");
        lastCommitted = stored;
    }
}

}  // namespace
}  // namespace quenvail::core
