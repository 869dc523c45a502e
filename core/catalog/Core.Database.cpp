#include "core/catalog/Core.Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <utility>

#include "core/catalog/Core.DatabaseFile.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/db/General.SQLiteDB.Errors.h"
#include "platform/os/OSUtil.h"

namespace quenvail::core {

namespace {

// The schema text is the file format: it must stay exactly as written here.
constexpr std::array<const char*, 4> kConnectionPragmas = {
    "PRAGMA temp_store = 2",
    "PRAGMA foreign_keys = ON",
    "PRAGMA journal_mode = DELETE",
    "PRAGMA synchronous = NORMAL",
};

constexpr std::array<const char*, 4> kBaseTables = {
    "CREATE TABLE IF NOT EXISTS CONFIG (NAME NOT NULL PRIMARY KEY, VALUE)",
    "CREATE TABLE IF NOT EXISTS DEVICE (HWADDR CHAR(17) NOT NULL PRIMARY KEY, KNOWN BOOLEAN NOT NULL, "
    "INFO TEXT NOT NULL, LAST_SEEN DATETIME NOT NULL)",
    "CREATE TABLE IF NOT EXISTS PARTIAL (HWADDR CHAR(8) NOT NULL PRIMARY KEY, INFO TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS ACTIVITY (HWADDR CHAR(17) NOT NULL, DAY DATE NOT NULL, HOUR INTEGER NOT NULL "
    "CHECK (HOUR BETWEEN 0 AND 23), PRIMARY KEY(HWADDR, DAY, HOUR), FOREIGN KEY(HWADDR) REFERENCES "
    "DEVICE(HWADDR) ON UPDATE CASCADE ON DELETE CASCADE)",
};

// Step n takes a file from user_version n to n + 1.
struct TUpgradeStep {
    const char* statements[2];
};
constexpr std::array<TUpgradeStep, TDatabase::kSchemaVersion> kUpgradeSteps = {{
    {{"ALTER TABLE ACTIVITY ADD COLUMN IPADDR TEXT", nullptr}},
    {{"ALTER TABLE DEVICE ADD COLUMN EMAILED BOOLEAN NOT NULL DEFAULT 0", nullptr}},
    {{"ALTER TABLE DEVICE ADD COLUMN FIRST_SEEN DATETIME NOT NULL DEFAULT 0",
      // The first sighting of an older row: the start of its earliest recorded hour.
      "UPDATE DEVICE SET FIRST_SEEN = COALESCE( (SELECT MIN(DATETIME(DAY, '+' || HOUR || ' HOURS')) FROM "
      "ACTIVITY WHERE ACTIVITY.HWADDR = DEVICE.HWADDR), LAST_SEEN)"}},
    {{"ALTER TABLE DEVICE ADD COLUMN IMAGE_INDEX INTEGER NOT NULL DEFAULT -1", nullptr}},
    {{"CREATE TABLE COLUMN_LAYOUT (COLUMN_INDEX INTEGER PRIMARY KEY, POSITION INTEGER NOT NULL CHECK "
      "(POSITION >= 0), VISIBLE INTEGER NOT NULL DEFAULT 1 CHECK (VISIBLE IN (0, 1)))",
      nullptr}},
}};

// An existing row keeps the earlier of its FIRST_SEEN and the item's: a device never looks
// newer than a record of it, and a merge that brings an earlier sighting keeps it. The
// fixed-width date-time text compares in time order.
constexpr const char* kSaveDevice =
    "INSERT INTO DEVICE (HWADDR, KNOWN, EMAILED, INFO, LAST_SEEN, FIRST_SEEN, IMAGE_INDEX) VALUES (:HWADDR, :KNOWN, "
    ":EMAILED, :INFO, :LAST_SEEN, :FIRST_SEEN, :IMAGE_INDEX) ON CONFLICT(HWADDR) DO UPDATE SET KNOWN = "
    "excluded.KNOWN, EMAILED = excluded.EMAILED, INFO = excluded.INFO, LAST_SEEN = excluded.LAST_SEEN, FIRST_SEEN = "
    "MIN(FIRST_SEEN, excluded.FIRST_SEEN), IMAGE_INDEX = excluded.IMAGE_INDEX";
constexpr const char* kSelectConfig = "SELECT VALUE FROM CONFIG WHERE NAME = :NAME";
constexpr const char* kWriteConfig = "INSERT OR REPLACE INTO CONFIG VALUES (:NAME, :VALUE)";

std::string PreparedFileName(const std::string& fileName) {
    if (!fileName.empty() && fileName != ":memory:") PreparePrivateFile(fileName);
    return fileName;
}

// The export made in memory first: a copy of the live pages from which the mail password
// is deleted and every free page (where older passwords may linger) vacuumed away, before
// anything reaches the target file.
class TExportCopy final : public TSQLiteDB {
public:
    explicit TExportCopy(sqlite3* live) : TSQLiteDB(":memory:") {
        sqlite3_backup* backup = sqlite3_backup_init(Handle(), "main", live, "main");
        if (backup == nullptr) sqlitedb::RaiseError(sqlite3_errcode(Handle()), Handle());
        const int stepResult = sqlite3_backup_step(backup, -1);
        const int finishResult = sqlite3_backup_finish(backup);
        if (stepResult != SQLITE_DONE) sqlitedb::RaiseError(stepResult, Handle());
        Check(finishResult);
        TSQLiteStatement statement(*this, "DELETE FROM CONFIG WHERE NAME = :NAME");
        BindText("NAME", TDatabase::kMailPasswordKey);
        Execute();
    }
    void InitSchema() override {}
};

}  // namespace

TDatabase::TDatabase(const std::string& fileName) : TSQLiteDB(PreparedFileName(fileName)) { InitSchema(); }

std::string TDatabase::DefaultFileName() {
    os::TOSUtil& osUtil = os::GetOSUtil();
    // Without a data folder the path would be relative to "/"; the caller then keeps the
    // data in memory.
    if (osUtil.GetAppDataFolder().empty()) return {};
    return osUtil.GetAppDataPath("quenvail", "") + "/Quenvail.DB";
}

void TDatabase::InitSchema() {
    // Here rather than in the constructor: a restore reopens the connection and runs this
    // step again. First, so that a short lock by another program is waited out.
    SetBusyTimeout(kBusyTimeoutMs);
    // Before anything is written: a newer program's file is never changed by this one, and
    // no program writes a negative version.
    if (const int32_t version = GetUserVersion(); version < 0 || version > kSchemaVersion)
        throw ESQLiteException("the database's format version is " + std::to_string(version) +
                               (version < 0 ? ", which no program writes"
                                            : ", newer than this program's (" + std::to_string(kSchemaVersion) + ")"));
    for (const char* pragma : kConnectionPragmas) Exec(pragma);
    for (const char* table : kBaseTables) Exec(table);
    // Each step and its version number commit together, so a file is always at a version
    // whose steps all completed.
    for (int32_t version = GetUserVersion(); version < kSchemaVersion; version = GetUserVersion()) {
        TSQLiteTransaction transaction(*this);
        for (const char* statement : kUpgradeSteps[static_cast<size_t>(version)].statements)
            if (statement) Exec(statement);
        SetUserVersion(version + 1);
        transaction.Commit();
    }
}

std::vector<std::string> TDatabase::ExpectedTables() const { return {"CONFIG", "DEVICE", "PARTIAL", "ACTIVITY"}; }

// ---- Settings ----

std::string TDatabase::GetConfigText(std::string_view name, std::string_view defaultValue) {
    TSQLiteStatement statement(*this, kSelectConfig);
    BindText("NAME", name);
    if (!Step()) return std::string(defaultValue);
    return FieldAsString("VALUE");
}

int32_t TDatabase::GetConfigInteger(std::string_view name, int32_t defaultValue) {
    TSQLiteStatement statement(*this, kSelectConfig);
    BindText("NAME", name);
    if (!Step()) return defaultValue;
    return FieldAsInteger("VALUE");
}

bool TDatabase::GetConfigBoolean(std::string_view name, bool defaultValue) {
    return GetConfigInteger(name, defaultValue ? -1 : 0) != 0;
}

rtl::TDateTime TDatabase::GetConfigDateTime(std::string_view name, rtl::TDateTime defaultValue) {
    TSQLiteStatement statement(*this, kSelectConfig);
    BindText("NAME", name);
    if (!Step()) return defaultValue;
    return FieldAsDateTime("VALUE");
}

void TDatabase::SetConfigText(std::string_view name, std::string_view value) {
    TSQLiteStatement statement(*this, kWriteConfig);
    BindText("NAME", name);
    BindText("VALUE", value);
    Execute();
}

void TDatabase::SetConfigInteger(std::string_view name, int32_t value) {
    TSQLiteStatement statement(*this, kWriteConfig);
    BindText("NAME", name);
    BindInteger("VALUE", value);
    Execute();
}

void TDatabase::SetConfigBoolean(std::string_view name, bool value) { SetConfigInteger(name, value ? -1 : 0); }

void TDatabase::SetConfigDateTime(std::string_view name, rtl::TDateTime value) {
    TSQLiteStatement statement(*this, kWriteConfig);
    BindText("NAME", name);
    BindDateTime("VALUE", value);
    Execute();
}

// ---- Catalog rows ----

void TDatabase::SaveDevice(const TDeviceItem& item) {
    TSQLiteStatement statement(*this, kSaveDevice);
    BindDevice(item);
    Execute();
}

void TDatabase::SaveDevices(const std::vector<const TDeviceItem*>& items) {
    // A batch is saved whole or not at all: in a transaction of its own unless the caller
    // has one open (then the caller decides what a failure undoes).
    std::optional<TSQLiteTransaction> transaction;
    if (sqlite3_get_autocommit(Handle()) != 0) transaction.emplace(*this);
    {
        TSQLiteStatement statement(*this, kSaveDevice);
        for (const TDeviceItem* item : items) {
            BindDevice(*item);
            Execute();
        }
    }
    if (transaction) transaction->Commit();
}

void TDatabase::BindDevice(const TDeviceItem& item) {
    BindHWAddr("HWADDR", item.HWAddr);
    BindBoolean("KNOWN", item.Known);
    BindText("INFO", item.Info);
    BindBoolean("EMAILED", item.Emailed);
    BindDateTime("LAST_SEEN", item.LastSeen);
    BindDateTime("FIRST_SEEN", item.FirstSeen);
    BindInteger("IMAGE_INDEX", item.ImageIndex);
}

void TDatabase::DeleteDevice(const net::THWAddr& mac) {
    TSQLiteStatement statement(*this, "DELETE FROM DEVICE WHERE HWADDR = :HWADDR");
    BindHWAddr("HWADDR", mac);
    Execute();
}

void TDatabase::AddActivity(const net::THWAddr& mac, const net::TIPAddr& address) {
    AddActivity(mac, address, rtl::Now());
}

void TDatabase::AddActivity(const net::THWAddr& mac, const net::TIPAddr& address, rtl::TDateTime at) {
    TSQLiteStatement statement(
        *this, "INSERT OR IGNORE INTO ACTIVITY (HWADDR, DAY, HOUR, IPADDR) VALUES (:HWADDR, :DAY, :HOUR, :IPADDR)");
    BindDate("DAY", at);
    BindHWAddr("HWADDR", mac);
    BindInteger("HOUR", rtl::DecodeDateTime(at).Hour);
    BindText("IPADDR", net::IPAddrToStr(address));
    Execute();
}

rtl::TDateTime TDatabase::CleanupCutoff(int32_t retention, rtl::TDateTime today) {
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(today);
    int32_t year = parts.Year;
    int32_t month = 1;
    if (retention == 0) {
        month = parts.Month - 1;
        if (month == 0) {
            month = 12;
            --year;
        }
    } else if (retention == 1) {
        --year;
    } else {
        return 0;
    }
    rtl::TDateTime cutoff = 0;
    if (!rtl::TryEncodeDate(year, month, 1, cutoff)) return 0;
    return cutoff;
}

int32_t TDatabase::Cleanup(int32_t retention) { return Cleanup(retention, rtl::Today()); }

int32_t TDatabase::Cleanup(int32_t retention, rtl::TDateTime today) {
    const rtl::TDateTime cutoff = CleanupCutoff(retention, today);
    if (cutoff == 0) return 0;
    int32_t deleted = 0;
    {
        TSQLiteTransaction transaction(*this);
        {
            TSQLiteStatement statement(*this, "DELETE FROM ACTIVITY WHERE DAY < :DAY");
            BindDate("DAY", cutoff);
            Execute();
            deleted += Changes();
        }
        {
            // The 10-character date compares as text below every time of the cut-off day,
            // so a device seen that day stays.
            TSQLiteStatement statement(*this, "DELETE FROM DEVICE WHERE LAST_SEEN < :LAST_SEEN");
            BindDate("LAST_SEEN", cutoff);
            Execute();
            deleted += Changes();
        }
        transaction.Commit();
    }
    if (deleted > 0) Vacuum();
    return deleted;
}

// ---- Statistics ----

int32_t TDatabase::GetDeviceCount() {
    TSQLiteStatement statement(*this, "SELECT COUNT(*) AS CNT FROM DEVICE");
    return Step() ? FieldAsInteger("CNT") : 0;
}

rtl::TDateTime TDatabase::GetFirstActivityDay() {
    TSQLiteStatement statement(*this, "SELECT MIN(DAY) AS EARLIEST FROM ACTIVITY");
    if (!Step() || FieldIsNull("EARLIEST")) return 0;
    return FieldAsDate("EARLIEST");
}

rtl::TDateTime TDatabase::GetLastSeen() {
    TSQLiteStatement statement(*this, "SELECT MAX(LAST_SEEN) AS LATEST FROM DEVICE");
    if (!Step() || FieldIsNull("LATEST")) return 0;
    return FieldAsDateTime("LATEST");
}

// ---- MAC addresses ----

net::THWAddr TDatabase::FieldAsHWAddr(std::string_view name) { return net::StrToHWAddrValue(FieldAsString(name)); }

void TDatabase::BindHWAddr(std::string_view name, const net::THWAddr& mac) {
    BindText(name, net::HWAddrToStr(mac, ':'));
}

// ---- Export ----

void TDatabase::ExportTo(const std::string& target) {
    // Written over the live file, the copy would drop the live mail password.
    struct stat targetInfo {};
    struct stat liveInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0 && ::stat(FileName().c_str(), &liveInfo) == 0 &&
        targetInfo.st_dev == liveInfo.st_dev && targetInfo.st_ino == liveInfo.st_ino)
        throw ESQLiteException("Cannot export the database onto itself: " + target);
    TExportCopy copy(Handle());
    copy.Vacuum();
    copy.BackupTo(target, false);
}

// ---- The program's instance ----

namespace {

struct TProgramDatabase {
    std::unique_ptr<TDatabase> Database;
    TDatabaseOpenReport Report;
    TDatabaseOpenOptions Options;
};

TProgramDatabase& ProgramDatabase() {
    static TProgramDatabase instance;
    return instance;
}

}  // namespace

TDatabase& GetDatabase() {
    TProgramDatabase& program = ProgramDatabase();
    if (!program.Database)
        program.Database = TDatabase::Open(TDatabase::DefaultFileName(), program.Report, program.Options);
    return *program.Database;
}

void SetDatabaseOpenOptions(TDatabaseOpenOptions options) { ProgramDatabase().Options = std::move(options); }

const TDatabaseOpenReport& GetDatabaseOpenReport() { return ProgramDatabase().Report; }

void CloseDatabase() {
    TProgramDatabase& program = ProgramDatabase();
    program.Database.reset();
    program.Report = {};
}

}  // namespace quenvail::core
