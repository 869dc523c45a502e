/*
 * Holds the protocol side of HTTP/1.x without touching a socket: it splits URLs, builds request
 * heads and parses responses that arrive in pieces of any size. A TWireloUrl from ParseUrl goes
 * into the request, SetRequestCredentials picks the user, and BuildRequestText writes the head. On
 * the way back, Reset prepares the parser for one request, Feed takes each piece and reports one
 * event at a time, and Finish is called when the connection closes. State carries the parser from
 * line to line, CompleteHead picks the body's framing, and ErrorText keeps the first failure.
 */
#include "net/http/Wirelo.Http.Protocol.h"

#include "platform/rtl/Rtl.Base64.h"
#include "platform/rtl/Rtl.Text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quenvail::net {

// The parser's states, results and body modes by their short names inside this file.
using enum THttpParseState;
using enum THttpFeedResult;
using enum THttpBodyMode;

namespace {

// The cast matters where char is signed: byte 0xE9 would be -23 there and count as a control
// character.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

std::string ReplaceAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from)
            out.append(to);
        else
            out.push_back(c);
    }
    return out;
}

// CR and LF would end the line early and let a value write a header of its own.
std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Calls fn for each comma-separated element, trimmed; empty elements are skipped.
template <class F>
void ForEachElement(std::string_view list, F&& fn) {
    // fn gets views into list and returns false to stop early. "gzip, , chunked" calls it twice,
    // for "gzip" and "chunked".
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view element = Trim(list.substr(0, comma));
        if (!element.empty() && !fn(element)) return;
        if (comma == std::string_view::npos) return;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

// ---- small helpers ----

uint16_t DefaultPortOf(std::string_view scheme) {
    if (rtl::SameText(scheme, "http")) return 80;
    if (rtl::SameText(scheme, "https")) return 443;
    return 0;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text; anything else is copied as it stands, so "%41%4"
        // becomes "A%4". A "+" is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && rtl::HexDigitValue(text[i + 1]) >= 0 &&
            rtl::HexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(rtl::HexDigitValue(text[i + 1]) * 16 + rtl::HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Digits only: a sign, a blank or an empty text fails, and value is then 0.
bool ParseDecimal(std::string_view text, int64_t& value) {
    value = 0;
    if (text.empty()) return false;
    int significant = 0;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (significant == 0 && c == '0') continue;
        // 18 digits make at most 999999999999999999, which int64_t holds, so the sum below cannot
        // overflow. Leading zeros are not counted: "0000443" is 443.
        if (++significant > 18) return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// ---- URL ----

bool ParseUrl(std::string_view text, TWireloUrl& url) {
    url = TWireloUrl();
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    const size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep < 1) return false;
    std::string scheme(text.substr(0, sep));
    for (char& c : scheme) c = rtl::AsciiLower(c);
    if (DefaultPortOf(scheme) == 0) return false;
    url.Scheme = scheme;

    const std::string_view rest = text.substr(sep + 3);
    const size_t split = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, split);
    std::string_view pathPart = split == std::string_view::npos ? std::string_view() : rest.substr(split);
    if (authority.find(' ') != std::string_view::npos) return false;

    pathPart = pathPart.substr(0, pathPart.find('#'));
    std::string path;
    if (pathPart.empty() || pathPart[0] == '?') path.push_back('/');
    path.append(pathPart);
    url.Path = ReplaceAll(path, ' ', "%20");

    // The last "@" ends the user information and the first ":" in it ends the user name, so
    // "u:p:q@h" has the password "p:q". Decoding comes after the split, so an encoded "%3A" stays
    // part of the name.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        url.User = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) url.Password = PercentDecode(userInfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }

    std::string_view host, port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        // close is 1 for "[]", which has no address in it. For "[::1]:8080" close is 4, host
        // becomes "::1" without brackets and port "8080".
        if (close == std::string_view::npos || close < 2) return false;
        host = authority.substr(1, close - 1);
        url.IsIPv6 = true;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
            hasPort = true;
        }
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            hasPort = true;
        }
    }
    if (host.empty()) return false;
    url.Host = std::string(host);
    // A zone in a bracketed address is written "%25" followed by the zone (RFC 6874); the
    // address look-up wants it after a plain "%".
    if (const size_t zone = host.find("%25"); url.IsIPv6 && zone != std::string_view::npos) {
        url.Host = std::string(host.substr(0, zone)) + "%" + PercentDecode(host.substr(zone + 3));
        // Raw control bytes were refused above, but "%00" in the zone decodes to a NUL, which
        // would cut the name short as a C string.
        if (url.Host.find('\0') != std::string::npos) return false;
    }
    if (!hasPort) {
        url.Port = DefaultPortOf(url.Scheme);
        return true;
    }
    int64_t value = 0;
    // A colon with nothing after it has an empty port, which ParseDecimal refuses; it does not
    // fall back to the default.
    if (!ParseDecimal(port, value) || value < 1 || value > 65535) return false;
    url.Port = static_cast<uint16_t>(value);
    return true;
}

