// The URL client against real servers in a network namespace: nginx with TLS certificates
// from a test CA made here, and a small python3 server for answers nginx will not give.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "net/http/Net.UrlClient.h"
#include "net/http/tests/NginxPeer.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;

namespace {

// The tests use it as a literal address in URLs, so the server certificate must carry it as an IP
// entry. SetUp writes the same address out once more for the network interface.
constexpr const char* kServer4 = "10.77.7.2";
constexpr const char* kServer6 = "fd77:7::2";

// The stream is a temporary, closed at the end of the statement, so a process started next reads
// the complete file.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// ok and status are independent: a 404 with a complete body is ok, while a 200 whose body was cut
// short is not.
struct UrlReply {
    bool ok = false;
    int32_t status = 0;
    std::string body;
};

// SetUp makes the hosts, then the certificates, then starts nginx, which reads the certificate
// files at its start. Fetch covers the usual request; tests of Post, Get or the content type
// create their own client through RunIn.
class NetnsUrlClient : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        // Proxy and certificate settings of the machine running the tests could redirect requests
        // or widen the trust, so they are taken out for the life of env_.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"})
            env_.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        lab_ = std::make_unique<NetnsLab>();
        // Asked before the link, the certificates and the nginx configuration are made, since all
        // three depend on it.
        ipv6_ = NetnsLab::Ipv6Available();
        lab_->AddHost("client");
        lab_->AddHost("server");
        Nic client("client", {"10.77.7.1/24"}), server("server", {"10.77.7.2/24"});
        if (ipv6_) {
            client.addresses.push_back("fd77:7::1/64");
            server.addresses.push_back(std::string(kServer6) + "/64");
        }
        lab_->Link(client, server);
        const std::string sanExtra = ipv6_ ? std::string(",IP:") + kServer6 : "";
        MakeCa("ca");
        MakeCa("rogue");
        MakeServerCert("server", "ca", std::string("IP:") + kServer4 + sanExtra);
        // Its address entry is right, so only the unknown issuer can cause a refusal. The next
        // certificate is the reverse, with a trusted issuer and foreign names.
        MakeServerCert("rogueserver", "rogue", std::string("IP:") + kServer4);
        MakeServerCert("othername", "ca", "IP:10.77.7.99,DNS:other.invalid");
        StartNginx();
    }

    std::string Dir() const { return lab_->TempDir(); }
    std::string CaFile() const { return Dir() + "/ca.crt"; }

    void Openssl(const std::vector<std::string>& args) {
        // Every argument is an element of its own, so subjects with spaces need no quoting.
        std::vector<std::string> argv = {"openssl"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ExecResult result = RunProcess(argv);
        // A failure leaves only this helper and SetUp goes on with its next step, but gtest does
        // not run the test body after a fatal failure in SetUp.
        ASSERT_TRUE(result.Ok()) << result.Describe();
    }

    void MakeCa(const std::string& name) {
        // The nodes option leaves the key unencrypted, so no openssl call stops to ask for a
        // passphrase. CA:TRUE and keyCertSign are what let the certificate act as an issuer.
        Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", Dir() + "/" + name + ".key", "-out", Dir() + "/" + name + ".crt", "-days", "2",
                 "-subj", "/CN=Lab " + name + " CA", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    void MakeServerCert(const std::string& name, const std::string& ca, const std::string& san) {
        const std::string base = Dir() + "/" + name;
        // The extensions go into a file because "openssl x509 -req" takes them from there when it
        // signs. The san text is inserted as it is, so callers write the IP: and DNS: prefixes
        // themselves.
        WriteText(base + ".ext", "subjectAltName=" + san +
                                     "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature"
                                     "\nextendedKeyUsage=serverAuth\n");
        Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=lab " + name});
        // The CA's key and certificate must already exist, so MakeCa has to run first for the name
        // given. With the serial set here, openssl needs no serial file.
        Openssl({"x509", "-req", "-in", base + ".csr", "-CA", Dir() + "/" + ca + ".crt", "-CAkey",
                 Dir() + "/" + ca + ".key", "-set_serial", "7", "-days", "2", "-extfile", base + ".ext",
                 "-out", base + ".crt"});
    }

    // The cert argument is the base name of a .crt and .key pair in Dir(), and body is ready
    // configuration text with its own indentation and line ends.
    std::string TlsServer(const std::string& listen, const std::string& cert, const std::string& body) {
        return "  server {\n    listen " + listen + " ssl;\n    ssl_certificate " + Dir() + "/" + cert +
               ".crt;\n    ssl_certificate_key " + Dir() + "/" + cert + ".key;\n" + body + "  }\n";
    }

    void StartNginx() {
        const std::string d = Dir();
        // In /echo, nginx fills $request_body only when the body was read into memory, so it is
        // kept in one buffer of 64k. As it travels in a header, a test body has to be a single
        // short line.
        const std::string routes =
            "    location = /hello { return 200 \"hello world\"; }\n"
            "    location = /empty { return 204; }\n"
            "    location = /missing { return 404 \"nope\"; }\n"
            "    location = /moved { return 302 /hello; }\n"
            // nginx has no echo of its own: the body travels as a header to an inner server
            // that returns what it was sent.
            "    location = /echo {\n"
            "      client_body_buffer_size 64k;\n"
            "      client_body_in_single_buffer on;\n"
            "      proxy_set_header X-Body $request_body;\n"
            "      proxy_pass http://unix:" + d + "/inner.sock:;\n"
            "    }\n";
        // The inner server joins its three values with bars, so a missing content type shows as an
        // empty middle part, as in "POST||b". The server on port 80 returns $host and $uri, which
        // shows the host and path a request named even when it came through a proxy.
        std::string servers =
            "  server {\n    listen unix:" + d + "/inner.sock;\n"
            "    location / { return 200 \"$request_method|$http_content_type|$http_x_body\"; }\n  }\n"
            "  server {\n    listen " + kServer4 + ":80;\n"
            "    location / { return 200 \"plain $host $uri\"; }\n  }\n" +
            TlsServer(std::string(kServer4) + ":443", "server", routes) +
            TlsServer(std::string(kServer4) + ":8443", "rogueserver", routes) +
            TlsServer(std::string(kServer4) + ":9443", "othername", routes);
        // Without IPv6 nginx could not bind this address and would not start at all.
        if (ipv6_) servers += TlsServer(std::string("[") + kServer6 + "]:443", "server", routes);
        // The qualified name is needed: inside the class the member StartNginx hides the free
        // function, and an unqualified call would find only the member, which takes no arguments.
        quenvail::testsupport::StartNginx(*lab_, "server", servers, {80, 443, 8443, 9443});
    }

    UrlReply Fetch(const std::string& method, const std::string& url, const std::string& body = "",
                const std::function<void(TUrlClient&)>& configure = {}) {
        return lab_->RunIn("client", [&] {
            TUrlClient client;
            client.CAFile = CaFile();
            client.Timeout = 10;
            // Runs after the defaults, so a test can override them, for example by clearing
            // CAFile.
            if (configure) configure(client);
            UrlReply reply;
            // The call fills reply.body directly, so the tests see what the client leaves there on
            // failure too.
            reply.ok = client.Request(method, url, body, reply.body);
            reply.status = client.StatusCode;
            return reply;
        });
    }

    // Declared before lab_ and therefore destroyed after it: the old environment comes back only
    // when the lab is gone.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<NetnsLab> lab_;
    bool ipv6_ = false;
};

const std::string kUrlBase = std::string("https://") + kServer4;

}  // namespace

