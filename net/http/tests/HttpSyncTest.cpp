// The blocking HTTP client against a small scripted server on loopback: connection reuse,
// the single retry on a kept connection the server closed, how the body goes out, the
// body cap, cancelling, redirects returned as they are and the schemes it refuses.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/http/Wirelo.Http.Sync.h"
#include "net/sockets/tests/LoopbackPeer.h"

using namespace quenvail::net;
using quenvail::net::testing::Fd;
using quenvail::net::testing::Listen;
using quenvail::net::testing::LocalPort;

namespace {

// One request as the server received it.
struct Received {
    int connection = 0;  // 1 for the first accepted connection
    std::string head;
    std::string body;
};

// What the script does with a request.
struct Reply {
    std::string text;          // sent as is; empty: nothing
    bool closeAfter = false;   // close the connection after sending
};

// Serves connections one after another on its own thread: reads each request (head and
// Content-Length body) and answers it as the script says. Stops when destroyed.
class ScriptedServer {
public:
    using Script = std::function<Reply(const Received&)>;

    explicit ScriptedServer(Script script) : listener_(Listen()), script_(std::move(script)) {
        if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    uint16_t Port() const { return LocalPort(listener_.Get()); }
    int Connections() const { return connections_.load(); }
    std::vector<Received> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    // Waits for fd or the stop signal; false on stop.
    bool Wait(int fd) const {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0) return false;
        return (p[1].revents & POLLIN) == 0;
    }

    void Run() {
        while (Wait(listener_.Get())) {
            Fd connection(::accept(listener_.Get(), nullptr, nullptr));
            if (!connection.Valid()) return;
            const int number = ++connections_;
            Serve(connection.Get(), number);
        }
    }

    void Serve(int fd, int number) {
        std::string pending;
        for (;;) {
            Received request{number, {}, {}};
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                if (!ReadMore(fd, pending)) return;
            }
            request.head = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            const size_t length = ContentLength(request.head);
            while (pending.size() < length) {
                if (!ReadMore(fd, pending)) return;
            }
            request.body = pending.substr(0, length);
            pending.erase(0, length);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            const Reply reply = script_(request);
            if (!reply.text.empty() && ::send(fd, reply.text.data(), reply.text.size(), MSG_NOSIGNAL) < 0) return;
            if (reply.closeAfter) return;
        }
    }

    bool ReadMore(int fd, std::string& pending) const {
        if (!Wait(fd)) return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<size_t>(n));
        return true;
    }

    static size_t ContentLength(const std::string& head) {
        const std::string name = "\r\nContent-Length: ";
        const size_t at = head.find(name);
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + name.size()));
    }

    Fd listener_;
    Script script_;
    int stop_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<Received> requests_;
    std::thread thread_;
};

std::string Ok(const std::string& body, bool keepAlive = true) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

std::string UrlOf(const ScriptedServer& server, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// Records every Write the client makes on the transport it wraps.
class RecordingTransport : public TWireloStreamTransport {
public:
    RecordingTransport(std::unique_ptr<TWireloStreamTransport> inner, std::vector<size_t>& writes)
        : inner_(std::move(inner)), writes_(writes) {}
    size_t Read(uint8_t* buffer, size_t count) override { return inner_->Read(buffer, count); }
    void Write(const uint8_t* buffer, size_t count) override {
        writes_.push_back(count);
        inner_->Write(buffer, count);
    }
    void Close() override { inner_->Close(); }
    bool Connected() const override { return inner_->Connected(); }
    void SetTimeout(int32_t milliseconds) override { inner_->SetTimeout(milliseconds); }

private:
    std::unique_ptr<TWireloStreamTransport> inner_;
    std::vector<size_t>& writes_;
};

class RecordingClient : public TWireloHttpClient {
public:
    std::vector<size_t> Writes;

protected:
    std::unique_ptr<TWireloStreamTransport> CreateTransport(const TWireloUrl& url) override {
        return std::make_unique<RecordingTransport>(TWireloHttpClient::CreateTransport(url), Writes);
    }
};

}  // namespace

TEST(HttpSyncTest, KeepAliveReusesOneConnectionPerHostAndPort) {
    ScriptedServer a([](const Received& r) { return Reply{Ok("a" + r.head.substr(0, r.head.find(' ')))}; });
    ScriptedServer b([](const Received&) { return Reply{Ok("b")}; });
    TWireloHttpClient client;
    client.KeepAlive = true;

    ASSERT_TRUE(client.Execute("GET", UrlOf(a, "/one"))) << client.ErrorText();
    EXPECT_EQ(client.Body, "aGET");
    client.ResetRequest();
    client.Body = "posted";
    ASSERT_TRUE(client.Execute("POST", UrlOf(a, "/two"))) << client.ErrorText();
    EXPECT_EQ(client.Body, "aPOST");
    EXPECT_EQ(a.Connections(), 1);
    ASSERT_EQ(a.Requests().size(), 2u);
    EXPECT_EQ(a.Requests()[1].body, "posted");
    EXPECT_NE(a.Requests()[1].head.find("Connection: keep-alive"), std::string::npos) << a.Requests()[1].head;

    // Another port is another connection; the way back to the first needs a new one too.
    client.ResetRequest();
    ASSERT_TRUE(client.Execute("GET", UrlOf(b))) << client.ErrorText();
    EXPECT_EQ(client.Body, "b");
    client.ResetRequest();
    ASSERT_TRUE(client.Execute("GET", UrlOf(a))) << client.ErrorText();
    EXPECT_EQ(b.Connections(), 1);
    EXPECT_EQ(a.Connections(), 2);
    EXPECT_TRUE(client.HasConnection());
}

