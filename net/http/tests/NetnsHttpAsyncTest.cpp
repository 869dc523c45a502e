// The asynchronous HTTP client against real servers in a network namespace: nginx on the
// three web ports a device probe asks, and a python3 server for the answers nginx will
// not give (trickled, chunked, cut by a close, the request head echoed).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "net/http/Wirelo.Http.Async.h"
#include "net/http/tests/NginxPeer.h"
#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

// The address goes into the nginx listen lines and the python3 server's argument, but the expected
// Host line and error texts below spell it out again, so a change here has to be made there as
// well.
constexpr const char* kAsyncServer = "10.77.44.2";
const std::string kAsyncBase = std::string("http://") + kAsyncServer;

// With done and failed both false the exchange never ended, because the pump ran into its limit. A
// test that expects either end therefore fails on a hang too.
struct Outcome {
    bool done = false;
    bool failed = false;
    int32_t status = 0;
    std::string body;
    std::string error;
    uint64_t elapsedMs = 0;
};

using Configure = std::function<void(TWireloHttpAsync&)>;

// Records how the client's one request ends, starts it and pumps the engine until it ends
// or the limit passes.
Outcome RunExchange(TWireloAsyncEngine& engine, TWireloHttpAsync& http, const std::function<void()>& start,
                    uint64_t limitMs) {
    // The handlers set below hold references to this local and stay installed on http after the
    // return. A caller must not service the client again afterwards; neither caller here does.
    Outcome out;
    const auto record = [&](TWireloHttpAsyncRequest* r) {
        out.status = r->StatusCode();
        out.body = r->BodyText();
        out.error = r->ErrorText();
    };
    http.OnDone = [&](TWireloHttpAsyncRequest* r) {
        out.done = true;
        record(r);
    };
    http.OnError = [&](TWireloHttpAsyncRequest* r) {
        out.failed = true;
        record(r);
    };
    // The clock starts before start(), and the handlers are already in place, so a request that
    // ends inside start() is still recorded and its time counted.
    const uint64_t begin = GetTickCount64();
    start();
    while (!out.done && !out.failed && GetTickCount64() - begin < limitMs) {
        // The value Service returns bounds the next Poll, but never above 100: 30 gives Poll(30),
        // 5000 gives Poll(100). The cap lets the loop look at limitMs about every 100 ms even when
        // the client has nothing due, and keeps the value within int.
        const uint32_t wait = http.Service(GetTickCount64());
        // Service can end the request itself, for instance on a time-out. Leaving here spares one
        // more Poll, which would add up to 100 ms to elapsedMs.
        if (out.done || out.failed) break;
        engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 100)));
    }
    out.elapsedMs = GetTickCount64() - begin;
    return out;
}

// SetUp builds only the two hosts and their link. Each test calls StartWebServers itself and wraps
// it in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT inside a helper only leaves the helper
// and the test would go on without servers.
class NetnsHttpAsync : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link({"client", {"10.77.44.1/24"}}, {"server", {std::string(kAsyncServer) + "/24"}});
    }

    void StartWebServers() {
        // Each port gets the same block except for its title, so a page tells which port sent it.
        // The body of /big is exactly 1000 bytes, the number the size cap tests are built around.
        std::string servers;
        for (const char* port : {"80", "8000", "8080"})
            servers += std::string("  server {\n    listen ") + kAsyncServer + ":" + port +
                       ";\n    location = /big { return 200 \"" + std::string(1000, 'b') +
                       "\"; }\n    location / { default_type text/html; return 200 "
                       "\"<html><head><title>Port " + port + " page</title></head></html>\"; }\n  }\n";
        // These are the ports of the loop above; the two lists have to change together.
        StartNginx(*lab_, "server", servers, {80, 8000, 8080});

        const std::string script = lab_->TempDir() + "/server.py";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before python3 starts. The server reads up to the blank line and picks the
        // answer by the exact path; an unlisted path, query included, gets back the bytes read so
        // far. Chunk sizes are hexadecimal: 64 announces 100 bytes, and 20 such chunks make 2000.
        std::ofstream(script) << R"PY(import socket, sys, threading, time
def handle(conn):
    try:
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        path = data.split(b' ')[1]
        if path == b'/slow':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n')
            for _ in range(100):
                time.sleep(1)
                conn.sendall(b'x')
        elif path == b'/steady':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n')
            for _ in range(6):
                time.sleep(0.25)
                conn.sendall(b's')
        elif path == b'/chunked':
            conn.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n')
            for _ in range(20):
                conn.sendall(b'64;n=1\r\n' + b'c' * 100 + b'\r\n')
            conn.sendall(b'0\r\nX-T: 1\r\n\r\n')
        elif path == b'/close':
            conn.sendall(b'HTTP/1.0 200 OK\r\nServer: t\r\n\r\nbody until close')
        elif path == b'/cut':
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly part')
        else:
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % len(data) + data)
    except OSError:
        pass
    finally:
        conn.close()
