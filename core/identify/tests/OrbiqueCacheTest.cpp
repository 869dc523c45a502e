// The identification client without the service: its memory cache, its cache database of
// answers younger than a month, the JSON form it stores, and its fallback to memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identify/Orbique.Core.h"
#include "core/identify/tests/OrbiqueCacheSupport.h"
#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::core;
using namespace quenvail::core::testing;
using quenvail::net::THWAddr;
using quenvail::net::TIPAddr;
using quenvail::net::ZeroHWAddr;
using quenvail::testsupport::TempFolder;

namespace {

// The answer the tests store. Its Source is idsOnline, which no cache lookup reports, so a test
// sees that a lookup set its own source. Tests also preload an id with it to show that a failed
// call empties the id.
TDeviceId RouterId() {
    TDeviceId id;
    id.DeviceType = "ROUTER";
    id.Brand = "Acme";
    id.Source = TDeviceIdSource::idsOnline;
    return id;
}

// Turns the UTF-16 text of a node, written without indentation or line breaks, into UTF-8, so that
// it can be compared byte for byte with the RESULT column.
std::string Compact(const TJsonNode& node) { return UnicodeToUtf8(node.ToText(false, u"", u"")); }

class OrbiqueCache : public ::testing::Test {
protected:
    std::string FileName() const { return folder_ / "Quenvail.DBM"; }
    // Each call gives a client with an empty memory cache on the same file, so a second client in
    // one test stands for a later run of the program. It also creates the file and the table,
    // which CacheFile cannot do: it opens without SQLITE_OPEN_CREATE. Make a client before using
    // CacheFile.
    std::unique_ptr<TOrbique> NewClient() { return std::make_unique<TOrbique>(FileName(), Unconfigured()); }

    TempFolder folder_{"qv-orbique"};
};

TEST_F(OrbiqueCache, TheZeroMacIsRefusedBeforeEitherCacheOrTheService) {
    auto client = NewClient();
    // With a readable row under the zero MAC, a client that did query the database would find an
    // answer; the refusal below is therefore not just a miss.
    CacheFile(FileName()).PutRow(ZeroHWAddr, R"({"type":"ROUTER"})");
    TDeviceId id = RouterId();
    EXPECT_FALSE(client->Identify(ZeroHWAddr, Ip("10.77.70.2"), "host", id));
    EXPECT_TRUE(id.IsEmpty());
    // The first call emptied id, so it is filled again; otherwise the next check would pass even
    // if LookupCache left it alone.
    id = RouterId();
    EXPECT_FALSE(client->LookupCache(ZeroHWAddr, id));
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_TRUE(client->MemCache.empty());
    EXPECT_EQ(client->Batcher->PostCount(), 0u);
}

TEST_F(OrbiqueCache, AStoredAnswerComesFromTheDatabaseOnceThenFromMemoryAlsoPastItsMonth) {
    const THWAddr mac = Mac(1);
    // The temporary client is gone at the end of this statement, so only the database row carries
    // the answer over to the next client.
    NewClient()->StoreResult(mac, RouterId());

    // A new run: the row answers even without an address, which is never sent online.
    auto client = NewClient();
    TDeviceId expected = RouterId();
    TDeviceId id;
    ASSERT_TRUE(client->Identify(mac, Ip("0.0.0.0"), "", id));
    expected.Source = TDeviceIdSource::idsDatabase;
    EXPECT_EQ(id, expected);
    ASSERT_EQ(client->MemCache.count(mac), 1u);
    // The memory cache holds the JSON text of the row and not a TDeviceId. The ASSERT before it
    // keeps at() from throwing when the entry is absent.
    EXPECT_EQ(client->MemCache.at(mac), R"({"type":"ROUTER","brand":"Acme"})");
    ASSERT_TRUE(client->Identify(mac, Ip("::"), "", id));
    expected.Source = TDeviceIdSource::idsMemory;
    EXPECT_EQ(id, expected);

    // The memory cache keeps its entries for the run, whatever happens to the row.
    CacheFile(FileName()).Exec("UPDATE MAPPING SET CREATED = datetime('now', '-2 months')");
    ASSERT_TRUE(client->Identify(mac, Ip("10.77.70.2"), "", id));
    EXPECT_EQ(id.Source, TDeviceIdSource::idsMemory);
    EXPECT_EQ(id.Brand, "Acme");
}

TEST_F(OrbiqueCache, AMacWithoutAnAnswerIsNotIdentifiedAndNotCached) {
    auto client = NewClient();
    TDeviceId id = RouterId();
    EXPECT_FALSE(client->Identify(Mac(2), Ip("0.0.0.0"), "", id));
    EXPECT_TRUE(id.IsEmpty());
    // Not configured: a device with an address is not sent either.
    EXPECT_FALSE(client->Identify(Mac(2), Ip("10.77.70.2"), "host", id));
    EXPECT_TRUE(id.IsEmpty());
    // A miss leaves no trace in either cache, so a later call for the same MAC starts afresh and
    // can still find an answer stored meanwhile.
    EXPECT_TRUE(client->MemCache.empty());
    EXPECT_EQ(CacheFile(FileName()).Text("SELECT COUNT(*) FROM MAPPING"), "0");
    EXPECT_EQ(client->Batcher->PostCount(), 0u);
}

TEST_F(OrbiqueCache, ARowCountsForOneMonthAndAStoreRenewsIt) {
    auto client = NewClient();
    struct Case {
        const char* created;
        bool counts;
    };
    // The first two rows lie one minute to either side of the month's limit. That margin keeps the
    // time the test itself takes from moving a row across it.
    const Case cases[] = {
        {"datetime('now', '-1 month', '+1 minute')", true},
        {"datetime('now', '-1 month', '-1 minute')", false},
        {"datetime('now', '-3 years')", false},
    };
    uint8_t last = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        // Every case has its own MAC (11, 12, 13), so an entry that an earlier case put into the
        // memory cache cannot answer for it.
        const THWAddr mac = Mac(++last);
        CacheFile(FileName()).PutRow(mac, R"({"brand":"Old"})", c.created);
        TDeviceId id;
        EXPECT_EQ(client->LookupCache(mac, id), c.counts);
        EXPECT_EQ(id.Brand, c.counts ? "Old" : "");
        EXPECT_EQ(client->MemCache.count(mac), c.counts ? 1u : 0u);
        if (c.counts) continue;

        // The row stays until an answer replaces it, with a new CREATED.
        CacheFile file(FileName());
        EXPECT_EQ(file.Result(mac), R"({"brand":"Old"})");
        client->StoreResult(mac, RouterId());
        EXPECT_EQ(file.Result(mac), R"({"type":"ROUTER","brand":"Acme"})");
        // CURRENT_TIMESTAMP and datetime() both give UTC as "YYYY-MM-DD HH:MM:SS", so comparing
        // the texts compares the times. SQLite returns a true comparison as 1.
        EXPECT_EQ(file.Text("SELECT CREATED >= datetime('now', '-1 minute') FROM MAPPING WHERE MAC = '" +
                            quenvail::net::HWAddrToHex(mac) + "'"),
                  "1");
        ASSERT_TRUE(client->LookupCache(mac, id));
        // StoreResult writes the row but no memory entry, so the first lookup after a store still
        // reports the database.
        EXPECT_EQ(id.Source, TDeviceIdSource::idsDatabase);
        EXPECT_EQ(id.Brand, "Acme");
    }
}

