// The main window's scan driver without threads: scans are handed to a recording probing
// side, results fed to the merge step as TScanResult records and each scan's end given by
// hand, over an adapter list, catalog and database of the test's own and a clock it sets.

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app/GUI.MainView.Scan.h"
#include "app/tests/AddressTexts.h"
#include "core/identify/Orbique.Core.h"
#include "net/system/tests/TestIfList.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::app {
namespace {

using net::TIPAddr;

using testing::Ip;
using testing::Mac;

using net::testing::TTestIfList;

// The window's side: the list as items by address, and every call in order.
class TRecordingList : public TScanListSide {
public:
    // Keyed by the address as text, so the window holds one row per address. Tests also read and
    // seed rows here directly, without going through the driver.
    std::map<std::string, TFoundDeviceItem> items;
    std::vector<std::string> calls;
    // The exception is thrown after the call is recorded and the hook has run, so a failed save
    // still shows as "save" in the calls.
    bool saveFails = false;
    // Runs inside SaveSettings, which lets a test look at the settings as they stand at the moment
    // of saving rather than after the scan's end.
    std::function<void()> onSave;

    void ClearList() override {
        items.clear();
        calls.push_back("clear");
    }
    // Gives null for an address that is not listed. Otherwise the pointer leads into the map and
    // is good only until ClearList runs, so tests fetch it anew after each step.
    const TFoundDeviceItem* FindByAddress(const TIPAddr& address) const override {
        const auto it = items.find(net::IPAddrToStr(address));
        return it == items.end() ? nullptr : &it->second;
    }
    // Copies the item over any row of the same address; the object handed in is freed on return.
    // Nothing is recorded, so the exact call lists that tests compare do not depend on how many
    // devices were merged.
    void PutItem(std::unique_ptr<TFoundDeviceItem> item) override { items[net::IPAddrToStr(item->Address)] = *item; }
    void ShowScanRunning() override { calls.push_back("running"); }
    void ShowScanIdle() override { calls.push_back("idle"); }
    // Left out of the calls on purpose of the comparisons: a test that expects an exact order of
    // calls need not know how often the status is refreshed.
    void RefreshStatus() override {}
    void ShowError(const std::string& text) override { calls.push_back("error: " + text); }
    void Notice(TNoticeTopic, const std::string& text) override {
        // An empty text withdraws an earlier notice, so it is recorded under words of its own.
        calls.push_back(text.empty() ? "notice cleared" : "notice: " + text);
    }
    // Only the number of addresses is kept. "alert 0" therefore means that the end of a scan
    // reached the alert step with nothing to tell, which differs from no alert entry at all.
    void AlertUnknownDevices(const net::TIPAddrList& seen) override {
        calls.push_back("alert " + std::to_string(seen.size()));
    }
    void SaveSettings() override {
        calls.push_back("save");
        if (onSave) onSave();
        if (saveFails) throw std::runtime_error("disk full");
    }
};

// The probing side: records what it is given; an empty scan ends at once, as the real one.
class TRecordingRunner : public TProbeRunner {
public:
    // Set after construction, because the driver takes the runner in its constructor. It must be
    // set before an empty scan is handed over, as Scan calls back through it.
    TMainScanDriver* driver = nullptr;
    // Grows in step with the settings list below: the same index in both belongs to the same scan.
    std::vector<core::TScanTargets> scans;
    std::vector<core::TScanDriver::TSettings> settings;
    std::vector<TIPAddr> added;
    int stops = 0;
    void Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings& s,
              std::shared_ptr<const core::TDnsTable>) override {
        scans.push_back(targets);
        settings.push_back(s);
        // This calls back while StartScan is still on the stack, so the driver has to cope with a
        // scan that ends before its start has returned. A scan with targets stays running until
        // the test calls ScanDone itself.
        if (targets.Empty()) driver->ScanDone();
    }
    void Add(const TIPAddr& target) override { added.push_back(target); }
    // Only counted. The scan goes on until ScanDone is called, as workers may still deliver
    // results after a stop was asked for.
    void StopNow() override { ++stops; }
};

// Every time in these tests lies in December 2026; the day, the hour and the smaller parts are
// chosen by the caller. A TDateTime counts days, with the time of day as the fraction, so the two
// parts are simply added.
rtl::TDateTime At(int day, int hour, int minute, int second, int ms = 0) {
    rtl::TDateTime date = 0, time = 0;
    EXPECT_TRUE(rtl::TryEncodeDate(2026, 12, day, date));
    EXPECT_TRUE(rtl::TryEncodeTime(hour, minute, second, ms, time));
    return date + time;
}

class MainScanDriverTest : public ::testing::Test {
protected:
    // The database lives in memory, so each test starts with empty tables and leaves nothing on
    // disk.
    MainScanDriverTest() : db(":memory:") {
        settings.GenIfName = "lan0";
        adapters.Adapter("lan0", "00:11:22:33:44:55", "192.168.7.10", "255.255.255.0")
            .Gateways.push_back(Ip("192.168.7.1"));
        TScanSystem system;
        // The adapters are copied at each read, so a test that edits the adapters member changes
        // what the driver sees at its next read, not what it already holds.
        system.ReadAdapters = [this] { return CopyAdapters(); };
        system.ReadDnsServers = [](net::TIfList&) { return core::TDnsTable{}; };
        system.ComputerName = [] { return std::string("thishost"); };
        // Reads the member at each call: assigning or adding to now moves the driver's clock.
        system.Now = [this] { return now; };
        driver = std::make_unique<TMainScanDriver>(settings, list, runner, catalog, partial, db, system);
        runner.driver = driver.get();
        // The timer starts nothing while this is false, so most tests begin as if start-up were
        // over; the timer test turns it off again.
        driver->StartupComplete = true;
    }