TEST_F(NetnsUrlClient, GetsAndPostsOverVerifiedTls) {
    UrlReply r = Fetch("GET", kUrlBase + "/hello");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello world");

    // Fetch goes through Request; this client is made by hand to exercise Post together with a
    // content type of the caller.
    r = lab_->RunIn("client", [&] {
        TUrlClient client;
        client.CAFile = CaFile();
        client.ContentType = "application/x-test";
        UrlReply reply;
        reply.ok = client.Post(kUrlBase + "/echo", "payload=1&x=y", reply.body);
        reply.status = client.StatusCode;
        return reply;
    });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "POST|application/x-test|payload=1&x=y");

    // Without a content type of the caller none is sent.
    r = Fetch("POST", kUrlBase + "/echo", "b");
    EXPECT_EQ(r.body, "POST||b");

    // The Get form, and a URL with the scheme in capitals and no path.
    r = lab_->RunIn("client", [&] {
        TUrlClient client;
        client.CAFile = CaFile();
        UrlReply reply;
        reply.ok = client.Get("HTTPS://" + std::string(kServer4), reply.body);
        reply.status = client.StatusCode;
        return reply;
    });
    EXPECT_TRUE(r.ok);
    // No route matches the root path, so nginx answers 404. The request is still ok, because TLS
    // was verified and a complete response arrived.
    EXPECT_EQ(r.status, 404);
}

