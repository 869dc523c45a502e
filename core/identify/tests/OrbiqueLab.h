#pragma once
// A two-host lab for the identification tests: "client" and "server" on one link, a test
// CA with a server certificate for the server's address, and stand-ins for the
// identification service (tests/data/orbique_server.py) started in the server host. Each
// server has a control file that says how it answers the next request (rewritten at any
// time) and a log of what it saw: connections, TLS handshakes and every request's devices.
//
//   QV_REQUIRE_NETNS();
//   OrbiqueLab lab;
//   OrbiqueServer& server = lab.StartServer();
//   server.SetControl(R"({"answers": {"02:77:00:00:01:01": {"type": "ROUTER", "brand": "Acme"}}})");
//   TBatcherSettings settings = lab.Settings(server);
//   lab.InClient([&] { batcher = std::make_unique<TBatcherThread>(settings); });
//   ... batcher->Enqueue(...) from any thread ...
//   ASSERT_TRUE(server.WaitForPosts(1));
//   EXPECT_EQ(server.Posts()[0].Items[0].Mac, "02:77:00:00:01:01");
//
// A thread made inside InClient (the batch thread) stays in the client's namespace. Failures
// to build the lab or start a server raise (testsupport::NetnsError, std::runtime_error).
// Certificates: "server" (the CA's, for the server's address), "selfsigned" (for the
// address, signed by itself) and "othername" (the CA's, for another name).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Batcher.h"
#include "net/sockets/tests/LabPki.h"
#include "tests/netns/NetnsError.h"
#include "tests/netns/NetnsLab.h"

namespace quenvail::core::testing {

inline constexpr const char* kOrbiqueServerAddress = "10.77.131.2";
// A client phrase of the service's length (21 characters).
inline constexpr const char* kOrbiqueLabPhrase = "lab-phrase-0123456789";

// One device of a logged request.
struct OrbiqueLoggedItem {
    std::string Mac;   // lower case with colons
    std::string Addr;  // as python prints it ("10.77.131.1", "fd77::1")
    std::string Host;  // decoded; "-" when the request carried no host field
};

// One request the server could read.
struct OrbiqueLoggedPost {
    int Connection = 0;  // the server's number of the TCP connection it came on
    std::string Path;
    int Count = -1;  // the batch message's device count
    std::string Phrase, ClientId, MachineTag;
    std::vector<OrbiqueLoggedItem> Items;
};

// "%41b" -> "Ab".
inline std::string OrbiquePercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One server process in the lab's server host.
class OrbiqueServer {
public:
    OrbiqueServer(uint16_t port, std::string logPath, std::string controlPath,
                  std::string address = kOrbiqueServerAddress)
        : port_(port), logPath_(std::move(logPath)), controlPath_(std::move(controlPath)), address_(std::move(address)) {}

    uint16_t Port() const { return port_; }
    std::string Endpoint() const { return "https://" + address_ + ":" + std::to_string(port_); }

    // Starts orbique_server.py in the lab host, bound to the address and port, with the
    // certificate and key files; returns once it listens.
    void Start(testsupport::NetnsLab& lab, const std::string& host, const std::string& certificate,
               const std::string& key) {
        peer_ = &lab.Spawn(host, {testsupport::kPython3,
                                  std::string(QUENVAIL_SOURCE_DIR) + "/core/identify/tests/data/orbique_server.py",
                                  "--bind", address_, "--port", std::to_string(port_), "--cert", certificate, "--key",
                                  key, "--log", logPath_, "--control", controlPath_});
        if (!lab.WaitForTcpPort(*peer_, port_)) throw testsupport::NetnsError("orbique server: " + Output());
    }

    // Replaces the control file in one step (see orbique_server.py for its members).
    void SetControl(const std::string& json) const {
        const std::string temp = controlPath_ + ".new";
        std::ofstream(temp, std::ios::trunc) << json;
        if (std::rename(temp.c_str(), controlPath_.c_str()) != 0) throw testsupport::NetnsError("cannot write " + controlPath_);
    }