    // A fresh copy of the test's adapters, as each read of the system gives.
    std::unique_ptr<net::TIfList> CopyAdapters() {
        // The fields are carried over one by one. A test that sets some other field of an adapter
        // has to add it here too, or the driver will not see it.
        auto copy = std::make_unique<TTestIfList>();
        for (const auto& item : adapters) {
            net::TIfItem& c = copy->FindOrAdd(item->Name);
            c.HWAddr = item->HWAddr;
            c.IPv4Addrs = item->IPv4Addrs;
            c.IPv4Masks = item->IPv4Masks;
            c.IPv6Addrs = item->IPv6Addrs;
            c.Gateways = item->Gateways;
        }
        return copy;
    }

    // Flags of 0 mean that nothing answered. The default of 3 makes a device that counts as found,
    // provided its MAC is usable or the address is this computer's own.
    core::TScanResult Found(const char* address, const char* mac, uint8_t flags = 3) {
        core::TScanResult r;
        r.Target = Ip(address);
        r.HWAddr = Mac(mac);
        r.Flags = flags;
        r.PingTime = 2;
        return r;
    }

    // Puts the stored device into one text for comparing, such as "1|printers|-1" for a known
    // device with that comment and no image chosen, or "none" without a row. It reads the database
    // and not the catalog, so it shows what was really stored.
    std::string Row(const char* mac) {
        core::TSQLiteStatement statement(db, "SELECT KNOWN, INFO, IMAGE_INDEX FROM DEVICE WHERE HWADDR = :HWADDR");
        db.BindHWAddr("HWADDR", Mac(mac));
        if (!db.Step()) return "none";
        return std::to_string(db.FieldAsInteger("KNOWN") != 0) + "|" + db.FieldAsString("INFO") + "|" +
               std::to_string(db.FieldAsInteger("IMAGE_INDEX"));
    }
    // Counts the rows of all devices since the test began. Nothing resets it, so tests compare its
    // growth or know the whole number.
    int ActivityRows() {
        core::TSQLiteStatement statement(db, "SELECT COUNT(*) AS N FROM ACTIVITY");
        EXPECT_TRUE(db.Step());
        return db.FieldAsInteger("N");
    }

    // The clock starts at 09:30 on the 14th. Due times of 09:00 or 09:10 in the tests are
    // therefore past, and 10:00 is still ahead.
    rtl::TDateTime now = At(14, 9, 30, 0);
    TMainSettings settings;
    TTestIfList adapters;
    TRecordingList list;
    TRecordingRunner runner;
    core::TDeviceDict catalog;
    core::TPartialList partial;
    core::TDatabase db;
    // Declared last so that it is destroyed first: it works on the settings, list, runner, catalog
    // and database above, which must outlive it.
    std::unique_ptr<TMainScanDriver> driver;
};

TEST_F(MainScanDriverTest, AFullScanQueuesTheSubnetOrTheRangesInOrder) {
    struct Case {
        const char* name;
        const char* address;  // nullptr: the adapter has no IPv4 address
        const char* mask;
        std::vector<std::pair<const char*, const char*>> ranges;  // first, last
        std::vector<const char*> expected;                        // "a..b" for a run
        const char* stored = "";                                  // the user's range text
    } cases[] = {
        {"/24", "192.168.7.10", "255.255.255.0", {}, {"192.168.7.1..192.168.7.254"}},
        {"/30", "10.0.0.5", "255.255.255.252", {}, {"10.0.0.5", "10.0.0.6"}},
        {"/32", "10.0.0.7", "255.255.255.255", {}, {"10.0.0.7"}},
        {"/32 ending in 255", "10.0.0.255", "255.255.255.255", {}, {}},
        {"/23 skips x.y.z.0 and .255 inside",
         "10.0.2.9",
         "255.255.254.0",
         {},
         {"10.0.2.1..10.0.2.254", "10.0.3.1..10.0.3.254"}},
        {"ranges replace the subnet, in list order, an address twice",
         "192.168.7.10",
         "255.255.255.0",
         {{"10.1.1.253", "10.1.2.2"}, {"10.9.0.1", "10.9.0.1"}, {"10.1.2.1", "10.1.2.1"}},
         {"10.1.1.253", "10.1.1.254", "10.1.2.1", "10.1.2.2", "10.9.0.1", "10.1.2.1"}},
        {"a range upside down or of IPv6 queues nothing",
         "192.168.7.10",
         "255.255.255.0",
         {{"10.1.1.9", "10.1.1.2"}, {"fd00::1", "fd00::5"}},
         {}},
        {"a range up to the last address ends",
         "192.168.7.10",
         "255.255.255.0",
         {{"255.255.255.250", "255.255.255.255"}},
         {"255.255.255.250..255.255.255.254"}},
        {"ranges without an adapter address: nothing", nullptr, nullptr, {{"10.1.1.1", "10.1.1.3"}}, {}},
        {"ranges named but none usable: nothing, never the subnet",
         "192.168.7.10",
         "255.255.255.0",
         {},
         {},
         "10.0.0.0/8"},
    };
    // All cases share one driver, so each must leave it idle before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::TIfItem& lan = adapters[0];
        lan.IPv4Addrs.clear();
        lan.IPv4Masks.clear();
        if (c.address) {
            lan.IPv4Addrs.push_back(Ip(c.address).V4);
            lan.IPv4Masks.push_back(Ip(c.mask).V4);
        }
        // The text and the parsed ranges are set apart from each other. With text but no usable
        // range, as in the last case, the scan must be empty: falling back to the subnet would
        // probe addresses that the user did not name.
        settings.AdvCustRange = c.stored;
        settings.CustomRanges.clear();
        for (const auto& [first, last] : c.ranges)
            settings.CustomRanges.push_back({std::string(first) + "-" + last, net::IPAddrPair(Ip(first), Ip(last))});
        // Written out address by address from the short notation. Order and repeats count, since
        // the comparison below is between whole vectors.
        std::vector<TIPAddr> expected;
        for (const std::string run : c.expected) {
            const size_t dots = run.find("..");
            if (dots == std::string::npos) {
                expected.push_back(Ip(run.c_str()));
                continue;
            }
            const uint64_t last = net::NetToHostLong(Ip(run.substr(dots + 2).c_str()).V4);
            for (uint64_t v = net::NetToHostLong(Ip(run.substr(0, dots).c_str()).V4); v <= last; ++v)
                expected.push_back(net::IPv4Addr(net::HostToNetLong(static_cast<uint32_t>(v))));
        }
        const size_t scansBefore = runner.scans.size();
        list.calls.clear();
        driver->StartScan(false);
        // Even a scan without targets is handed to the probing side, exactly once. The assertion
        // is fatal because the next line reads the last entry.
        ASSERT_EQ(runner.scans.size(), scansBefore + 1);
        EXPECT_EQ(runner.scans.back().ToVector(), expected);
        EXPECT_EQ(driver->AddressQueue().History().ToVector(), expected) << "the history keeps every one";
        // The runner has already reported the end from inside StartScan, so calling ScanDone here
        // as well would not test the driver's own path.
        if (expected.empty()) {
            EXPECT_FALSE(driver->IsScanning()) << "an empty scan ends at once, and once";
            EXPECT_EQ(std::count(list.calls.begin(), list.calls.end(), "alert 0"), 1);
        } else {
            driver->ScanDone();
        }
    }
}

