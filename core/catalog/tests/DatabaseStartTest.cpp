// The start's open of catalog files it must not simply use: one of a newer format (never
// written, even when this SQLite cannot parse its schema), one with a version no program
// writes (set aside as damaged), one in a folder that refuses new files (taken as
// read-only), one reached through a symbolic link (the link stays a link through an
// import, a put-back and a set-aside), and one reached through a link that leads nowhere
// (nothing made through it). Each report's sentences are texts of the translation
// dictionary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DatabaseFile.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/i18n/General.Lang.h"

namespace quenvail::core {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Cli;
using testing::ExpectTranslatable;
using testing::MakeCatalog;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(DatabaseStart, AFileOfANewerFormatIsNeverWrittenAndANegativeVersionIsDamage) {
    struct Case {
        int version;
        // A table statement of a newer syntax, which this SQLite cannot parse: the newer
        // program's file is still no damaged one.
        bool unreadableSchema;
    };
    for (const Case c : {Case{6, false}, Case{6, true}, Case{-1, false}}) {
        const int version = c.version;
        SCOPED_TRACE("format version " + std::to_string(version) + (c.unreadableSchema ? ", unreadable schema" : ""));
        TempDir dir;
        const std::string live = dir / "Quenvail.DB";
        MakeCatalog(live, 5, 0x01);
        Cli(live, "PRAGMA user_version = " + std::to_string(version));
        if (c.unreadableSchema) {
            Cli(live, "CREATE TABLE LATER (A)");
            Cli(live,
                "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE LATER (A) WITHOUT FOO' "
                "WHERE name = 'LATER'");
            EXPECT_THAT(Cli(live, "PRAGMA user_version"), StartsWith("6"));
            const auto check = testsupport::RunProcess({testing::kSqliteCli, live, "PRAGMA quick_check"});
            EXPECT_THAT(check.out + check.err, HasSubstr("unknown table option")) << "the schema still parses";
        }
        const std::string bytes = ReadBytes(live);

        // Used directly, the file refuses the schema step before anything is written.
        EXPECT_THROW(TDatabase{live}, ESQLiteException);
        EXPECT_TRUE(ReadBytes(live) == bytes);

        TDatabaseOpenReport report;
        auto db = TDatabase::Open(live, report);
        ExpectTranslatable(report);
        if (version > TDatabase::kSchemaVersion) {
            EXPECT_TRUE(report.InMemory);
            EXPECT_FALSE(report.SetAside);
            EXPECT_THAT(report.Reason, HasSubstr("written by a newer version of the program (format version 6; this "
                                                 "version reads up to 5)"));
            EXPECT_THAT(report.Reason, HasSubstr("nothing changed in this session will be kept"));
            EXPECT_EQ(db->FileName(), ":memory:");
            db->SaveDevice(TDeviceItem(net::StrToHWAddrValue("02:00:00:00:00:99")));
            db->Cleanup(0);
            db.reset();
            EXPECT_TRUE(ReadBytes(live) == bytes) << "the file was written";
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"Quenvail.DB"});
        } else {
            EXPECT_TRUE(report.SetAside);
            EXPECT_FALSE(report.InMemory);
            EXPECT_THAT(report.Reason, HasSubstr("its format version is -1, which no program writes"));
            EXPECT_TRUE(ReadBytes(report.KeptFile) == bytes);
            EXPECT_EQ(db->GetDeviceCount(), 0);
            EXPECT_EQ(db->GetUserVersion(), TDatabase::kSchemaVersion);
        }
    }
}

