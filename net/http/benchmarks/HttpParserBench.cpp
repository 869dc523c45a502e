// Response parser throughput on a typical web page answer: a head of a dozen fields and a
// 16 KiB body, whole and chunked, fed as it would arrive in 8 KiB reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "net/http/Wirelo.Http.Protocol.h"

using namespace quenvail::net;

namespace {

std::string Head() {
    return "HTTP/1.1 200 OK\r\n"
           "Server: device-web/2.1\r\n"
           "Date: Sun, 13 Dec 2026 08:00:00 GMT\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Cache-Control: no-cache, no-store, must-revalidate\r\n"
           "Pragma: no-cache\r\n"
           "Expires: 0\r\n"
           "X-Frame-Options: SAMEORIGIN\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Set-Cookie: session=0123456789abcdef; Path=/; HttpOnly\r\n"
           "Vary: Accept-Encoding\r\n"
           "Connection: close\r\n";
}

std::string Page() {
    std::string body = "<!DOCTYPE html><html><head><title>Router</title></head><body>";
    while (body.size() < 16384) body += "<div class=\"row\"><span>Status</span><span>Connected</span></div>\n";
    body.resize(16384);
    return body;
}

std::string Chunked(const std::string& body) {
    std::string out;
    char size[16];
    for (size_t at = 0; at < body.size(); at += 1000) {
        const size_t n = std::min<size_t>(1000, body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size;
        out.append(body, at, n);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

void ParseResponse(benchmark::State& state, const std::string& response) {
    TWireloHttpResponseParser parser;
    const auto* data = reinterpret_cast<const uint8_t*>(response.data());
    int64_t body = 0;
    using enum THttpFeedResult;
    for (auto _ : state) {
        parser.Reset("GET");
        THttpFeedResult result = hfNeedMore;
        for (size_t offset = 0; offset < response.size() && result != hfComplete && result != hfFailed;
             offset += 8192) {
            const size_t n = std::min<size_t>(8192, response.size() - offset);
            size_t pos = 0;
            do {
                result = parser.Feed(data + offset, n, pos);
                if (result == hfBody) body += parser.BodyChunkLength;
            } while (result == hfHeaders || result == hfBody);
        }
        if (result != hfComplete) state.SkipWithError("the response did not parse");
    }
    benchmark::DoNotOptimize(body);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(response.size()));
}

void BM_ParseLengthResponse(benchmark::State& state) {
    const std::string page = Page();
    ParseResponse(state, Head() + "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
}

void BM_ParseChunkedResponse(benchmark::State& state) {
    ParseResponse(state, Head() + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(Page()));
}

void BM_ParseHeadOnly(benchmark::State& state) { ParseResponse(state, Head() + "Content-Length: 0\r\n\r\n"); }

}  // namespace

BENCHMARK(BM_ParseLengthResponse);
BENCHMARK(BM_ParseChunkedResponse);
BENCHMARK(BM_ParseHeadOnly);