// The whole subnet must stay cheap to hold and to search: the count, the first address and the
// membership checks below are asked of the runs, without expanding them through ToVector.
TEST_F(MainScanDriverTest, AnAdapterOfAHugeSubnetQueuesItAsARunNotOneRecordEach) {
    // A /8: 65,536 blocks of 254 host addresses, handed over in order without a list of
    // 16 million records (which took gigabytes before one probe was sent).
    adapters[0].IPv4Addrs[0] = Ip("10.20.30.40").V4;
    adapters[0].IPv4Masks[0] = Ip("255.0.0.0").V4;
    driver->StartScan(false);
    ASSERT_EQ(runner.scans.size(), 1u);
    const core::TScanTargets& queued = runner.scans[0];
    EXPECT_EQ(queued.Count(), 65536u * 254u);
    EXPECT_EQ(queued.Front(), Ip("10.0.0.1"));
    // The history has to answer like a plain list would: it contains the last host of the subnet
    // but neither the skipped .0 and .255 addresses inside it nor the first address beyond it.
    const core::TScanTargets& history = driver->AddressQueue().History();
    EXPECT_EQ(history.Count(), queued.Count());
    EXPECT_TRUE(history.Contains(Ip("10.255.255.254")));
    EXPECT_FALSE(history.Contains(Ip("10.200.7.0")));
    EXPECT_FALSE(history.Contains(Ip("10.200.7.255")));
    EXPECT_FALSE(history.Contains(Ip("11.0.0.1")));
    // A device joining inside the subnet is queued already; its x.y.z.0 is no host.
    driver->DhcpDeviceSeen(Ip("10.200.7.9"), Mac("00:00:5E:00:00:41"));
    driver->DhcpDeviceSeen(Ip("10.200.7.0"), Mac("00:00:5E:00:00:42"));
    EXPECT_TRUE(runner.added.empty());
    driver->ScanDone();
}

// The settings for the workers are made anew at each start from the live settings. A change
// between two scans reaches the second one and leaves those already handed over as they were.
TEST_F(MainScanDriverTest, EachScanCarriesTheSettingsOfItsStart) {
    settings.GenMaxThreads = 64;
    settings.GenRetryAttempts = 5;
    driver->StartScan(false);
    driver->ScanDone();
    settings.GenMaxThreads = 0;  // below one: one worker
    settings.GenRetryAttempts = 1;
    driver->StartScan(false);
    ASSERT_EQ(runner.settings.size(), 2u);
    EXPECT_EQ(runner.settings[0].MaxWorkers, 64);
    EXPECT_EQ(runner.settings[0].RetryAttempts, 5);
    EXPECT_EQ(runner.settings[1].MaxWorkers, 1);
    EXPECT_EQ(runner.settings[1].RetryAttempts, 1);
}

// StartScan(true) is the silent form and StartScan(false) the one the user asks for. The expected
// calls split into clear and error, then clear alone, then clear and error: the list is emptied at
// each try, even when no scan follows.
TEST_F(MainScanDriverTest, AMissingAdapterSaysSoOnlyWhenTheUserAsked) {
    settings.GenIfName = "wlan9";
    driver->StartScan(false);
    driver->StartScan(true);
    settings.GenIfName.clear();
    driver->StartScan(false);
    EXPECT_EQ(list.calls,
              (std::vector<std::string>{"clear", "error: The selected network adapter is unavailable: wlan9", "clear",
                                        "clear", "error: No network adapter selected"}));
    EXPECT_TRUE(runner.scans.empty());
    EXPECT_FALSE(driver->IsScanning());
}