TEST_F(NetnsUrlClient, ReportsStatusesAndRedirects) {
    const struct {
        const char* name;
        std::string path;
        bool follow;
        // The status expected at the end, so with follow set the 302 of /moved never shows and the
        // 200 of /hello does.
        int32_t status;
        std::string body;
    } cases[] = {
        {"204 without a body", "/empty", true, 204, ""},
        {"404 with a complete body", "/missing", true, 404, "nope"},
        {"redirect followed", "/moved", true, 200, "hello world"},
        {"redirect returned as it is", "/moved", false, 302, ""},
    };
    for (const auto& c : cases) {
        const UrlReply r = Fetch("GET", kUrlBase + c.path, "", [&](TUrlClient& client) { client.FollowRedirects = c.follow; });
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        // For a redirect nginx sends a small page of its own, so the test looks only for the
        // number in it and leaves the body column of that case unused.
        if (c.status == 302) {
            EXPECT_NE(r.body.find("302"), std::string::npos) << c.name << ": " << r.body;
        } else {
            EXPECT_EQ(r.body, c.body) << c.name;
        }
    }
    // The reply to HEAD describes the 11 bytes of "hello world" without sending them; the client
    // must not wait for a body or count its absence as a cut.
    const UrlReply head = Fetch("HEAD", kUrlBase + "/hello");
    EXPECT_TRUE(head.ok);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
}

TEST_F(NetnsUrlClient, RefusesCertificatesThatDoNotProveTheServer) {
    const struct {
        const char* name;
        std::string url;
        bool useTestCa;
    } cases[] = {
        {"chain to an unknown CA", "https://" + std::string(kServer4) + ":8443/hello", true},
        {"certificate for another host", "https://" + std::string(kServer4) + ":9443/hello", true},
        {"test CA not given: system store only", kUrlBase + "/hello", false},
    };
    for (const auto& c : cases) {
        const UrlReply r = Fetch("GET", c.url, "", [&](TUrlClient& client) {
            // Fetch has already set the test CA; clearing it leaves the client with its default
            // trust, which does not know a CA made a moment ago.
            if (!c.useTestCa) client.CAFile.clear();
        });
        EXPECT_FALSE(r.ok) << c.name;
        // Status 0 shows that the refusal came before any HTTP response was taken.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.body, "") << c.name;
    }
    // The same server is accepted once its CA is trusted.
    EXPECT_TRUE(Fetch("GET", kUrlBase + "/hello").ok);
}

