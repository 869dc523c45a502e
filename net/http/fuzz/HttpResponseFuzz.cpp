// Responses from a hostile server must never crash the parser, however they are split
// across reads, and what it delivers must stay within its limits.
#include "net/http/Wirelo.Http.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(HttpResponseFuzz) {
    if (size < 2) return 0;
    // The first bytes choose the read size, the method, small limits and whether a valid
    // status line goes first (so that the fuzzer reaches headers and bodies at once).
    const size_t step = 1 + data[0] % 64;
    const bool head = (data[1] & 1) != 0;
    const bool small = (data[1] & 2) != 0;
    std::string input;
    if ((data[1] & 4) != 0) input = "HTTP/1.1 200 OK\r\n";
    input.append(reinterpret_cast<const char*>(data + 2), size - 2);
    // An exact-size copy so that a read past the end is caught.
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    data = bytes.data();
    size = bytes.size();

    TWireloHttpResponseParser parser;
    if (small) {
        parser.MaxLineLength = 64;
        parser.MaxHeaderCount = 4;
        parser.MaxHeaderBlock = 256;
        parser.MaxBodySize = 100;
    }
    parser.Reset(head ? "HEAD" : "GET");
    int64_t delivered = 0;
    using enum THttpFeedResult;
    using enum THttpParseState;
    THttpFeedResult result = hfNeedMore;
    for (size_t offset = 0; offset < size && result != hfComplete && result != hfFailed; offset += step) {
        const size_t n = size - offset < step ? size - offset : step;
        size_t pos = 0;
        while (true) {
            result = parser.Feed(data + offset, n, pos);
            if (pos > n) std::abort();
            if (result == hfBody) {
                if (parser.BodyChunkLength <= 0 || parser.BodyChunk < data + offset ||
                    parser.BodyChunk + parser.BodyChunkLength > data + offset + n)
                    std::abort();
                delivered += parser.BodyChunkLength;
            }
            if (result == hfNeedMore || result == hfComplete || result == hfFailed) break;
        }
    }
    if (result != hfComplete && result != hfFailed) result = parser.Finish();
    if (result == hfFailed && (parser.ErrorText.empty() || parser.State != hpFailed || parser.KeepAlive)) std::abort();
    if (result == hfComplete && parser.State != hpDone) std::abort();
    if (delivered != parser.BodyReceived && result != hfFailed) std::abort();
    if (parser.MaxBodySize > 0 && result == hfComplete && delivered > parser.MaxBodySize) std::abort();
    if (parser.Headers.Count() > parser.MaxHeaderCount) std::abort();
    return 0;
}