// ---- headers ----

void TWireloHttpHeaders::Add(std::string name, std::string value) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.size() * 2 + 8);
    items_.push_back({std::move(name), std::move(value)});
}

int32_t TWireloHttpHeaders::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (rtl::SameText(items_[i].Name, name)) return static_cast<int32_t>(i);
    return -1;
}

std::string TWireloHttpHeaders::Get(std::string_view name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? std::string() : items_[static_cast<size_t>(i)].Value;
}

std::string TWireloHttpHeaders::GetCombined(std::string_view name) const {
    std::string out;
    bool first = true;
    for (const auto& item : items_) {
        if (!rtl::SameText(item.Name, name)) continue;
        if (!first) out += ", ";
        out += item.Value;
        first = false;
    }
    return out;
}

// Matches whole elements over all headers of that name, ignoring case: "Keep-Alive, Upgrade" has
// "upgrade" but not "keep".
bool TWireloHttpHeaders::HasToken(std::string_view name, std::string_view token) const {
    bool found = false;
    ForEachElement(GetCombined(name), [&](std::string_view element) {
        found = rtl::SameText(element, token);
        return !found;
    });
    return found;
}

bool TWireloHttpHeaders::AppendContinuation(std::string_view text) {
    if (items_.empty()) return false;
    std::string& value = items_.back().Value;
    value += ' ';
    value += Trim(text);
    return true;
}

// ---- request head ----

void SetRequestCredentials(TWireloHttpRequest& request, const std::string& user, const std::string& password) {
    // User and password are taken as a pair: a URL with a user and no password gives an empty
    // password, not the caller's.
    const bool fromUrl = !request.Url.User.empty();
    request.User = fromUrl ? request.Url.User : user;
    request.Password = fromUrl ? request.Url.Password : password;
}

