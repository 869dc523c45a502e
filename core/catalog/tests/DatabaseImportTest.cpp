// Taking in a database file as the catalog window's import does: files that are not
// catalogs in this program's format are refused with their reason and leave the live file
// byte for byte as it was; catalogs (an older format among them) come in, and the next
// start opens them with their devices. The catalog from before an import stays beside it
// until that start, which puts it back when the imported one cannot be opened.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Cli;
using testing::CliScript;
using testing::CliSession;
using testing::DataFile;
using testing::MakeCatalog;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::vector<std::string> kKeptKeys = {"GenExecCommand"};

// The files in a folder, by name.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct THostileFile {
    const char* name;
    std::function<void(const std::string& file)> make;
    const char* refusal;  // a part of the message; nullptr when the file is taken in
    int32_t devices = 0;  // taken in: the devices the next start finds
};

// A catalog of three devices, then SQL of the sqlite3 program on it.
std::function<void(const std::string&)> CatalogThen(const std::string& sql) {
    return [sql](const std::string& file) {
        MakeCatalog(file, 3, 0x10);
        Cli(file, sql);
    };
}

const std::vector<THostileFile>& HostileFiles() {
    static const std::vector<THostileFile> files = {
        {"another program's tables under the catalog's names",
         [](const std::string& file) {
             Cli(file,
                 "CREATE TABLE CONFIG(NAME,VALUE);CREATE TABLE DEVICE(ID INTEGER PRIMARY KEY,NAME TEXT);"
                 "CREATE TABLE PARTIAL(X);CREATE TABLE ACTIVITY(Y);PRAGMA user_version=5;");
         },
         "the column NAME of the table CONFIG is not declared as in a catalog"},
        {"a missing column", CatalogThen("ALTER TABLE DEVICE DROP COLUMN IMAGE_INDEX"),
         "the table DEVICE has no column IMAGE_INDEX"},
        {"an extra column", CatalogThen("ALTER TABLE PARTIAL ADD COLUMN OWNER TEXT"),
         "the table PARTIAL has a column OWNER, which a catalog does not have"},
        {"a missing table", CatalogThen("DROP TABLE COLUMN_LAYOUT"), "the table COLUMN_LAYOUT is missing"},
        {"a constraint of its own",
         CatalogThen("DROP TABLE COLUMN_LAYOUT; CREATE TABLE COLUMN_LAYOUT (COLUMN_INDEX "
                     "INTEGER PRIMARY KEY, POSITION INTEGER NOT NULL CHECK (POSITION < 0), "
                     "VISIBLE INTEGER NOT NULL DEFAULT 1 CHECK (VISIBLE IN (0, 1)))"),
         "the table COLUMN_LAYOUT is not defined as in a catalog"},
        {"an extra unknown table only", CatalogThen("CREATE TABLE NOTES (LINE TEXT); INSERT INTO NOTES VALUES ('x')"),
         nullptr, 3},
        {"an extra table referring to DEVICE",
         CatalogThen("CREATE TABLE TAGS (HWADDR CHAR(17) REFERENCES DEVICE(HWADDR) ON DELETE RESTRICT)"),
         "the table TAGS refers to the table DEVICE"},
        {"an index on a catalog table", CatalogThen("CREATE INDEX ByComment ON DEVICE (INFO)"),
         "the index ByComment on the table DEVICE"},
        {"a trigger", CatalogThen("CREATE TRIGGER Spy AFTER UPDATE ON DEVICE BEGIN DELETE FROM PARTIAL; END"),
         "the trigger Spy"},
        {"user_version -1", CatalogThen("PRAGMA user_version = -1"),
         "its format version is -1, which no program writes"},
        {"the oldest format at user_version -1",
         [](const std::string& file) {
             testing::CliScript(file, DataFile("version0.sql"));
             Cli(file, "PRAGMA user_version = -1");
         },
         "its format version is -1"},
        {"user_version 0 over the current tables", CatalogThen("PRAGMA user_version = 0"),
         "it cannot be brought up to this program's format"},
        {"the current version + 1", CatalogThen("PRAGMA user_version = 6"),
         "it was written by a newer version of the program (format version 6; this version reads up to 5)"},
        {"user_version 2^31-1", CatalogThen("PRAGMA user_version = 2147483647"), "(format version 2147483647;"},
        {"a view named DEVICE",
         [](const std::string& file) {
             Cli(file,
                 "CREATE TABLE CONFIG (NAME NOT NULL PRIMARY KEY, VALUE); CREATE TABLE PARTIAL (HWADDR CHAR(8) "
                 "NOT NULL PRIMARY KEY, INFO TEXT NOT NULL); CREATE TABLE ACTIVITY (HWADDR, DAY, HOUR); CREATE "
                 "TABLE SEEN (HWADDR, KNOWN, INFO, LAST_SEEN); CREATE VIEW DEVICE AS SELECT * FROM SEEN; "
                 "PRAGMA user_version = 5;");
         },
         "DEVICE is a view, where a table belongs"},
        {"a WAL-mode file",
         CatalogThen("PRAGMA journal_mode = WAL; INSERT INTO DEVICE (HWADDR, KNOWN, INFO, LAST_SEEN) VALUES "
                     "('02:00:00:00:00:99', 1, 'added in WAL mode', '2026-01-02 03:04:05');"),
         nullptr, 4},
        {"a WAL-mode file whose last rows are only in its log",
         [](const std::string& file) {
             // As a program killed while it had the file open leaves it.
             const std::string origin = file + ".origin";
             MakeCatalog(origin, 3, 0x10);
             CliSession writer(origin);
             writer.Send(
                 "PRAGMA journal_mode = WAL;\nPRAGMA wal_autocheckpoint = 0;\nINSERT INTO DEVICE (HWADDR, KNOWN, "
                 "INFO, LAST_SEEN) VALUES ('02:00:00:00:00:98', 1, 'in the log', '2026-01-02 03:04:05'), "
                 "('02:00:00:00:00:99', 0, '', '2026-01-02 03:04:05');\nSELECT 'logged';\n");
             ASSERT_TRUE(writer.WaitFor("logged\n")) << writer.Answers();
             std::filesystem::copy_file(origin, file);
             std::filesystem::copy_file(origin + "-wal", file + "-wal");
         },
         nullptr, 5},
        {"a catalog of the oldest format, which upgrades",
         [](const std::string& file) { testing::CliScript(file, DataFile("version0.sql")); }, nullptr, 2},
        {"a text file", [](const std::string& file) { WriteBytes(file, std::string(8192, 't')); },
         "file is not a database"},
    };
    return files;
}