srv = socket.create_server((sys.argv[1], int(sys.argv[2])))
while True:
    c, _ = srv.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
)PY";
        Peer& py = lab_->Spawn("server", {kPython3, script, kAsyncServer, "9000"});
        // Spawn does not mean that the script is listening yet. Without this wait the first
        // request could be refused.
        ASSERT_TRUE(lab_->WaitForTcpPort(py, 9000)) << py.Output();
    }

    // One request from a thread in the client's namespace, pumped until it ends (bounded).
    Outcome Fetch(const std::string& url, const Configure& configure = {}, const std::string& method = "GET",
                  const std::string& body = "") {
        // A socket belongs to the network namespace of the thread that creates it, so the engine
        // and the client are built inside the lambda. The engine comes first because the client
        // holds a pointer to it and has to be destroyed before it.
        return lab_->RunIn("client", [&] {
            TWireloAsyncEngine engine;
            TWireloHttpAsync http(&engine);
            if (configure) configure(http);
            // The 15 s limit lies well above the time limits the tests configure, so the client's
            // own time-out ends the exchange first. A content type is passed only along with a
            // body.
            return RunExchange(
                engine, http, [&] { http.Request(method, url, body, body.empty() ? "" : "text/plain"); }, 15000);
        });
    }

    std::unique_ptr<NetnsLab> lab_;
};

}  // namespace

TEST_F(NetnsHttpAsync, FetchesThePagesOfTheThreeWebPortsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartWebServers());
    const auto results = lab_->RunIn("client", [&] {
        TWireloAsyncEngine engine;
        TWireloHttpAsync http(&engine);
        // All three limits are shorter than the 10 s of the loop below, so a port that hangs ends
        // with the client's own error text in the results.
        http.ConnectTimeout = 1000;
        http.Timeout = 2000;
        http.TotalTimeout = 4000;
        std::map<int64_t, Outcome> out;
        http.OnDone = [&](TWireloHttpAsyncRequest* r) {
            Outcome& o = out[r->Tag];
            o.done = true;
            o.status = r->StatusCode();
            o.body = r->BodyText();
        };
        http.OnError = [&](TWireloHttpAsyncRequest* r) {
            Outcome& o = out[r->Tag];
            o.failed = true;
            o.error = r->ErrorText();
        };
        // The tag is set on the request that Get returns, so the handlers must not run before Get
        // is back; a result filed earlier would land under another key.
        for (int port : {80, 8000, 8080}) http.Get(kAsyncBase + ":" + std::to_string(port) + "/")->Tag = port;
        const uint64_t start = GetTickCount64();
        // Service runs first, as the argument of Poll, and its result bounds the wait as in
        // RunExchange.
        while (http.PendingCount() > 0 && GetTickCount64() - start < 10000)
            engine.Poll(static_cast<int>(std::min<uint32_t>(http.Service(GetTickCount64()), 100)));
        // Every turn of the loop ends with Poll, so one more Service lets the client act on what
        // the last Poll brought in.
        http.Service(GetTickCount64());
        // EXPECT is used because the lambda returns a value, and a failed ASSERT needs a function
        // returning void.
        EXPECT_EQ(http.PendingCount(), 0u);
        return out;
    });
    ASSERT_EQ(results.size(), 3u);
    for (const auto& [port, o] : results) {
        EXPECT_TRUE(o.done) << port << ": " << o.error;
        EXPECT_EQ(o.status, 200) << port;
        EXPECT_EQ(o.body, "<html><head><title>Port " + std::to_string(port) + " page</title></head></html>") << port;
    }
}