    // The complete lines of the log so far.
    std::vector<std::string> LogLines() const {
        std::ifstream in(logPath_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        std::string all = text.str();
        size_t start = 0;
        for (size_t end = all.find('\n'); end != std::string::npos; end = all.find('\n', start)) {
            lines.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // The log lines that start with this word ("CONN", "TLS-FAILED", "BAD", ...).
    size_t CountLines(const std::string& word) const {
        size_t count = 0;
        for (const std::string& line : LogLines()) count += line.rfind(word + " ", 0) == 0 ? 1 : 0;
        return count;
    }
    size_t Connections() const { return CountLines("CONN"); }
    size_t TlsFailures() const { return CountLines("TLS-FAILED"); }

    std::vector<OrbiqueLoggedPost> Posts() const {
        std::vector<OrbiqueLoggedPost> posts;
        for (const std::string& line : LogLines()) {
            if (line.rfind("POST ", 0) != 0) continue;
            OrbiqueLoggedPost post;
            std::istringstream words(line.substr(5));
            std::string word;
            while (words >> word) {
                const size_t eq = word.find('=');
                const std::string name = word.substr(0, eq);
                const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
                if (name == "conn") post.Connection = std::stoi(value);
                if (name == "path") post.Path = OrbiquePercentDecode(value);
                if (name == "count") post.Count = std::stoi(value);
                if (name == "phrase") post.Phrase = OrbiquePercentDecode(value);
                if (name == "client") post.ClientId = OrbiquePercentDecode(value);
                if (name == "tag") post.MachineTag = OrbiquePercentDecode(value);
                if (name == "item") {
                    const size_t a = value.find(','), b = value.find(',', a + 1);
                    post.Items.push_back({value.substr(0, a), value.substr(a + 1, b - a - 1),
                                          OrbiquePercentDecode(value.substr(b + 1))});
                }
            }
            posts.push_back(std::move(post));
        }
        return posts;
    }

    // Polls the log until at least count requests were read.
    bool WaitForPosts(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return testsupport::NetnsLab::WaitUntil([&] { return Posts().size() >= count; }, timeout);
    }
    // Polls the log until at least count lines start with the word.
    bool WaitForLines(const std::string& word, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return testsupport::NetnsLab::WaitUntil([&] { return CountLines(word) >= count; }, timeout);
    }

    std::string Output() const { return peer_ != nullptr ? peer_->Output() : ""; }

private:
    uint16_t port_;
    std::string logPath_, controlPath_, address_;
    testsupport::Peer* peer_ = nullptr;
};

class OrbiqueLab {
public:
    OrbiqueLab() {
        lab_ = std::make_unique<testsupport::NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link(testsupport::Nic("client", {"10.77.131.1/24"}),
                   testsupport::Nic("server", {std::string(kOrbiqueServerAddress) + "/24"}));
        pki_ = std::make_unique<net::testing::LabPki>(lab_->TempDir());
        pki_->Root("ca", "Identification Lab CA");
        const std::string san = std::string("IP:") + kOrbiqueServerAddress;
        pki_->Key("server", "P-256");
        pki_->Issue("server", "server", "ca", "lab identification service", "ec_leaf", san);
        pki_->SelfSigned("selfsigned", "server", "lab identification service", "ec_leaf", san);
        pki_->Issue("othername", "server", "ca", "lab other service", "ec_leaf", "DNS:other.invalid");
    }

    testsupport::NetnsLab& Lab() { return *lab_; }
    net::testing::LabPki& Pki() { return *pki_; }

    // Starts a server with that certificate on the next free port (from 8443) and returns
    // once it listens.
    OrbiqueServer& StartServer(const std::string& certificate = "server", const std::string& control = "{}") {
        const uint16_t port = nextPort_++;
        const std::string base = lab_->TempDir() + "/orbique" + std::to_string(port);
        servers_.push_back(std::make_unique<OrbiqueServer>(port, base + ".log", base + ".json"));
        OrbiqueServer& server = *servers_.back();
        server.SetControl(control);
        server.Start(*lab_, "server", pki_->Crt(certificate), pki_->KeyPath("server"));
        return server;
    }

    // Settings for a batch thread that uses the server: its endpoint, the lab phrase and the
    // lab CA as the extra anchor.
    TBatcherSettings Settings(const OrbiqueServer& server) const {
        TBatcherSettings settings;
        settings.Endpoint = server.Endpoint();
        settings.ClientPhrase = kOrbiqueLabPhrase;
        settings.CaFile = pki_->Crt("ca");
        return settings;
    }
    // Settings that point at a port of the server host where nothing listens.
    TBatcherSettings SettingsForClosedPort() const {
        TBatcherSettings settings;
        settings.Endpoint = "https://" + std::string(kOrbiqueServerAddress) + ":7";
        settings.ClientPhrase = kOrbiqueLabPhrase;
        settings.CaFile = pki_->Crt("ca");
        return settings;
    }

    // Runs fn on a thread inside the client's namespace; threads it creates stay there.
    template <class F>
    auto InClient(F&& fn) {
        return lab_->RunIn("client", std::forward<F>(fn));
    }

private:
    std::unique_ptr<testsupport::NetnsLab> lab_;
    std::unique_ptr<net::testing::LabPki> pki_;
    std::vector<std::unique_ptr<OrbiqueServer>> servers_;
    uint16_t nextPort_ = 8443;
};

}  // namespace quenvail::core::testing