TEST(HttpSyncTest, ConnectionIsDroppedWithoutKeepAliveOnEitherSide) {
    // The server refusing persistence wins over the client's wish, and vice versa.
    for (const bool clientKeepAlive : {false, true}) {
        ScriptedServer server([&](const Received&) { return Reply{Ok("x", clientKeepAlive ? false : true)}; });
        TWireloHttpClient client;
        client.KeepAlive = clientKeepAlive;
        ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
        EXPECT_FALSE(client.HasConnection()) << clientKeepAlive;
        ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
        EXPECT_EQ(server.Connections(), 2) << clientKeepAlive;
    }
}

TEST(HttpSyncTest, KeptConnectionClosedByServerCostsOneSilentRetry) {
    // The server answers the first request and then closes, as an idle time-out would.
    ScriptedServer server([](const Received& r) { return Reply{Ok(r.connection == 1 ? "first" : "fresh"), true}; });
    TWireloHttpClient client;
    client.KeepAlive = true;
    // The server's answer does not say "close": the client keeps the connection.
    ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
    ASSERT_TRUE(client.HasConnection());
    client.ResetRequest();
    client.Body = "again";
    ASSERT_TRUE(client.Execute("POST", UrlOf(server))) << client.ErrorText();
    EXPECT_EQ(client.Body, "fresh");
    EXPECT_EQ(client.ErrorText(), "");
    EXPECT_EQ(server.Connections(), 2);
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // The retried request carries its body again.
    EXPECT_EQ(requests.back().connection, 2);
    EXPECT_EQ(requests.back().body, "again");
}