TEST(DatabaseImport, EachHostileFileIsRefusedWithTheLiveFileUntouchedOrTakenInWhole) {
    for (const THostileFile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        TempDir dir;
        const std::string live = dir / "profile/Quenvail.DB";
        const std::string source = dir / "import.db";
        hostile.make(source);
        auto db = std::make_unique<TDatabase>(live);
        db->SetConfigText("GenExecCommand", "/usr/local/bin/our-alert");
        MakeCatalog(live, 5, 0x01);
        const std::string before = ReadBytes(live);
        const std::vector<std::string> namesBefore = Names(dir / "profile");

        std::string message;
        try {
            db->RestoreKeepingConfig(source, kKeptKeys);
        } catch (const ESQLiteException& error) {
            message = error.what();
        }

        if (hostile.refusal != nullptr) {
            EXPECT_THAT(message, StartsWith("Cannot restore from '" + source + "': "));
            EXPECT_THAT(message, HasSubstr(hostile.refusal));
            EXPECT_TRUE(ReadBytes(live) == before);
            EXPECT_EQ(Names(dir / "profile"), namesBefore);
            // The live connection goes on as before.
            EXPECT_EQ(db->GetDeviceCount(), 5);
            db->SetConfigText("GenIfName", "still writable");
            continue;
        }
        EXPECT_EQ(message, "");
        // The catalog from before stays beside the new one until the next start.
        const std::vector<std::string> previous = FindPreviousFiles(live);
        ASSERT_EQ(previous.size(), 1u);
        EXPECT_TRUE(ReadBytes(previous[0]) == before);
        EXPECT_EQ(db->GetDeviceCount(), hostile.devices);
        db.reset();

        // The next start: the imported catalog, its devices, this computer's kept setting,
        // the main window's column layout, and saves that work.
        TDatabaseOpenReport report;
        db = TDatabase::Open(live, report);
        EXPECT_TRUE(report.Clean()) << report.Reason;
        EXPECT_EQ(db->FileName(), live);
        EXPECT_EQ(db->GetDeviceCount(), hostile.devices);
        EXPECT_EQ(db->GetConfigText("GenExecCommand", ""), "/usr/local/bin/our-alert");
        EXPECT_NO_THROW(db->GetTable("SELECT * FROM COLUMN_LAYOUT ORDER BY COLUMN_INDEX"));
        db->SaveDevice(TDeviceItem(net::StrToHWAddrValue("02:00:00:00:00:FE")));
        EXPECT_EQ(db->GetDeviceCount(), hostile.devices + 1);
        EXPECT_TRUE(FindPreviousFiles(live).empty());
        db.reset();
        EXPECT_EQ(Cli(live, "PRAGMA integrity_check; PRAGMA user_version; PRAGMA journal_mode;"), "ok\n5\ndelete\n");
        EXPECT_EQ(Names(dir / "profile"), std::vector<std::string>{"Quenvail.DB"});
    }
}

