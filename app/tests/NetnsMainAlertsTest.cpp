// The alerts' e-mail against a real mail server (net/smtp/tests/data/lab_smtpd.py) in the
// SMTP lab: an e-mail the server refuses leaves one notice in the status line however
// many scans fail in a row, marks nothing e-mailed, and every scan's schedule is saved.

#include <gtest/gtest.h>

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

class NetnsMainAlerts : public testing::EmailLab {};

TEST_F(NetnsMainAlerts, ARefusedEmailIsOneNoticeAndMarksNothing) {
    const std::string log = lab().TempDir() + "/smtpd";
    std::filesystem::create_directories(log);
    testsupport::Peer& server =
        lab().Spawn("server", {kPython3, testing::SourcePath("net/smtp/tests/data/lab_smtpd.py"), "--host",
                               kSmtpServer, "--listen", "25:plain", "--log", log, "--refuse", "admin@lab.example"});
    ASSERT_TRUE(lab().WaitForTcpPort(server, 25)) << server.Output();

    rtl::MainDispatcher().BindToCurrentThread();
    testing::TAlertRig rig;
    // Made after the rig, so shut down (waiting for its threads) before the rig goes.
    TEmailSender sender;
    sender.SenderName = "Quenvail";
    sender.HourlyLimit = 12;
    int results = 0;
    rig.system.SendEmail = [&](const TEmailSettings& settings, TEmailMessage message, TEmailSendCallback callback,
                               std::shared_ptr<void> tag) {
        // The send thread is started inside the client host and so sends from there.
        InClient([&] {
            sender.SendAsync(
                settings, std::move(message),
                [&results, callback](bool success, const std::string& error, std::shared_ptr<void> t) {
                    callback(success, error, std::move(t));
                    ++results;
                },
                std::move(tag));
            return 0;
        });
    };
    rig.settings.AdvEnableMail = true;
    rig.settings.AdvAutoSmtp = false;
    rig.settings.AdvMailServer = kSmtpServer;
    rig.settings.AdvRecipients = "admin@lab.example";
    rig.settings.AdvEmailOnce = true;

    for (int scan = 1; scan <= 5; ++scan) {
        SCOPED_TRACE(scan);
        rig.now += 1.0 / 24;
        rig.FullScan({{"192.168.7.20", "00:00:5E:00:00:01"}});
        EXPECT_EQ(rig.SavedNextRescan(), testing::TAlertRig::FileDateTime(rig.settings.GenNextRescan));
        ASSERT_TRUE(NetnsLab::WaitUntil(
            [&] {
                rtl::MainDispatcher().RunPending(10);
                return results == scan;
            },
            std::chrono::seconds(20)));
    }
    ASSERT_EQ(rig.notices.size(), 1u) << "five failures, one notice";
    EXPECT_EQ(rig.notices[0].rfind("Email sending failed: ", 0), 0u) << rig.notices[0];
    EXPECT_NE(rig.notices[0].find("550"), std::string::npos) << rig.notices[0];
    EXPECT_EQ(rig.Emailed("00:00:5E:00:00:01"), "0\n");
    EXPECT_FALSE(std::filesystem::exists(log + "/mail-1.eml"));
    EXPECT_EQ(rig.popups.size(), 5u);
}

}  // namespace
}  // namespace quenvail::app
