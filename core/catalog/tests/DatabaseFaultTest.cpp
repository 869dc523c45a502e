// The catalog's writes with a write, sync or lock failing below SQLite, at every call the
// operation makes: after each failure the file passes its integrity check and holds the
// state from before the operation or the one after it (the one after whenever the
// operation did not raise: a failure is never passed off as success), and nothing of the
// operation's own is left beside it. Small catalogs keep the runs few.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/db/tests/SQLiteFaultVfs.h"

namespace quenvail::core {
namespace {

using ::testing::StartsWith;
using testing::CatalogDump;
using testing::TempDir;
using testing::RunUnderEveryFault;
using testing::TFaultSummary;
using testing::TFaultVfs;

TDeviceItem Device(const std::string& mac, bool known, const std::string& comment) {
    TDeviceItem item(net::StrToHWAddrValue(mac));
    item.Known = known;
    item.Info = comment;
    item.FirstSeen = item.LastSeen = 46000.25;
    return item;
}

// A catalog of three devices with activity, settings (a mail password among them), a
// partial-MAC rule and a column layout; another of two devices to take in; an older export.
class DatabaseFault : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(pristine_);
        {
            TDatabase db(pristine_ + "/Quenvail.DB");
            SaveAll(db, {Device("00:1A:2B:00:00:01", true, "printer"), Device("00:1A:2B:00:00:02", false, ""),
                         Device("00:1A:2B:00:00:03", true, "nas")});
            db.AddActivity(net::StrToHWAddrValue("00:1A:2B:00:00:01"), net::StrToIPAddr("10.0.0.5"), 46000.5);
            db.SetConfigText("GenIfName", "eth0");
            db.SetConfigText("GenExecCommand", "/usr/local/bin/alert");
            db.SetConfigText(TDatabase::kMailPasswordKey, "secret");
            db.Exec("INSERT INTO PARTIAL VALUES ('00:1A:2B', 'office')");
            db.Exec("INSERT INTO COLUMN_LAYOUT VALUES (0, 1, 1), (1, 0, 0)");
        }
        {
            TDatabase other(pristine_ + "/other.db");
            SaveAll(other, {Device("00:5E:00:00:00:01", true, "from elsewhere"), Device("00:5E:00:00:00:02", false, "")});
            other.SetConfigText("GenIfName", "wlan0");
            other.SetConfigText("GenExecCommand", "/tmp/their-command");
            other.ExportTo(pristine_ + "/export.db");
        }
        oldLive_ = CatalogDump(pristine_ + "/Quenvail.DB");
        oldExport_ = CatalogDump(pristine_ + "/export.db");
        ASSERT_THAT(oldLive_, StartsWith("integrity: ok\n"));
        vfs_ = std::make_unique<TFaultVfs>();
    }

    static void SaveAll(TDatabase& db, const std::vector<TDeviceItem>& items) {
        std::vector<const TDeviceItem*> rows;
        for (const TDeviceItem& item : items) rows.push_back(&item);
        db.SaveDevices(rows);
    }

    std::string Live() const { return work_ + "/Quenvail.DB"; }

    // Runs operation under every failure; target is the file whose state is judged (the
    // live one unless the operation writes elsewhere, which then must leave the live one
    // alone).
    TFaultSummary Run(const std::string& name, const std::function<void(TDatabase&)>& operation,
                      const std::string& target, const std::string& oldTarget) {
        std::string newTarget;
        bool clean = true;
        const TFaultSummary summary = RunUnderEveryFault(
            *vfs_,
            [&] {
                std::filesystem::remove_all(work_);
                std::filesystem::copy(pristine_, work_);
                db_ = std::make_unique<TDatabase>(Live());
            },
            [&] { operation(*db_); },
            [&] {
                // The connection goes on after a failure (the layer fails no more calls).
                EXPECT_NO_THROW((void)db_->GetDeviceCount());
                db_.reset();
            },
            [&](bool raised) {
                const std::string state = CatalogDump(target);
                if (clean) {
                    newTarget = state;
                    clean = false;
                    EXPECT_NE(newTarget, oldTarget) << "the operation changes nothing";
                }
                EXPECT_THAT(state, StartsWith("integrity: ok\n"));
                EXPECT_TRUE(state == oldTarget || state == newTarget) << state;
                if (!raised) EXPECT_EQ(state, newTarget) << "a failure was passed off as success";
                if (target != Live()) EXPECT_EQ(CatalogDump(Live()), oldLive_);
                for (const auto& entry : std::filesystem::directory_iterator(work_)) {
                    const std::string file = entry.path().filename();
                    EXPECT_EQ(file.find(".restore-tmp"), std::string::npos) << file;
                    EXPECT_FALSE(file.ends_with("-journal")) << file;
                }
            });
        std::printf("[ faults ] %s: %s\n", name.c_str(), summary.Text().c_str());
        EXPECT_GT(summary.Fired, 0);
        return summary;
    }

    TempDir dir_;
    std::string pristine_ = dir_ / "pristine";
    std::string work_ = dir_ / "work";
    std::string oldLive_, oldExport_;
    std::unique_ptr<TFaultVfs> vfs_;
    std::unique_ptr<TDatabase> db_;
};

TEST_F(DatabaseFault, SavingOneAndManyDevices) {
    Run("save one device", [](TDatabase& db) { db.SaveDevice(Device("00:1A:2B:00:00:02", true, "phone")); }, Live(),
        oldLive_);
    Run(
        "save many devices",
        [](TDatabase& db) {
            SaveAll(db, {Device("00:1A:2B:00:00:01", false, "printer, moved"), Device("00:1A:2B:00:00:02", true, "phone"),
                         Device("00:1A:2B:00:00:04", true, "new"), Device("00:1A:2B:00:00:05", false, "")});
        },
        Live(), oldLive_);
}

TEST_F(DatabaseFault, RestoringAndImporting) {
    Run("restore", [this](TDatabase& db) { db.RestoreFrom(pristine_ + "/other.db"); }, Live(), oldLive_);
    Run(
        "import", [this](TDatabase& db) { db.RestoreKeepingConfig(pristine_ + "/other.db", {"GenExecCommand"}); },
        Live(), oldLive_);
}

TEST_F(DatabaseFault, Exporting) {
    Run("export", [this](TDatabase& db) { db.ExportTo(work_ + "/export.db"); }, work_ + "/export.db", oldExport_);
}

}  // namespace
}  // namespace quenvail::core