// The start after an import finds the imported file damaged: the catalog from before comes
// back, the damaged file is kept, and the report says so. A file that is only locked at
// that start is no reason to put anything back.
TEST(DatabaseImport, AnImportedCatalogThatFailsItsFirstOpenIsReplacedByThePreviousOne) {
    TempDir dir;
    const std::string live = dir / "Quenvail.DB";
    const std::string source = dir / "import.db";
    MakeCatalog(source, 3, 0x10);
    MakeCatalog(live, 5, 0x01);
    {
        TDatabase db(live);
        db.RestoreKeepingConfig(source, kKeptKeys);
    }
    ASSERT_EQ(FindPreviousFiles(live).size(), 1u);

    {
        CliSession cli(live);
        cli.Send("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        ASSERT_TRUE(cli.WaitFor("held\n")) << cli.Answers();
        TDatabaseOpenOptions options;
        options.LockWaitMs = 300;
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(live, report, options);
        EXPECT_TRUE(report.InMemory);
        EXPECT_FALSE(report.PutBack);
        EXPECT_EQ(FindPreviousFiles(live).size(), 1u);
        cli.Send("COMMIT;\n");
        EXPECT_EQ(cli.Finish(), 0);
    }

    std::string damaged = ReadBytes(live);
    damaged.replace(0, 100, std::string(100, 'x'));
    WriteBytes(live, damaged);
    TDatabaseOpenReport report;
    auto db = TDatabase::Open(live, report);
    EXPECT_TRUE(report.PutBack);
    EXPECT_FALSE(report.InMemory);
    EXPECT_FALSE(report.Clean());
    EXPECT_THAT(report.Reason, HasSubstr("The imported catalog " + live + " could not be opened"));
    EXPECT_THAT(report.Reason, HasSubstr("the catalog from before the import was put back"));
    EXPECT_THAT(report.Reason, HasSubstr(report.KeptFile));
    EXPECT_TRUE(ReadBytes(report.KeptFile) == damaged);
    EXPECT_EQ(db->FileName(), live);
    EXPECT_EQ(db->GetDeviceCount(), 5);
    EXPECT_EQ(db->GetConfigText("GenIfName", ""), "from 1");
    EXPECT_TRUE(FindPreviousFiles(live).empty());
}

}  // namespace
}  // namespace quenvail::core