TEST_F(OrbiqueCache, AStoredTextThatDoesNotReadIsAMissUntilReplaced) {
    auto client = NewClient();
    // The texts fail at different stages: some are not valid JSON or UTF-8, one has an array as
    // its root, others hold a number, true or null where a string belongs. In the third, "brand"
    // is good and "model" is not, so the IsEmpty check below also catches a half-filled id.
    const std::string unreadable[] = {
        "not json",
        R"({"type":5})",
        R"({"brand":"A","model":true})",
        R"({"type":null})",
        R"(["ROUTER"])",
        "{\"brand\":\"\xff\"}",
        "",
    };
    uint8_t last = 30;
    for (const std::string& text : unreadable) {
        SCOPED_TRACE(text);
        const THWAddr mac = Mac(++last);
        CacheFile(FileName()).PutRow(mac, text);
        TDeviceId id = RouterId();
        EXPECT_FALSE(client->LookupCache(mac, id));
        EXPECT_TRUE(id.IsEmpty());
        EXPECT_FALSE(client->Identify(mac, Ip("0.0.0.0"), "", id));
        // The text was fetched from the row but must not enter the memory cache, where it would
        // outlive the replacement stored next.
        EXPECT_EQ(client->MemCache.count(mac), 0u);

        client->StoreResult(mac, RouterId());
        ASSERT_TRUE(client->LookupCache(mac, id));
        EXPECT_EQ(id.Source, TDeviceIdSource::idsDatabase);
        EXPECT_EQ(id.DeviceType, "ROUTER");
    }
}

