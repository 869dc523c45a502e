#pragma once
// A two-host lab for the SMTP client's tests: "client" and "server" on one link, a test CA
// with a server certificate for the server's address (P-256 key), and a way to run a
// client inside the client's namespace. Each test starts the mail server it needs in the
// server host (lab().Spawn) with the certificate files Crt("server") and KeyPath("server").

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "net/smtp/Wirelo.Smtp.Sync.h"
#include "net/sockets/tests/LabPki.h"
#include "tests/netns/NetnsLab.h"

namespace quenvail::net::testing {

inline constexpr const char* kSmtpServer = "10.77.125.2";

class SmtpLab : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<testsupport::NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link(testsupport::Nic("client", {"10.77.125.1/24"}),
                   testsupport::Nic("server", {std::string(kSmtpServer) + "/24"}));
        pki_ = std::make_unique<LabPki>(lab_->TempDir());
        pki_->Root("ca", "Mail Lab CA");
        pki_->Key("server", "P-256");
        pki_->Issue("server", "server", "ca", "lab mail server", "ec_leaf", std::string("IP:") + kSmtpServer);
    }

    testsupport::NetnsLab& lab() { return *lab_; }
    LabPki& pki() { return *pki_; }

    // A client for the lab's server that trusts the lab CA; time-outs short enough that a
    // fault shows as a failure rather than a hang.
    std::unique_ptr<TWireloSmtpClient> NewClient(TWireloSmtpSecurity mode, uint16_t port = 0) const {
        auto client = std::make_unique<TWireloSmtpClient>(pki_->TrustOnly("ca"));
        client->Host = kSmtpServer;
        client->Port = port;
        client->SecurityMode = mode;
        client->HeloName = "client.lab";
        client->IoTimeout = 5000;
        client->ConnectTimeout = 5000;
        return client;
    }

    // Runs fn on a thread inside the client's namespace and returns its result.
    template <class F>
    auto InClient(F&& fn) {
        return lab_->RunIn("client", std::forward<F>(fn));
    }

private:
    std::unique_ptr<testsupport::NetnsLab> lab_;
    std::unique_ptr<LabPki> pki_;
};

}  // namespace quenvail::net::testing
