// URL parsing, request heads and the response parser. The parser runs over a corpus of
// responses, each fed whole and one byte at a time; where the framing rules are the
// common ones, the corpus is also checked against python3-h11 as an independent oracle.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/http/Wirelo.Http.Protocol.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"

using namespace quenvail::net;

namespace {

struct ParseOutcome {
    bool ok = false;
    int32_t status = 0;
    std::string body;
    std::string error;
    bool limit = false;
    bool keepAlive = false;
    TWireloHttpHeaders headers;
};

// Feeds the response in pieces of `step` bytes (0: all at once), then ends the connection.
ParseOutcome Parse(const std::string& response, const std::string& method = "GET", size_t step = 0,
                   TWireloHttpResponseParser* configured = nullptr) {
    TWireloHttpResponseParser local;
    TWireloHttpResponseParser& parser = configured != nullptr ? *configured : local;
    parser.Reset(method);
    ParseOutcome out;
    using enum THttpFeedResult;
    THttpFeedResult result = hfNeedMore;
    const auto* data = reinterpret_cast<const uint8_t*>(response.data());
    const size_t piece = step == 0 ? response.size() : step;
    for (size_t offset = 0; offset < response.size() && result != hfComplete && result != hfFailed;
         offset += piece) {
        const size_t size = std::min(piece, response.size() - offset);
        size_t pos = 0;
        while (true) {
            result = parser.Feed(data + offset, size, pos);
            if (result == hfBody)
                out.body.append(reinterpret_cast<const char*>(parser.BodyChunk),
                                static_cast<size_t>(parser.BodyChunkLength));
            if (result == hfNeedMore || result == hfComplete || result == hfFailed) break;
        }
    }
    if (result != hfComplete && result != hfFailed) result = parser.Finish();
    out.ok = result == hfComplete;
    out.status = parser.StatusCode;
    out.error = parser.ErrorText;
    out.limit = parser.LimitExceeded;
    out.keepAlive = parser.KeepAlive;
    out.headers = parser.Headers;
    if (!out.ok) out.body.clear();
    return out;
}

std::string ManyHeaders(int count, size_t valueLength = 1) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "X-H" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
    return out;
}

struct Case {
    const char* name;
    std::string method;
    std::string response;
    bool ok;
    int32_t status;
    std::string body;     // expected body when ok
    std::string error;    // expected error text when not ok
    bool oracle;          // h11 decides this case by the same rule
};

const std::string k200 = "HTTP/1.1 200 OK\r\n";

