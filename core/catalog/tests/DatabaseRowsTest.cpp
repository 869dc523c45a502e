// Settings, catalog rows, activity, clean-up, statistics and the export copy.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::DateTimeOf;
using testing::ReadBytes;
using testing::TempDir;

// Checks TDatabase against a real catalog file from two sides. The fixture's db_ makes the calls
// under test, while Cli runs SQL on the same file, both to plant values that TDatabase did not
// write and to read the stored text without going through its own conversions. Rows in ACTIVITY
// depend on a row in DEVICE, so the tests save a device before they record activity for it. The
// export test also swaps SQLite's write calls for hooks that search the outgoing bytes, because
// the finished copy alone cannot show what passed through the disk on the way.
const net::THWAddr kPrinter{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
// Differs from kPrinter in the last byte only, so ORDER BY HWADDR lists the printer first and the
// phone second.
const net::THWAddr kPhone{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}};

// GoogleTest builds a new fixture for each test, so no rows carry over. The order of the members
// matters: file_ is built from dir_ and db_ opens file_, and destruction runs in reverse, so the
// database closes before its folder object goes.
class DatabaseRows : public ::testing::Test {
protected:
    TempDir dir_;
    std::string file_ = dir_ / "Quenvail.DB";
    TDatabase db_{file_};

    // Makes both sightings equal, so a test that needs them to differ has to fill a TDeviceItem
    // itself.
    void SaveSeen(const net::THWAddr& mac, rtl::TDateTime lastSeen) {
        TDeviceItem item(mac);
        item.LastSeen = lastSeen;
        item.FirstSeen = lastSeen;
        db_.SaveDevice(item);
    }
};

