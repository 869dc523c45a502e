/*
 * Checks the URL client in three ways: the values a new client starts with, how ParseURL splits a
 * URL, and which requests Request turns down. The last two tests run tables of cases and attach
 * the URL or the case name to each expectation, so a failure names its row. Each refused request
 * gets a new client, so nothing carries over between cases.
 */
#include "net/http/Net.UrlClient.h"

#include <gtest/gtest.h>

using namespace quenvail::net;

TEST(UrlClient, StartsWithTheDocumentedValues) {
    TUrlClient client;
    EXPECT_EQ(client.Timeout, 15);
    EXPECT_TRUE(client.UseAutoProxy);
    EXPECT_TRUE(client.FollowRedirects);
    EXPECT_EQ(client.ContentType, "");
    EXPECT_EQ(client.StatusCode, 0);
    EXPECT_EQ(client.CAFile, "");
}

TEST(UrlClient, ParsesSchemeHostPortAndPath) {
    const struct {
        const char* url;
        bool secure;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://host.example:8080/a?b=1", false, "host.example", 8080, "/a?b=1"},
        {"HTTPS://Host.Example/x", true, "Host.Example", 443, "/x"},
        {"HtTp://h:81", false, "h", 81, "/"},
        {"host.example/x", true, "host.example", 443, "/x"},   // no scheme: HTTPS
        {"http://host", false, "host", 80, "/"},
        {"https://host/", true, "host", 443, "/"},
        {"https://host:8443/v?p=a:b/c", true, "host", 8443, "/v?p=a:b/c"},
        // Unreadable ports keep the scheme's default.
        {"https://host:abc/", true, "host", 443, "/"},
        {"http://host:/", false, "host", 80, "/"},
        {"http://host:0/", false, "host", 80, "/"},
        {"http://host:65536/", false, "host", 80, "/"},
        {"http://host:+81/", false, "host", 80, "/"},
        {"http://host:81x/", false, "host", 80, "/"},
        {"http://host:65535", false, "host", 65535, "/"},
        // IPv6 literals keep their colons.
        {"http://[fd77:7::2]:8080/p", false, "[fd77:7::2]", 8080, "/p"},
        {"https://[::1]/", true, "[::1]", 443, "/"},
        {"", true, "", 443, "/"},
    };
    for (const auto& c : cases) {
        const TUrlParts parts = TUrlClient::ParseURL(c.url);
        EXPECT_EQ(parts.Secure, c.secure) << c.url;
        EXPECT_EQ(parts.Host, c.host) << c.url;
        // The port has to fit 16 bits: 65535 is taken as it stands, while 65536 falls back to 80
        // instead of wrapping round to 0.
        EXPECT_EQ(parts.Port, c.port) << c.url;
        // The query stays part of the path, and a URL without a path gives "/".
        EXPECT_EQ(parts.Path, c.path) << c.url;
    }
}

TEST(UrlClient, RefusesRequestsThatWouldChangeTheirMeaning) {
    // Every case is refused before any connection is made.
    const struct {
        const char* name;
        // These are std::string because a plain C string would end at the NUL: "text/plain", the
        // zero byte and "x" make the 12 bytes given in the table.
        std::string method, url, contentType;
    } cases[] = {
        {"header injection in the content type", "POST", "http://127.0.0.1:1/", "text/plain\r\nX-Evil: 1"},
        {"NUL in the content type", "POST", "http://127.0.0.1:1/", std::string("text/plain\0x", 12)},
        {"blank in the method", "GE T", "http://127.0.0.1:1/", ""},
        {"line break in the method", "GET\r\n", "http://127.0.0.1:1/", ""},
        {"empty method", "", "http://127.0.0.1:1/", ""},
        {"user information in the host", "GET", "http://evil.invalid@127.0.0.1:1/", ""},
        {"empty host", "GET", "http:///x", ""},
        {"line break in the path", "GET", "http://127.0.0.1:1/a\r\nX: y", ""},
    };
    for (const auto& c : cases) {
        TUrlClient client;
        client.UseAutoProxy = false;
        client.ContentType = c.contentType;
        // A new client already has status 0, so 99 and "stale" are set first to prove that a
        // refused request resets both.
        client.StatusCode = 99;
        std::string response = "stale";
        EXPECT_FALSE(client.Request(c.method, c.url, "", response)) << c.name;
        EXPECT_EQ(client.StatusCode, 0) << c.name;
        EXPECT_EQ(response, "") << c.name;
    }
}