TEST_F(NetnsHttpAsync, SendsTheRequestHeadAndTakesEveryFraming) {
    ASSERT_NO_FATAL_FAILURE(StartWebServers());
    const std::string base = kAsyncBase + ":9000";

    Outcome echo = Fetch(base + "/echo?a=1", [](TWireloHttpAsync& http) {
        http.UserAgent = "Probe/2";
        http.User = "admin";
        http.Password = "pw";
    });
    ASSERT_TRUE(echo.done) << echo.error;
    // The whole head is compared, so the order of the header lines and the single blank line at
    // the end count as well.
    EXPECT_EQ(echo.body,
              "GET /echo?a=1 HTTP/1.1\r\nHost: 10.77.44.2:9000\r\nConnection: close\r\nUser-Agent: Probe/2\r\n"
              "Authorization: Basic YWRtaW46cHc=\r\n\r\n");
    // The URL's own credentials come first; a body goes after the head.
    echo = Fetch("http://u:p@10.77.44.2:9000/post", {}, "POST", "data=1");
    ASSERT_TRUE(echo.done) << echo.error;
    // The server echoes what it had read when the blank line arrived. The body may come in a later
    // segment and be absent from the echo, so only parts of the head are looked for.
    EXPECT_NE(echo.body.find("POST /post HTTP/1.1\r\n"), std::string::npos) << echo.body;
    EXPECT_NE(echo.body.find("Content-Type: text/plain\r\nContent-Length: 6\r\nAuthorization: Basic dTpw\r\n"),
              std::string::npos)
        << echo.body;

    const Outcome chunked = Fetch(base + "/chunked");
    EXPECT_TRUE(chunked.done) << chunked.error;
    // The chunk extension ";n=1" and the trailer line after the last chunk must not show up in the
    // body.
    EXPECT_EQ(chunked.body, std::string(2000, 'c'));

    const Outcome close = Fetch(base + "/close");
    EXPECT_TRUE(close.done) << close.error;
    // This answer has no length and no chunks, so here the close is the regular end of the body.
    EXPECT_EQ(close.body, "body until close");

    // Content-Length promises 50 bytes and 9 arrive. The same close that completes /close is an
    // error here, and the partial bytes are not handed out.
    const Outcome cut = Fetch(base + "/cut");
    EXPECT_TRUE(cut.failed);
    EXPECT_EQ(cut.error, "HTTP: connection closed before the response was complete");
    EXPECT_EQ(cut.body, "");

    // Each byte re-arms the idle time-out: six bytes at 250 ms pass a 700 ms Timeout.
    const Outcome steady = Fetch(base + "/steady", [](TWireloHttpAsync& http) { http.Timeout = 700; });
    EXPECT_TRUE(steady.done) << steady.error;
    EXPECT_EQ(steady.body, "ssssss");
    // Six pauses of 250 ms take about 1500 ms. More than 1000 shows that the exchange really
    // outlasted the 700 ms limit.
    EXPECT_GT(steady.elapsedMs, 1000u);
}