TEST_F(MainScanDriverTest, MergedResultsFollowTheCatalogRules) {
    partial.AddItem(db, std::make_unique<core::TPartialItem>(core::TPartialItem{{0x00, 0xAA, 0xBB}, "printers"}));
    // This entry is also saved, as Row reads the database. The next two exist only in the catalog,
    // so the rows checked for them come from the merge itself.
    core::TDeviceItem& known = catalog.FindOrAdd(Mac("00:00:5E:00:00:09"));
    known.Known = true;
    known.Info = "the NAS";
    known.ImageIndex = 5;
    db.SaveDevice(known);
    core::TDeviceItem& blank = catalog.FindOrAdd(Mac("00:00:5E:00:00:0A"));
    // Blank space alone counts as no comment, so an identification may fill it in. The comment of
    // the next entry must survive the same identification.
    blank.Info = " \t";
    core::TDeviceItem& commented = catalog.FindOrAdd(Mac("00:00:5E:00:00:0B"));
    commented.Info = "my phone";

    driver->StartScan(false);
    // Starting the scan stores the adapter's own MAC as a known device, before any result has come
    // in.
    ASSERT_EQ(Row("00:11:22:33:44:55"), "1|This computer|2") << "the adapter's entry made at the start";
    struct Case {
        const char* name;
        core::TScanResult result;
        // Copied into the settings before the case's merge, so the rule is read for each result
        // and not once at the start of the scan.
        bool laaRule;
        const char* row;  // KNOWN|INFO|IMAGE_INDEX, or "none"
        bool listed;
    };
    auto identified = [&](core::TScanResult r) {
        r.Identified = true;
        r.DeviceId.Brand = "Acme";
        r.DeviceId.Model = "X1";
        return r;
    };
    // A result with no flags, or with a MAC of all zeros or all ones, must leave neither a row nor
    // a list item. Locally administered means that bit 0x02 of the first byte is set: 02 and 06
    // both have it, 00 does not. The last case has the rule on and an identification as well, yet
    // the known entry keeps its comment and image.
    const Case cases[] = {
        {"an unknown device", Found("192.168.7.20", "00:00:5E:00:00:01"), false, "0||-1", true},
        {"nothing answered", Found("192.168.7.21", "00:00:5E:00:00:02", 0), false, "none", false},
        {"an all-zero MAC", Found("192.168.7.22", "00:00:00:00:00:00"), false, "none", false},
        {"an all-ones MAC", Found("192.168.7.23", "FF:FF:FF:FF:FF:FF"), false, "none", false},
        {"a partial rule", Found("192.168.7.24", "00:AA:BB:01:02:03"), false, "1|printers|-1", true},
        {"locally administered, rule off", Found("192.168.7.25", "02:00:00:00:00:25"), false, "0||-1", true},
        {"locally administered, rule on", Found("192.168.7.26", "06:00:00:00:00:26"), true,
         "1|Locally administered address|-1", true},
        {"the gateway", Found("192.168.7.1", "00:00:5E:00:00:03"), false, "1|Internet gateway|0", true},
        {"identified with a blank comment", identified(Found("192.168.7.27", "00:00:5E:00:00:0A")), false,
         "0|Acme → X1|8", true},
        {"identified with a comment", identified(Found("192.168.7.28", "00:00:5E:00:00:0B")), false, "0|my phone|-1",
         true},
        {"a known device keeps its entry", identified(Found("192.168.7.29", "00:00:5E:00:00:09")), true, "1|the NAS|5",
         true},
    };
    // Taken after the scan has started, so rows written before the first merge do not matter.
    int activity = ActivityRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.AdvAutoKnownLaa = c.laaRule;
        driver->WorkerDone(c.result);
        const std::string mac = net::HWAddrToStr(c.result.HWAddr, ':');
        EXPECT_EQ(Row(mac.c_str()), c.row);
        EXPECT_EQ(list.FindByAddress(c.result.Target) != nullptr, c.listed);
        if (c.listed) {
            EXPECT_EQ(catalog.Find(c.result.HWAddr)->LastSeen, now);
            // Each listed result adds exactly one activity row. The count is not raised for
            // dropped results, so a row written for one of them would make the next listed case
            // fail.
            EXPECT_EQ(ActivityRows(), ++activity);
        }
    }
    // Every result counts as scanned, also the three that were dropped. Only the other 8 of the 11
    // are seen addresses.
    EXPECT_EQ(driver->ScannedCount(), static_cast<int32_t>(std::size(cases)));
    EXPECT_EQ(driver->SeenAddresses().size(), 8u);
}

// The program's probing side asks the main window's one identification client, and only
// while the user allows online identification; without a client nothing is answered.
TEST_F(MainScanDriverTest, TheProgramIdentifiesThroughItsOneClientWhileTheSettingAllows) {
    TScanSystem system;
    system.ReadAdapters = [this] { return CopyAdapters(); };
    system.ReadDnsServers = [](net::TIfList&) { return core::TDnsTable{}; };
    system.Now = [this] { return now; };
    // The only part taken from the real system, as it is what this test is about. Adapters, name
    // servers and clock stay the test's own.
    system.Identifier = PlatformScanSystem().Identifier;
    TMainScanDriver program(settings, list, runner, catalog, partial, db, system);
    // Ends reported by the runner have to reach the driver under test, not the idle one that the
    // fixture made.
    runner.driver = &program;

    // No endpoint: the client answers from its cache and sends nothing.
    core::OrbiqueInstance = std::make_unique<core::TOrbique>(":memory:", core::TBatcherSettings{});
    // Checked first because the lookups below rely on it: with no endpoint, an address that is not
    // in the cache can only go unanswered.
    ASSERT_FALSE(core::OrbiqueInstance->Configured());
    core::TDeviceId stored;
    stored.DeviceType = "ROUTER";
    stored.Brand = "Acme";
    core::OrbiqueInstance->StoreResult(Mac("00:00:5E:00:00:01"), stored);

    settings.AdvOnlineRecog = true;
    program.StartScan(false);
    program.ScanDone();
    settings.AdvOnlineRecog = false;
    program.StartScan(false);
    program.ScanDone();
    ASSERT_EQ(runner.settings.size(), 2u);
    EXPECT_TRUE(runner.settings[0].Identify);
    EXPECT_FALSE(runner.settings[1].Identify) << "the setting is off";
    // A copy of the function that the workers would call. It is used after both scans have ended
    // and, further down, after the client is gone, so it has to look for the client at each call
    // instead of holding on to it.
    const core::TIdentifyFunction identify = runner.settings[0].Identifier;
    ASSERT_TRUE(identify) << "the workers are given no identification";

    // One record is used for all three lookups. The first fills it, so finding it empty at the end
    // shows that a failed lookup does not leave an earlier device's brand behind.
    core::TDeviceId id;
    EXPECT_TRUE(identify(Mac("00:00:5E:00:00:01"), Ip("192.168.7.20"), "", id));
    EXPECT_EQ(id.DeviceType, "ROUTER");
    EXPECT_EQ(id.Brand, "Acme");
    EXPECT_EQ(id.Source, core::TDeviceIdSource::idsDatabase);
    EXPECT_FALSE(identify(Mac("00:00:5E:00:00:02"), Ip("192.168.7.21"), "", id)) << "not cached, not configured";
    // The instance is global, so this also keeps it from reaching into other tests.
    core::OrbiqueInstance.reset();
    EXPECT_FALSE(identify(Mac("00:00:5E:00:00:01"), Ip("192.168.7.20"), "", id)) << "no client";
    EXPECT_TRUE(id.IsEmpty());
}