std::vector<Case> Corpus() {
    return {
        {"length body", "GET", k200 + "Content-Length: 5\r\n\r\nhello", true, 200, "hello", "", true},
        {"bare LF line ends", "GET", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", true, 200, "hi", "", true},
        {"chunked with extension and trailer", "GET",
         k200 + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n3\r\n, w\r\n0\r\nX-Trailer: t\r\n\r\n", true,
         200, "hello, w", "", true},
        {"chunk sizes in either case", "GET",
         k200 + "Transfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\na\r\nabcdefghij\r\n0\r\n\r\n", true, 200,
         "0123456789abcdefghij", "", true},
        {"interim 100 then 204", "GET", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", true, 204,
         "", "", true},
        {"two interim responses then a body", "GET",
         "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + k200 +
             "Content-Length: 2\r\n\r\nok",
         true, 200, "ok", "", true},
        {"HEAD ignores Content-Length", "HEAD", k200 + "Content-Length: 10\r\n\r\n", true, 200, "", "", true},
        {"304 has no body", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", true, 304, "", "",
         true},
        {"duplicate equal Content-Length", "GET", k200 + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         true, 200, "hello", "", true},
        {"conflicting Content-Length", "GET", k200 + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false,
         200, "", "conflicting Content-Length values", true},
        {"conflicting Content-Length in one list", "GET", k200 + "Content-Length: 5, 6\r\n\r\nhello!", false, 200,
         "", "conflicting Content-Length values", true},
        {"malformed Content-Length", "GET", k200 + "Content-Length: 5x\r\n\r\nhello", false, 200, "",
         "malformed Content-Length", true},
        {"negative Content-Length", "GET", k200 + "Content-Length: -1\r\n\r\n", false, 200, "",
         "malformed Content-Length", true},
        {"empty Content-Length", "GET", k200 + "Content-Length:\r\n\r\n", false, 200, "", "empty Content-Length",
         true},
        {"whitespace before the colon", "GET", k200 + "Content-Length : 5\r\n\r\nhello", false, 200, "",
         "whitespace before the colon on Content-Length", true},
        {"whitespace before the colon of Transfer-Encoding", "GET",
         k200 + "Transfer-Encoding\t: chunked\r\n\r\n0\r\n\r\n", false, 200, "",
         "whitespace before the colon on Transfer-Encoding", true},
        {"chunked wins over Content-Length", "GET",
         k200 + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", true, 200, "ab", "",
         true},
        {"obsolete line folding", "GET", k200 + "X-Folded: one\r\n   two\r\nContent-Length: 1\r\n\r\nz", true, 200,
         "z", "", true},
        {"continuation before any header", "GET", k200 + " X-A: 1\r\n\r\n", false, 200, "",
         "continuation line before any header", true},
        {"HTTP/1.0 body until close", "GET", "HTTP/1.0 200 OK\r\n\r\nuntil close", true, 200, "until close", "",
         true},
        {"HTTP/1.1 body until close", "GET", k200 + "Server: x\r\n\r\nrest of stream", true, 200, "rest of stream",
         "", true},
        {"head cut by the close", "GET", k200 + "Server: x\r\n", true, 200, "", "", false},
        {"Content-Length body cut short", "GET", k200 + "Content-Length: 10\r\n\r\nabc", false, 200, "",
         "connection closed before the response was complete", true},
        {"chunked body cut short", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc", false, 200, "",
         "connection closed before the response was complete", true},
        {"chunked body without its last chunk", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         false, 200, "", "connection closed before the response was complete", true},
        {"malformed chunk terminator", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcXX\r\n0\r\n\r\n",
         false, 200, "", "malformed chunk terminator", true},
        {"malformed chunk size", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, 200, "",
         "malformed chunk size", true},
        {"empty chunk size", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\n\r\n", false, 200, "",
         "malformed chunk size", true},
        {"chunk size of 16 digits", "GET", k200 + "Transfer-Encoding: chunked\r\n\r\n0000000000000005\r\nhello\r\n",
         false, 200, "", "malformed chunk size", false},
        {"chunk size of 15 digits", "GET",
         k200 + "Transfer-Encoding: chunked\r\n\r\n000000000000005\r\nhello\r\n0\r\n\r\n", true, 200, "hello", "",
         false},
        {"HTTP/2 status line", "GET", "HTTP/2 200 OK\r\n\r\n", false, 0, "", "not an HTTP/1.x response", true},
        {"not HTTP at all", "GET", "SSH-2.0-OpenSSH_9.2\r\n", false, 0, "", "not an HTTP/1.x response", true},
        {"HTTP/1.2", "GET", "HTTP/1.2 200 OK\r\n\r\n", false, 0, "", "unsupported HTTP version", false},
        {"four-digit status code", "GET", "HTTP/1.1 2000 OK\r\n\r\n", false, 0, "", "malformed status code", true},
        {"letters in the status code", "GET", "HTTP/1.1 2x0 OK\r\n\r\n", false, 0, "", "malformed status code",
         true},
        {"no blank after the version", "GET", "HTTP/1.1-200 OK\r\n\r\n", false, 0, "", "malformed status line",
         true},
        {"status without reason", "GET", "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", true, 404, "", "", false},
        {"other transfer coding runs until close", "GET", k200 + "Transfer-Encoding: gzip\r\n\r\nzzz", true, 200,
         "zzz", "", false},
        {"101 headers", "GET", k200 + ManyHeaders(101) + "\r\n", false, 200, "", "more than 100 header fields",
         false},
        {"100 headers", "GET", k200 + ManyHeaders(99) + "Content-Length: 1\r\n\r\nq", true, 200, "q", "", true},
        {"over-long header line", "GET", k200 + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", false, 200, "",
         "header line exceeds 8192 bytes", false},
        {"over-long header block", "GET", k200 + ManyHeaders(90, 800) + "\r\n", false, 200, "",
         "header block exceeds 65536 bytes", false},
        {"Content-Length above the cap", "GET", k200 + "Content-Length: 16777217\r\n\r\n", false, 200, "",
         "Content-Length exceeds 16777216 bytes", false},
        {"over-long trailer block", "GET",
         k200 + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n" + ManyHeaders(90, 800) + "\r\n", false, 200, "",
         "header block exceeds 65536 bytes", false},
    };
}

}  // namespace