TEST_F(NetnsHttpAsync, ReportsConnectTimeoutAndCapFailures) {
    ASSERT_NO_FATAL_FAILURE(StartWebServers());

    // Nothing listens on port 81, so the server's kernel refuses at once; 111 is ECONNREFUSED on
    // Linux.
    const Outcome closed = Fetch(kAsyncBase + ":81/");
    EXPECT_TRUE(closed.failed);
    EXPECT_EQ(closed.error, "HTTP: cannot connect to 10.77.44.2:81 [111]: " + SysErrorText(111));

    // A trickle of one byte a second ends at the configured total, not at the idle limit.
    const Outcome slow = Fetch(kAsyncBase + ":9000/slow", [](TWireloHttpAsync& http) { http.TotalTimeout = 1500; });
    EXPECT_TRUE(slow.failed);
    EXPECT_EQ(slow.error, "HTTP: the exchange timed out");
    EXPECT_GE(slow.elapsedMs, 1500u);
    // The upper bound leaves a second for a loaded machine, yet is far below the 100 s the full
    // trickle would take.
    EXPECT_LT(slow.elapsedMs, 2500u);
    EXPECT_EQ(slow.body, "");

    // An address that never answers: the total caps the connect attempt as well.
    const Outcome silent = Fetch("http://10.77.44.99/", [](TWireloHttpAsync& http) { http.TotalTimeout = 800; });
    EXPECT_TRUE(silent.failed);
    EXPECT_EQ(silent.error, "HTTP: the exchange timed out");
    EXPECT_GE(silent.elapsedMs, 800u);
    EXPECT_LT(silent.elapsedMs, 1800u);
    // Without a total, the connect time-out ends the attempt; there is no other address.
    const Outcome noAnswer = Fetch("http://10.77.44.99/", [](TWireloHttpAsync& http) { http.ConnectTimeout = 300; });
    EXPECT_TRUE(noAnswer.failed);
    EXPECT_EQ(noAnswer.error, "HTTP: no answer from 10.77.44.99:80");

    // A chunked answer announces no total, so the cap can only strike while the 2000 bytes come
    // in. The next case has a Content-Length of 1000 against a cap of 999 and fails with a
    // different text.
    const Outcome capped = Fetch(kAsyncBase + ":9000/chunked", [](TWireloHttpAsync& http) { http.MaxBodySize = 1000; });
    EXPECT_TRUE(capped.failed);
    EXPECT_EQ(capped.error, "HTTP: body exceeds 1000 bytes");
    const Outcome announced = Fetch(kAsyncBase + ":8080/big", [](TWireloHttpAsync& http) { http.MaxBodySize = 999; });
    EXPECT_TRUE(announced.failed);
    EXPECT_EQ(announced.error, "HTTP: Content-Length exceeds 999 bytes");
    // The cap is inclusive: 1000 bytes pass a limit of 1000.
    const Outcome fits = Fetch(kAsyncBase + ":8080/big", [](TWireloHttpAsync& http) { http.MaxBodySize = 1000; });
    EXPECT_TRUE(fits.done) << fits.error;
    EXPECT_EQ(fits.body, std::string(1000, 'b'));
}

TEST_F(NetnsHttpAsync, TriesTheNextAddressWhenTheFirstDoesNotAnswer) {
    ASSERT_NO_FATAL_FAILURE(StartWebServers());
    // The name has a dead address first, then the server (equally close to the client, so
    // the resolver keeps the order of the file). The lookup runs in a child
    // process inside the namespace, which sees the namespace's own hosts file; no name
    // server answers there, so nothing is asked outside.
    const std::filesystem::path folder = std::filesystem::path("/etc/netns") / lab_->Namespace("client");
    lab_->SetResolvConf("client", std::string("nameserver ") + kAsyncServer + "\n");
    // The stream creates the file but not its folder, which has to exist by now. The order of the
    // two web.test lines decides which address is tried first.
    std::ofstream(folder / "hosts") << "127.0.0.1 localhost\n10.77.44.3 web.test\n" << kAsyncServer << " web.test\n";
    // The test name here, in the TEST line and in IsChildFor has to stay the same, and so does the
    // parameter name QV_HOST.
    ExpectChildPassed(RunChildTest(*lab_, "client", "NetnsHttpAsyncChild.DISABLED_TwoAddresses", {{"QV_HOST", "web.test"}}));
}

// The DISABLED_ prefix keeps gtest from running this in a normal pass, and the guard skips it when
// disabled tests are run by hand, where neither the namespace nor the hosts file would be there.
TEST(NetnsHttpAsyncChild, DISABLED_TwoAddresses) {
    if (!IsChildFor("NetnsHttpAsyncChild.DISABLED_TwoAddresses"))
        GTEST_SKIP() << "runs only as the child of TriesTheNextAddressWhenTheFirstDoesNotAnswer";
    const std::string host = ChildParam("QV_HOST");
    TWireloAsyncEngine engine;
    TWireloHttpAsync http(&engine);
    http.ConnectTimeout = 300;
    const Outcome out = RunExchange(engine, http, [&] { http.Get("http://" + host + "/"); }, 10000);
    EXPECT_TRUE(out.done) << out.error;
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "<html><head><title>Port 80 page</title></head></html>");
    // The failure of the first address must leave no error text on a request that succeeded in the
    // end.
    EXPECT_EQ(out.error, "");
    // The dead address uses up the 300 ms ConnectTimeout before the second one is tried; a faster
    // success would mean that the first was skipped.
    EXPECT_GE(out.elapsedMs, 300u) << "the first address should have been tried first";
}
