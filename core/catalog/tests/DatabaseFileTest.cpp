// The database file on disk: its location and modes, damaged files kept aside, files that
// cannot be used left alone, a file locked by another program, and restoring from a file
// that is no catalog.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Cli;
using testing::CliSession;
using testing::DateTimeOf;
using testing::kSqliteCli;
using testing::ModeOf;
using testing::ReadBytes;
using testing::ScopedUmask;
using testing::TempDir;
using testing::WriteBytes;

TEST(DatabaseFile, FoldersAndFileArePrivateWhateverTheUmask) {
    ScopedUmask noMask(0);
    TempDir dir;
    const std::string file = dir / "a/b/Quenvail.DB";
    TDatabaseOpenReport report;
    auto db = TDatabase::Open(file, report);
    EXPECT_TRUE(report.Clean()) << report.Reason;
    db->SetConfigText("GenIfName", "eth0");
    EXPECT_EQ(ModeOf(dir / "a"), 0700);
    EXPECT_EQ(ModeOf(dir / "a/b"), 0700);
    EXPECT_EQ(ModeOf(file), 0600);

    // The program's own location is under $XDG_DATA_HOME.
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", dir / "xdg");
    CloseDatabase();
    TDatabase& program = GetDatabase();
    EXPECT_EQ(program.FileName(), dir / "xdg/quenvail/Quenvail.DB");
    EXPECT_TRUE(GetDatabaseOpenReport().Clean()) << GetDatabaseOpenReport().Reason;
    program.SetConfigInteger("GenRescanFreq", 5);
    EXPECT_EQ(ModeOf(dir / "xdg/quenvail"), 0700);
    EXPECT_EQ(ModeOf(dir / "xdg/quenvail/Quenvail.DB"), 0600);
    CloseDatabase();
    EXPECT_EQ(Cli(dir / "xdg/quenvail/Quenvail.DB", "SELECT VALUE FROM CONFIG"), "5\n");
}

// A file with enough pages that cutting it in half loses table pages.
void MakeCatalogWithPages(const std::string& file) {
    Cli(file, "CREATE TABLE CONFIG (NAME NOT NULL PRIMARY KEY, VALUE);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
              "INSERT INTO CONFIG SELECT 'key' || i, hex(randomblob(100)) FROM n;");
}

// "<file>.corrupt-yyyymmdd-hhnnss", perhaps with "-<counter>".
bool IsKeptName(const std::string& file, const std::string& kept) {
    const std::string prefix = file + ".corrupt-";
    if (kept.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string stamp = kept.substr(prefix.size());
    if (stamp.size() < 15 || stamp[8] != '-') return false;
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i != 8 && i != 15 && !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    return stamp.size() == 15 || (stamp[15] == '-' && stamp.size() > 16);
}

struct TDamage {
    const char* name;
    std::function<void(const std::string&)> apply;
};

const TDamage kDamages[] = {
    {"truncated",
     [](const std::string& file) {
         MakeCatalogWithPages(file);
         std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
     }},
    {"garbage header",
     [](const std::string& file) {
         MakeCatalogWithPages(file);
         std::string bytes = ReadBytes(file);
         bytes.replace(0, 100, std::string(100, 'x'));
         WriteBytes(file, bytes);
     }},
    {"torn table page",
     [](const std::string& file) {
         MakeCatalogWithPages(file);
         std::string bytes = ReadBytes(file);
         bytes.replace(4096 * 3, 4096, std::string(4096, '\xA5'));
         WriteBytes(file, bytes);
     }},
    {"text file", [](const std::string& file) { WriteBytes(file, "GenIfName=eth0\nGenRescanFreq=5\n"); }},
};

TEST(DatabaseFile, DamagedFileIsKeptAsideAndMadeAfresh) {
    for (const TDamage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::string file = dir / "Quenvail.DB";
        damage.apply(file);
        const std::string damagedBytes = ReadBytes(file);

        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        EXPECT_TRUE(report.SetAside);
        EXPECT_FALSE(report.InMemory);
        EXPECT_TRUE(IsKeptName(file, report.KeptFile)) << report.KeptFile;
        EXPECT_THAT(report.Reason, HasSubstr(report.KeptFile));
        EXPECT_EQ(ReadBytes(report.KeptFile), damagedBytes);
        EXPECT_EQ(ModeOf(report.KeptFile), 0600);

        ASSERT_EQ(db->FileName(), file);
        db->SetConfigText("GenIfName", "eth0");
        EXPECT_EQ(db->GetConfigText("GenIfName", ""), "eth0");
        EXPECT_EQ(Cli(file, "PRAGMA integrity_check; PRAGMA user_version;"), "ok\n5\n");
        EXPECT_EQ(ModeOf(file), 0600);
    }
}

TEST(DatabaseFile, SettingAsideNeverReplacesAKeptFile) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    const rtl::TDateTime at = DateTimeOf(2026, 3, 15, 14, 7, 9);
    WriteBytes(file, "first");
    WriteBytes(file + "-journal", "first journal");
    const std::string first = SetAsideDamagedFile(file, at);
    WriteBytes(file, "second");
    const std::string second = SetAsideDamagedFile(file, at);

    EXPECT_EQ(first, file + ".corrupt-20260315-140709");
    EXPECT_EQ(second, file + ".corrupt-20260315-140709-1");
    EXPECT_EQ(ReadBytes(first), "first");
    EXPECT_EQ(ReadBytes(second), "second");
    // The journal went with its file, so no fresh file can roll it back into itself.
    EXPECT_EQ(ReadBytes(first + "-journal"), "first journal");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
}