TEST(HttpUrl, ParsesTheFieldsOfAUrl) {
    TWireloUrl url;
    ASSERT_TRUE(ParseUrl("HTTP://us%65r:p%40ss:x@[fe80::1]:8080/a b?q#frag", url));
    EXPECT_EQ(url.Scheme, "http");
    EXPECT_EQ(url.User, "user");
    EXPECT_EQ(url.Password, "p@ss:x");
    EXPECT_EQ(url.Host, "fe80::1");
    EXPECT_TRUE(url.IsIPv6);
    EXPECT_EQ(url.Port, 8080);
    EXPECT_EQ(url.Path, "/a%20b?q");

    const struct {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://example.test", true, "example.test", 80, "/"},
        {"https://example.test", true, "example.test", 443, "/"},
        {"http://h?x", true, "h", 80, "/?x"},
        {"http://h#x", true, "h", 80, "/"},
        {"http://a@b@h:81/p", true, "h", 81, "/p"},
        {"http://[::1]/", true, "::1", 80, "/"},
        {"http://[fe80::1%25101]:8080/", true, "fe80::1%101", 8080, "/"},
        {"http://[fe80::1%25eth0]/", true, "fe80::1%eth0", 80, "/"},
        {"http://[fe80::1%25eth%00x]/", false, "", 0, ""},
        {"http://h:00080/", true, "h", 80, "/"},
        {"ftp://h/", false, "", 0, ""},
        {"http:///path", false, "", 0, ""},
        {"http://user@/", false, "", 0, ""},
        {"http://h:/", false, "", 0, ""},
        {"http://h:0/", false, "", 0, ""},
        {"http://h:65536/", false, "", 0, ""},
        {"http://h:8o/", false, "", 0, ""},
        {"http://[]/", false, "", 0, ""},
        {"http://[::1/", false, "", 0, ""},
        {"http://[::1]x/", false, "", 0, ""},
        {"http://h h/", false, "", 0, ""},
        {"http://h/\x01", false, "", 0, ""},
        {"http://h/\x7f", false, "", 0, ""},
        {"://h/", false, "", 0, ""},
        {"example.test", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        TWireloUrl u;
        EXPECT_EQ(ParseUrl(c.text, u), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(u.Host, c.host) << c.text;
        EXPECT_EQ(u.Port, c.port) << c.text;
        EXPECT_EQ(u.Path, c.path) << c.text;
    }
}

TEST(HttpUrl, SmallHelpers) {
    EXPECT_EQ(PercentDecode("a%41%4a%zz%4%"), "aAJ%zz%4%");
    int64_t v = -1;
    EXPECT_TRUE(ParseDecimal("000000000000000000000123", v));
    EXPECT_EQ(v, 123);
    EXPECT_TRUE(ParseDecimal("999999999999999999", v));
    EXPECT_EQ(v, 999999999999999999);
    EXPECT_FALSE(ParseDecimal("1000000000000000000", v));
    EXPECT_FALSE(ParseDecimal("", v));
    EXPECT_FALSE(ParseDecimal("+1", v));
    EXPECT_TRUE(quenvail::rtl::SameText("Content-LENGTH", "content-length"));
    EXPECT_FALSE(quenvail::rtl::SameText("\xc3\x84", "\xc3\xa4"));  // only A-Z folds
    EXPECT_EQ(DefaultPortOf("HTTPS"), 443);
    EXPECT_EQ(DefaultPortOf("ftp"), 0);

    TWireloHttpHeaders h;
    EXPECT_FALSE(h.AppendContinuation("x"));
    h.Add("Connection", "Upgrade");
    h.Add("X", "1");
    h.Add("connection", " keep-alive , close");
    EXPECT_EQ(h.IndexOf("CONNECTION"), 0);
    EXPECT_EQ(h.Get("x"), "1");
    EXPECT_EQ(h.GetCombined("Connection"), "Upgrade,  keep-alive , close");
    EXPECT_TRUE(h.HasToken("connection", "CLOSE"));
    EXPECT_TRUE(h.HasToken("connection", "Keep-Alive"));
    EXPECT_FALSE(h.HasToken("connection", "keep"));
    EXPECT_TRUE(h.AppendContinuation("  more\t"));
    EXPECT_EQ(h.ValueAt(2), " keep-alive , close more");
}

TEST(HttpRequestText, WritesTheHead) {
    TWireloHttpRequest r;
    ASSERT_TRUE(ParseUrl("http://10.0.0.1:80/a b", r.Url));
    r.UserAgent = "Agent/1";
    EXPECT_EQ(BuildRequestText(r),
              "GET /a%20b HTTP/1.1\r\nHost: 10.0.0.1\r\nConnection: close\r\nUser-Agent: Agent/1\r\n\r\n");

    TWireloHttpRequest p;
    ASSERT_TRUE(ParseUrl("http://[fd77::2]:8080/post", p.Url));
    p.Method = "POST";
    p.KeepAlive = true;
    p.ContentType = "text/plain";  // no body: not sent
    p.User = "Aladdin";
    p.Password = "open sesame";
    p.Headers.Add("X-Evil", "a\r\nInjected: yes");
    EXPECT_EQ(BuildRequestText(p),
              "POST /post HTTP/1.1\r\nHost: [fd77::2]:8080\r\nConnection: keep-alive\r\nContent-Length: 0\r\n"
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nX-Evil: a  Injected: yes\r\n\r\n");

    // The zone of a link-local address stays on this computer.
    TWireloHttpRequest z;
    ASSERT_TRUE(ParseUrl("http://[fe80::1%25101]:8080/", z.Url));
    EXPECT_EQ(BuildRequestText(z), "GET / HTTP/1.1\r\nHost: [fe80::1]:8080\r\nConnection: close\r\n\r\n");

    // A caller's header replaces the built-in one; Content-Type goes with a body.
    TWireloHttpRequest c;
    ASSERT_TRUE(ParseUrl("https://h:443", c.Url));
    c.Method = "PUT\r\nX: y";
    c.ContentLength = 3;
    c.ContentType = "a/b";
    c.User = "u";
    c.Headers.Add("host", "other");
    EXPECT_EQ(BuildRequestText(c),
              "PUT  X: y / HTTP/1.1\r\nConnection: close\r\nContent-Type: a/b\r\nContent-Length: 3\r\n"
              "Authorization: Basic dTo=\r\nhost: other\r\n\r\n");
}

TEST(HttpResponseParser, CorpusWholeAndByteByByte) {
    for (const Case& c : Corpus()) {
        for (size_t step : {size_t(0), size_t(1), size_t(7)}) {
            const ParseOutcome r = Parse(c.response, c.method, step);
            const std::string where = std::string(c.name) + " (step " + std::to_string(step) + ")";
            EXPECT_EQ(r.ok, c.ok) << where << ": " << r.error;
            EXPECT_EQ(r.status, c.status) << where;
            if (c.ok) {
                EXPECT_EQ(r.body, c.body) << where;
            } else {
                EXPECT_EQ(r.error, c.error) << where;
            }
        }
    }
}

TEST(HttpResponseParser, HeadersTrailersAndKeepAlive) {
    ParseOutcome r = Parse(k200 + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nX-Trailer:  t \r\n\r\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.headers.Get("x-trailer"), "t");
    EXPECT_TRUE(r.keepAlive);

    r = Parse(k200 + "X-Folded: one\r\n\ttwo  \r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(r.headers.Get("X-Folded"), "one two");

    const struct {
        const char* name;
        std::string response;
        bool keepAlive;
    } cases[] = {
        {"HTTP/1.0 by default", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.0 asking", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 by default", k200 + "Content-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 closing", k200 + "Connection: foo, close\r\nContent-Length: 0\r\n\r\n", false},
        {"until close", k200 + "\r\n", false},
        {"chunked with a Content-Length", k200 + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         false},
        {"101", "HTTP/1.1 101 Switching Protocols\r\nConnection: upgrade\r\n\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.response).keepAlive, c.keepAlive) << c.name;

    // Leading zeros and padding in header lines; a line without a colon is skipped.
    r = Parse(k200 + "no colon here\r\n:bad\r\nContent-Length: 007\r\n\r\n1234567");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "1234567");
}

TEST(HttpResponseParser, LimitsFailBeforeTheBytesAreKept) {
    // A line without its end fails as soon as it is longer than the limit, not at the LF.
    TWireloHttpResponseParser p;
    const std::string head = k200 + "X-Long: ";
    const std::string filler(8200, 'a');
    size_t pos = 0;
    ASSERT_EQ(p.Feed(reinterpret_cast<const uint8_t*>(head.data()), head.size(), pos), THttpFeedResult::hfNeedMore);
    pos = 0;
    EXPECT_EQ(p.Feed(reinterpret_cast<const uint8_t*>(filler.data()), filler.size(), pos), THttpFeedResult::hfFailed);
    EXPECT_EQ(p.ErrorText, "header line exceeds 8192 bytes");
    EXPECT_TRUE(p.LimitExceeded);
    EXPECT_EQ(p.State, THttpParseState::hpFailed);
    // The first failure stays.
    EXPECT_EQ(p.Finish(), THttpFeedResult::hfFailed);
    EXPECT_EQ(p.ErrorText, "header line exceeds 8192 bytes");

    ParseOutcome r = Parse(k200 + ManyHeaders(101) + "\r\n");
    EXPECT_TRUE(r.limit);
    EXPECT_EQ(r.error, "more than 100 header fields");
    EXPECT_FALSE(Parse(k200 + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n").limit);

    // The body cap counts delivered bytes in every framing.
    TWireloHttpResponseParser capped;
    capped.MaxBodySize = 10;
    for (const std::string& response :
         {k200 + "\r\n" + std::string(11, 'b'),
          k200 + "Transfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\nabcdef\r\n0\r\n\r\n"}) {
        r = Parse(response, "GET", 0, &capped);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "body exceeds 10 bytes");
        EXPECT_TRUE(r.limit);
    }
    r = Parse(k200 + "Content-Length: 11\r\n\r\n", "GET", 0, &capped);
    EXPECT_EQ(r.error, "Content-Length exceeds 10 bytes");
    r = Parse(k200 + "\r\n" + std::string(10, 'b'), "GET", 0, &capped);
    EXPECT_TRUE(r.ok);

    // Each chunk-size line and chunk end starts a new count: many small chunks pass.
    std::string chunked = k200 + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 30000; ++i) chunked += "1\r\nx\r\n";
    chunked += "0\r\n\r\n";
    r = Parse(chunked);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body.size(), 30000u);

    // A head stops the feed so the caller sees it before any body byte.
    TWireloHttpResponseParser h;
    const std::string whole = k200 + "Content-Length: 3\r\n\r\nabc";
    pos = 0;
    EXPECT_EQ(h.Feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), pos), THttpFeedResult::hfHeaders);
    EXPECT_EQ(whole.substr(pos), "abc");
    EXPECT_EQ(h.Feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), pos), THttpFeedResult::hfBody);
    EXPECT_EQ(h.BodyChunkLength, 3);
    EXPECT_EQ(h.Feed(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), pos), THttpFeedResult::hfComplete);
}

