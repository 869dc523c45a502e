#pragma once
// HTTP/1.x without sockets: the URL record and its parser, the header list, the request
// head writer and an incremental response parser. The blocking and the asynchronous
// clients feed received bytes to the same parser and send the same request text.
//
// Nothing here raises on bad input: ParseUrl returns false and the response parser enters
// its failed state with a message. The parser reads hostile input: every line, the header
// block, the header count and the body are checked against their limits before anything
// is stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::net {

struct TWireloUrl {
    std::string Scheme;    // lower case: "http" or "https"
    std::string Host;      // without brackets
    uint16_t Port = 0;     // explicit, or the scheme's default
    std::string Path;      // path and query, "/" at least; no fragment; blanks as "%20"
    std::string User;      // percent-decoded
    std::string Password;  // percent-decoded
    bool IsIPv6 = false;   // the host was written in square brackets
};

// False for anything but a well-formed http or https URL; Url may then be partly filled.
[[nodiscard]] bool ParseUrl(std::string_view text, TWireloUrl& url);
// 80 for "http", 443 for "https" (any case), else 0.
uint16_t DefaultPortOf(std::string_view scheme);
// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::string PercentDecode(std::string_view text);
// Digits only, at least one, at most 18 significant ones (leading zeros ignored).
bool ParseDecimal(std::string_view text, int64_t& value);

struct TWireloHttpHeaderItem {
    std::string Name;
    std::string Value;
};

// Header fields in the order they were added; duplicates allowed.
class TWireloHttpHeaders {
public:
    void Clear() { items_.clear(); }
    void Add(std::string name, std::string value);
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    int32_t IndexOf(std::string_view name) const;  // first match, -1 when none
    bool Has(std::string_view name) const { return IndexOf(name) >= 0; }
    std::string Get(std::string_view name) const;  // first value or empty
    // Every value of the name, in order, joined with ", ".
    std::string GetCombined(std::string_view name) const;
    // The combined value, split on commas and trimmed, has an element equal to token.
    bool HasToken(std::string_view name, std::string_view token) const;
    const std::string& NameAt(int32_t index) const { return items_.at(static_cast<size_t>(index)).Name; }
    const std::string& ValueAt(int32_t index) const { return items_.at(static_cast<size_t>(index)).Value; }
    // A folded continuation line: the trimmed text joins the last value after one blank.
    // False when the list is empty.
    bool AppendContinuation(std::string_view text);

private:
    std::vector<TWireloHttpHeaderItem> items_;
};

class TWireloHttpRequest {
public:
    TWireloHttpHeaders Headers;  // the caller's extra headers; one of these replaces a built-in one
    std::string Method;          // empty: GET
    TWireloUrl Url;
    int64_t ContentLength = 0;   // length of the body the client sends after the head
    bool KeepAlive = false;
    std::string UserAgent;       // empty: none sent
    std::string ContentType;     // sent only with a body
    std::string User;            // Basic credentials; an empty user sends none
    std::string Password;
};

// Basic credentials for the request: the URL's when it carries a user, else these. Call
// it after setting request.Url.
void SetRequestCredentials(TWireloHttpRequest& request, const std::string& user, const std::string& password);

// The request head, ending with the empty line; CR and LF inside any part become blanks.
std::string BuildRequestText(const TWireloHttpRequest& request);

// Parser states.
enum class THttpParseState : uint8_t {
    hpStatusLine = 0,
    hpHeaders = 1,
    hpBodyLength = 2,
    hpBodyUntilClose = 3,
    hpChunkSize = 4,
    hpChunkData = 5,
    hpChunkEnd = 6,
    hpTrailers = 7,
    hpDone = 8,
    hpFailed = 9,
};

// Results of Feed and Finish.
enum class THttpFeedResult : uint8_t {
    hfNeedMore = 0,
    hfHeaders = 1,
    hfBody = 2,
    hfComplete = 3,
    hfFailed = 4,
};

// Body modes.
enum class THttpBodyMode : uint8_t { hbNone = 0, hbLength = 1, hbChunked = 2, hbUntilClose = 3 };

// Names for logs and test messages ("hpDone", ...); "?" for a value out of range.
const char* ParseStateName(THttpParseState state);
const char* FeedResultName(THttpFeedResult result);
const char* BodyModeName(THttpBodyMode mode);

class TWireloHttpResponseParser {
public:
    TWireloHttpResponseParser() { Reset("GET"); }

    // Clears everything but the limits, for a response to a request with this method.
    void Reset(std::string_view method);
    // Parses from pos and advances it over what was used. Stops after the head (hfHeaders),
    // after each body piece (hfBody: BodyChunk/BodyChunkLength), at completion or failure;
    // hfNeedMore when the input is used up. Call again with the same buffer until then.
    [[nodiscard]] THttpFeedResult Feed(const uint8_t* buffer, size_t size, size_t& pos);
    // The connection has ended: hfComplete or hfFailed.
    [[nodiscard]] THttpFeedResult Finish();

    THttpParseState State = THttpParseState::hpStatusLine;
    TWireloHttpHeaders Headers;  // trailers of a chunked body are added here too
    uint8_t Version = 0;         // 1 = HTTP/1.0, 2 = HTTP/1.1, 0 before the status line
    int32_t StatusCode = 0;
    std::string ReasonPhrase;
    std::string RequestMethod;
    THttpBodyMode BodyMode = THttpBodyMode::hbNone;
    int64_t Remaining = 0;       // of the Content-Length body or the current chunk
    int64_t BodyReceived = 0;
    int32_t HeaderBytes = 0;     // counted against MaxHeaderBlock
    bool KeepAlive = false;
    std::string ErrorText;       // the first failure
    bool LimitExceeded = false;  // the first failure was a size limit
    const uint8_t* BodyChunk = nullptr;  // into the caller's buffer
    int64_t BodyChunkLength = 0;

    int32_t MaxLineLength = 8192;
    int32_t MaxHeaderCount = 100;
    int32_t MaxHeaderBlock = 65536;
    int64_t MaxBodySize = 16777216;  // 0 or less: no limit

private:
    enum class LineResult { Line, More, Failed };
    LineResult ReadLine(const uint8_t* buffer, size_t size, size_t& pos);
    bool ParseStatusLine(std::string_view line);
    // False when the parser failed.
    bool ParseHeaderLine(std::string_view line);
    // Decides how the body is framed; hfHeaders, hfFailed, or hfNeedMore after an interim
    // response (the next status line follows).
    THttpFeedResult CompleteHead();
    THttpFeedResult TakeBody(const uint8_t* buffer, size_t size, size_t& pos, bool limited);
    THttpFeedResult Fail(std::string message, bool limit = false);

    std::string line_;  // the part of a line received so far
};

}  // namespace quenvail::net