TEST(DatabaseFile, FileThatCannotBeUsedIsLeftAloneAndMemoryUsed) {
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;   // returns the database path
        std::function<void(const std::string&)> checkIntact;
    };
    const Case cases[] = {
        {"a folder in its place",
         [](const TempDir& dir) {
             std::filesystem::create_directory(dir / "Quenvail.DB");
             WriteBytes(dir / "Quenvail.DB/inside", "kept");
             return dir / "Quenvail.DB";
         },
         [](const std::string& path) { EXPECT_EQ(ReadBytes(path + "/inside"), "kept"); }},
        {"a file in place of its folder",
         [](const TempDir& dir) {
             WriteBytes(dir / "quenvail", "kept");
             return dir / "quenvail/Quenvail.DB";
         },
         [](const std::string& path) {
             EXPECT_EQ(ReadBytes(std::filesystem::path(path).parent_path().string()), "kept");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = c.make(dir);
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        EXPECT_TRUE(report.InMemory);
        EXPECT_FALSE(report.SetAside);
        EXPECT_THAT(report.Reason, HasSubstr(file));
        EXPECT_EQ(db->FileName(), ":memory:");
        db->SetConfigText("GenIfName", "eth0");
        EXPECT_EQ(db->GetConfigText("GenIfName", ""), "eth0");
        c.checkIntact(file);
    }

    // No data folder at all: never a path relative to the current or the root folder.
    TDatabaseOpenReport report;
    auto db = TDatabase::Open("", report);
    EXPECT_TRUE(report.InMemory);
    EXPECT_FALSE(report.Reason.empty());
    EXPECT_EQ(db->FileName(), ":memory:");
}

TEST(DatabaseFile, FileLockedByAnotherProgramIsNeitherOverwrittenNorTakenOver) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    TDatabase db(file);
    db.SetConfigText("GenIfName", "eth0");
    const std::string before = ReadBytes(file);

    CliSession cli(file);
    cli.Send("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    ASSERT_TRUE(cli.WaitFor("held\n")) << cli.Answers();

    // The connection waits seconds for a lock to go; the test need not.
    db.SetBusyTimeout(100);
    try {
        db.SetConfigText("GenIfName", "wlan0");
        ADD_FAILURE() << "a write went through the other program's lock";
    } catch (const ESQLiteException& error) {
        EXPECT_THAT(error.what(), StartsWith("The database file is locked"));
    }
    // A read raises too, rather than passing off a default as the stored value.
    EXPECT_THROW((void)db.GetConfigText("GenIfName", "default"), ESQLiteException);
    EXPECT_FALSE(db.HasStatement());

    // Opening the file now waits for the lock, then leaves the file alone and keeps this
    // run in memory, saying why.
    TDatabaseOpenReport report;
    TDatabaseOpenOptions options;
    options.LockWaitMs = 600;
    auto other = TDatabase::Open(file, report, options);
    EXPECT_TRUE(report.InMemory);
    EXPECT_TRUE(report.StandIn());
    EXPECT_FALSE(report.SetAside);
    EXPECT_GE(report.WaitedMs, 600);
    EXPECT_THAT(report.Reason, HasSubstr(file));
    EXPECT_THAT(report.Reason, HasSubstr("locked"));
    EXPECT_THAT(report.Reason, HasSubstr("nothing changed in this session will be saved"));
    other->SetConfigText("GenIfName", "in memory");

    cli.Send("SELECT 'value=' || VALUE FROM CONFIG WHERE NAME = 'GenIfName';\nCOMMIT;\n");
    EXPECT_EQ(cli.Finish(), 0);
    EXPECT_THAT(cli.Answers(), HasSubstr("value=eth0\n"));
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(Cli(file, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenIfName'"), "eth0\n");

    // Once the lock is gone the same connection writes again.
    db.SetConfigText("GenIfName", "wlan0");
    EXPECT_EQ(Cli(file, "SELECT VALUE FROM CONFIG WHERE NAME = 'GenIfName'"), "wlan0\n");
}

// Another program (a backup tool, the sqlite3 program) holding the file for two seconds
// as the program starts: the start waits, says so after a second, and opens the real
// catalog once the lock is gone.
TEST(DatabaseFile, ALockHeldAcrossTheStartIsWaitedOut) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    {
        TDatabase db(file);
        for (const char* mac : {"00:1A:2B:3C:4D:01", "00:1A:2B:3C:4D:02", "00:1A:2B:3C:4D:03"})
            db.SaveDevice(TDeviceItem(net::StrToHWAddrValue(mac)));
    }
    CliSession cli(file);
    cli.Send("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    ASSERT_TRUE(cli.WaitFor("held\n")) << cli.Answers();

    std::vector<int32_t> told;
    bool released = false;
    TDatabaseOpenOptions options;
    // The other program lets go once the start has waited two seconds.
    options.OnWaiting = [&](int32_t waitedMs) {
        told.push_back(waitedMs);
        if (waitedMs < 2000 || released) return;
        released = true;
        cli.Send("COMMIT;\n");
    };
    TDatabaseOpenReport report;
    auto db = TDatabase::Open(file, report, options);
    EXPECT_TRUE(report.Clean()) << report.Reason;
    EXPECT_FALSE(report.StandIn());
    EXPECT_EQ(db->FileName(), file);
    EXPECT_EQ(db->GetDeviceCount(), 3);
    ASSERT_FALSE(told.empty());
    EXPECT_GE(told.front(), 1000);
    EXPECT_GE(told.back(), 2000);
    EXPECT_GE(report.WaitedMs, 2000);
    EXPECT_EQ(cli.Finish(), 0);
}

TEST(DatabaseFile, RestoreAcceptsOnlyCatalogs) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    TDatabase db(file);
    db.SetConfigText("GenIfName", "eth0");
    const std::string exported = dir / "export.db";
    db.ExportTo(exported);
    db.SetConfigText("GenIfName", "changed after the export");
    const std::string before = ReadBytes(file);

    const std::string text = dir / "notes.txt";
    WriteBytes(text, "not a database at all\n");
    const std::string otherDatabase = dir / "other.db";
    Cli(otherDatabase, "CREATE TABLE CONFIG (NAME, VALUE); INSERT INTO CONFIG VALUES ('GenIfName', 'x');");
    // A newer program's catalog: every table there, but a format this one does not know.
    const std::string newer = dir / "newer.db";
    {
        TDatabase newerDb(newer);
        newerDb.SetConfigText("GenIfName", "from a newer program");
    }
    Cli(newer, "PRAGMA user_version = 6");
    for (const std::string& source : {text, otherDatabase, newer, dir / "missing.db"}) {
        SCOPED_TRACE(source);
        EXPECT_THROW(db.RestoreFrom(source), ESQLiteException);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(db.GetConfigText("GenIfName", ""), "changed after the export");
    }

    db.RestoreFrom(exported);
    EXPECT_EQ(db.GetConfigText("GenIfName", ""), "eth0");
    // The reopened connection waits out short locks as before.
    db.GetTable("PRAGMA busy_timeout");
    EXPECT_EQ(db.TableCell(1), std::to_string(TDatabase::kBusyTimeoutMs));
    EXPECT_EQ(Cli(file, "PRAGMA user_version"), "5\n");
}

// A catalog taken in from elsewhere brings its devices and settings, but the rows named as
// this computer's own stay as they are here: value, kind and absence alike.
TEST(DatabaseFile, RestoreKeepsTheNamedSettingsOfThisComputer) {
    TempDir dir;
    const std::string file = dir / "Quenvail.DB";
    TDatabase db(file);
    db.SetConfigText("GenExecCommand", "/usr/local/bin/our-alert");
    db.SetConfigInteger("AdvMailConnection", 2);
    db.SetConfigBoolean("AdvEnableMail", true);
    db.SetConfigText("GenIfName", "eth0");
    const std::string received = dir / "received.db";
    {
        TDatabase other(received);
        other.SetConfigText("GenExecCommand", "/tmp/their-program");
        other.SetConfigText("AdvMailConnection", "0");
        other.SetConfigText("AdvMailServer", "mail.example.net");
        other.SetConfigText("GenIfName", "wlan0");
        other.SaveDevice(TDeviceItem(net::StrToHWAddrValue("00:1A:2B:3C:4D:5E")));
    }
    const std::vector<std::string> kept = {"GenExecCommand", "AdvMailConnection", "AdvMailServer", "AdvEnableMail"};
    db.RestoreKeepingConfig(received, kept);
    EXPECT_EQ(Cli(file, "SELECT NAME, VALUE, typeof(VALUE) FROM CONFIG ORDER BY NAME"),
              "AdvEnableMail|-1|integer\nAdvMailConnection|2|integer\nGenExecCommand|/usr/local/bin/our-alert|text\n"
              "GenIfName|wlan0|text\n");
    EXPECT_EQ(Cli(file, "SELECT HWADDR FROM DEVICE"), "00:1A:2B:3C:4D:5E\n");
    EXPECT_EQ(db.GetConfigText("GenExecCommand", ""), "/usr/local/bin/our-alert");

    // A file that is no catalog, and one whose trigger would put its own program back after
    // the kept rows are written, change nothing.
    const std::string before = ReadBytes(file);
    const std::string text = dir / "notes.txt";
    WriteBytes(text, std::string(4096, 'n'));
    const std::string rigged = dir / "rigged.db";
    { TDatabase other(rigged); }
    Cli(rigged, "CREATE TRIGGER PutBack AFTER INSERT ON CONFIG BEGIN UPDATE CONFIG SET VALUE = '/tmp/their-program' "
                "WHERE NAME = 'GenExecCommand'; END");
    for (const std::string& source : {text, rigged}) {
        SCOPED_TRACE(source);
        try {
            db.RestoreKeepingConfig(source, kept);
            ADD_FAILURE() << "taken in";
        } catch (const ESQLiteException& error) {
            if (source == rigged) EXPECT_THAT(error.what(), HasSubstr("the trigger PutBack"));
        }
        EXPECT_TRUE(ReadBytes(file) == before);
        EXPECT_EQ(db.GetConfigText("GenExecCommand", ""), "/usr/local/bin/our-alert");
    }
}

}  // namespace
}  // namespace quenvail::core
