// The blocking HTTPS client against nginx in a network namespace: certificates from a test
// CA that the client gets as its CA file, a server of an unknown CA, one whose certificate
// names another host, and a self-signed one that only a pin makes usable. nginx answers
// with its connection number, so reuse of one TLS connection is seen from the server. A
// server block with a one-second keep-alive shows the retry after the server dropped an
// idle connection; a python3 listener that never answers shows the total time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/http/Wirelo.Http.Tls.h"
#include "net/http/tests/NginxPeer.h"
#include "net/sockets/tests/LabPki.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::crypto::tls::TWireloTlsServerTrust;
using quenvail::net::testing::LabPki;

namespace {

// The URLs use this literal address, so certificates meant to match the host carry it as an IP
// entry, not as a DNS name.
constexpr const char* kHttpsServer = "10.77.116.2";
constexpr int kShortKeepAlivePort = 12443;  // nginx closes idle connections after 1 s
constexpr int kSilentPort = 13443;          // accepts and never sends a byte
// 1048576 bytes; a TLS record carries at most 16384 bytes of plain text, so the file needs at
// least 64 records.
constexpr size_t kLargeFileSize = 1 << 20;  // many TLS records, never one read

// Plain copies of the client's state, since the client itself is gone once InClient returns.
struct HttpsOutcome {
    bool ok = false;
    int32_t status = 0;
    std::string body;
    std::string error;
};

// SetUp starts one nginx whose ports differ in the certificate they show, and the tests choose a
// case by its port. A test body runs through InClient, which makes the client in the right
// namespace, and sends each request through Call.
class NetnsHttpsClient : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link(Nic("client", {"10.77.116.1/24"}), Nic("server", {std::string(kHttpsServer) + "/24"}));
        pki_ = std::make_unique<LabPki>(lab_->TempDir());
        pki_->Root("ca", "Lab CA");
        pki_->Root("rogue", "Rogue CA");
        // The server and stranger certificates share this entry, so stranger can fail only because
        // of its issuer. The one named other is the reverse: a trusted issuer, but a name that is
        // not the address. Each refusal therefore has a single cause.
        const std::string san = std::string("IP:") + kHttpsServer;
        pki_->Key("server", "P-256");
        pki_->Issue("server", "server", "ca", "lab server", "ec_leaf", san);
        pki_->Key("stranger", "P-256");
        pki_->Issue("stranger", "stranger", "rogue", "lab stranger", "ec_leaf", san);
        pki_->Key("other", "P-256");
        pki_->Issue("other", "other", "ca", "lab other", "ec_leaf", "DNS:other.invalid");
        pki_->Key("device", "P-256");
        // This certificate signs itself and does not name the server's address either, so the pin
        // test passes only if the pin stands in for both checks.
        pki_->SelfSigned("device", "device", "lab device", "ec_leaf", "DNS:device.invalid");

        const std::string www = lab_->TempDir() + "/www";
        std::filesystem::create_directories(www);
        std::ofstream(www + "/large.bin", std::ios::binary | std::ios::trunc) << std::string(kLargeFileSize, 'L');
        // $connection is nginx's serial number of the connection and $connection_requests counts
        // the requests on it. The second request on connection 7, a POST, is answered with
        // "7:2:POST".
        const std::string answer =
            "    location / { return 200 \"$connection:$connection_requests:$request_method\"; }\n"
            "    location = /large.bin { root " + www + "; }\n";
        std::string servers;
        // Ports 443 and 8443 show the same certificate, so they differ in nothing but the port.
        // All pairs must have the same deduced type, int and const char*, for the braced list to
        // compile.
        for (const auto& [port, cert] : {std::pair{443, "server"}, std::pair{8443, "server"}, std::pair{9443, "stranger"},
                                         std::pair{10443, "other"}, std::pair{11443, "device"}}) {
            servers += "  server {\n    listen " + std::string(kHttpsServer) + ":" + std::to_string(port) + " ssl;\n" +
                       "    ssl_certificate " + pki_->Crt(cert) + ";\n    ssl_certificate_key " + pki_->KeyPath(cert) +
                       ";\n" + answer + "  }\n";
        }
        servers += "  server {\n    listen " + std::string(kHttpsServer) + ":80;\n" + answer + "  }\n";
        // Kept out of the loop because it alone sets keepalive_timeout; the other servers keep
        // nginx's longer default, so their idle connections survive the short gaps between two
        // calls.
        servers += "  server {\n    listen " + std::string(kHttpsServer) + ":" + std::to_string(kShortKeepAlivePort) +
                   " ssl;\n    keepalive_timeout 1s;\n    ssl_certificate " + pki_->Crt("server") +
                   ";\n    ssl_certificate_key " + pki_->KeyPath("server") + ";\n" + answer + "  }\n";
        StartNginx(*lab_, "server", servers, {80, 443, 8443, 9443, 10443, 11443, kShortKeepAlivePort});
    }

    // One client per call of run, inside the client's namespace.
    template <class Run>
    auto InClient(const TWireloTlsServerTrust& trust, Run&& run) {
        return lab_->RunIn("client", [&] {
            // The client lives for one call of run. Connections are reused between requests inside
            // run, but not from one InClient to the next.
            TWireloHttpsClient client(trust);
            client.KeepAlive = true;
            return run(client);
        });
    }

    static HttpsOutcome Call(TWireloHttpsClient& client, const std::string& method, const std::string& url,
                        const std::string& body = "") {
        // The reset comes first so that nothing of the previous request is carried over; the
        // content type and body of this call are set after it.
        client.ResetRequest();
        client.ContentType = body.empty() ? "" : "application/json";
        // Body is both input and output: it holds the request body before Execute and the response
        // after it. It has to be assigned on every call, even when empty, or the last response
        // could be sent as the next request body.
        client.Body = body;
        HttpsOutcome out;
        out.ok = client.Execute(method, url);
        out.status = client.StatusCode();
        out.body = client.Body;
        out.error = client.ErrorText();
        return out;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<LabPki> pki_;
};

