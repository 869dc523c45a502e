#pragma once
// The main window made in the test's own process on GTK, for the window's tests: a
// notification icon of the test's own (or the desktop's), the alerts' sound and program
// recorded, message boxes answered, and a window that scans on the test's clock with a
// probe runner that records each scan.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GUI.MainView.h"
#include "app/GUI.MainView.Scan.h"
#include "app/views/GUI.Common.h"
#include "app/views/GUI.MessageBox.h"
#include "app/views/tests/BoxesClosed.h"
#include "core/i18n/Core.Lang.h"
#include "core/catalog/Core.Database.h"
#include "core/probe/Core.ScanDriver.h"
#include "net/addr/Core.Formatter.h"
#include "net/system/tests/TestIfList.h"
#include "platform/widgets/Widgets.TrayIcon.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "platform/widgets/tests/WidgetTestHelpers.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app::testing {

// The dictionary for one test (the window builds its Language menu and translates every
// window it shows with it); English again afterwards.
struct TLanguageStarted {
    const bool started = core::Lang == nullptr;
    TLanguageStarted() { core::StartLanguage(); }
    ~TLanguageStarted() {
        if (started)
            core::StopLanguage();
        else
            core::Lang->SetLanguage("English");
    }
};

class TTestTrayIcon final : public widgets::TCustomTrayIcon {
public:
    using TCustomTrayIcon::TCustomTrayIcon;
    void SetVisible(bool value) override { visible_ = value; }
    void SetTitle(const std::string& title) override { Title = title; }
    void SetShowCaption(const std::string& caption) override { ShowCaption = caption; }
    std::string Title, ShowCaption;

protected:
    void IconChanged() override {}
};

class TMainWindowRig : public ::testing::Test {
protected:
    void SetUp() override {
        QUENVAIL_REQUIRE_GTK();
        // The settings the window finds: the icon in use and no DHCP listener in the test's
        // process (no adapter chosen either, so nothing scans).
        core::TDatabase& db = core::GetDatabase();
        db.SetConfigBoolean("GenMinToTray", true);
        db.SetConfigBoolean("AdvDhcpMonitor", false);
    }

    // A window on the settings above, its icon the test's and the notification area as
    // trayOffered says.
    std::unique_ptr<TfmQVLMain> MakeWindow(bool hiddenStart,
                                           const std::function<void(TMainWindowOptions&)>& adjust = nullptr) {
        TMainWindowOptions options;
        options.HiddenStart = hiddenStart;
        if (!desktopTrayIcon_) {
            options.MakeTrayIcon = [this](widgets::TComponent* owner) {
                auto icon = std::make_unique<TTestTrayIcon>(owner);
                icon_ = icon.get();
                return icon;
            };
            options.TraySupported = [this] { return trayOffered_; };
        }
        options.AlertSystem.PlaySound = [this](const std::string& path) {
            sounds_.push_back(path);
            return true;
        };
        options.AlertSystem.Spawn = [this](const std::vector<std::string>& argv, std::string&) {
            spawned_.push_back(argv);
            return true;
        };
        if (adjust) adjust(options);
        return std::make_unique<TfmQVLMain>(std::move(options));
    }

    testsupport::TempFolder folder_{"qv-main-window"};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", folder_ / "data"};
    bool trayOffered_ = true;
    bool desktopTrayIcon_ = false;  // the desktop's own icon in place of the test's
    TTestTrayIcon* icon_ = nullptr;
    std::vector<std::string> sounds_;
    std::vector<std::vector<std::string>> spawned_;
};

inline std::unique_ptr<TFoundDeviceItem> Device(const char* address, const char* mac) {
    auto item = std::make_unique<TFoundDeviceItem>();
    item->Address = net::StrToIPAddr(address);
    item->HWAddr = net::StrToHWAddrValue(mac);
    return item;
}

// Answers every message box with its close box, keeping its text.
using TBoxesAnswered = TBoxesClosed;

// The probing side of a window that scans: each scan's addresses, ended by the test.
class TWindowRunner final : public TProbeRunner {
public:
    std::vector<std::vector<net::TIPAddr>> scans;
    void Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings&,
              std::shared_ptr<const core::TDnsTable>) override {
        scans.push_back(targets.ToVector());
    }
    void Add(const net::TIPAddr& target) override { scans.back().push_back(target); }
    void StopNow() override {}
};

// A window on adapter eth0 (10.9.1.2/24) whose scans the runner records, on the test's
// clock, with a scheduled scan due and the start-up done.
struct TScanningWindow {
    rtl::TDateTime now = 46000.5;
    TWindowRunner* runner = nullptr;
    std::unique_ptr<TfmQVLMain> form;

    explicit TScanningWindow(
        const std::function<std::unique_ptr<TfmQVLMain>(const std::function<void(TMainWindowOptions&)>&)>& make) {
        form = make([this](TMainWindowOptions& options) {
            options.System.ReadAdapters = [] {
                auto list = std::make_unique<net::testing::TTestIfList>();
                list->Adapter("eth0", "00:00:5E:00:53:01", "10.9.1.2", "255.255.255.0");
                return list;
            };
            options.System.ReadDnsServers = [](net::TIfList&) { return core::TDnsTable{}; };
            options.System.Now = [this] { return now; };
            auto recording = std::make_unique<TWindowRunner>();
            runner = recording.get();
            options.Runner = std::move(recording);
        });
        EXPECT_TRUE(widgets::testing::RunUntil([this] { return form->IsStartupComplete(); }));
        TMainSettings& settings = form->Settings();
        settings.GenIfName = "eth0";
        settings.GenRescanFreq = 10;
        settings.GenNextRescan = now - 1.0 / 1440;  // a minute ago
    }
    // The main window's timer has started one more scan (it ticks every half second).
    bool TimerScanned(size_t count) {
        return widgets::testing::RunUntil([&] { return runner->scans.size() >= count; }, std::chrono::seconds(5));
    }
    void Found(const char* address, const char* mac) {
        core::TScanResult result;
        result.Target = net::StrToIPAddr(address);
        result.HWAddr = net::StrToHWAddrValue(mac);
        result.Flags = 3;
        result.PingTime = 2;
        form->Scanner().WorkerDone(result);
    }
};

}  // namespace quenvail::app::testing