// For any other address a result with no flags and a zero MAC would be dropped. This computer's
// own address is the exception: the MAC comes from the adapter, and the name from the system
// unless the result brings one.
TEST_F(MainScanDriverTest, ThisComputerIsAlwaysMergedWithTheAdapterMac) {
    driver->StartScan(false);
    // Loopback-like: no MAC, nothing answered the echo.
    driver->WorkerDone(Found("192.168.7.10", "00:00:00:00:00:00", 0));
    const TFoundDeviceItem* own = list.FindByAddress(Ip("192.168.7.10"));
    // Fatal, because the following lines read through the pointer.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->HWAddr, Mac("00:11:22:33:44:55"));
    EXPECT_EQ(own->Name, "thishost");
    core::TScanResult named = Found("192.168.7.10", "00:00:00:00:00:00", 0);
    named.HostName = "from-mdns";
    driver->WorkerDone(named);
    EXPECT_EQ(list.FindByAddress(Ip("192.168.7.10"))->Name, "from-mdns");
    EXPECT_EQ(list.items.size(), 1u) << "the same address replaces its row";
}

TEST_F(MainScanDriverTest, AScanEndsOnceSchedulingAndSavingBeforeTheAlerts) {
    rtl::TDateTime dueAtSave = 0;
    // Catches the due time at the moment of saving. Were the schedule set after the save, the
    // settings on disk would hold the old time, and this would show it.
    list.onSave = [&] { dueAtSave = settings.GenNextRescan; };
    // Odd seconds and milliseconds make the rounding visible: 09:30:47.250 plus 30 minutes is
    // 10:00:47.250, which becomes 10:00:00.250.
    now = At(14, 9, 30, 47, 250);
    driver->StartScan(false);
    driver->WorkerDone(Found("192.168.7.20", "00:00:5E:00:00:01"));
    driver->ScanDone();
    driver->ScanDone();  // a second report of the same end changes nothing
    // The whole order is compared: the window turns idle first, then the settings are saved, then
    // the alerts run with the one device seen. The second ScanDone adds no entry.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"clear", "running", "idle", "save", "alert 1"}));
    // 30 minutes on, the seconds set to 0 and the milliseconds kept.
    EXPECT_EQ(rtl::DecodeDateTime(dueAtSave).Minute, 0);
    EXPECT_EQ(rtl::DecodeDateTime(dueAtSave).Hour, 10);
    EXPECT_EQ(rtl::DecodeDateTime(dueAtSave).Second, 0);
    EXPECT_EQ(rtl::DecodeDateTime(dueAtSave).Millisecond, 250);

    // A failed save is said without a box and the alerts still run.
    list.calls.clear();
    list.saveFails = true;
    driver->StartScan(false);
    // The exception from SaveSettings must be caught inside ScanDone, or the alerts after it would
    // be lost. Here they tell of 0 devices, as the seen addresses start empty with each scan.
    EXPECT_NO_THROW(driver->ScanDone());
    EXPECT_EQ(list.calls, (std::vector<std::string>{"clear", "running", "idle", "save",
                                                    "notice: The settings could not be saved: disk full", "alert 0"}));

    // Quitting: the end steps do not run.
    list.calls.clear();
    driver->StartScan(false);
    // Set while the scan runs, so the end still shows the window as idle but goes on to neither
    // saving nor alerts.
    driver->Quitting = true;
    driver->ScanDone();
    EXPECT_EQ(list.calls, (std::vector<std::string>{"clear", "running", "idle"}));
}

TEST_F(MainScanDriverTest, ResultsThatCannotBeStoredAreToldOnceAndTheScanGoesOn) {
    driver->StartScan(false);
    list.calls.clear();
    // The database refuses every new device row, as a full disk would.
    db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON DEVICE BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    // The failure must stay inside WorkerDone: one device that cannot be stored must not keep the
    // following results from being merged.
    EXPECT_NO_THROW(driver->WorkerDone(Found("192.168.7.20", "00:00:5E:00:00:01")));
    EXPECT_NO_THROW(driver->WorkerDone(Found("192.168.7.21", "00:00:5E:00:00:02")));
    EXPECT_NE(list.FindByAddress(Ip("192.168.7.21")), nullptr) << "listed although not stored";
    EXPECT_EQ(Row("00:00:5E:00:00:01"), "none");
    const std::string told =
        "notice: The devices found could not be stored: Abort due to constraint violation: database or disk is full";
    // The driver passes on the notice for each failure, so two failed results give the same text
    // twice. Showing it only once is left to the window.
    EXPECT_EQ(list.calls, (std::vector<std::string>{told, told})) << "the window keeps the same failure once";

    // Stored again: the trouble is over, said once.
    list.calls.clear();
    db.Exec("DROP TRIGGER refuse");
    driver->WorkerDone(Found("192.168.7.22", "00:00:5E:00:00:03"));
    driver->WorkerDone(Found("192.168.7.23", "00:00:5E:00:00:04"));
    // Two results were stored but only one notice was cleared: the driver remembers that there was
    // trouble and withdraws the notice at the first success.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"notice cleared"}));
    // One row for each of the last two results; the two refused ones left no activity behind.
    EXPECT_EQ(ActivityRows(), 2);
    driver->ScanDone();
}