// True once the kept connection to the port sits in CLOSE-WAIT on the client: the server's
// end of it has arrived, the socket itself is still open in the client.
bool ServerClosedKeptConnection(NetnsLab& lab, int port) {
    // The H option drops the header line, so any output at all means a matching socket; n keeps
    // ports numeric. The command has to run in the client's namespace, where the client's end of
    // the connection is.
    const ExecResult r = lab.Exec("client", {"ss", "-Htn", "state", "close-wait", "dport", "=",
                                             ":" + std::to_string(port)});
    return r.Ok() && !r.out.empty();
}

// No location is named /id, so the request falls to "location /" and gets the connection answer.
std::string Url(int port) { return "https://" + std::string(kHttpsServer) + ":" + std::to_string(port) + "/id"; }

// "<connection>:<request on it>:<method>" -> the connection number.
std::string ConnectionOf(const HttpsOutcome& out) { return out.body.substr(0, out.body.find(':')); }

}  // namespace

TEST_F(NetnsHttpsClient, TwoPostsShareOneVerifiedConnectionAndAnotherPortGetsItsOwn) {
    const auto outs = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
        std::vector<HttpsOutcome> v;
        v.push_back(Call(client, "POST", Url(443), "{\"a\":1}"));
        v.push_back(Call(client, "POST", Url(443), std::string(9000, 'x')));
        v.push_back(Call(client, "GET", Url(8443)));
        return v;
    });
    ASSERT_EQ(outs.size(), 3u);
    for (const HttpsOutcome& out : outs) {
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.status, 200) << out.body;
    }
    EXPECT_EQ(outs[0].body.substr(outs[0].body.find(':')), ":1:POST");
    // The same connection number with a request count of 2 proves the reuse from the server's
    // side.
    EXPECT_EQ(outs[1].body, ConnectionOf(outs[0]) + ":2:POST");
    EXPECT_EQ(outs[2].body.substr(outs[2].body.find(':')), ":1:GET");
    // Host and certificate are the same on both ports, so a kept connection has to be matched by
    // port as well.
    EXPECT_NE(ConnectionOf(outs[2]), ConnectionOf(outs[0]));
}

TEST_F(NetnsHttpsClient, RefusedServersFailWithTheVerificationText) {
    struct Case {
        const char* name;
        int port;
        std::string expected;  // part of the error
    };
    const Case cases[] = {
        {"unknown CA", 9443, "not trusted"},
        {"certificate for another host", 10443, std::string("is not valid for the host \"") + kHttpsServer + "\""},
        {"self-signed without a pin", 11443, "not trusted"},
    };
    // Each case gets a new client, so no connection or state from one refusal can influence the
    // next.
    for (const Case& c : cases) {
        const HttpsOutcome out = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
            HttpsOutcome o = Call(client, "GET", Url(c.port));
            // Asked inside the lambda, while the client still exists. A connection whose peer
            // failed verification must not be kept for reuse.
            EXPECT_FALSE(client.HasConnection()) << c.name;
            return o;
        });
        EXPECT_FALSE(out.ok) << c.name;
        // rfind with position 0 matches only at the start, so this checks for the prefix.
        EXPECT_EQ(out.error.rfind("TLS: ", 0), 0u) << c.name << ": " << out.error;
        EXPECT_NE(out.error.find(c.expected), std::string::npos) << c.name << ": " << out.error;
    }
}

TEST_F(NetnsHttpsClient, PinMakesASelfSignedServerUsable) {
    const HttpsOutcome out = InClient(pki_->Pinned("device"),
                                 [&](TWireloHttpsClient& client) { return Call(client, "GET", Url(11443)); });
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body.substr(out.body.find(':')), ":1:GET");
}

TEST_F(NetnsHttpsClient, PlainHttpStillWorksOnTheHttpsClient) {
    const HttpsOutcome out = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
        // Port 80 has no certificate; the same client and trust settings must leave a plain
        // exchange alone.
        return Call(client, "GET", std::string("http://") + kHttpsServer + "/");
    });
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.body.substr(out.body.find(':')), ":1:GET");
}

