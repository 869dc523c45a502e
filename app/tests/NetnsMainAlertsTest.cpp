// The alerts' e-mail against a real mail server (net/smtp/tests/data/lab_smtpd.py) in the
// SMTP lab: the e-mail of a scan with two unknown devices as python's mail parser reads it,
// both then marked e-mailed; and an e-mail the server refuses leaves one notice in the
// status line however many scans fail in a row, marks nothing e-mailed, and every scan's
// schedule is saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/email/tests/EmailLab.h"
#include "app/tests/MainAlertsRig.h"
#include "platform/rtl/Rtl.Dispatcher.h"

namespace quenvail::app {
namespace {

using net::testing::kSmtpServer;
using testsupport::kPython3;
using testsupport::NetnsLab;

// The alerts of a rig whose e-mails are sent from inside the client host by a sender like
// the program's; WaitForResults serves the main thread until the given number of results came back.
class NetnsMainAlerts : public testing::EmailLab {
protected:
    void SetUp() override {
        EmailLab::SetUp();
        if (IsSkipped()) return;
        rtl::MainDispatcher().BindToCurrentThread();
        rig_ = std::make_unique<testing::TAlertRig>();
        // Made after the rig, so shut down (waiting for its threads) before the rig goes.
        sender_ = std::make_unique<TEmailSender>();
        sender_->SenderName = "Quenvail";
        sender_->HourlyLimit = 12;
        rig_->system.SendEmail = [this](const TEmailSettings& settings, TEmailMessage message,
                                        TEmailSendCallback callback, std::shared_ptr<void> tag) {
            InClient([&] {
                sender_->SendAsync(
                    settings, std::move(message),
                    [this, callback](bool success, const std::string& error, std::shared_ptr<void> t) {
                        callback(success, error, std::move(t));
                        ++results_;
                    },
                    std::move(tag));
                return 0;
            });
        };
        testing::TAlertRig& rig = *rig_;
        rig.settings.AdvEnableMail = true;
        rig.settings.AdvAutoSmtp = false;
        rig.settings.AdvMailServer = kSmtpServer;
        rig.settings.AdvRecipients = "admin@lab.example";
        rig.settings.AdvEmailOnce = true;
    }
    void TearDown() override {
        sender_.reset();
        rig_.reset();
    }

    void StartServer(const std::string& listen, const std::vector<std::string>& options) {
        log_ = lab().TempDir() + "/smtpd";
        std::filesystem::create_directories(log_);
        std::vector<std::string> argv = {kPython3, testing::SourcePath("net/smtp/tests/data/lab_smtpd.py"), "--host",
                                         kSmtpServer, "--listen", listen, "--log", log_};
        argv.insert(argv.end(), options.begin(), options.end());
        testsupport::Peer& server = lab().Spawn("server", argv);
        ASSERT_TRUE(lab().WaitForTcpPort(server, static_cast<uint16_t>(std::stoi(listen)))) << server.Output();
    }

    bool WaitForResults(int count) {
        return NetnsLab::WaitUntil(
            [&] {
                rtl::MainDispatcher().RunPending(10);
                return results_ == count;
            },
            std::chrono::seconds(20));
    }

    std::unique_ptr<testing::TAlertRig> rig_;
    std::unique_ptr<TEmailSender> sender_;
    int results_ = 0;
    std::string log_;
};

// Over STARTTLS with the lab CA as the extra CA file: one e-mail for the two unknown
// devices, read back by python's mail parser, and both marked e-mailed.
TEST_F(NetnsMainAlerts, TheServerGetsOneEmailListingTheUnknownDevices) {
    ASSERT_NO_FATAL_FAILURE(
        StartServer("587:starttls", {"--cert", pki().Crt("server"), "--key", pki().KeyPath("server")}));
    testing::TAlertRig& rig = *rig_;
    rig.settings.AdvMailConnection = 1;
    rig.settings.ExtraCaFile = pki().Crt("ca");
    rig.MarkKnown("00:00:5E:00:00:09");
    const auto started = std::chrono::steady_clock::now();
    rig.FullScan({{"192.168.7.20", "00:00:5E:00:00:01"}, {"192.168.7.9", "00:00:5E:00:00:09"},
                  {"192.168.7.30", "00:00:5E:00:00:02"}});
    ASSERT_TRUE(WaitForResults(1));
    // From the end of the scan to the server's acceptance, for the record (not a limit).
    RecordProperty("scan_end_to_accepted_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
    EXPECT_TRUE(rig.notices.empty()) << rig.notices.front();
    ASSERT_TRUE(std::filesystem::exists(log_ + "/mail-1.eml"));
    const testing::MailItems items = testing::ReadAlert(log_ + "/mail-1.eml");
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[2], (std::pair<std::string, std::vector<std::string>>{
                            "subject", {"[lab-host] Quenvail has found 2 unrecognised devices!"}}));
    ASSERT_EQ(items[3].first, "body");
    const std::string& body = items[3].second.at(1);
    EXPECT_EQ(body.rfind("192.168.7.20\t00-00-5E-00-00-01\t", 0), 0u) << body;
    EXPECT_NE(body.find("\n192.168.7.30\t00-00-5E-00-00-02\t"), std::string::npos) << body;
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2) << body;
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:01"), "1\n");
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:02"), "1\n");
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:09"), "0\n");
}

TEST_F(NetnsMainAlerts, ARefusedEmailIsOneNoticeAndMarksNothing) {
    ASSERT_NO_FATAL_FAILURE(StartServer("25:plain", {"--refuse", "admin@lab.example"}));
    testing::TAlertRig& rig = *rig_;
    for (int scan = 1; scan <= 5; ++scan) {
        SCOPED_TRACE(scan);
        rig.now += 1.0 / 24;
        rig.FullScan({{"192.168.7.20", "00:00:5E:00:00:01"}});
        EXPECT_EQ(rig.SavedNextRescan(), testing::TAlertRig::FileDateTime(rig.settings.GenNextRescan));
        ASSERT_TRUE(WaitForResults(scan));
    }
    ASSERT_EQ(rig.notices.size(), 1u) << "five failures, one notice";
    EXPECT_EQ(rig.notices[0].rfind("Email sending failed: ", 0), 0u) << rig.notices[0];
    EXPECT_NE(rig.notices[0].find("550"), std::string::npos) << rig.notices[0];
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:01"), "0\n");
    EXPECT_FALSE(std::filesystem::exists(log_ + "/mail-1.eml"));
    EXPECT_EQ(rig.popups.size(), 5u);
}

}  // namespace
}  // namespace quenvail::app