TEST_F(OrbiqueCache, OfTwoMembersOfOneNameTheFirstCountsAndOthersAreIgnored) {
    auto client = NewClient();
    const THWAddr mac = Mac(40);
    // The value of "extra" is an array and does no harm because the name is unknown; the same
    // value under a known name such as "type" makes the whole text unreadable.
    CacheFile(FileName()).PutRow(mac, R"({"brand":"First","extra":[1,{}],"brand":"Second","os-name":"Linux"})");
    // The order matters: the first pass reads the row and fills the memory cache, the second reads
    // that entry. Both must apply the same rule to the repeated name.
    for (const TDeviceIdSource source : {TDeviceIdSource::idsDatabase, TDeviceIdSource::idsMemory}) {
        TDeviceId id;
        ASSERT_TRUE(client->LookupCache(mac, id));
        EXPECT_EQ(id.Source, source);
        EXPECT_EQ(id.Brand, "First");
        EXPECT_EQ(id.OsName, "Linux");
        EXPECT_EQ(id.DeviceType, "");
    }
}

TEST_F(OrbiqueCache, TheJsonFormHoldsTheNonEmptyTextsInFixedOrder) {
    auto client = NewClient();
    struct Case {
        TDeviceId id;
        const char* json;
    };
    // The initializers are positional: type, brand, model, os-name, type-name, then Source. The
    // last case shows that "{}" is stored and found again as a hit, unlike a MAC that has no row.
    const Case cases[] = {
        {{"ROUTER", "Acme", "", "", "", TDeviceIdSource::idsOnline}, R"({"type":"ROUTER","brand":"Acme"})"},
        {{"NAS", "Acme", "DS \"2\"", "Linux", "Storage", TDeviceIdSource::idsOnline},
         R"({"type":"NAS","brand":"Acme","model":"DS \"2\"","os-name":"Linux","type-name":"Storage"})"},
        {{"", "", "", "", "Kamera Zürich", TDeviceIdSource::idsOnline}, R"({"type-name":"Kamera Zürich"})"},
        {{"", "", "", "", "", TDeviceIdSource::idsOnline}, "{}"},
    };
    uint8_t last = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Compact(*TOrbique::DeviceIdToJson(c.id)), c.json);

        // Stored as that text; read back it is the same answer (Source is not stored).
        const THWAddr mac = Mac(++last);
        client->StoreResult(mac, c.id);
        EXPECT_EQ(CacheFile(FileName()).Result(mac), c.json);
        TDeviceId id;
        ASSERT_TRUE(client->LookupCache(mac, id));
        TDeviceId expected = c.id;
        expected.Source = TDeviceIdSource::idsDatabase;
        EXPECT_EQ(id, expected);
    }

    // Called directly, JsonToDeviceId raises EJsonError for a wrong member type; LookupCache
    // reports the same kind of text as a plain miss.
    TJsonDocument document;
    document.ParseUTF8(R"({"brand":"Acme","type":["ROUTER"]})");
    TDeviceId id;
    try {
        TOrbique::JsonToDeviceId(*document.Root, id, TDeviceIdSource::idsDatabase);
        ADD_FAILURE() << "a member that is not a string was read";
    } catch (const EJsonError& e) {
        EXPECT_STREQ(e.what(), "Value is not a string");
    }
}

