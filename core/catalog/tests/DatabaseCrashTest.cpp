// A process killed at random moments while it saves devices in transactions: the file must
// open cleanly, pass the integrity check and hold whole transactions only.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::TempDir;

constexpr int kDevicesPerTransaction = 5;

// Numbers transactions on from the last one the file holds; after each commit returns, the
// transaction's number goes on the pipe. Never returns.
[[noreturn]] void SaveUntilKilled(const std::string& file, int reportFd) {
    try {
        TDatabase db(file);
        for (int32_t number = db.GetConfigInteger("LastTransaction", -1) + 1;; ++number) {
            TSQLiteTransaction transaction(db);
            for (int k = 0; k < kDevicesPerTransaction; ++k) {
                const auto n = static_cast<uint32_t>(number);
                TDeviceItem item(net::THWAddr{{0x02, 0x00, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(k)}});
                item.Info = "transaction " + std::to_string(number);
                db.SaveDevice(item);
            }
            db.SetConfigInteger("LastTransaction", number);
            transaction.Commit();
            if (::write(reportFd, &number, sizeof number) != sizeof number) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// Reads one report; false at the end of the reports or after ten seconds without one.
bool ReadReport(int fd, int32_t& number) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    return ::read(fd, &number, sizeof number) == sizeof number;
}

TEST(DatabaseCrash, KilledWriterLeavesOnlyWholeTransactions) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    std::mt19937 random(20261213);
    int32_t lastReported = -1;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveUntilKilled(file, pipeFds[1]);
        }
        ::close(pipeFds[1]);

        // Let a chosen number of transactions complete, then kill the writer a chosen
        // moment into the next one (a transaction takes a few milliseconds on disk).
        const int wanted = std::uniform_int_distribution<int>(1, 12)(random);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random));
        for (int i = 0; i < wanted; ++i) ASSERT_TRUE(ReadReport(pipeFds[0], lastReported)) << "the writer stopped";
        const auto killAt = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < killAt) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        // Every report written before the kill is still in the pipe.
        for (int32_t number; ReadReport(pipeFds[0], number);) lastReported = number;
        ::close(pipeFds[0]);

        // The program's own open rolls back an interrupted transaction.
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        ASSERT_TRUE(report.Clean()) << report.Reason;
        const int32_t stored = db->GetConfigInteger("LastTransaction", -1);
        const int32_t devices = db->GetDeviceCount();
        db.reset();

        // The reported transactions are all there. One more is possible only when the kill
        // fell between its commit and its report; a transaction is never there in part.
        EXPECT_TRUE(stored == lastReported || stored == lastReported + 1)
            << "stored " << stored << ", reported " << lastReported;
        EXPECT_EQ(devices, (stored + 1) * kDevicesPerTransaction);
        EXPECT_EQ(Cli(file, "PRAGMA integrity_check"), "ok\n");
        EXPECT_EQ(Cli(file, "SELECT INFO FROM DEVICE GROUP BY INFO HAVING COUNT(*) <> 5"), "");
        lastReported = stored;
    }
}

}  // namespace
}  // namespace quenvail::core