// Asking to stop and having stopped are two states. The driver remains scanning and stopping until
// ScanDone, so a second request must not reach the runner.
TEST_F(MainScanDriverTest, StopAsksOnceAndTheScanEndsWhenTheWorkersHave) {
    driver->StartScan(false);
    driver->StopScan();
    driver->StopScan();
    EXPECT_EQ(runner.stops, 1);
    EXPECT_TRUE(driver->Stopping());
    driver->WorkerDone(Found("192.168.7.20", "00:00:5E:00:00:01"));
    EXPECT_NE(list.FindByAddress(Ip("192.168.7.20")), nullptr) << "a stopped worker's result is merged";
    driver->ScanDone();
    EXPECT_FALSE(driver->Stopping());
    EXPECT_FALSE(driver->IsScanning());
}

TEST_F(MainScanDriverTest, HeldScansMergeNothingAndNoneStartsUntilResumed) {
    // An interval above 0 is needed for the timer to count as scheduled; otherwise the ticks below
    // would prove nothing about the hold.
    settings.GenRescanFreq = 30;
    driver->StartupComplete = true;
    driver->StartScan(false);
    list.calls.clear();
    // Stops the running scan as StopScan does, but results that still arrive are thrown away
    // instead of merged.
    driver->HoldScans();
    EXPECT_EQ(runner.stops, 1);
    driver->WorkerDone(Found("192.168.7.20", "00:00:5E:00:00:01"));
    EXPECT_EQ(list.FindByAddress(Ip("192.168.7.20")), nullptr) << "a held scan's result is dropped";
    EXPECT_EQ(catalog.Find(Mac("00:00:5E:00:00:01")), nullptr);
    driver->ScanDone();
    EXPECT_FALSE(driver->IsScanning());
    // The end of a held scan only turns the window idle. Saving and alerts are left out, unlike
    // after a plain stop.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"idle"})) << "no save, no alerts";

    // Nothing starts: asked for, due, joined through DHCP.
    settings.GenNextRescan = At(14, 9, 0, 0);
    // The three ways into a scan are tried in turn. The time of 09:00 is past and the reported
    // address lies in the subnet, so only the hold keeps them from starting.
    driver->StartScan(false);
    driver->TimerTick();
    driver->DhcpDeviceSeen(Ip("192.168.7.60"), Mac("00:00:5E:00:00:60"));
    EXPECT_EQ(runner.scans.size(), 1u);
    driver->HoldScans();
    EXPECT_EQ(runner.stops, 1) << "nothing running to stop";

    // The due time was left alone during the hold, so the next tick finds it still past and starts
    // the scan.
    driver->ResumeScans();
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), 2u) << "the due scan starts once resumed";
}

TEST_F(MainScanDriverTest, DhcpReportsFollowTheirRules) {
    core::TDeviceItem& known = catalog.FindOrAdd(Mac("00:00:5E:00:00:09"));
    known.Known = true;
    // A MAC that the catalog does not have, so in the reports below that carry it only the address
    // can be the reason for ignoring them.
    const net::THWAddr fresh = Mac("00:00:5E:00:00:31");

    // Ignored whatever runs.
    for (const auto& [address, mac] : std::vector<std::pair<const char*, net::THWAddr>>{
             {"8.8.8.8", fresh},                          // not private
             {"192.168.7.40", Mac("00:00:00:00:00:00")},  // no MAC
             {"10.20.30.40", fresh},                      // private, but outside the subnet
             {"192.168.7.41", Mac("00:00:5E:00:00:09")},  // known
         })
        driver->DhcpDeviceSeen(Ip(address), mac);
    EXPECT_TRUE(runner.scans.empty());
    EXPECT_EQ(catalog.Find(fresh), nullptr) << "a report outside the scan area adds nothing";

    // Idle: a scan of that address alone that keeps the list.
    list.items["192.168.7.77"] = TFoundDeviceItem{};
    driver->DhcpDeviceSeen(Ip("192.168.7.42"), fresh);
    // Exactly one scan, made by the report itself since no scan was running. Fatal, as the first
    // entry is read next.
    ASSERT_EQ(runner.scans.size(), 1u);
    EXPECT_EQ(runner.scans[0].ToVector(), std::vector<TIPAddr>{Ip("192.168.7.42")});
    EXPECT_TRUE(driver->SingleAddressScan());
    EXPECT_EQ(list.items.count("192.168.7.77"), 1u);
    EXPECT_EQ(catalog.Find(fresh), nullptr) << "the MAC a packet names is not the catalog's yet";
    // The report gave only a claim; the catalog entry is made when a probe of the address has
    // brought the MAC back.
    driver->WorkerDone(Found("192.168.7.42", "00:00:5E:00:00:31"));
    EXPECT_NE(catalog.Find(fresh), nullptr) << "the scan's result is";
    driver->ScanDone();
    // Listed with the same MAC: nothing to do.
    driver->DhcpDeviceSeen(Ip("192.168.7.42"), fresh);
    EXPECT_EQ(runner.scans.size(), 1u);

    // Inside a /23, x.y.z.0 is no host: a single-address scan that ends at once.
    adapters[0].IPv4Masks[0] = Ip("255.255.254.0").V4;
    settings.AdvCustRange.clear();
    driver->StartScan(false);
    driver->ScanDone();
    // Counted beforehand, because earlier scans in this test have left such entries too; only the
    // growth by one matters.
    const size_t alerts = std::count(list.calls.begin(), list.calls.end(), "alert 0");
    driver->DhcpDeviceSeen(Ip("192.168.7.0"), Mac("00:00:5E:00:00:32"));
    EXPECT_TRUE(runner.scans.back().Empty());
    EXPECT_FALSE(driver->IsScanning());
    EXPECT_EQ(std::count(list.calls.begin(), list.calls.end(), "alert 0"), alerts + 1);

    // During a full scan: queued addresses are ignored, new ones go to the running scan,
    // at most 256 of them.
    driver->StartScan(false);
    // Inside the wider subnet and so already among the targets of the running scan; adding it
    // would probe it twice.
    driver->DhcpDeviceSeen(Ip("192.168.6.50"), Mac("00:00:5E:00:00:33"));
    EXPECT_TRUE(runner.added.empty()) << "queued already in this scan";
    // Added after the scan has started: these addresses are within the watched ranges but not in
    // the running scan's queue, which is what sends them to Add.
    settings.CustomRanges.push_back({"10.50.0.1-10.50.1.254", net::IPAddrPair(Ip("10.50.0.1"), Ip("10.50.1.254"))});
    for (uint32_t n = 1; n <= 300; ++n)
        driver->DhcpDeviceSeen(net::IPv4Addr(net::HostToNetLong((10u << 24) | (50u << 16) | n)),
                               Mac("00:00:5E:00:00:34"));
    EXPECT_EQ(runner.added.size(), TMainScanDriver::kMaxJoinedWaiting);
    // The first to come are kept; once the limit is reached, later ones are dropped and do not
    // push out earlier ones.
    EXPECT_EQ(runner.added.front(), Ip("10.50.0.1"));
}