TEST_F(OrbiqueCache, TheCacheFileIsPrivateWhateverTheUmaskAndItsFoldersAreMade) {
    const std::string fileName = folder_ / "data/quenvail/Quenvail.DBM";
    // With a umask of 0 the system removes no permission bits, so the modes checked below are the
    // client's own doing. The umask belongs to the whole process and is put back as soon as the
    // client exists.
    const mode_t previous = ::umask(0);
    auto client = std::make_unique<TOrbique>(fileName, Unconfigured());
    ::umask(previous);
    EXPECT_FALSE(client->CacheInMemory());
    client->StoreResult(Mac(60), RouterId());
    struct stat info {};
    ASSERT_EQ(::stat(fileName.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder_ / "data/quenvail").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // SQLite keeps the text of the table definition as it was written, so even a changed space in
    // the client's statement fails this comparison.
    EXPECT_EQ(CacheFile(fileName).Text("SELECT sql FROM sqlite_master WHERE name = 'MAPPING'"),
              "CREATE TABLE MAPPING (MAC CHAR(12) NOT NULL PRIMARY KEY, RESULT TEXT NOT NULL, "
              "CREATED TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
}

TEST_F(OrbiqueCache, AnUnusableCacheFileKeepsTheAnswersInMemoryForTheRun) {
    std::ofstream(folder_ / "plain") << "a file, not a folder";
    std::filesystem::create_directory(folder_ / "folder.DBM");
    const std::string garbage(4096, 'x');
    std::ofstream(folder_ / "garbage.DBM") << garbage;
    // Three ways to fail: the parent of the path is a plain file, the path itself is a folder, and
    // the file exists but is no SQLite database.
    const std::string unusable[] = {folder_ / "plain/Quenvail.DBM", folder_ / "folder.DBM", folder_ / "garbage.DBM"};
    for (const std::string& fileName : unusable) {
        SCOPED_TRACE(fileName);
        TOrbique client(fileName, Unconfigured());
        EXPECT_TRUE(client.CacheInMemory());
        client.StoreResult(Mac(70), RouterId());
        TDeviceId id;
        ASSERT_TRUE(client.Identify(Mac(70), Ip("0.0.0.0"), "", id));
        // The fallback is still a database, only held in memory, so the first answer reports
        // idsDatabase and the second idsMemory, just as with a file.
        EXPECT_EQ(id.Source, TDeviceIdSource::idsDatabase);
        ASSERT_TRUE(client.Identify(Mac(70), Ip("0.0.0.0"), "", id));
        EXPECT_EQ(id.Source, TDeviceIdSource::idsMemory);
    }
    // The client must not overwrite or delete a file it cannot use; its 4096 bytes are still there
    // unchanged.
    std::ifstream kept(folder_ / "garbage.DBM");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
    EXPECT_FALSE(NewClient()->CacheInMemory());
}

TEST_F(OrbiqueCache, ConfiguredNeedsBothTheEndpointAndThePhrase) {
    struct Case {
        const char* endpoint;
        const char* phrase;
        bool configured;
    };
    for (const Case& c : {Case{"", "", false}, Case{"https://127.0.0.1:9", "", false},
                          Case{"", "abcdefghijklmnopqrstu", false},
                          Case{"https://127.0.0.1:9", "abcdefghijklmnopqrstu", true}}) {
        SCOPED_TRACE(std::string(c.endpoint) + " / " + c.phrase);
        TBatcherSettings settings;
        settings.Endpoint = c.endpoint;
        settings.ClientPhrase = c.phrase;
        // ":memory:" is SQLite's name for a database without a file, so these clients leave
        // nothing in the folder.
        EXPECT_EQ(TOrbique(":memory:", settings).Configured(), c.configured);
    }
}

TEST_F(OrbiqueCache, TheWorkersIdentifierUsesTheProgramsClientWhenThereIsOne) {
    // The function is fetched while there is no client, and the same one is used after the client
    // is set. It must therefore look at OrbiqueInstance on each call and not keep what it saw
    // here.
    const TIdentifyFunction identify = OrbiqueIdentifier();
    ASSERT_EQ(OrbiqueInstance, nullptr);
    TDeviceId id = RouterId();
    EXPECT_FALSE(identify(Mac(80), Ip("10.77.70.2"), "", id));
    EXPECT_TRUE(id.IsEmpty());

    OrbiqueInstance = NewClient();
    OrbiqueInstance->StoreResult(Mac(80), RouterId());
    EXPECT_TRUE(identify(Mac(80), Ip("10.77.70.2"), "", id));
    EXPECT_EQ(id.Source, TDeviceIdSource::idsDatabase);
    // OrbiqueInstance is global and outlives the fixture. Left set, it would keep a client on a
    // file in this test's folder and break the nullptr check above if the test is repeated.
    OrbiqueInstance.reset();
}

TEST_F(OrbiqueCache, WorkersMayLookUpAndStoreAtOnce) {
    auto client = NewClient();
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) {
                // i % 10 gives the MACs 100 to 109, so each of the six workers visits every MAC
                // four times and they compete for the same rows.
                const THWAddr mac = Mac(static_cast<uint8_t>(100 + i % 10));
                TDeviceId id;
                // Lookup and store are two separate steps: several workers can miss the same MAC
                // and each store an answer. Which Model remains is open, so only DeviceType is
                // checked on a hit.
                if (!client->Identify(mac, Ip("0.0.0.0"), "", id)) {
                    TDeviceId answer = RouterId();
                    answer.Model = std::to_string(w);
                    client->StoreResult(mac, answer);
                } else {
                    EXPECT_EQ(id.DeviceType, "ROUTER");
                }
            }
        });
    }
    // All workers must have ended before the map is read here directly and before client, which
    // they captured by reference, goes away.
    for (std::thread& worker : workers) worker.join();
    // A store alone does not fill the memory cache, but every worker comes back to each MAC after
    // its first visit, and that hit does. Repeated stores replace the row, as MAC is the primary
    // key, so ten rows remain.
    EXPECT_EQ(client->MemCache.size(), 10u);
    EXPECT_EQ(CacheFile(FileName()).Text("SELECT COUNT(*) FROM MAPPING"), "10");
}

}  // namespace
