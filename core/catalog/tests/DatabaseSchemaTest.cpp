// The file format: a new file and files left at every older schema version, read back by
// the sqlite3 command-line program.

#include <gtest/gtest.h>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::CliScript;
using testing::DataFile;
using testing::DateTimeOf;
using testing::ReadBytes;
using testing::TempDir;

// Checks the catalog's file format by making a file, letting TDatabase create or upgrade it,
// closing it, and comparing what the sqlite3 program prints with exact text. New and upgraded
// files are held to the same golden schema, so an upgrade path that ends in a slightly different
// table fails. A change of format therefore touches the golden file, the expected version 5 and
// the table of upgrade cases together.
const net::THWAddr kSchemaPrinter{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
const net::THWAddr kSchemaPhone{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}};

TEST(DatabaseSchema, NewFileHasTheFormatAndRowsReadBackAsWritten) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    {
        // The block closes the database before sqlite3 reads the file, so the output shows what
        // was committed and left on disk.
        TDatabase db(file);
        // The quotes in the value must come back unchanged, which checks that text is not broken
        // by SQL quoting.
        db.SetConfigText("GenIfName", "eth0 'main'");
        db.SetConfigInteger("GenRescanFreq", 15);
        db.SetConfigBoolean("DarkMode", true);
        db.SetConfigBoolean("AdvEmailOnce", false);
        db.SetConfigDateTime("GenNextRescan", DateTimeOf(2026, 3, 15, 14, 7, 9));
        TDeviceItem item(kSchemaPrinter);
        item.Known = true;
        item.Info = "printer";
        item.LastSeen = DateTimeOf(2026, 3, 15, 14, 7, 9);
        item.FirstSeen = DateTimeOf(2026, 3, 1, 8, 0, 0);
        item.ImageIndex = 3;
        db.SaveDevice(item);
        db.AddActivity(kSchemaPrinter, net::StrToIPAddr("192.168.1.20"), DateTimeOf(2026, 3, 15, 14, 7, 9));
    }
    // Compared character for character, including the order in which the tables are printed.
    EXPECT_EQ(Cli(file, ".schema"), ReadBytes(DataFile("schema.golden.txt")));
    EXPECT_EQ(Cli(file, "PRAGMA user_version"), "5\n");
    EXPECT_EQ(Cli(file, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(Cli(file, "PRAGMA journal_mode"), "delete\n");
    // typeof pins the storage kind as well as the value: Booleans are the integers -1 and 0, and
    // dates are text.
    EXPECT_EQ(Cli(file, "SELECT NAME, VALUE, typeof(VALUE) FROM CONFIG ORDER BY NAME"),
              "AdvEmailOnce|0|integer\n"
              "DarkMode|-1|integer\n"
              "GenIfName|eth0 'main'|text\n"
              "GenNextRescan|2026-03-15 14:07:09|text\n"
              "GenRescanFreq|15|integer\n");
    EXPECT_EQ(Cli(file, "SELECT * FROM DEVICE"),
              "00:1A:2B:3C:4D:5E|1|printer|2026-03-15 14:07:09|0|2026-03-01 08:00:00|3\n");
    // The time 14:07:09 is reduced to its day and the integer hour 14.
    EXPECT_EQ(Cli(file, "SELECT *, typeof(HOUR) FROM ACTIVITY"),
              "00:1A:2B:3C:4D:5E|2026-03-15|14|192.168.1.20|integer\n");
}

// What a file of one older version must hold after the upgrade; the two devices differ only in
// their first sighting.
struct TUpgradeCase {
    int version;
    const char* printerFirstSeen;
    const char* phoneFirstSeen;
    // The one address expected across all activity rows; empty stands for NULL or empty text.
    const char* activityAddress;
    // Expected for both devices: -1 where the upgrade fills the column, and 4 where the version 4
    // file already holds it.
    int imageIndex;
};

// Files up to version 2 get FIRST_SEEN from the earliest recorded hour (the printer: hours
// 7 and 13 on 2025-06-01 and 9 on 2025-06-02) or LAST_SEEN without activity (the phone);
// later files keep what they hold.
const TUpgradeCase kUpgradeCases[] = {
    {0, "2025-06-01 07:00:00", "2025-06-04 11:30:00", "", -1},
    {1, "2025-06-01 07:00:00", "2025-06-04 11:30:00", "192.168.1.20", -1},
    {2, "2025-06-01 07:00:00", "2025-06-04 11:30:00", "192.168.1.20", -1},
    {3, "2024-12-24 18:00:00", "2025-01-02 03:04:05", "", -1},
    {4, "2024-12-24 18:00:00", "2025-01-02 03:04:05", "", 4},
};

TEST(DatabaseSchema, OlderFilesUpgradeToTheCurrentFormat) {
    const std::string golden = ReadBytes(DataFile("schema.golden.txt"));
    for (const TUpgradeCase& c : kUpgradeCases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        TempDir dir;
        const std::string file = dir / "Quenvail.DB";
        CliScript(file, DataFile("version" + std::to_string(c.version) + ".sql"));
        // Stops the test if the script did not produce the version it is named for, since the
        // checks below would then test another upgrade path.
        ASSERT_EQ(Cli(file, "PRAGMA user_version"), std::to_string(c.version) + "\n");
        {
            TDatabaseOpenReport report;
            auto db = TDatabase::Open(file, report);
            // An upgrade is normal work, so the report must stay clean.
            EXPECT_TRUE(report.Clean()) << report.Reason;
            EXPECT_EQ(db->GetConfigInteger("GenRescanFreq", 0), 15);
            TDeviceDict catalog;
            catalog.LoadFromDatabase(*db);
            ASSERT_EQ(catalog.Count(), 2u);
            // Read through TDeviceDict as well as by SQL below, so both the stored text and its
            // conversion to a date are checked.
            EXPECT_EQ(DateToText(catalog.FindOrAdd(kSchemaPrinter).FirstSeen, true), c.printerFirstSeen);
            EXPECT_EQ(DateToText(catalog.FindOrAdd(kSchemaPhone).FirstSeen, true), c.phoneFirstSeen);
        }
        EXPECT_EQ(Cli(file, ".schema"), golden);
        EXPECT_EQ(Cli(file, "PRAGMA user_version"), "5\n");
        EXPECT_EQ(Cli(file, "PRAGMA integrity_check"), "ok\n");
        const std::string image = std::to_string(c.imageIndex);
        EXPECT_EQ(Cli(file, "SELECT HWADDR, KNOWN, INFO, EMAILED, FIRST_SEEN, IMAGE_INDEX FROM DEVICE ORDER BY HWADDR"),
                  std::string("00:1A:2B:3C:4D:5E|1|printer|0|") + c.printerFirstSeen + "|" + image + "\n" +
                      "00:1A:2B:3C:4D:5F|0||0|" + c.phoneFirstSeen + "|" + image + "\n");
        // DISTINCT folds the activity rows into one line only if they all agree. For version 0
        // that line is empty, for version 1 it is 192.168.1.20.
        EXPECT_EQ(Cli(file, "SELECT DISTINCT IFNULL(IPADDR, '') FROM ACTIVITY"), std::string(c.activityAddress) + "\n");
        EXPECT_EQ(Cli(file, "SELECT COUNT(*) FROM COLUMN_LAYOUT"), "0\n");
    }
}

// An upgrade step and its version number commit together: when the step's second statement
// fails, the column added by its first is gone again and the next start can retry.
TEST(DatabaseSchema, FailedUpgradeStepLeavesTheFileAtItsVersion) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    CliScript(file, DataFile("version2.sql"));
    // The step from version 2 first adds FIRST_SEEN and then fills it with an UPDATE, which this
    // trigger refuses, so the failure comes after the table has already changed.
    Cli(file, "CREATE TRIGGER REFUSE BEFORE UPDATE ON DEVICE BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_THROW(TDatabase db(file), ESQLiteException);
    EXPECT_EQ(Cli(file, "PRAGMA user_version"), "2\n");
    // Zero means that the added column was rolled back. Had it stayed, the retry would fail on
    // adding a column that exists.
    EXPECT_EQ(Cli(file, "SELECT COUNT(*) FROM pragma_table_info('DEVICE') WHERE name = 'FIRST_SEEN'"), "0\n");

    TDatabaseOpenReport report;
    // The constructor throws on this failure, while Open falls back to a database in memory and
    // gives the cause in Reason. SetAside must stay false: the file is intact and still waits for
    // its upgrade.
    auto inMemory = TDatabase::Open(file, report);
    EXPECT_TRUE(report.InMemory);
    EXPECT_FALSE(report.SetAside);
    EXPECT_NE(report.Reason.find("refused"), std::string::npos) << report.Reason;
    EXPECT_EQ(inMemory->FileName(), ":memory:");
    inMemory.reset();

    Cli(file, "DROP TRIGGER REFUSE");
    // With the trigger gone the same file upgrades from 2 to 5 in one open, and the first
    // sightings match those of the version 2 case above.
    TDatabase db(file);
    EXPECT_EQ(Cli(file, "PRAGMA user_version"), "5\n");
    EXPECT_EQ(Cli(file, "SELECT FIRST_SEEN FROM DEVICE ORDER BY HWADDR"), "2025-06-01 07:00:00\n2025-06-04 11:30:00\n");
}

}  // namespace
}  // namespace quenvail::core