std::string BuildRequestText(const TWireloHttpRequest& request) {
    const std::string method = request.Method.empty() ? std::string("GET") : OneLine(request.Method);
    const TWireloUrl& url = request.Url;
    std::string head;
    // A header the caller put into request.Headers takes the place of the standard one of that
    // name, which would otherwise be sent twice.
    auto line = [&](std::string_view name, std::string_view value) {
        if (request.Headers.Has(name)) return;
        head.append(name).append(": ").append(OneLine(value)).append("\r\n");
    };

    const std::string target = url.Path.empty() ? std::string("/") : ReplaceAll(url.Path, ' ', "%20");
    head.append(method).append(" ").append(OneLine(target)).append(" HTTP/1.1\r\n");

    std::string host;
    if (url.IsIPv6) host.push_back('[');
    // The zone only means something on this computer: the server is not told it.
    host.append(url.IsIPv6 ? std::string_view(url.Host).substr(0, url.Host.find('%')) : std::string_view(url.Host));
    if (url.IsIPv6) host.push_back(']');
    if (url.Port != DefaultPortOf(url.Scheme)) host.append(":").append(std::to_string(url.Port));
    line("Host", host);
    line("Connection", request.KeepAlive ? "keep-alive" : "close");
    if (!request.UserAgent.empty()) line("User-Agent", request.UserAgent);
    if (!request.ContentType.empty() && request.ContentLength > 0) line("Content-Type", request.ContentType);
    // POST, PUT and PATCH announce a length of 0 too, so the server need not guess whether a body
    // follows; a GET without a body sends no length.
    if (request.ContentLength > 0 || rtl::SameText(method, "POST") || rtl::SameText(method, "PUT") ||
        rtl::SameText(method, "PATCH"))
        line("Content-Length", std::to_string(std::max<int64_t>(request.ContentLength, 0)));
    if (!request.User.empty()) line("Authorization", "Basic " + rtl::Base64Encode(request.User + ":" + request.Password));
    for (int32_t i = 0; i < request.Headers.Count(); ++i)
        head.append(OneLine(request.Headers.NameAt(i)))
            .append(": ")
            .append(OneLine(request.Headers.ValueAt(i)))
            .append("\r\n");
    head.append("\r\n");
    return head;
}

// ---- response parser ----

void TWireloHttpResponseParser::Reset(std::string_view method) {
    // Clears what belongs to the last response but not the limits, such as MaxBodySize. The method
    // is kept because an answer to HEAD has no body, whatever its headers say.
    State = hpStatusLine;
    Headers.Clear();
    line_.clear();
    Version = 0;
    StatusCode = 0;
    ReasonPhrase.clear();
    RequestMethod = std::string(method);
    BodyMode = hbNone;
    Remaining = 0;
    BodyReceived = 0;
    HeaderBytes = 0;
    KeepAlive = false;
    ErrorText.clear();
    LimitExceeded = false;
    BodyChunk = nullptr;
    BodyChunkLength = 0;
}

THttpFeedResult TWireloHttpResponseParser::Fail(std::string message, bool limit) {
    if (State != hpFailed) {
        ErrorText = std::move(message);
        LimitExceeded = limit;
    }
    State = hpFailed;
    KeepAlive = false;
    return hfFailed;
}

TWireloHttpResponseParser::LineResult TWireloHttpResponseParser::ReadLine(const uint8_t* buffer, size_t size,
                                                                          size_t& pos) {
    const size_t available = size - pos;
    const auto* start = buffer + pos;
    const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', available));
    // Bytes of this call that belong to the line (without the LF).
    const size_t taken = lf != nullptr ? static_cast<size_t>(lf - start) : available;
    // Both limits are tested before anything is stored, so line_ cannot grow past MaxLineLength.
    // The CR counts towards the line, the LF only towards the block.
    const uint64_t lineLength = static_cast<uint64_t>(line_.size()) + taken;
    if (lineLength > static_cast<uint64_t>(std::max<int32_t>(MaxLineLength, 0))) {
        Fail("header line exceeds " + std::to_string(MaxLineLength) + " bytes", true);
        return LineResult::Failed;
    }
    const uint64_t counted = static_cast<uint64_t>(std::max<int32_t>(HeaderBytes, 0)) + taken + (lf != nullptr ? 1 : 0);
    if (counted > static_cast<uint64_t>(std::max<int32_t>(MaxHeaderBlock, 0))) {
        Fail("header block exceeds " + std::to_string(MaxHeaderBlock) + " bytes", true);
        return LineResult::Failed;
    }
    HeaderBytes = static_cast<int32_t>(counted);
    line_.append(reinterpret_cast<const char*>(start), taken);
    if (lf == nullptr) {
        // The partial line waits in line_: after "Ho", a piece "st: a\r\n" completes "Host: a",
        // and HeaderBytes has grown by 2 and then by 7.
        pos = size;
        return LineResult::More;
    }
    pos += taken + 1;
    // Taken off the joined line, so a CR that came in an earlier piece than its LF goes too. A
    // bare LF also ends a line.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return LineResult::Line;
}