TEST_F(NetnsUrlClient, ReportsBodiesCutShortAsFailure) {
    // The server promises more than it sends, then closes; likewise for a chunked body that
    // never gets its last chunk.
    const std::string script = Dir() + "/short_server.py";
    // The server takes one connection at a time and tells the cases apart by the path between
    // spaces in the request line. The other path promises 100 bytes and sends 60, /exact promises
    // 60 and sends 60, and /chunked sends one chunk of hexadecimal size 10, which is 16 bytes,
    // with no end chunk. A failed handshake is caught, so the loop goes on to the next client.
    WriteText(script,
              "import socket, ssl, sys\n"
              "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
              "ctx.load_cert_chain(sys.argv[3], sys.argv[4])\n"
              "srv = socket.create_server((sys.argv[1], int(sys.argv[2])))\n"
              "while True:\n"
              "    conn, _ = srv.accept()\n"
              "    try:\n"
              "        tls = ctx.wrap_socket(conn, server_side=True)\n"
              "        data = b''\n"
              "        while b'\\r\\n\\r\\n' not in data:\n"
              "            chunk = tls.recv(4096)\n"
              "            if not chunk:\n"
              "                break\n"
              "            data += chunk\n"
              "        if b' /chunked ' in data:\n"
              "            tls.sendall(b'HTTP/1.1 200 OK\\r\\nTransfer-Encoding: chunked\\r\\n\\r\\n10\\r\\n' + b'y' * 16)\n"
              "        elif b' /exact ' in data:\n"
              "            tls.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 60\\r\\n\\r\\n' + b'x' * 60)\n"
              "        else:\n"
              "            tls.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: 100\\r\\n\\r\\n' + b'x' * 60)\n"
              "        tls.close()\n"
              "    except (OSError, ssl.SSLError):\n"
              "        conn.close()\n");
    // It shows the same certificate as nginx on port 443, so verification passes and only the
    // length of the body can make a request fail.
    Peer& server = lab_->Spawn("server", {kPython3, script, kServer4, "7443", Dir() + "/server.crt",
                                          Dir() + "/server.key"});
    ASSERT_TRUE(lab_->WaitForTcpPort(server, 7443)) << server.Output();
    const std::string base = "https://" + std::string(kServer4) + ":7443";

    for (const char* path : {"/short", "/chunked"}) {
        const UrlReply r = Fetch("GET", base + path);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_EQ(r.status, 200) << path;   // the response did arrive
        // The bytes that did arrive are held back, so a caller cannot mistake a part for the
        // whole.
        EXPECT_EQ(r.body, "") << path;
    }
    // The same server with a body as long as promised: the client itself is not the fault.
    const UrlReply exact = Fetch("GET", base + "/exact");
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.body, std::string(60, 'x'));
}

TEST_F(NetnsUrlClient, TakesTheProxyFromTheEnvironment) {
    {
        // The name is never resolved: the request goes to the proxy, which answers it.
        ScopedEnv proxy("http_proxy", "http://" + std::string(kServer4) + ":80");
        const UrlReply r = Fetch("GET", "http://proxied.invalid/through");
        EXPECT_TRUE(r.ok);
        // $host is the name in the requested URL although the connection went to the server's
        // address, which shows that the request passed through the proxy.
        EXPECT_EQ(r.body, "plain proxied.invalid /through");
    }
    {
        // No proxy listens there: with UseAutoProxy off the client goes direct and succeeds,
        // with it on the request fails.
        ScopedEnv proxy("http_proxy", "http://" + std::string(kServer4) + ":81");
        const std::string url = "http://" + std::string(kServer4) + "/direct";
        const UrlReply direct = Fetch("GET", url, "", [](TUrlClient& client) { client.UseAutoProxy = false; });
        EXPECT_TRUE(direct.ok);
        EXPECT_EQ(direct.body, std::string("plain ") + kServer4 + " /direct");
        // The URL and environment are those of the direct request; only UseAutoProxy differs, left
        // at its default here, so the failure comes from the dead proxy.
        EXPECT_FALSE(Fetch("GET", url).ok);
    }
}

TEST_F(NetnsUrlClient, ReachesIpv6LiteralHosts) {
    // The flag is set in SetUp, which has then also left out the IPv6 address, certificate entry
    // and listener this test needs.
    if (!ipv6_) GTEST_SKIP() << "no IPv6 in this kernel";
    // The brackets separate the colons of the address from the port. The certificate lists the
    // bare address, so the client has to compare it without them.
    const UrlReply r = Fetch("GET", "https://[" + std::string(kServer6) + "]:443/hello");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "hello world");
}