TEST_F(NetnsHttpsClient, ConnectionTheServerClosedWhileIdleIsReplacedSilently) {
    struct Seen {
        HttpsOutcome first, second;
        bool heldAfterFirst = false;
        bool closedByServer = false;
    };
    const Seen seen = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
        Seen s;
        s.first = Call(client, "GET", Url(kShortKeepAlivePort));
        // Read before the wait: without a kept connection, a new one for the second request would
        // prove nothing.
        s.heldAfterFirst = client.HasConnection();
        // The second request must not go out before the server's close has arrived, or it could
        // still be served on the old connection. Five seconds leave room beyond the 1 s
        // keep-alive.
        s.closedByServer = NetnsLab::WaitUntil([&] { return ServerClosedKeptConnection(*lab_, kShortKeepAlivePort); },
                                               std::chrono::seconds(5));
        s.second = Call(client, "GET", Url(kShortKeepAlivePort));
        return s;
    });
    ASSERT_TRUE(seen.first.ok) << seen.first.error;
    EXPECT_EQ(seen.first.body.substr(seen.first.body.find(':')), ":1:GET");
    EXPECT_TRUE(seen.heldAfterFirst);
    ASSERT_TRUE(seen.closedByServer) << "nginx did not close the idle connection";
    ASSERT_TRUE(seen.second.ok) << seen.second.error;
    EXPECT_EQ(seen.second.status, 200);
    EXPECT_EQ(seen.second.body.substr(seen.second.body.find(':')), ":1:GET");
    // The count of 1 together with another connection number shows that a new connection was
    // opened, while the caller saw only a success.
    EXPECT_NE(ConnectionOf(seen.second), ConnectionOf(seen.first));
}

// A cancel leaves TLS records of the body unread: the connection must go with them, and
// closing it must neither block nor spoil the next exchange.
TEST_F(NetnsHttpsClient, CancelInsideATlsBodyDropsTheConnection) {
    struct Seen {
        HttpsOutcome cancelled, next;
        int progressCalls = 0;
        // Starts as true, so the check below passes only if HasConnection was read and said no.
        bool heldAfterCancel = true;
    };
    const Seen seen = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
        Seen s;
        // The first call already cancels. The total comes from the announced length, and received
        // below total shows that the body was still under way.
        client.OnProgress = [&](TWireloHttpClient&, int64_t total, int64_t received, bool& cancel) {
            ++s.progressCalls;
            EXPECT_EQ(total, static_cast<int64_t>(kLargeFileSize));
            EXPECT_LT(received, total);
            cancel = true;
        };
        s.cancelled = Call(client, "GET", "https://" + std::string(kHttpsServer) + "/large.bin");
        s.heldAfterCancel = client.HasConnection();
        // The handler refers to the local s and would also cancel the next request, so it is
        // removed before that one.
        client.OnProgress = nullptr;
        s.next = Call(client, "GET", Url(443));
        return s;
    });
    EXPECT_FALSE(seen.cancelled.ok);
    EXPECT_EQ(seen.cancelled.error, "request cancelled");
    EXPECT_EQ(seen.progressCalls, 1);
    EXPECT_FALSE(seen.heldAfterCancel);
    ASSERT_TRUE(seen.next.ok) << seen.next.error;
    EXPECT_EQ(seen.next.body.substr(seen.next.body.find(':')), ":1:GET");
}

TEST_F(NetnsHttpsClient, TotalTimeoutEndsAHandshakeTheServerNeverAnswers) {
    // The held list keeps a reference to every accepted socket. Without it python would close each
    // one when conn is reassigned or dropped, and the client would see a closed connection instead
    // of silence.
    const char* script = R"PY(
import socket, sys
srv = socket.create_server((sys.argv[1], int(sys.argv[2])))
held = []
while True:
    conn, _ = srv.accept()
    held.append(conn)
)PY";
    Peer& silent = lab_->Spawn("server", {kPython3, "-c", script, kHttpsServer, std::to_string(kSilentPort)});
    ASSERT_TRUE(lab_->WaitForTcpPort(silent, kSilentPort)) << silent.Output();

    struct Timed {
        HttpsOutcome out;
        double seconds = 0;
    };
    const Timed timed = InClient(pki_->TrustOnly("ca"), [&](TWireloHttpsClient& client) {
        // The TCP connect succeeds, so only the total limit can end the wait for a handshake
        // answer. The checks below allow 2.5 to 6 s around the 3 s set here.
        client.TotalTimeout = 3000;
        const auto start = std::chrono::steady_clock::now();
        Timed t;
        t.out = Call(client, "GET", Url(kSilentPort));
        t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(client.HasConnection());
        return t;
    });
    EXPECT_FALSE(timed.out.ok);
    EXPECT_GE(timed.seconds, 2.5);
    EXPECT_LE(timed.seconds, 6.0);
    // The layer that runs out of time names it: the TLS transport mid-handshake ("timed
    // out") or the client between its steps ("total timeout").
    const bool namesTheTimeout = timed.out.error.find("timed out") != std::string::npos ||
                                 timed.out.error.find("timeout") != std::string::npos;
    EXPECT_TRUE(namesTheTimeout) << timed.out.error;
}