bool TWireloHttpResponseParser::ParseStatusLine(std::string_view line) {
    // "HTTP/1.1 200", 12 characters, is the shortest line accepted, which also makes line[7] and
    // line[8] valid. Version becomes 1 for HTTP/1.0 and 2 for HTTP/1.1.
    if (line.size() <= 11 || line.substr(0, 7) != "HTTP/1.") return Fail("not an HTTP/1.x response"), false;
    if (line[7] == '0')
        Version = 1;
    else if (line[7] == '1')
        Version = 2;
    else
        return Fail("unsupported HTTP version"), false;
    if (line[8] != ' ') return Fail("malformed status line"), false;
    size_t i = 9;
    while (i < line.size() && line[i] == ' ') ++i;
    if (line.size() - i < 3) return Fail("malformed status line"), false;
    for (size_t k = i; k < i + 3; ++k)
        if (line[k] < '0' || line[k] > '9') return Fail("malformed status code"), false;
    if (i + 3 < line.size() && line[i + 3] >= '0' && line[i + 3] <= '9') return Fail("malformed status code"), false;
    StatusCode = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    ReasonPhrase = std::string(Trim(line.substr(i + 3)));
    State = hpHeaders;
    return true;
}

bool TWireloHttpResponseParser::ParseHeaderLine(std::string_view line) {
    if (line[0] == ' ' || line[0] == '\t') {
        if (!Headers.AppendContinuation(line)) return Fail("continuation line before any header"), false;
        return true;
    }
    if (Headers.Count() >= MaxHeaderCount)
        return Fail("more than " + std::to_string(MaxHeaderCount) + " header fields", true), false;
    const size_t colon = line.find(':');
    // A line without a name is skipped and is not an error. Below, colon is at least 1, so
    // line[colon - 1] is valid.
    if (colon == std::string_view::npos || colon == 0) return true;
    const std::string_view name = Trim(line.substr(0, colon));
    if (name.empty()) return true;
    // Blanks before the colon are trimmed for other names, but these two decide where the body
    // ends, so a doubtful spelling fails the response.
    if (IsBlankOrControl(line[colon - 1]) &&
        (rtl::SameText(name, "Content-Length") || rtl::SameText(name, "Transfer-Encoding")))
        return Fail("whitespace before the colon on " + std::string(name)), false;
    Headers.Add(std::string(name), std::string(Trim(line.substr(colon + 1))));
    return true;
}