// The user's ranges are what is watched, also while the chosen adapter has no address: a
// device joining inside them is still scanned alone.
TEST_F(MainScanDriverTest, TheUsersRangesHoldForJoinsWhileTheAdapterHasNoAddress) {
    settings.CustomRanges.push_back({"10.60.0.1-10.60.0.20", net::IPAddrPair(Ip("10.60.0.1"), Ip("10.60.0.20"))});
    adapters[0].IPv4Addrs.clear();
    adapters[0].IPv4Masks.clear();
    // The scope comes from the user's ranges alone here, as there is no adapter address to take a
    // subnet from. A full scan in the same state would queue nothing.
    const core::TDhcpScope scope = driver->DhcpScope();
    ASSERT_EQ(scope.Ranges.size(), 1u);
    EXPECT_EQ(scope.Ranges[0], std::make_pair(uint32_t{0x0A3C0001}, uint32_t{0x0A3C0014}));
    driver->DhcpDeviceSeen(Ip("10.60.0.5"), Mac("00:00:5E:00:00:41"));
    ASSERT_EQ(runner.scans.size(), 1u);
    EXPECT_EQ(runner.scans[0].ToVector(), std::vector<TIPAddr>{Ip("10.60.0.5")});
}

// A device that has just taken its address may start its web page and name responders
// only after its first probe: it is probed once more when it has had the time, merged like
// any result, and alerted about only once.
TEST_F(MainScanDriverTest, AJoinedDeviceIsProbedOnceMoreWhenItHadTimeToStartAndAlertedOnce) {
    // The clock counts in days, so seconds are divided by the 86,400 of a day.
    const auto seconds = [](double s) { return s / 86400.0; };
    // Picks the alert entries out of all calls, in order, each time it is asked; rfind from
    // position 0 tests only the start of the text.
    const auto alerts = [&] {
        std::vector<std::string> found;
        for (const std::string& call : list.calls)
            if (call.rfind("alert", 0) == 0) found.push_back(call);
        return found;
    };
    // A full scan is run and ended first, so the driver is idle and the report below starts a scan
    // of its own.
    driver->StartScan(false);
    driver->ScanDone();
    list.calls.clear();
    const size_t scans = runner.scans.size();

    driver->DhcpDeviceSeen(Ip("192.168.7.42"), Mac("00:00:5E:00:00:31"));
    ASSERT_EQ(runner.scans.size(), scans + 1);
    driver->WorkerDone(Found("192.168.7.42", "00:00:5E:00:00:31"));  // listed, not named yet
    driver->ScanDone();
    EXPECT_EQ(alerts(), std::vector<std::string>{"alert 1"});

    // One second short of the wait, and then two more: the tick is tried on both sides of the
    // limit without depending on the exact moment, which fractions of a day could miss by
    // rounding.
    now += seconds(TMainScanDriver::kJoinFollowUpSeconds - 1);
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), scans + 1) << "probed again before the device had its time";
    now += seconds(2);
    driver->TimerTick();
    ASSERT_EQ(runner.scans.size(), scans + 2);
    EXPECT_EQ(runner.scans.back().ToVector(), std::vector<TIPAddr>{Ip("192.168.7.42")});
    EXPECT_TRUE(driver->SingleAddressScan());

    // The second answer brings the name and web port that the first lacked. It has to replace what
    // the row shows, although the MAC is the same.
    core::TScanResult named = Found("192.168.7.42", "00:00:5E:00:00:31");
    named.HostName = "Late Device Setup";
    named.WebPort = 80;
    driver->WorkerDone(named);
    EXPECT_EQ(list.items["192.168.7.42"].Name, "Late Device Setup");
    EXPECT_EQ(list.items["192.168.7.42"].WebPort, 80);
    driver->ScanDone();
    // The second scan does reach its alert step, but with 0 devices, as the first probe had
    // already found this one.
    EXPECT_EQ(alerts(), (std::vector<std::string>{"alert 1", "alert 0"})) << "the device was alerted again";

    // Far beyond the wait, so a follow-up still pending would certainly be due now.
    now += seconds(10 * TMainScanDriver::kJoinFollowUpSeconds);
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), scans + 2) << "probed a third time";
}