// Runs the program's start on file in a child that is not root (the user "nobody"), so
// that the folder's mode holds; the child's exit status says what the start reported:
// 0 clean, 1 read-only in memory as told (in texts of the dictionary), 2 anything else.
int StartAsNobody(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(3);
        // The file itself may be written; only its folder refuses.
        if (::access(file.c_str(), W_OK) != 0) ::_exit(4);
        TDatabaseOpenReport report;
        auto db = TDatabase::Open(file, report);
        if (report.Clean() && report.Reason.empty()) ::_exit(0);
        bool told = report.Reason.find("does not let the program create files in it") != std::string::npos;
        TLanguage lang;
        lang.LoadFromResource("English");
        for (const TDatabaseOpenText& text : report.Texts) told = told && lang.Current()->contains(text.Format);
        ::_exit(report.InMemory && told && db->FileName() == ":memory:" ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Root passes every mode check, so the start runs as another user.
TEST(DatabaseStart, AFolderThatRefusesNewFilesIsTakenAsReadOnly) {
    struct Case {
        mode_t folderMode;
        int expected;
    };
    for (const Case c : {Case{0555, 1}, Case{0755, 0}}) {
        SCOPED_TRACE("folder mode " + std::to_string(c.folderMode));
        TempDir dir;
        const std::string folder = dir / "data";
        const std::string live = folder + "/Quenvail.DB";
        std::filesystem::create_directory(folder);
        MakeCatalog(live, 5, 0x01);
        for (const std::string& path : {dir.Path(), folder, live}) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string bytes = ReadBytes(live);
        EXPECT_EQ(StartAsNobody(live), c.expected);
        EXPECT_TRUE(ReadBytes(live) == bytes);
    }
}

TEST(DatabaseStart, ALinkToTheCatalogStaysALinkThroughImportPutBackAndSetAside) {
    TempDir dir;
    std::filesystem::create_directory(dir / "synced");
    std::filesystem::create_directory(dir / "data");
    const std::string target = dir / "synced/Quenvail.DB";
    const std::string link = dir / "data/Quenvail.DB";
    std::filesystem::create_symlink("../synced/Quenvail.DB", link);
    MakeCatalog(target, 5, 0x01);
    MakeCatalog(dir / "first.db", 3, 0x10);
    MakeCatalog(dir / "second.db", 2, 0x20);
    const auto dataFolder = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
            names.push_back(entry.path().filename());
        return names;
    };
    const auto devices = [&](TDatabaseOpenReport& report) {
        auto db = TDatabase::Open(link, report);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(dataFolder(), std::vector<std::string>{"Quenvail.DB"});
        return db->GetDeviceCount();
    };

    // The import replaces the file the link stands for and keeps the old one beside it.
    {
        TDatabase db(link);
        db.RestoreKeepingConfig(dir / "first.db", {});
        EXPECT_EQ(db.GetDeviceCount(), 3);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(dataFolder(), std::vector<std::string>{"Quenvail.DB"});
    EXPECT_EQ(FindPreviousFiles(target).size(), 1u);
    TDatabaseOpenReport report;
    EXPECT_EQ(devices(report), 3);
    EXPECT_TRUE(report.Clean()) << report.Reason;
    EXPECT_TRUE(FindPreviousFiles(target).empty());

    // A damaged import: the catalog from before comes back under the target's name.
    {
        TDatabase db(link);
        db.RestoreKeepingConfig(dir / "second.db", {});
    }
    std::string damaged = ReadBytes(target);
    damaged.replace(0, 100, std::string(100, 'x'));
    WriteBytes(target, damaged);
    EXPECT_EQ(devices(report), 3);
    EXPECT_TRUE(report.PutBack) << report.Reason;
    EXPECT_THAT(report.KeptFile, StartsWith(target + ".corrupt-"));
    EXPECT_TRUE(ReadBytes(report.KeptFile) == damaged);

    // A damaged catalog is set aside beside the target and made afresh there.
    WriteBytes(target, damaged);
    EXPECT_EQ(devices(report), 0);
    EXPECT_TRUE(report.SetAside) << report.Reason;
    EXPECT_THAT(report.KeptFile, StartsWith(target + ".corrupt-"));
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

// Every name under root, folders and links included, as paths relative to it.
std::vector<std::string> AllNamesUnder(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DatabaseStart, ALinkThatLeadsNowhereIsToldAndNothingIsMadeThroughIt) {
    struct Link {
        std::string name, target;
    };
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // made before the start
        std::vector<Link> links;           // made before the start
        std::string catalog;               // the name the start opens
        std::string missing;               // the place the start names; empty: a clean open
        std::vector<std::string> after;    // every name there is afterwards
    };
    const Case cases[] = {
        {"a link to a file in a missing folder",
         {"data"},
         {{"data/Quenvail.DB", "../synced/Quenvail.DB"}},
         "data/Quenvail.DB",
         "synced/Quenvail.DB",
         {"data", "data/Quenvail.DB"}},
        {"a link to a missing file in an existing folder",
         {"data", "synced"},
         {{"data/Quenvail.DB", "../synced/Quenvail.DB"}},
         "data/Quenvail.DB",
         "synced/Quenvail.DB",
         {"data", "data/Quenvail.DB", "synced"}},
        {"a link to a link to a file in a missing folder",
         {"data"},
         {{"data/Quenvail.DB", "Other.DB"}, {"data/Other.DB", "../mounted/Quenvail.DB"}},
         "data/Quenvail.DB",
         "mounted/Quenvail.DB",
         {"data", "data/Other.DB", "data/Quenvail.DB"}},
        {"the catalog's folder a link to a missing folder",
         {},
         {{"data", "mounted"}},
         "data/quenvail/Quenvail.DB",
         "mounted",
         {"data"}},
        // The link leads somewhere: the catalog is made there, as on a first start.
        {"the catalog's folder a link to an existing folder",
         {"mounted"},
         {{"data", "mounted"}},
         "data/Quenvail.DB",
         "",
         {"data", "mounted", "mounted/Quenvail.DB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& folder : c.folders) std::filesystem::create_directory(dir / folder);
        for (const Link& link : c.links) std::filesystem::create_symlink(link.target, dir / link.name);
        const std::string catalog = dir / c.catalog;

        TDatabaseOpenReport report;
        auto db = TDatabase::Open(catalog, report);
        if (c.missing.empty()) {
            EXPECT_TRUE(report.Clean()) << report.Reason;
            EXPECT_EQ(db->GetUserVersion(), TDatabase::kSchemaVersion);
        } else {
            ExpectTranslatable(report);
            EXPECT_TRUE(report.InMemory);
            EXPECT_FALSE(report.SetAside);
            EXPECT_EQ(report.Texts.size(), 1u);
            if (!report.Texts.empty())
                EXPECT_EQ(report.Texts[0].Args, (std::vector<std::string>{catalog, dir / c.missing}));
            EXPECT_THAT(report.Reason, HasSubstr("which does not exist; nothing was created there"));
            EXPECT_EQ(db->FileName(), ":memory:");
            // What the session records stays in memory.
            db->SaveDevice(TDeviceItem(net::StrToHWAddrValue("02:00:00:00:00:99")));
            EXPECT_EQ(db->GetDeviceCount(), 1);
        }
        db.reset();
        EXPECT_EQ(AllNamesUnder(dir.Path()), c.after);
    }
}

}  // namespace
}  // namespace quenvail::core