THttpFeedResult TWireloHttpResponseParser::CompleteHead() {
    // Feed takes hfNeedMore from here as a sign to go on reading, so the final status line may
    // follow in the same buffer. 101 is left out because no further HTTP response follows it.
    if (StatusCode >= 100 && StatusCode <= 199 && StatusCode != 101) {
        // An interim response: the real one follows.
        Headers.Clear();
        HeaderBytes = 0;
        State = hpStatusLine;
        return hfNeedMore;
    }
    // HTTP/1.0 closes unless told to stay open; HTTP/1.1 stays open unless told to close.
    if (Version == 1)
        KeepAlive = Headers.HasToken("Connection", "keep-alive");
    else
        KeepAlive = !Headers.HasToken("Connection", "close");

    // These answers have no body even with a Content-Length, so the framing headers are not looked
    // at. hfHeaders is returned now and the next Feed gives hfComplete.
    if (rtl::SameText(RequestMethod, "HEAD") || StatusCode == 204 || StatusCode == 304 || StatusCode < 200) {
        if (StatusCode == 101) KeepAlive = false;
        BodyMode = hbNone;
        State = hpDone;
        return hfHeaders;
    }
    if (Headers.Has("Transfer-Encoding")) {
        std::string_view last;
        const std::string codings = Headers.GetCombined("Transfer-Encoding");
        ForEachElement(codings, [&](std::string_view element) {
            last = element;
            return true;
        });
        // Only the last coding frames the body: "gzip, chunked" is read as chunks, and BodyChunk
        // delivers bytes still in gzip form. Transfer-Encoding is tested first and so overrides a
        // Content-Length.
        if (rtl::SameText(last, "chunked")) {
            BodyMode = hbChunked;
            State = hpChunkSize;
            if (Headers.Has("Content-Length")) KeepAlive = false;
        } else {
            BodyMode = hbUntilClose;
            State = hpBodyUntilClose;
            KeepAlive = false;
        }
        return hfHeaders;
    }
    if (Headers.Has("Content-Length")) {
        int64_t length = -1;
        bool malformed = false, conflicting = false;
        ForEachElement(Headers.GetCombined("Content-Length"), [&](std::string_view element) {
            int64_t value = 0;
            if (!ParseDecimal(element, value)) {
                malformed = true;
                return false;
            }
            // Repeats are accepted when they agree: "5, 5" is 5, while "5, 6" is a conflict. A
            // header with no value at all leaves length at -1.
            if (length >= 0 && value != length) conflicting = true;
            length = value;
            return true;
        });
        if (malformed) return Fail("malformed Content-Length");
        if (conflicting) return Fail("conflicting Content-Length values");
        if (length < 0) return Fail("empty Content-Length");
        if (MaxBodySize > 0 && length > MaxBodySize)
            return Fail("Content-Length exceeds " + std::to_string(MaxBodySize) + " bytes", true);
        BodyMode = hbLength;
        Remaining = length;
        // A length of 0 is finished here; in hpBodyLength the parser would wait for bytes that do
        // not come.
        State = length == 0 ? hpDone : hpBodyLength;
        return hfHeaders;
    }
    BodyMode = hbUntilClose;
    State = hpBodyUntilClose;
    KeepAlive = false;
    return hfHeaders;
}

THttpFeedResult TWireloHttpResponseParser::TakeBody(const uint8_t* buffer, size_t size, size_t& pos, bool limited) {
    uint64_t take = size - pos;
    if (take == 0) return hfNeedMore;
    // With Remaining 10 and 25 bytes at hand, 10 are taken and pos stops there, so the other 15
    // are left for what follows.
    if (limited && take > static_cast<uint64_t>(Remaining)) take = static_cast<uint64_t>(Remaining);
    // Points into the caller's buffer without a copy: the bytes have to be used before that buffer
    // changes or Feed is called again.
    BodyChunk = buffer + pos;
    BodyChunkLength = static_cast<int64_t>(take);
    pos += take;
    BodyReceived += static_cast<int64_t>(take);
    if (limited) Remaining -= static_cast<int64_t>(take);
    // A Content-Length was checked in CompleteHead; this catches chunked and until-close bodies,
    // whose size shows only as it adds up.
    if (MaxBodySize > 0 && BodyReceived > MaxBodySize) {
        BodyChunk = nullptr;
        BodyChunkLength = 0;
        return Fail("body exceeds " + std::to_string(MaxBodySize) + " bytes", true);
    }
    if (limited && Remaining == 0) State = State == hpBodyLength ? hpDone : hpChunkEnd;
    return hfBody;
}