// Whether the second probe alerts depends on what the first found, not on the MAC that
// the report claimed: a device that answered only the second probe is news.
TEST_F(MainScanDriverTest, ADeviceThatOnlyTheSecondProbeFindsIsAlerted) {
    const auto seconds = [](double s) { return s / 86400.0; };
    driver->StartScan(false);
    driver->ScanDone();
    list.calls.clear();

    driver->DhcpDeviceSeen(Ip("192.168.7.43"), Mac("00:00:5E:00:00:41"));
    // With no flags and no MAC the result is dropped, so the first scan ends with "alert 0". The
    // device must not count as told merely because the report named its MAC.
    driver->WorkerDone(Found("192.168.7.43", "00:00:00:00:00:00", 0));  // nothing answered yet
    driver->ScanDone();
    now += seconds(TMainScanDriver::kJoinFollowUpSeconds + 1);
    driver->TimerTick();
    // Confirms that the tick started the follow-up, although the first probe had found nothing.
    ASSERT_TRUE(driver->IsScanning());
    driver->WorkerDone(Found("192.168.7.43", "00:00:5E:00:00:41"));
    driver->ScanDone();
    std::vector<std::string> alerts;
    for (const std::string& call : list.calls)
        if (call.rfind("alert", 0) == 0) alerts.push_back(call);
    EXPECT_EQ(alerts, (std::vector<std::string>{"alert 0", "alert 1"}));
}

// While the window goes, its probing side has drained: a report that its listener still
// delivers meanwhile starts nothing and adds nothing.
TEST_F(MainScanDriverTest, ReportsWhileTheWindowGoesStartNoScan) {
    driver->StartScan(false);
    driver->ScanDone();
    // A join's single-address scan is running when the window starts to go.
    driver->DhcpDeviceSeen(Ip("192.168.7.44"), Mac("00:00:5E:00:00:42"));
    // Both conditions matter: a running scan is what would otherwise take the next address through
    // Add.
    ASSERT_TRUE(driver->SingleAddressScan() && driver->IsScanning());
    const size_t scans = runner.scans.size();
    // Covers reports during a running scan. It is taken back below so that the scan can end in the
    // usual way before the other flag is tried.
    driver->Destroying = true;
    driver->DhcpDeviceSeen(Ip("192.168.7.45"), Mac("00:00:5E:00:00:43"));
    EXPECT_TRUE(runner.added.empty()) << "added to the drained runner";
    driver->Destroying = false;
    driver->ScanDone();

    // Now no scan runs, so the report would otherwise start one. The number of scans was taken
    // after the first join and must still be the same.
    driver->Quitting = true;
    driver->DhcpDeviceSeen(Ip("192.168.7.46"), Mac("00:00:5E:00:00:44"));
    EXPECT_EQ(runner.scans.size(), scans);
    EXPECT_FALSE(driver->IsScanning());
}

TEST_F(MainScanDriverTest, TheTimerStartsDueScansWhenItMay) {
    // Both are needed for a scan to be due: an interval above 0 and a due time that the clock, at
    // 09:30, has passed.
    settings.GenRescanFreq = 30;
    settings.GenNextRescan = At(14, 9, 0, 0);  // due
    driver->StartupComplete = false;
    driver->TimerTick();
    EXPECT_TRUE(runner.scans.empty()) << "nothing before start-up completes";
    driver->StartupComplete = true;

    driver->TimerTick();
    ASSERT_EQ(runner.scans.size(), 1u);

    // Due again during the full scan: the due time moves on.
    settings.GenNextRescan = At(14, 9, 10, 0);
    // A full scan is already doing the work, so the missed time is not made up for: 09:30 plus 30
    // minutes gives 10:00, hence the hour of 10 below.
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), 1u);
    EXPECT_EQ(rtl::DecodeDateTime(settings.GenNextRescan).Hour, 10);
    driver->ScanDone();

    // Due during a single-address scan: it waits, then starts after it.
    driver->DhcpDeviceSeen(Ip("192.168.7.60"), Mac("00:00:5E:00:00:60"));
    settings.GenNextRescan = At(14, 9, 10, 0);
    // A scan of one address does not replace the full scan that is due, so here the time must stay
    // in the past for a later tick.
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), 2u);
    driver->ScanDone();
    EXPECT_EQ(settings.GenNextRescan, At(14, 9, 10, 0)) << "a single scan leaves a set schedule alone";
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), 3u);
    driver->ScanDone();

    // An interval of 0 means no schedule, whatever the due time; and no adapter, no try.
    settings.GenRescanFreq = 0;
    // Long past, so only the interval of 0 can hold the scan back.
    settings.GenNextRescan = At(1, 0, 0, 0);
    EXPECT_FALSE(driver->IsScheduled());
    driver->TimerTick();
    // The interval is set again and the due time is still past, which leaves the missing adapter
    // as the only reason for not starting. The count at the end covers both ticks.
    settings.GenRescanFreq = 30;
    settings.GenIfName = "gone";
    driver->TimerTick();
    EXPECT_EQ(runner.scans.size(), 3u);
}

// With 09:00 past, the timer will start the scan anyway, so starting one here too would scan
// twice. With 10:00 still ahead nothing else would start one, and the command line does.
TEST_F(MainScanDriverTest, TheCommandLineScanLeavesADueScanToTheTimer) {
    settings.GenNextRescan = At(14, 9, 0, 0);  // due
    driver->StartScanFromCommandLine();
    EXPECT_TRUE(runner.scans.empty());
    settings.GenNextRescan = At(14, 10, 0, 0);
    driver->StartScanFromCommandLine();
    EXPECT_EQ(runner.scans.size(), 1u);
    driver->StartScanFromCommandLine();
    EXPECT_EQ(runner.scans.size(), 1u) << "a scan runs";
}

}  // namespace
}  // namespace quenvail::app