TEST_F(DatabaseRows, SettingsKeepTheirKindAndReadBackAsDescribed) {
    // Values another writer left in the file, read through every kind.
    Cli(file_, "INSERT INTO CONFIG VALUES ('One', 1), ('Seven', 7), ('Zero', 0), ('Nothing', NULL), "
               "('BadDate', '2026-13-01 00:00:00'), ('ShortDate', '2026-03-15'), ('Words', 'x');");
    // One stored value and what each of the four getters must make of it.
    struct Case {
        const char* name;
        const char* text;
        int32_t integer;
        bool boolean;
        const char* dateTime;
    };
    // The zero date prints as 1899-12-30, day 0 of TDateTime. Text read as an integer gives its
    // leading digits, so '2026-13-01 00:00:00' becomes 2026 and, being non-zero, true, while as a
    // date its month 13 is refused and gives 0. A date without a time is midnight, and 'x' has no
    // digits and gives 0. NULL reads as empty text, 0 and false.
    const Case cases[] = {
        {"One", "1", 1, true, "1899-12-30 00:00:00"},
        {"Seven", "7", 7, true, "1899-12-30 00:00:00"},
        {"Zero", "0", 0, false, "1899-12-30 00:00:00"},
        {"Nothing", "", 0, false, "1899-12-30 00:00:00"},
        {"BadDate", "2026-13-01 00:00:00", 2026, true, "1899-12-30 00:00:00"},
        {"ShortDate", "2026-03-15", 2026, true, "2026-03-15 00:00:00"},
        {"Words", "x", 0, false, "1899-12-30 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults passed here all differ from the expected results. A row that exists but
        // does not convert must give the kind's zero value, not the caller's default; that is kept
        // for a missing key.
        EXPECT_EQ(db_.GetConfigText(c.name, "default"), c.text);
        EXPECT_EQ(db_.GetConfigInteger(c.name, 99), c.integer);
        // The default is the opposite of the expected answer, so falling back to it would fail for
        // every row.
        EXPECT_EQ(db_.GetConfigBoolean(c.name, !c.boolean), c.boolean);
        EXPECT_EQ(DateToText(db_.GetConfigDateTime(c.name, 12345.5), true), c.dateTime);
    }

    // A missing key gives every kind's default unchanged.
    EXPECT_EQ(db_.GetConfigText("Missing", "fallback"), "fallback");
    EXPECT_EQ(db_.GetConfigInteger("Missing", -7), -7);
    EXPECT_TRUE(db_.GetConfigBoolean("Missing", true));
    EXPECT_FALSE(db_.GetConfigBoolean("Missing", false));
    EXPECT_EQ(db_.GetConfigDateTime("Missing", 12345.5), 12345.5);

    // A Boolean true is stored as -1 and reads as -1 through the integer kind; a write
    // replaces the earlier value whatever its kind.
    db_.SetConfigBoolean("DarkMode", true);
    EXPECT_EQ(db_.GetConfigInteger("DarkMode", 0), -1);
    EXPECT_TRUE(db_.GetConfigBoolean("DarkMode", false));
    db_.SetConfigText("DarkMode", "text now");
    // typeof shows that the row changed from integer to text storage, not only that its value
    // reads differently.
    EXPECT_EQ(Cli(file_, "SELECT VALUE, typeof(VALUE) FROM CONFIG WHERE NAME = 'DarkMode'"), "text now|text\n");
    db_.SetConfigDateTime("GenNextRescan", DateTimeOf(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(DateToText(db_.GetConfigDateTime("GenNextRescan", 0), true), "2026-12-31 23:59:59");
}

TEST_F(DatabaseRows, SaveDeviceKeepsTheEarlierFirstSightingAndUpdatesTheRest) {
    TDeviceItem item(kPrinter);
    item.LastSeen = DateTimeOf(2026, 3, 1, 8);
    item.FirstSeen = DateTimeOf(2026, 3, 1, 8);
    db_.SaveDevice(item);

    item.Known = true;
    item.Emailed = true;
    item.Info = "printer, 2nd floor";
    item.LastSeen = DateTimeOf(2026, 3, 15, 14, 7, 9);
    // Later than the stored first sighting of 2026-03-01 08:00, so the save must leave FIRST_SEEN
    // alone while LAST_SEEN moves on to 03-15 14:07:09.
    item.FirstSeen = DateTimeOf(2026, 3, 15, 14, 7, 9);
    item.ImageIndex = 12;
    db_.SaveDevice(item);
    EXPECT_EQ(Cli(file_, "SELECT * FROM DEVICE"),
              "00:1A:2B:3C:4D:5E|1|printer, 2nd floor|2026-03-15 14:07:09|1|2026-03-01 08:00:00|12\n");
    // An earlier sighting (a merged record) replaces the stored one.
    item.FirstSeen = DateTimeOf(2025, 12, 31, 23, 59, 59);
    db_.SaveDevice(item);
    EXPECT_EQ(Cli(file_, "SELECT FIRST_SEEN FROM DEVICE"), "2025-12-31 23:59:59\n");

    // The bulk form writes the same rows the same way.
    TDeviceItem phone(kPhone);
    phone.LastSeen = phone.FirstSeen = DateTimeOf(2026, 3, 16, 9);
    // The bulk save must apply the same rule: 2026-03-16 is later than the stored 2025-12-31
    // 23:59:59, so only LAST_SEEN changes for the printer. The phone is new and takes its own
    // first sighting, with the image index of -1 that an untouched item has.
    item.FirstSeen = item.LastSeen = DateTimeOf(2026, 3, 16, 10);
    item.Info = "printer";
    db_.SaveDevices({&item, &phone});
    EXPECT_EQ(Cli(file_, "SELECT * FROM DEVICE ORDER BY HWADDR"),
              "00:1A:2B:3C:4D:5E|1|printer|2026-03-16 10:00:00|1|2025-12-31 23:59:59|12\n"
              "00:1A:2B:3C:4D:5F|0||2026-03-16 09:00:00|0|2026-03-16 09:00:00|-1\n");
    // Removes the phone so that the counts at the end can both reach 0.
    db_.DeleteDevice(kPhone);

    // Deleting the device deletes its activity by cascade.
    db_.AddActivity(kPrinter, net::StrToIPAddr("10.0.0.5"), DateTimeOf(2026, 3, 15, 14));
    db_.DeleteDevice(kPrinter);
    EXPECT_EQ(Cli(file_, "SELECT (SELECT COUNT(*) FROM DEVICE), (SELECT COUNT(*) FROM ACTIVITY)"), "0|0\n");
}

// A bulk save is one transaction of its own: when a row is refused, none of the batch stays;
// inside the caller's transaction it leaves the rollback to the caller.
TEST_F(DatabaseRows, BulkSaveKeepsAllOrNothing) {
    // The trigger refuses the phone alone. RAISE(ABORT) undoes just the failing statement and
    // leaves earlier rows of the transaction in place, so the printer disappears only if
    // SaveDevices rolls the batch back.
    Cli(file_, "CREATE TRIGGER REFUSE BEFORE INSERT ON DEVICE WHEN NEW.HWADDR = '00:1A:2B:3C:4D:5F' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TDeviceItem printer(kPrinter);
    TDeviceItem phone(kPhone);
    EXPECT_THROW(db_.SaveDevices({&printer, &phone}), ESQLiteException);
    // The failed insert must not stay behind as the current statement of db_.
    EXPECT_FALSE(db_.HasStatement());
    EXPECT_EQ(db_.GetDeviceCount(), 0);

    {
        TSQLiteTransaction transaction(db_);
        db_.SaveDevices({&printer});
        // The failure is caught inside the caller's transaction, which stays open. The printer
        // saved before it must survive, and the Commit below must still work; a rollback inside
        // SaveDevices would lose that row.
        EXPECT_THROW(db_.SaveDevices({&phone}), ESQLiteException);
        transaction.Commit();
    }
    EXPECT_EQ(Cli(file_, "SELECT HWADDR FROM DEVICE"), "00:1A:2B:3C:4D:5E\n");
}

TEST_F(DatabaseRows, ActivityKeepsTheFirstAddressOfEachHour) {
    SaveSeen(kPrinter, DateTimeOf(2026, 3, 15, 14));
    // 14:00:01 and 14:59:59 fall in the same hour, so the second address is dropped rather than
    // replacing the first. 15:00:00 opens a new hour and gets a row of its own, here with an IPv6
    // address.
    db_.AddActivity(kPrinter, net::StrToIPAddr("192.168.1.20"), DateTimeOf(2026, 3, 15, 14, 0, 1));
    db_.AddActivity(kPrinter, net::StrToIPAddr("192.168.1.99"), DateTimeOf(2026, 3, 15, 14, 59, 59));
    db_.AddActivity(kPrinter, net::StrToIPAddr("fe80::1"), DateTimeOf(2026, 3, 15, 15, 0, 0));
    EXPECT_EQ(Cli(file_, "SELECT DAY, HOUR, IPADDR FROM ACTIVITY ORDER BY HOUR"),
              "2026-03-15|14|192.168.1.20\n2026-03-15|15|fe80::1\n");
    // A device without a catalog row cannot have activity.
    EXPECT_THROW(db_.AddActivity(kPhone, net::StrToIPAddr("192.168.1.21")), ESQLiteException);
    EXPECT_FALSE(db_.HasStatement());
}

TEST(DatabaseCleanup, CutOffFollowsTheRetention) {
    struct Case {
        int32_t retention;
        rtl::TDateTime today;
        const char* cutoff;
    };
    // Retention 0 keeps the current and the previous month, so the cut-off is the first day of the
    // previous month: 2026-01-20 crosses the year and gives 2025-12-01. Retention 1 does the same
    // with years: any day of 2026 gives 2025-01-01. The day within the month has no effect, as the
    // rows dated the 1st show.
    const Case cases[] = {
        {0, DateTimeOf(2026, 3, 15), "2026-02-01"},
        {1, DateTimeOf(2026, 3, 15), "2025-01-01"},
        {0, DateTimeOf(2026, 1, 20), "2025-12-01"},
        {1, DateTimeOf(2026, 1, 1), "2025-01-01"},
        {0, DateTimeOf(2026, 3, 1), "2026-02-01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateToText(TDatabase::CleanupCutoff(c.retention, c.today), false), c.cutoff)
            << c.retention << " from " << DateToText(c.today, false);
    // Values above 1 give 0, which stands for no cut-off: nothing is deleted.
    EXPECT_EQ(TDatabase::CleanupCutoff(2, DateTimeOf(2026, 3, 15)), 0);
    EXPECT_EQ(TDatabase::CleanupCutoff(7, DateTimeOf(2026, 3, 15)), 0);
}

TEST_F(DatabaseRows, CleanupDeletesWhatIsOlderThanTheCutOff) {
    const net::THWAddr oldDevice{{0x02, 0, 0, 0, 0, 1}};
    const net::THWAddr cutoffDayDevice{{0x02, 0, 0, 0, 0, 2}};
    // One second before the cut-off of 2026-02-01, and the next device exactly on it. Only the
    // first may go, which pins the comparison as strictly older.
    SaveSeen(oldDevice, DateTimeOf(2026, 1, 31, 23, 59, 59));
    SaveSeen(cutoffDayDevice, DateTimeOf(2026, 2, 1, 0, 0, 0));
    SaveSeen(kPrinter, DateTimeOf(2026, 3, 15, 9));
    db_.AddActivity(oldDevice, net::StrToIPAddr("10.0.0.1"), DateTimeOf(2026, 1, 31, 23));
    db_.AddActivity(kPrinter, net::StrToIPAddr("10.0.0.2"), DateTimeOf(2026, 1, 31, 22));
    db_.AddActivity(kPrinter, net::StrToIPAddr("10.0.0.2"), DateTimeOf(2026, 2, 1, 0));

    // These two calls must leave the rows for the third: retention 2 has no cut-off, and retention
    // 1 reaches back to 2025-01-01, before anything saved here.
    EXPECT_EQ(db_.Cleanup(2, DateTimeOf(2026, 3, 15)), 0);
    EXPECT_EQ(db_.Cleanup(1, DateTimeOf(2026, 3, 15)), 0);
    // Two activity rows before 2026-02-01, then the device last seen before it (its
    // remaining activity goes by cascade and is not counted).
    EXPECT_EQ(db_.Cleanup(0, DateTimeOf(2026, 3, 15)), 3);
    EXPECT_EQ(Cli(file_, "SELECT HWADDR FROM DEVICE ORDER BY HWADDR"), "00:1A:2B:3C:4D:5E\n02:00:00:00:00:02\n");
    EXPECT_EQ(Cli(file_, "SELECT HWADDR, DAY FROM ACTIVITY"), "00:1A:2B:3C:4D:5E|2026-02-01\n");
    // A second run with the same cut-off finds nothing left to delete.
    EXPECT_EQ(db_.Cleanup(0, DateTimeOf(2026, 3, 15)), 0);
}

TEST_F(DatabaseRows, StatisticsOfAnEmptyAndAFilledDatabase) {
    EXPECT_EQ(db_.GetDeviceCount(), 0);
    // Without rows both dates are 0, so a caller can tell "none" from a real date.
    EXPECT_EQ(db_.GetFirstActivityDay(), 0);
    EXPECT_EQ(db_.GetLastSeen(), 0);

    SaveSeen(kPrinter, DateTimeOf(2026, 3, 15, 14, 7, 9));
    SaveSeen(kPhone, DateTimeOf(2026, 3, 2, 1, 0, 0));
    // Recorded at 16:30 but expected back as midnight, since the first activity day carries no
    // time. The latest sighting is taken over all devices, so the printer's 03-15 wins although
    // the phone was saved last.
    db_.AddActivity(kPhone, net::StrToIPAddr("10.0.0.3"), DateTimeOf(2026, 2, 27, 16, 30));
    db_.AddActivity(kPrinter, net::StrToIPAddr("10.0.0.2"), DateTimeOf(2026, 3, 15, 14));
    EXPECT_EQ(db_.GetDeviceCount(), 2);
    EXPECT_EQ(DateToText(db_.GetFirstActivityDay(), true), "2026-02-27 00:00:00");
    EXPECT_EQ(DateToText(db_.GetLastSeen(), true), "2026-03-15 14:07:09");
}

// Watches every write SQLite's file layer makes (through the system-call hooks it offers)
// for a text; a crash or kill at any moment can leave on disk only what was written.
class TWriteSpy {
public:
    // The state is reset first, because it is static and would otherwise carry over from an
    // earlier spy. The real calls must be stored before the hooks go in, since each hook passes
    // its data on through them. The hooks sit in the default VFS and so cover every connection in
    // the process that uses it, not just one database.
    explicit TWriteSpy(std::string text) {
        watched_ = std::move(text);
        seen_ = false;
        vfs_ = sqlite3_vfs_find(nullptr);
        realWrite_ = reinterpret_cast<WriteCall>(vfs_->xGetSystemCall(vfs_, "write"));
        realPwrite_ = reinterpret_cast<PwriteCall>(vfs_->xGetSystemCall(vfs_, "pwrite"));
        realPwrite64_ = reinterpret_cast<Pwrite64Call>(vfs_->xGetSystemCall(vfs_, "pwrite64"));
        Hook("write", reinterpret_cast<sqlite3_syscall_ptr>(&Write));
        Hook("pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&Pwrite));
        Hook("pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&Pwrite64));
    }
    ~TWriteSpy() {
        // A null pointer makes SQLite put its built-in call back, so connections used after the
        // spy no longer run through it.
        for (const char* name : {"write", "pwrite", "pwrite64"}) vfs_->xSetSystemCall(vfs_, name, nullptr);
    }
    TWriteSpy(const TWriteSpy&) = delete;
    TWriteSpy& operator=(const TWriteSpy&) = delete;
    bool Seen() const { return seen_; }

private:
    using WriteCall = ssize_t (*)(int, const void*, size_t);
    using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
    using Pwrite64Call = ssize_t (*)(int, const void*, size_t, off64_t);

    // A call this SQLite build does not have is reported as null and skipped. The check sits in a
    // void method because ASSERT_EQ returns from the function it is in, which does not compile in
    // a constructor.
    void Hook(const char* name, sqlite3_syscall_ptr call) {
        if (vfs_->xGetSystemCall(vfs_, name) != nullptr) {
            ASSERT_EQ(vfs_->xSetSystemCall(vfs_, name, call), SQLITE_OK);
        }
    }
    // Pages are binary and not null-terminated, so the search goes by size. Each buffer is
    // searched on its own, and a hit stays recorded until the next spy is made.
    static void Look(const void* buffer, size_t size) {
        if (std::string_view(static_cast<const char*>(buffer), size).find(watched_) != std::string_view::npos)
            seen_ = true;
    }
    static ssize_t Write(int fd, const void* buffer, size_t size) {
        Look(buffer, size);
        return realWrite_(fd, buffer, size);
    }
    static ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
        Look(buffer, size);
        return realPwrite_(fd, buffer, size, offset);
    }
    static ssize_t Pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
        Look(buffer, size);
        return realPwrite64_(fd, buffer, size, offset);
    }

    sqlite3_vfs* vfs_ = nullptr;
    // Static because SQLite takes plain function pointers, which carry no object. Two spies alive
    // at once would share this state, so only one may exist at a time.
    static inline std::string watched_;
    static inline bool seen_ = false;
    static inline WriteCall realWrite_ = nullptr;
    static inline PwriteCall realPwrite_ = nullptr;
    static inline Pwrite64Call realPwrite64_ = nullptr;
};

TEST_F(DatabaseRows, ExportedCopyHoldsNoMailPassword) {
    const std::string secret = "pw-7f3a91c2-never-exported";
    db_.SetConfigText("AdvMailUserName", "alerts@example.org");
    db_.SetConfigText("AdvMailPassword", secret);
    SaveSeen(kPrinter, DateTimeOf(2026, 3, 15, 14, 7, 9));

    const std::string target = dir_ / "export.db";
    {
        // Created after the settings were saved, as writing the password to the live file would
        // itself count as a hit. Its block ends before the checks below open other files.
        TWriteSpy spy(secret);
        db_.ExportTo(target);
        EXPECT_FALSE(spy.Seen()) << "the password was written to a file while exporting";
    }
    EXPECT_EQ(Cli(target, "SELECT NAME FROM CONFIG ORDER BY NAME"), "AdvMailUserName\n");
    EXPECT_EQ(Cli(target, "SELECT HWADDR FROM DEVICE"), "00:1A:2B:3C:4D:5E\n");
    EXPECT_EQ(Cli(target, "PRAGMA integrity_check"), "ok\n");
    // SQLite can leave the bytes of a deleted row in a page, so a query that finds no row is not
    // enough; the raw file is searched too.
    EXPECT_EQ(ReadBytes(target).find(secret), std::string::npos) << "the password lingers in the copy's pages";
    // The live database keeps it, also when asked to export onto itself.
    EXPECT_THROW(db_.ExportTo(file_), ESQLiteException);
    EXPECT_EQ(db_.GetConfigText("AdvMailPassword", ""), secret);
}

TEST_F(DatabaseRows, MacAddressesAreStoredInTheCanonicalForm) {
    const net::THWAddr lower{{0xab, 0xcd, 0xef, 0x01, 0x23, 0x45}};
    SaveSeen(lower, DateTimeOf(2026, 3, 15));
    EXPECT_EQ(Cli(file_, "SELECT HWADDR, length(HWADDR) FROM DEVICE"), "AB:CD:EF:01:23:45|17\n");

    // Written past TDatabase to get forms it does not store itself: dashes, dotted groups, five
    // bytes instead of six, and a last byte with a bad digit.
    Cli(file_, "INSERT INTO DEVICE (HWADDR, KNOWN, INFO, LAST_SEEN) VALUES ('ab-cd-ef-01-23-46', 0, '', ''), "
               "('abcd.ef01.2347', 0, '', ''), ('AB:CD:EF:01:23', 0, '', ''), ('AB:CD:EF:01:23:4G', 0, '', '')");
    // db_.Step and FieldAsHWAddr work on this statement, which was opened on db_. Ordering by
    // rowid returns the rows as inserted, so they line up with the expected list.
    TSQLiteStatement statement(db_, "SELECT HWADDR FROM DEVICE ORDER BY rowid");
    std::vector<std::string> read;
    while (db_.Step()) read.push_back(net::HWAddrToStr(db_.FieldAsHWAddr("HWADDR"), ':'));
    // The dashed and dotted forms read as full addresses. The address with five bytes gives all
    // zeros, while '4G' turns only its own byte into 00 and keeps the five before it.
    EXPECT_EQ(read, (std::vector<std::string>{"AB:CD:EF:01:23:45", "AB:CD:EF:01:23:46", "AB:CD:EF:01:23:47",
                                              "00:00:00:00:00:00", "AB:CD:EF:01:23:00"}));
}

}  // namespace
}  // namespace quenvail::core
