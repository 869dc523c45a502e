// The device catalog and the partial-MAC rules, in memory and against their tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/catalog/tests/CatalogTestSupport.h"

namespace quenvail::core {
namespace {

using testing::Cli;
using testing::DateTimeOf;
using testing::TempDir;

const net::THWAddr kCatalogPrinter{{0x00, 0x1A, 0x2B, 0x44, 0x55, 0x66}};

// Gives each test its own database file. The members depend on each other in this order: the
// folder, the path inside it, then the database opened on that path. Destruction runs backwards,
// so the database goes before its folder. Tests also open file_ with the sqlite3 program to check
// what was really stored.
class Catalog : public ::testing::Test {
protected:
    TempDir dir_;
    std::string file_ = dir_ / "Quenvail.DB";
    TDatabase db_{file_};
};

TEST(DeviceDict, FindOrAddMakesOneEntryPerAddress) {
    TDeviceDict catalog;
    // Two clock readings bracket the creation, because the entry's own times cannot be predicted
    // exactly. The checks below then need only the order before <= LastSeen <= FirstSeen <= after.
    const rtl::TDateTime before = rtl::Now();
    TDeviceItem& first = catalog.FindOrAdd(kCatalogPrinter);
    const rtl::TDateTime after = rtl::Now();
    EXPECT_EQ(&catalog.FindOrAdd(kCatalogPrinter), &first);
    EXPECT_EQ(catalog.Find(kCatalogPrinter), &first);
    EXPECT_EQ(catalog.Count(), 1u);

    EXPECT_EQ(first.HWAddr, kCatalogPrinter);
    EXPECT_EQ(first.ImageIndex, -1);
    EXPECT_FALSE(first.Known);
    EXPECT_FALSE(first.Emailed);
    EXPECT_EQ(first.Info, "");
    EXPECT_GE(first.LastSeen, before);
    EXPECT_LE(first.LastSeen, first.FirstSeen);
    EXPECT_LE(first.FirstSeen, after);

    net::THWAddr neighbour = kCatalogPrinter;
    // Only the last octet differs, 0x66 against 0x67, so the lookup has to compare the whole
    // address and not just the maker's part.
    neighbour[5] = 0x67;
    EXPECT_NE(&catalog.FindOrAdd(neighbour), &first);
    EXPECT_EQ(catalog.Count(), 2u);
    // Frees the entry, so the reference first must not be used from here on.
    EXPECT_TRUE(catalog.Remove(kCatalogPrinter));
    EXPECT_EQ(catalog.Find(kCatalogPrinter), nullptr);
    EXPECT_FALSE(catalog.Remove(kCatalogPrinter));
    EXPECT_EQ(catalog.Count(), 1u);
}

TEST_F(Catalog, LoadingOverwritesEntriesFromTheirRowsAndKeepsTheOthers) {
    TDeviceDict catalog;
    catalog.LoadFromDatabase(db_);
    EXPECT_EQ(catalog.Count(), 0u);

    TDeviceItem stored(kCatalogPrinter);
    stored.Known = true;
    stored.Emailed = true;
    stored.Info = "printer";
    stored.LastSeen = DateTimeOf(2026, 3, 15, 14, 7, 9);
    stored.FirstSeen = DateTimeOf(2026, 3, 1, 8);
    stored.ImageIndex = 7;
    db_.SaveDevice(stored);
    // Written with the sqlite3 program because SaveDevice takes its address from a THWAddr and
    // could not store this text. Hour 25 does not exist, and IMAGE_INDEX is left out to see that
    // the entry then gets -1.
    Cli(file_, "INSERT INTO DEVICE (HWADDR, KNOWN, INFO, LAST_SEEN, FIRST_SEEN) "
               "VALUES ('not a mac', 1, 'stray row', '2026-03-15 25:00:00', '2026-03-15')");

    // Changed in memory but never saved: the stored row wins.
    TDeviceItem& printer = catalog.FindOrAdd(kCatalogPrinter);
    printer.Info = "unsaved comment";
    printer.Known = false;
    printer.ImageIndex = 1;
    const net::THWAddr memoryOnly{{0x02, 0, 0, 0, 0, 9}};
    catalog.FindOrAdd(memoryOnly).Info = "not stored";

    catalog.LoadFromDatabase(db_);
    // The printer, the entry that exists only in memory, and the stray row.
    EXPECT_EQ(catalog.Count(), 3u);
    // Loading must refill the existing object, not replace it, so that pointers held elsewhere
    // stay valid.
    EXPECT_EQ(&catalog.FindOrAdd(kCatalogPrinter), &printer);
    EXPECT_TRUE(printer.Known);
    EXPECT_TRUE(printer.Emailed);
    EXPECT_EQ(printer.Info, "printer");
    EXPECT_EQ(printer.ImageIndex, 7);
    EXPECT_EQ(DateToText(printer.LastSeen, true), "2026-03-15 14:07:09");
    EXPECT_EQ(DateToText(printer.FirstSeen, true), "2026-03-01 08:00:00");
    EXPECT_EQ(catalog.Find(memoryOnly)->Info, "not stored");

    // A HWADDR that is no address becomes the all-zero entry; a time that does not exist
    // reads as 0, a bare date as its midnight.
    const TDeviceItem* stray = catalog.Find(net::ZeroHWAddr);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->Info, "stray row");
    EXPECT_EQ(stray->LastSeen, 0);
    EXPECT_EQ(DateToText(stray->FirstSeen, true), "2026-03-15 00:00:00");
    EXPECT_EQ(stray->ImageIndex, -1);
}

// Marking many entries at once while another program reads the file and holds its lock
// past the busy time-out: no row is stored and no entry changed; once the reader is done
// every row and every entry is. The sqlite3 program agrees with the catalog each time.
TEST_F(Catalog, MarkingManyEntriesIsAllOrNone) {
    constexpr int kCount = 10000;
    TDeviceDict catalog;
    std::vector<TDeviceItem*> entries;
    {
        std::vector<const TDeviceItem*> rows;
        for (int i = 0; i < kCount; ++i) {
            // Spreads the counter over the last three octets to give each entry its own address:
            // 9999 is 0x270F and becomes 02:00:00:00:27:0F.
            TDeviceItem& entry = catalog.FindOrAdd(net::THWAddr{
                {0x02, 0x00, 0x00, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}});
            entry.Info = "device " + std::to_string(i);
            // The pointer stays good while the catalog grows, because the map holds each entry
            // through a unique_ptr and rehashing does not move it.
            entries.push_back(&entry);
            rows.push_back(&entry);
        }
        db_.SaveDevices(rows);
    }
    const auto markKnown = [](TDeviceItem& entry) {
        entry.Known = true;
        entry.Info += " (known)";
    };
    const auto knownInMemory = [&] {
        return std::count_if(entries.begin(), entries.end(), [](const TDeviceItem* entry) {
            return entry->Known && entry->Info.ends_with(" (known)");
        });
    };

    testing::CliSession reader(file_);
    reader.Send("BEGIN;\nSELECT 'reading ' || count(*) FROM DEVICE;\n");
    // In SQLite a plain BEGIN takes no lock yet; the SELECT does, and the open transaction keeps
    // it. Waiting for the answer makes sure the lock is held before the save is tried.
    ASSERT_TRUE(reader.WaitFor("reading 10000\n")) << reader.Answers();
    // Lets the blocked save give up soon. The reader lets go only when told to COMMIT, so the
    // outcome does not hang on timing.
    db_.SetBusyTimeout(200);
    EXPECT_THROW(ChangeEntries(entries, markKnown, db_), ESQLiteException);
    EXPECT_EQ(knownInMemory(), 0);
    // Counts inside the reader's own transaction, then commits, which releases the lock that the
    // second attempt needs gone.
    reader.Send("SELECT 'still ' || count(*) FROM DEVICE WHERE KNOWN = 0;\nCOMMIT;\n");
    EXPECT_EQ(reader.Finish(), 0);
    EXPECT_THAT(reader.Answers(), ::testing::HasSubstr("still 10000\n"));
    // A new sqlite3 run, outside the reader's transaction, confirms that the failed save left
    // nothing in the file.
    EXPECT_EQ(Cli(file_, "SELECT count(*) FROM DEVICE WHERE KNOWN <> 0"), "0\n");

    // The same call as before; only the lock is gone. The check on INFO below shows that both
    // parts of the change were stored, not just the mark.
    ChangeEntries(entries, markKnown, db_);
    EXPECT_EQ(knownInMemory(), kCount);
    EXPECT_EQ(Cli(file_, "SELECT count(*) FROM DEVICE WHERE KNOWN <> 0 AND INFO LIKE '% (known)'"), "10000\n");
}

TEST(PartialItem, PrefixTextForms) {
    TPartialItem item;
    // 10 and 12 need a leading zero and 171 gives two letters, so padding and upper case are both
    // covered.
    item.Prefix = {10, 171, 12};
    EXPECT_EQ(item.PrefixToText(), "0A:AB:0C");

    struct SeparatorCase {
        uint8_t separator;
        const char* text;
    };
    // Separator 0 writes none, 1 a hyphen and 2 a colon. The first form is half of 12 characters,
    // the others the first 8 of 17.
    for (const SeparatorCase& c : {SeparatorCase{0, "0AAB0C"}, {1, "0A-AB-0C"}, {2, "0A:AB:0C"}}) {
        net::TFormatter formatter;
        formatter.MACSeparator = c.separator;
        EXPECT_EQ(item.ToString(formatter), c.text);
    }
}

TEST(PartialItem, StoredPrefixesReadLeniently) {
    struct Case {
        const char* text;
        TMACPrefix prefix;
    };
    // "0AAB0C" fails although its digits are good: the pairs are taken at 0, 3 and 6, and nothing
    // is left at 6. "0a?ab?0c and more" reads because neither the separators nor the tail are
    // looked at. A sign is not a digit, so "+A" is refused.
    const Case cases[] = {
        {"0A:AB:0C", {10, 171, 12}},
        {"0a-ab-0c", {10, 171, 12}},
        {"0a?ab?0c and more", {10, 171, 12}},
        {"0A:XY:0C", {0, 0, 0}},
        {"0A:AB:0", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"0AAB0C", {0, 0, 0}},
        {"+A:AB:0C", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TPartialItem item;
        // A non-zero start shows that a failed read really clears the prefix.
        item.Prefix = {1, 2, 3};
        item.ParsePrefix(c.text);
        EXPECT_EQ(item.Prefix, c.prefix) << '"' << c.text << '"';
    }
}

TEST(PartialItem, TypedPrefixesAreChecked) {
    struct Case {
        const char* text;
        bool accepted;
        TMACPrefix prefix;
    };
    // Refusals come from two places. A wrong length or separator fails before any digit is read:
    // "0A:AB:0C:DD" has 11 characters, and "0A:AB-0C" mixes its separators. "0A:XY:0C" and
    // "+A:AB:0C" have the right shape and fail on a digit. The padded case also has 11 characters
    // but is trimmed to 8.
    const Case cases[] = {
        {"0A:AB:0C", true, {10, 171, 12}},
        {"0a-ab-0c", true, {10, 171, 12}},
        {"0aab0c", true, {10, 171, 12}},
        {"  0A:AB:0C\t", true, {10, 171, 12}},
        {"0A:XY:0C", false, {}},
        {"0A:AB-0C", false, {}},
        {"0A.AB.0C", false, {}},
        {"0A:AB:0C:DD", false, {}},
        {"0A:AB", false, {}},
        {"+A:AB:0C", false, {}},
        {"0A:A B:0C", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        TPartialItem item;
        item.Prefix = {1, 2, 3};
        EXPECT_EQ(item.TryParsePrefix(c.text), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(item.Prefix, (c.accepted ? c.prefix : TMACPrefix{1, 2, 3})) << '"' << c.text << '"';
    }
}

// Builds a rule through the parser for typed text. A prefix that does not parse marks the test as
// failed, yet the rule is still returned, with 00:00:00.
std::unique_ptr<TPartialItem> Rule(const char* prefix, const char* info) {
    auto item = std::make_unique<TPartialItem>();
    EXPECT_TRUE(item->TryParsePrefix(prefix));
    item->Info = info;
    return item;
}

TEST_F(Catalog, RulesMatchTheFirstThreeOctets) {
    TPartialList rules;
    // Filled beforehand to show that a search without a match empties it.
    std::string info = "stale";
    EXPECT_FALSE(rules.FindByHWAddr(kCatalogPrinter, info));
    EXPECT_EQ(info, "");

    // This rule differs from the printer's address in the third octet only, so the search must
    // compare all three to pass over it and reach the second.
    EXPECT_EQ(rules.AddItem(db_, Rule("00:1A:2C", "other maker")), 0u);
    EXPECT_EQ(rules.AddItem(db_, Rule("00:1A:2B", "office printers")), 1u);
    EXPECT_TRUE(rules.FindByHWAddr(kCatalogPrinter, info));
    EXPECT_EQ(info, "office printers");
    EXPECT_FALSE(rules.FindByHWAddr(net::THWAddr{{0x00, 0x1A, 0x2D, 0x44, 0x55, 0x66}}, info));
    EXPECT_EQ(info, "");
}

TEST_F(Catalog, RulesChangeTheTableFirst) {
    TPartialList rules;
    // The two rules are typed in different styles. The table must hold both in the one upper-case
    // form with colons, since that text is the key used for the duplicate check and for deleting.
    rules.AddItem(db_, Rule("00:1a:2b", "office printers"));
    rules.AddItem(db_, Rule("0A-AB-0C", "phones"));
    EXPECT_EQ(Cli(file_, "SELECT * FROM PARTIAL ORDER BY HWADDR"), "00:1A:2B|office printers\n0A:AB:0C|phones\n");

    // A prefix stored already: the database refuses, the list stays, the caller keeps it.
    auto duplicate = Rule("00:1A:2B", "again");
    try {
        // std::move only offers the pointer; AddItem takes it after the insert has succeeded. The
        // checks below on duplicate therefore hold.
        rules.AddItem(db_, std::move(duplicate));
        ADD_FAILURE() << "a second rule for the prefix was stored";
    } catch (const ESQLiteException& error) {
        EXPECT_STREQ(error.what(), "Abort due to constraint violation: UNIQUE constraint failed: PARTIAL.HWADDR");
    }
    EXPECT_EQ(rules.Count(), 2u);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->Info, "again");
    // The refused insert must not leave its statement behind on the database object, which the
    // next calls use again.
    EXPECT_FALSE(db_.HasStatement());

    // The argument points at the entry being freed. Afterwards the remaining rule moves down to
    // index 0.
    rules.DeleteItem(db_, &rules[0]);
    EXPECT_EQ(rules.Count(), 1u);
    EXPECT_EQ(rules[0].Info, "phones");
    EXPECT_EQ(Cli(file_, "SELECT * FROM PARTIAL"), "0A:AB:0C|phones\n");

    // Loading appends; a stored prefix that does not read becomes 00:00:00.
    Cli(file_, "INSERT INTO PARTIAL VALUES ('ZZ:00:11', 'odd row')");
    TPartialList loaded;
    loaded.LoadFromDatabase(db_);
    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded[0].PrefixToText(), "0A:AB:0C");
    EXPECT_EQ(loaded[0].Info, "phones");
    // "ZZ" spoils the first pair, and the whole prefix becomes zero even though "00" and "11"
    // would read.
    EXPECT_EQ(loaded[1].PrefixToText(), "00:00:00");
    EXPECT_EQ(loaded[1].Info, "odd row");
}

}  // namespace
}  // namespace quenvail::core
