#pragma once
// The program's one persistent store: a SQLite file in the user's data folder holding the
// settings (CONFIG), the device catalog (DEVICE), the partial-MAC rules (PARTIAL), the
// hour-by-hour activity of every device (ACTIVITY) and the main list's column layout
// (COLUMN_LAYOUT). The schema text and the stored value forms below are the file format.
//
// Main thread only. Every operation finalizes its statement before it returns or raises.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/General.SQLiteDB.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

class TDeviceItem;

// One sentence of an open's report: its English form, which is also its key in the
// translation dictionary, and the texts its "%s" stand for, in order.
struct TDatabaseOpenText {
    std::string Format;
    std::vector<std::string> Args;
};

// How the last open of a database file went; a failure never passes silently.
struct TDatabaseOpenReport {
    bool InMemory = false;                 // the file could not be used: nothing of this run is kept
    bool SetAside = false;                 // the file was damaged, kept under KeptFile, and made afresh
    bool PutBack = false;                  // an imported catalog failed its first open: it was kept under
                                           // KeptFile and the catalog from before the import put back
    std::string KeptFile;                  // where a damaged or refused file now lies (empty when none)
    std::string Reason;                    // Texts in English, one after the other; empty when all went well
    std::vector<TDatabaseOpenText> Texts;  // what Reason says, sentence by sentence
    int32_t WaitedMs = 0;                  // how long the open waited for another program's lock

    bool Clean() const { return !InMemory && !SetAside && !PutBack; }
    // Adds a sentence (to Texts and Reason).
    void Tell(std::string format, std::vector<std::string> args);
    // Texts with each format passed through translate first; a translation whose "%s" do
    // not match its English form is not used.
    std::string Text(const std::function<std::string(std::string_view)>& translate) const;
    // The catalog in use is not the user's file (Reason says why): nothing of this session
    // is kept, and the devices the file knows are not known to it.
    bool StandIn() const { return InMemory; }
};

// How TDatabase::Open waits for a file that another program holds locked.
struct TDatabaseOpenOptions {
    // The wait for the lock to go, after which the file is left alone and the database kept
    // in memory.
    int32_t LockWaitMs = 10000;
    // Called on the opening thread, about four times a second, once the wait has passed
    // a second (waitedMs: how long so far): the caller may tell the user and keep its
    // window alive.
    std::function<void(int32_t waitedMs)> OnWaiting;
};

class TDatabase : public TSQLiteDB {
public:
    static constexpr int32_t kSchemaVersion = 5;
    // A short lock by another program (a backup tool, the sqlite3 program) is waited out.
    static constexpr int32_t kBusyTimeoutMs = 3000;
    static constexpr const char* kMailPasswordKey = "AdvMailPassword";

    // Opens (creating it, with its folders, private to the user) and prepares fileName, or a
    // database in memory for ":memory:". Raises ESQLiteException or EOSError on failure.
    explicit TDatabase(const std::string& fileName);

    // The opening rule of the program: a file locked by another program is waited for
    // (options); a damaged file is renamed aside and made afresh; one that stays locked or
    // cannot be used is left alone and a database in memory used instead. A catalog taken
    // in by an import is opened here for the first time: the catalog kept from before the
    // import (PreviousFilePrefix) is removed once it opened, and put back when it cannot
    // be. The start also finishes an import or a put-back that a crash cut short: a live
    // name found empty beside a kept catalog gets that catalog back, and a copy left by the
    // import (".restore-tmp") is removed once the live file opened. A file of a newer format
    // is never written: it is left as it is and a database in memory used. A live name
    // that is a symbolic link stays one: what is kept aside, set aside or put back is the
    // file it stands for. Never raises; report says what happened.
    static std::unique_ptr<TDatabase> Open(const std::string& fileName, TDatabaseOpenReport& report,
                                           const TDatabaseOpenOptions& options = {});
    // $XDG_DATA_HOME/quenvail/Quenvail.DB; empty when the system names no data folder.
    static std::string DefaultFileName();

    void InitSchema() override;

