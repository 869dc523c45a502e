/*
 * Runs the scan driver and the unknown-device alerts against one object that stands in for the
 * list, the window, the pop-ups and the desktop. FullScan makes the alerts, feeds results to the
 * driver and ends the scan; the driver writes its rows into items and calls AlertUnknownDevices,
 * which hands the seen addresses on to the alerts. Their effects land in events, notices, emails,
 * popups and queued. Queued calls and e-mail results wait there until the test runs them, so a
 * test decides what happens in between.
 */
#pragma once
// The unknown-device alerts on the scan driver, without threads: scans are handed to a
// probing side that only records them, TScanResult records fed to the driver's merge step
// and each scan's end given by hand. The window keeps its list in order and records every
// alert (sound, program, pop-ups, e-mails, notices) in order; the settings are saved to a
// database file of the test's own.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.Alerts.h"
#include "app/GUI.MainView.Scan.h"
#include "app/tests/AddressTexts.h"
#include "net/addr/Core.Formatter.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.Format.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app::testing {

// Date and time are days and a fraction of a day, so their sum is one moment: At(14, 9, 30) is 14
// December 2026 plus 9.5 / 24. Values that do not encode fail the test, but the function still
// returns.
inline rtl::TDateTime At(int day, int hour, int minute) {
    rtl::TDateTime date = 0, time = 0;
    EXPECT_TRUE(rtl::TryEncodeDate(2026, 12, day, date));
    EXPECT_TRUE(rtl::TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// The override does nothing, so a copied adapter list holds just what the rig put into it.
class TRigIfList : public net::TIfList {
protected:
    void FillDnsServers() override {}
};

// An empty scan ends at once, as the real probing side's does.
class TRigRunner : public TProbeRunner {
public:
    // Set by TAlertRig once the driver exists, since the driver's constructor already needs this
    // runner. It is null until then, so no scan may start earlier.
    TMainScanDriver* driver = nullptr;
    void Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings&,
              std::shared_ptr<const core::TDnsTable>) override {
        // With targets to probe, the scan stays open until the test calls ScanDone itself.
        if (targets.Empty()) driver->ScanDone();
    }
    void Add(const net::TIPAddr&) override {}
    void StopNow() override {}
};

// One e-mail handed to the sender, waiting for its result.
struct TRigEmail {
    TEmailSettings settings;
    TEmailMessage message;
    TEmailSendCallback callback;
    // The test passes this back to callback with the result; it carries the devices the e-mail was
    // about.
    std::shared_ptr<void> tag;
    // The cast is unchecked: the tag must be non-null and hold a vector of THWAddr.
    std::vector<net::THWAddr> Macs() const { return *std::static_pointer_cast<std::vector<net::THWAddr>>(tag); }
};

// A silent close only clears open; a test plays the user's close by calling onClose, which leaves
// open as it was.
struct TRigPopup {
    TAlertPopupContent content;
    std::function<void()> onClose;
    bool open = true;
};

// Hands itself to the driver and the alerts by reference, and its lambdas keep this, so a rig must
// stay where it was made.
class TAlertRig : public TScanListSide, public TAlertWindowSide, public TAlertPopupSide {
public:
    TAlertRig() : db(folder.File("quenvail.db")) {
        settings.GenIfName = "lan0";
        // MAC texts as loading the default settings makes them.
        net::GetFormatter().MACSeparator = static_cast<uint8_t>(settings.ViewMACSeparator);
        settings.GenRescanFreq = 30;
        net::TIfItem& lan = adapters.FindOrAdd("lan0");
        lan.HWAddr = Mac("00:11:22:33:44:55");
        lan.IPv4Addrs.push_back(Ip("192.168.7.10").V4);
        lan.IPv4Masks.push_back(Ip("255.255.255.0").V4);
        TScanSystem scan;
        // The caller owns the list it gets, so each read makes a fresh copy and sees what a test
        // has changed since. Only the name, MAC, IPv4 addresses and masks are carried over;
        // another field must be copied here before the driver can see it.
        scan.ReadAdapters = [this] {
            auto copy = std::make_unique<TRigIfList>();
            for (const auto& item : adapters) {
                net::TIfItem& c = copy->FindOrAdd(item->Name);
                c.HWAddr = item->HWAddr;
                c.IPv4Addrs = item->IPv4Addrs;
                c.IPv4Masks = item->IPv4Masks;
            }
            return std::unique_ptr<net::TIfList>(std::move(copy));
        };
        scan.ReadDnsServers = [](net::TIfList&) { return core::TDnsTable{}; };
        scan.ComputerName = [] { return std::string("lab-host"); };
        scan.Now = [this] { return now; };
        driver = std::make_unique<TMainScanDriver>(settings, *this, runner, catalog, partial, db, scan);
        runner.driver = driver.get();

        system.PlaySound = [this](const std::string& path) {
            events.push_back("sound " + path);
            return true;
        };
        // Brackets keep the arguments apart even when they contain spaces.
        system.Spawn = [this](const std::vector<std::string>& argv, std::string&) {
            std::string line = "run";
            for (const std::string& a : argv) line += " [" + a + "]";
            events.push_back(line);
            return true;
        };
        system.SendEmail = [this](const TEmailSettings& s, TEmailMessage m, TEmailSendCallback c,
                                  std::shared_ptr<void> tag) {
            // Noted before m is moved into emails, as its subject could not be relied on
            // afterwards.
            events.push_back("email " + m.Subject);
            emails.push_back({s, std::move(m), std::move(c), std::move(tag)});
        };
        system.ComputerName = [] { return std::string("lab-host"); };
        system.Now = [this] { return now; };
        system.Queue = [this](std::function<void()> call, const void*) { queued.push_back(std::move(call)); };
        // Empties the whole queue whatever the owner, which suffices while the alerts alone queue
        // here.
        system.RemoveQueued = [this](const void*) { queued.clear(); };
    }

    // Makes the alerts with the system as set now (tests replace parts of it first).
    TUnknownDeviceAlerts& Alerts() {
        // popupSide is followed here, once, so a test that wants real windows must point it at
        // them before the first scan.
        if (!alerts) alerts = std::make_unique<TUnknownDeviceAlerts>(settings, catalog, db, *this, *popupSide, system);
        return *alerts;
    }

    // A full scan that finds these devices (address, MAC), then its end.
    void FullScan(const std::vector<std::pair<const char*, const char*>>& found) {
        Alerts();
        driver->StartScan(false);
        // Merged in the order given, which becomes the order of the rows; ScanDone has to come
        // last because the alerts are raised at the scan's end.
        for (const auto& [address, mac] : found) driver->WorkerDone(Found(address, mac));
        driver->ScanDone();
    }

    // Flags and ping time are the same for each device, so results differ only in address and MAC.
    static core::TScanResult Found(const char* address, const char* mac) {
        core::TScanResult r;
        r.Target = Ip(address);
        r.HWAddr = Mac(mac);
        r.Flags = 3;
        r.PingTime = 1;
        return r;
    }

    // Changes memory and database together, so that both agree on the device.
    void MarkKnown(const char* mac) {
        core::TDeviceItem& entry = catalog.FindOrAdd(Mac(mac));
        entry.Known = true;
        db.SaveDevice(entry);
    }

    // What the sqlite3 program reads from the database file.
    std::string Sql(const std::string& query) {
        // A separate process reads the file, so it sees only what has really been written. A value
        // comes back with a newline ("0\n"), no row as "".
        const testsupport::ExecResult r = testsupport::RunProcess({"sqlite3", db.FileName(), query});
        EXPECT_TRUE(r.Ok()) << r.Describe();
        return r.out;
    }
    std::string Emailed(const char* mac) {
        return Sql("SELECT EMAILED FROM DEVICE WHERE HWADDR = '" + net::HWAddrToStr(Mac(mac), ':') + "'");
    }
    std::string SavedNextRescan() { return Sql("SELECT VALUE FROM CONFIG WHERE NAME = 'GenNextRescan'"); }
    // Ends in a newline to match Sql's output: At(14, 9, 30) gives "2026-12-14 09:30:00\n".
    static std::string FileDateTime(rtl::TDateTime value) {
        const rtl::TDateTimeParts p = rtl::DecodeDateTime(value);
        char text[32] = {};
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d\n", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                      p.Second);
        return text;
    }

    // The queue is swapped out first, so a call that queues another does not alter the vector
    // being walked; the new one waits for the next RunQueued.
    void RunQueued() {
        std::vector<std::function<void()>> calls;
        calls.swap(queued);
        for (auto& call : calls) call();
    }

    // ---- TScanListSide ----
    void ClearList() override { items.clear(); }
    const TFoundDeviceItem* FindByAddress(const net::TIPAddr& address) const override {
        for (const auto& item : items)
            if (item->Address == address) return item.get();
        return nullptr;
    }
    // Keeps one row per address: a device found again takes over its old row's place, and pointers
    // to the replaced item end there.
    void PutItem(std::unique_ptr<TFoundDeviceItem> item) override {
        for (auto& listed : items)
            if (listed->Address == item->Address) {
                listed = std::move(item);
                return;
            }
        items.push_back(std::move(item));
    }
    void ShowScanRunning() override {}
    void ShowScanIdle() override {}
    void RefreshStatus() override {}
    void ShowError(const std::string& text) override { events.push_back("error box " + text); }
    void Notice(TNoticeTopic, const std::string& text) override { events.push_back("notice " + text); }
    void AlertUnknownDevices(const net::TIPAddrList& seen) override { Alerts().AlertUnknownDevices(seen); }
    void SaveSettings() override {
        // Qualified because this method's own name hides the free function.
        app::SaveSettings(db, settings, nullptr);
        ++saves;
    }

    // ---- TAlertWindowSide ----
    std::vector<const TFoundDeviceItem*> ListedDevices() const override {
        std::vector<const TFoundDeviceItem*> listed;
        for (const auto& item : items) listed.push_back(item.get());
        return listed;
    }
    widgets::TForm* AlertOwner() override { return ownerForm; }
    widgets::TCustomImageList* AlertImages() override { return nullptr; }
    void RestoreAndShow() override { events.push_back("restore and show"); }
    void SelectFirstUnknown() override { events.push_back("select first unknown"); }
    // Kept apart from events, so status-line texts do not disturb the order of alerts a test
    // compares.
    void SetAlertNotice(const std::string& text) override { notices.push_back(text); }

    // ---- TAlertPopupSide ----
    void CloseOpenPopups() override {
        events.push_back("close pop-ups");
        for (TRigPopup& popup : popups) popup.open = false;
    }
    void ShowPopup(const TAlertPopupContent& content, std::function<void()> onClose) override {
        std::string line = "pop-up " + rtl::Format(content.TitleFormat, content.Product, content.Count);
        for (const TDevicePair& device : content.Devices) line += " | " + device.Ip + " " + device.Mac;
        events.push_back(line);
        popups.push_back({content, std::move(onClose), true});
    }

    // Must stay above db: members are built in declaration order, and db's file lies in this
    // folder.
    testsupport::TempFolder folder{"qv-alerts"};
    rtl::TDateTime now = At(14, 9, 30);
    TMainSettings settings;
    TRigIfList adapters;
    TRigRunner runner;
    core::TDeviceDict catalog;
    core::TPartialList partial;
    core::TDatabase db;
    std::unique_ptr<TMainScanDriver> driver;
    TAlertSystem system;
    std::unique_ptr<TUnknownDeviceAlerts> alerts;
    widgets::TForm* ownerForm = nullptr;
    TAlertPopupSide* popupSide = this;  // the recording one, or real windows

    std::vector<std::unique_ptr<TFoundDeviceItem>> items;
    std::vector<std::string> events;
    std::vector<std::string> notices;
    std::vector<TRigEmail> emails;
    std::vector<TRigPopup> popups;
    std::vector<std::function<void()>> queued;
    int saves = 0;
};

}  // namespace quenvail::app::testing