// Call it again with the same buffer and the advanced pos until it returns hfNeedMore, hfComplete
// or hfFailed; hfHeaders and hfBody only report progress. hfComplete may leave bytes after pos
// unread.
THttpFeedResult TWireloHttpResponseParser::Feed(const uint8_t* buffer, size_t size, size_t& pos) {
    BodyChunk = nullptr;
    BodyChunkLength = 0;
    if (pos > size) pos = size;
    while (true) {
        switch (State) {
            case hpDone:
                return hfComplete;
            case hpFailed:
                return hfFailed;
            case hpBodyLength:
            case hpChunkData:
                return TakeBody(buffer, size, pos, true);
            case hpBodyUntilClose:
                return TakeBody(buffer, size, pos, false);
            default:
                break;
        }
        if (pos >= size) return hfNeedMore;
        const LineResult read = ReadLine(buffer, size, pos);
        if (read == LineResult::Failed) return hfFailed;
        if (read == LineResult::More) return hfNeedMore;
        const std::string line = std::move(line_);
        line_.clear();
        switch (State) {
            case hpStatusLine:
                if (!ParseStatusLine(line)) return hfFailed;
                break;
            case hpHeaders:
                if (line.empty()) {
                    const THttpFeedResult result = CompleteHead();
                    if (result != hfNeedMore) return result;
                } else if (!ParseHeaderLine(line)) {
                    return hfFailed;
                }
                break;
            case hpChunkSize: {
                // Chunk extensions after ";" are dropped: "1A;x=y" is 1 * 16 + 10, or 26 bytes.
                const std::string_view digits = Trim(std::string_view(line).substr(0, line.find(';')));
                // 15 hex digits make at most 60 bits, so value cannot overflow int64_t.
                if (digits.empty() || digits.size() > 15) return Fail("malformed chunk size");
                int64_t value = 0;
                for (char c : digits) {
                    const int h = rtl::HexDigitValue(c);
                    if (h < 0) return Fail("malformed chunk size");
                    value = value * 16 + h;
                }
                // MaxHeaderBlock applies to each size line afresh; otherwise a long body in many
                // small chunks would run into it.
                HeaderBytes = 0;
                Remaining = value;
                State = value == 0 ? hpTrailers : hpChunkData;
                break;
            }
            case hpChunkEnd:
                // Exactly the announced bytes were taken, so only the line end may be left; other
                // text means the size did not match.
                if (!line.empty()) return Fail("malformed chunk terminator");
                HeaderBytes = 0;
                State = hpChunkSize;
                break;
            case hpTrailers:
                // The zero chunk leads here, and an empty line ends the response. Trailer fields
                // are added to Headers and count towards MaxHeaderCount.
                if (line.empty()) {
                    State = hpDone;
                } else if (!ParseHeaderLine(line)) {
                    return hfFailed;
                }
                break;
            default:
                break;
        }
    }
}

THttpFeedResult TWireloHttpResponseParser::Finish() {
    if (State == hpHeaders) {
        line_.clear();
        if (CompleteHead() == hfFailed) return hfFailed;
        KeepAlive = false;
    }
    if (State == hpBodyUntilClose) {
        State = hpDone;
        KeepAlive = false;
    }
    if (State == hpDone) return hfComplete;
    if (State == hpFailed) return hfFailed;
    // Left here are unfinished lines, chunks and counted bodies: with Remaining still 5, the
    // response is cut short and fails.
    return Fail("connection closed before the response was complete");
}

// ---- names ----

const char* ParseStateName(THttpParseState state) {
    // There is no default label, so a compiler can warn when a new state has no name; the "?"
    // below covers values outside the enum.
    switch (state) {
        case hpStatusLine: return "hpStatusLine";
        case hpHeaders: return "hpHeaders";
        case hpBodyLength: return "hpBodyLength";
        case hpBodyUntilClose: return "hpBodyUntilClose";
        case hpChunkSize: return "hpChunkSize";
        case hpChunkData: return "hpChunkData";
        case hpChunkEnd: return "hpChunkEnd";
        case hpTrailers: return "hpTrailers";
        case hpDone: return "hpDone";
        case hpFailed: return "hpFailed";
    }
    return "?";
}

const char* FeedResultName(THttpFeedResult result) {
    switch (result) {
        case hfNeedMore: return "hfNeedMore";
        case hfHeaders: return "hfHeaders";
        case hfBody: return "hfBody";
        case hfComplete: return "hfComplete";
        case hfFailed: return "hfFailed";
    }
    return "?";
}

const char* BodyModeName(THttpBodyMode mode) {
    switch (mode) {
        case hbNone: return "hbNone";
        case hbLength: return "hbLength";
        case hbChunked: return "hbChunked";
        case hbUntilClose: return "hbUntilClose";
    }
    return "?";
}

}  // namespace quenvail::net