TEST(HttpResponseParser, AgreesWithPythonH11) {
    using namespace quenvail::testsupport;
    const ExecResult probe = RunProcess({kPython3, "-c", "import h11"});
    if (!probe.Ok()) GTEST_SKIP() << "python3-h11 is not installed: " << probe.Describe();

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-h11-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "oracle.py").string();
    const std::string input = (dir / "corpus.txt").string();
    std::ofstream(script) << "import sys, h11\n"
                             "for line in open(sys.argv[1]):\n"
                             "    method, data = line.split()\n"
                             "    c = h11.Connection(h11.CLIENT)\n"
                             "    c.send(h11.Request(method=method, target='/', headers=[('Host', 'x')]))\n"
                             "    c.send(h11.EndOfMessage())\n"
                             "    status, body, out = None, b'', 'ERR'\n"
                             "    try:\n"
                             "        c.receive_data(bytes.fromhex(data))\n"
                             "        c.receive_data(b'')\n"
                             "        while True:\n"
                             "            e = c.next_event()\n"
                             "            if isinstance(e, h11.Response): status = e.status_code\n"
                             "            elif isinstance(e, h11.Data): body += e.data\n"
                             "            elif isinstance(e, h11.EndOfMessage):\n"
                             "                out = 'OK %d %s' % (status, body.hex() or '-')\n"
                             "                break\n"
                             "            elif e is h11.NEED_DATA or isinstance(e, h11.ConnectionClosed): break\n"
                             "    except h11.RemoteProtocolError:\n"
                             "        pass\n"
                             "    print(out)\n";
    std::vector<Case> cases;
    {
        std::ofstream out(input);
        for (const Case& c : Corpus()) {
            if (!c.oracle) continue;
            cases.push_back(c);
            std::string hex;
            char buf[3];
            for (unsigned char b : c.response) {
                std::snprintf(buf, sizeof buf, "%02x", b);
                hex += buf;
            }
            out << c.method << ' ' << hex << '\n';
        }
    }
    const ExecResult run = RunProcess({kPython3, script, input});
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(run.Ok()) << run.Describe();
    std::istringstream lines(run.out);
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.name;
        const ParseOutcome ours = Parse(c.response, c.method);
        EXPECT_EQ(ours.ok, line.rfind("OK", 0) == 0) << c.name << ": h11 says " << line << ", we say " << ours.error;
        if (!ours.ok || line.rfind("OK", 0) != 0) continue;
        std::string hex;
        char buf[3];
        for (unsigned char b : ours.body) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            hex += buf;
        }
        EXPECT_EQ("OK " + std::to_string(ours.status) + " " + (hex.empty() ? "-" : hex), line) << c.name;
    }
}