    // ---- Settings. Text and date-time values keep their kind; every ordinal kind is stored
    // as a 32-bit integer, a Boolean true as -1. A missing key gives the default unchanged;
    // a stored NULL reads as "", 0 or date 0. ----
    std::string GetConfigText(std::string_view name, std::string_view defaultValue);
    int32_t GetConfigInteger(std::string_view name, int32_t defaultValue);
    // Any non-zero stored integer reads as true.
    bool GetConfigBoolean(std::string_view name, bool defaultValue);
    // An empty or malformed stored value reads as 0.
    rtl::TDateTime GetConfigDateTime(std::string_view name, rtl::TDateTime defaultValue);
    void SetConfigText(std::string_view name, std::string_view value);
    void SetConfigInteger(std::string_view name, int32_t value);
    void SetConfigBoolean(std::string_view name, bool value);
    void SetConfigDateTime(std::string_view name, rtl::TDateTime value);

    // ---- Catalog rows ----
    // Inserts or updates the device's row; an existing row keeps the earlier of its
    // FIRST_SEEN and the item's.
    void SaveDevice(const TDeviceItem& item);
    // The same for many devices with one prepared statement, all or none: in a transaction
    // of its own, or within the caller's when one is open. What a bulk save such as an
    // import should use.
    void SaveDevices(const std::vector<const TDeviceItem*>& items);
    // Deletes the device's row and, by cascade, its activity.
    void DeleteDevice(const net::THWAddr& mac);
    // Records a sighting in the current local hour (at: the moment to record); a second one
    // in the same hour keeps the first address. The DEVICE row must exist.
    void AddActivity(const net::THWAddr& mac, const net::TIPAddr& address);
    void AddActivity(const net::THWAddr& mac, const net::TIPAddr& address, rtl::TDateTime at);

    // Deletes activity and devices older than the retention: 0 keeps from the first day of
    // the previous month, 1 from January 1 of the previous year, 2 and above everything.
    // Returns the rows deleted (cascaded activity not counted); VACUUMs when any were.
    int32_t Cleanup(int32_t retention);
    int32_t Cleanup(int32_t retention, rtl::TDateTime today);
    // The first day kept by a retention, from today; 0 for "keep everything".
    static rtl::TDateTime CleanupCutoff(int32_t retention, rtl::TDateTime today);

    // ---- Statistics (0 on an empty database) ----
    int32_t GetDeviceCount();
    rtl::TDateTime GetFirstActivityDay();
    rtl::TDateTime GetLastSeen();

    // ---- MAC addresses in rows: upper-case, ":"-separated, 17 characters ----
    // Any text that is not twelve hexadecimal digits (separators "-", "." and ":" dropped)
    // reads as 00:00:00:00:00:00.
    net::THWAddr FieldAsHWAddr(std::string_view name);
    void BindHWAddr(std::string_view name, const net::THWAddr& mac);

    // Writes a copy of the database to target that holds no mail password: the row is
    // deleted on a copy in memory, which is vacuumed before it is written to target, so the
    // password never reaches the target file.
    void ExportTo(const std::string& target);
    // Replaces the database by a checked copy of source (RestoreFrom) whose CONFIG rows of
    // the keys named are this database's own: each such row is taken over exactly as it is
    // here (value and kind), and one missing here is missing there too. The copy must be a
    // catalog: a format version from 0 to kSchemaVersion, brought up to date by the schema
    // step, then every table, column and constraint as this program makes them (tables of
    // other names may be there when none of them refers to a catalog table) and no trigger
    // (one would run inside this program's writes). The file replaced stays beside the
    // database until Open has opened the new one. On refusal the live file is untouched.
    void RestoreKeepingConfig(const std::string& source, const std::vector<std::string>& keptKeys);
    // Why fileName is not a catalog as this program leaves one (the tables, columns and
    // constraints of this format, at this format's version, and no trigger); empty when it
    // is one. Reads the file only. Raises ESQLiteException when it cannot be read.
    static std::string CatalogFault(const std::string& fileName);

protected:
    std::vector<std::string> ExpectedTables() const override;
    int32_t NewestUserVersion() const override { return kSchemaVersion; }
    void CheckRestoreCopy() override;
    void CheckRestoredSchema() override;
    bool KeepsPreviousFile() const override { return true; }

private:
    void BindDevice(const TDeviceItem& item);
};

// The program's database, opened on first use by TDatabase::Open on the default file name
// (in memory when there is none), with the options last set.
TDatabase& GetDatabase();
// How the first GetDatabase waits for a locked file; set before it.
void SetDatabaseOpenOptions(TDatabaseOpenOptions options);
// What opening the program's database reported; the program tells the user once.
const TDatabaseOpenReport& GetDatabaseOpenReport();
// Closes the program's database; the next GetDatabase opens it again.
void CloseDatabase();

}  // namespace quenvail::core