TEST(HttpSyncTest, NoRetryOnAFreshConnectionOrAfterAResponseByte) {
    struct Case {
        const char* name;
        std::string answer;  // to the first request on every connection, then close
    };
    const Case cases[] = {
        {"closed without answer", ""},
        {"closed inside the status line", "HTTP/1.1 20"},
        {"closed inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](const Received&) { return Reply{c.answer, true}; });
        TWireloHttpClient client;
        EXPECT_FALSE(client.Execute("GET", UrlOf(server))) << c.name;
        EXPECT_FALSE(client.ErrorText().empty()) << c.name;
        EXPECT_FALSE(client.HasConnection()) << c.name;
        EXPECT_EQ(server.Requests().size(), 1u) << c.name;
    }
    // On a kept connection, a response cut short after its first byte is not retried.
    ScriptedServer server([](const Received& r) {
        return r.connection == 1 && r.head.find("/second") != std::string::npos
                   ? Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", true}
                   : Reply{Ok("ok")};
    });
    TWireloHttpClient client;
    client.KeepAlive = true;
    ASSERT_TRUE(client.Execute("GET", UrlOf(server, "/first"))) << client.ErrorText();
    EXPECT_FALSE(client.Execute("GET", UrlOf(server, "/second")));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpSyncTest, BodyUpTo8192BytesGoesOutWithTheHeadInOneWrite) {
    ScriptedServer server([](const Received& r) { return Reply{Ok(std::to_string(r.body.size()))}; });
    for (const size_t size : {size_t{0}, size_t{1}, size_t{8192}, size_t{8193}, size_t{100000}}) {
        RecordingClient client;
        client.Body.assign(size, 'q');
        if (size > 0) client.Body.back() = 'z';
        ASSERT_TRUE(client.Execute("POST", UrlOf(server))) << client.ErrorText();
        EXPECT_EQ(client.Body, std::to_string(size));
        ASSERT_EQ(client.Writes.size(), size <= 8192 ? 1u : 2u) << size;
        if (client.Writes.size() == 2) {
            EXPECT_EQ(client.Writes[1], size);
        }
        if (size > 0) {
            EXPECT_EQ(server.Requests().back().body.size(), size);
            EXPECT_EQ(server.Requests().back().body.back(), 'z');
        }
    }
}

TEST(HttpSyncTest, CredentialsOfTheUrlWinOverTheClients) {
    ScriptedServer server([](const Received&) { return Reply{Ok("")}; });
    const struct {
        std::string url;
        std::string authorization;
    } cases[] = {
        {"http://url%20user:p%40ss@127.0.0.1:" + std::to_string(server.Port()) + "/", "Basic dXJsIHVzZXI6cEBzcw=="},
        {UrlOf(server), "Basic Y2xpZW50OnNlY3JldA=="},
    };
    for (const auto& c : cases) {
        TWireloHttpClient client;
        client.User = "client";
        client.Password = "secret";
        ASSERT_TRUE(client.Execute("GET", c.url)) << client.ErrorText();
        EXPECT_NE(server.Requests().back().head.find("\r\nAuthorization: " + c.authorization + "\r\n"), std::string::npos)
            << server.Requests().back().head;
    }
}

TEST(HttpSyncTest, RedirectIsReturnedAsIs) {
    ScriptedServer server([](const Received&) {
        return Reply{"HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved"};
    });
    TWireloHttpClient client;
    ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
    EXPECT_EQ(client.StatusCode(), 301);
    EXPECT_EQ(client.ReasonPhrase(), "Moved Permanently");
    EXPECT_EQ(client.Body, "moved");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpSyncTest, BodyCapFailsTheExchange) {
    const std::string big(5000, 'b');
    ScriptedServer server([&](const Received&) { return Reply{Ok(big)}; });
    TWireloHttpClient client;
    client.MaxBodySize = 4999;
    EXPECT_FALSE(client.Execute("GET", UrlOf(server)));
    EXPECT_TRUE(client.Parser.LimitExceeded) << client.ErrorText();
    EXPECT_EQ(client.ErrorText(), client.Parser.ErrorText);
    client.MaxBodySize = 5000;
    ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
    EXPECT_EQ(client.Body, big);
}

TEST(HttpSyncTest, ProgressReportsTheTotalAndCanCancel) {
    // A body larger than the receive buffer arrives in several pieces.
    const std::string big(200000, 'p');
    ScriptedServer server([&](const Received&) { return Reply{Ok(big)}; });
    TWireloHttpClient client;
    client.KeepAlive = true;
    std::vector<std::pair<int64_t, int64_t>> calls;
    client.OnProgress = [&](TWireloHttpClient& sender, int64_t total, int64_t received, bool&) {
        EXPECT_EQ(&sender, &client);
        calls.emplace_back(total, received);
    };
    ASSERT_TRUE(client.Execute("GET", UrlOf(server))) << client.ErrorText();
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].second, calls[i - 1].second);
    EXPECT_EQ(calls.back(), std::make_pair(int64_t{200000}, int64_t{200000}));

    int cancelCalls = 0;
    client.OnProgress = [&](TWireloHttpClient&, int64_t, int64_t, bool& cancel) {
        ++cancelCalls;
        cancel = true;
    };
    EXPECT_FALSE(client.Execute("GET", UrlOf(server)));
    EXPECT_EQ(client.ErrorText(), "request cancelled");
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_FALSE(client.HasConnection());

    // A handler's own exception passes through and leaves no half-read connection behind.
    client.OnProgress = nullptr;
    ASSERT_TRUE(client.Execute("GET", UrlOf(server, "/keep"))) << client.ErrorText();
    ASSERT_TRUE(client.HasConnection());
    client.OnProgress = [](TWireloHttpClient&, int64_t, int64_t, bool&) { throw std::runtime_error("handler"); };
    EXPECT_THROW((void)client.Execute("GET", UrlOf(server)), std::runtime_error);
    EXPECT_FALSE(client.HasConnection());
}

TEST(HttpSyncTest, RefusedUrlsNameTheProblem) {
    struct Case {
        std::string url;
        std::string error;
    };
    const Case cases[] = {
        {"https://127.0.0.1:1/", "https is not supported by this client"},
        {"ftp://127.0.0.1/file", "malformed or unsupported URL: ftp://127.0.0.1/file"},
        {"http://", "malformed or unsupported URL: http://"},
        // A password never reaches the error text.
        {"ftp://me:hunter2@127.0.0.1/f", "malformed or unsupported URL: ftp://me:***@127.0.0.1/f"},
        {"ftp://me:a@b@127.0.0.1/f?x@y", "malformed or unsupported URL: ftp://me:***@127.0.0.1/f?x@y"},
        {"ftp://me@127.0.0.1/a:b", "malformed or unsupported URL: ftp://me@127.0.0.1/a:b"},
    };
    for (const Case& c : cases) {
        TWireloHttpClient client;
        EXPECT_FALSE(client.Execute("GET", c.url));
        EXPECT_EQ(client.ErrorText(), c.error);
        EXPECT_EQ(client.ErrorCode(), 0);
    }
}

TEST(HttpSyncTest, SocketFailureCarriesTheSystemCode) {
    TWireloHttpClient client;
    const uint16_t port = quenvail::net::testing::ClosedPort();
    EXPECT_FALSE(client.Execute("GET", "http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(client.ErrorCode(), ECONNREFUSED) << client.ErrorText();
    EXPECT_NE(client.ErrorText().find("connect 127.0.0.1:"), std::string::npos) << client.ErrorText();
}

TEST(HttpSyncTest, TotalTimeoutEndsAnExchangeTheServerNeverAnswers) {
    ScriptedServer server([](const Received&) { return Reply{}; });
    TWireloHttpClient client;
    client.TotalTimeout = 300;
    EXPECT_FALSE(client.Execute("GET", UrlOf(server)));
    EXPECT_FALSE(client.ErrorText().empty());
    EXPECT_EQ(server.Requests().size(), 1u);
}
