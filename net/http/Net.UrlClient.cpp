/*
 * Sends one blocking request through libcurl and hands back either the whole body or nothing. Get
 * and Post are thin fronts for Request, which splits the URL with ParseURL, lets BuildUrl put it
 * together again and check it, and sets up a fresh easy handle for that call. While the transfer
 * runs, WriteBody gathers the body in a BodySink on Request's stack, and response is filled only
 * after the last check has passed. Request writes StatusCode without a lock, so one object serves
 * one thread at a time.
 */
#include "net/http/Net.UrlClient.h"
#include "platform/rtl/Rtl.Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace quenvail::net {
namespace {

// An HTTP method is a token (RFC 9110): nothing that could end or split the request line.
bool IsToken(std::string_view text) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

// The length 3 is given because the set itself holds a NUL; a view made from the bare literal
// would end before it.
bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

void InitializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The three deleters let each early return and each exception in Request free what was made so
// far. unique_ptr skips the deleter for a null pointer.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct BodySink {
    std::string data;
    bool overflow = false;
};

size_t WriteBody(char* bytes, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t length = size * count;   // curl guarantees size 1
    // data.size() never exceeds the limit, so the subtraction cannot wrap. With 67108860 of the
    // 67108864 bytes stored, 4 more still fit and 5 set overflow.
    if (length > TUrlClient::kMaxResponseSize - sink->data.size()) {
        sink->overflow = true;
        return 0;   // curl stops the transfer with an error
    }
    // An exception must not travel through curl's C frames, so running out of memory becomes a
    // short count, which curl takes as a write error.
    try {
        sink->data.append(bytes, length);
    } catch (...) {
        return 0;
    }
    return length;
}

bool AddHeader(HeaderList& headers, const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return false;
    // A grown list usually has the same head as before. release() gives it up without freeing;
    // reset() alone would free the very list it is about to hold.
    headers.release();
    headers.reset(grown);
    return true;
}

// The URL curl is given, rebuilt from the parsed parts; nothing when curl would read a
// different host out of it (for instance user information before an "@").
UrlHandle BuildUrl(const TUrlParts& parts) {
    if (parts.Host.empty()) return nullptr;
    const std::string text = std::string(parts.Secure ? "https://" : "http://") + parts.Host + ":" +
                             std::to_string(parts.Port) + parts.Path;
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return nullptr;
    const bool same = rtl::SameText(host, parts.Host);
    curl_free(host);
    char* user = nullptr;
    const bool hasUser = curl_url_get(url.get(), CURLUPART_USER, &user, 0) == CURLUE_OK;
    curl_free(user);
    return same && !hasUser ? std::move(url) : nullptr;
}

// False when curl refuses an option; Request then fails rather than going on with other anchors.
// caFile wins over SSL_CERT_FILE, and with neither set curl's default file stays.
bool SetTrustAnchors(CURL* curl, const std::string& caFile) {
    const char* certFile = std::getenv("SSL_CERT_FILE");
    const char* certDir = std::getenv("SSL_CERT_DIR");
    // The CA file takes the place of the system bundle file; the system's hashed certificate
    // folder stays in use, so both are trusted.
    if (!caFile.empty()) {
        if (curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK) return false;
    } else if (certFile && *certFile) {
        if (curl_easy_setopt(curl, CURLOPT_CAINFO, certFile) != CURLE_OK) return false;
    }
    if (certDir && *certDir && curl_easy_setopt(curl, CURLOPT_CAPATH, certDir) != CURLE_OK) return false;
    return true;
}

}  // namespace

TUrlParts TUrlClient::ParseURL(const std::string& url) {
    TUrlParts parts;
    std::string_view rest(url);
    if (rtl::StartsText("https://", rest)) {
        rest.remove_prefix(8);
    } else if (rtl::StartsText("http://", rest)) {
        parts.Secure = false;
        parts.Port = 80;
        rest.remove_prefix(7);
    }
    const size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (slash != std::string_view::npos) parts.Path = std::string(rest.substr(slash));

    // An IPv6 literal keeps its colons: a port can only follow its closing bracket.
    size_t searchFrom = 0;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close != std::string_view::npos) searchFrom = close + 1;
    }
    const size_t colon = host.find(':', searchFrom);
    if (colon != std::string_view::npos) {
        const std::string_view portText = host.substr(colon + 1);
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The number must fill the whole text: "80x" stops early and 70000 is out of range, and
        // both leave the scheme's default port in place. The host is cut at the colon either way.
        if (ec == std::errc() && end == portText.data() + portText.size() && port >= 1 && port <= 65535)
            parts.Port = static_cast<uint16_t>(port);
        host = host.substr(0, colon);
    }
    parts.Host = std::string(host);
    return parts;
}

bool TUrlClient::Get(const std::string& url, std::string& response) { return Request("GET", url, "", response); }

bool TUrlClient::Post(const std::string& url, const std::string& body, std::string& response) {
    return Request("POST", url, body, response);
}

bool TUrlClient::Request(const std::string& method, const std::string& url, const std::string& body,
                         std::string& response) {
    // Cleared first, so a failure before any answer does not show the status or body of the call
    // before.
    StatusCode = 0;
    response.clear();
    try {
        if (!IsToken(method) || HasLineBreakOrNul(ContentType)) return false;
        const TUrlParts parts = ParseURL(url);
        InitializeCurlOnce();
        UrlHandle target = BuildUrl(parts);
        EasyHandle easy(curl_easy_init());
        if (!target || !easy) return false;
        CURL* curl = easy.get();

        HeaderList headers;
        // Always ask the origin server, never a cache on the way.
        bool ok = AddHeader(headers, "Cache-Control: no-cache") && AddHeader(headers, "Pragma: no-cache");
        // An empty value stops curl from sending a content type of its own.
        ok = ok && AddHeader(headers, "Content-Type:" + (ContentType.empty() ? "" : " " + ContentType));
        // An empty Expect header keeps curl from announcing a larger body with "100-continue" and
        // waiting for the server's go-ahead.
        ok = ok && AddHeader(headers, "Expect:");
        if (!ok) return false;

        BodySink sink;
        const long timeout = Timeout > 0 ? Timeout : 0;
        CURLcode rc = CURLE_OK;
        // Keeps the first error: once rc is set the later options are skipped, and one test before
        // the transfer covers them all. curl reads the value from variable arguments, so its type
        // must be exact, hence 1L and not 1.
        const auto set = [&](CURLoption option, auto value) {
            if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
        };
        set(CURLOPT_CURLU, target.get());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, FollowRedirects ? 1L : 0L);
        set(CURLOPT_MAXREDIRS, 10L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // An empty proxy string makes curl ignore the proxy variables of the environment; leaving
        // the option unset lets it read them.
        if (!UseAutoProxy) set(CURLOPT_PROXY, "");
        if (timeout > 0) {
            set(CURLOPT_CONNECTTIMEOUT, timeout);
            // No progress for the whole time-out ends the exchange.
            set(CURLOPT_LOW_SPEED_LIMIT, 1L);
            set(CURLOPT_LOW_SPEED_TIME, timeout);
        }
        set(CURLOPT_HTTPHEADER, headers.get());
        set(CURLOPT_WRITEFUNCTION, &WriteBody);
        set(CURLOPT_WRITEDATA, &sink);
        const bool isHead = method == "HEAD";
        if (method == "GET" && body.empty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else if (isHead && body.empty()) {
            set(CURLOPT_NOBODY, 1L);
        } else {
            if (method == "POST") set(CURLOPT_POST, 1L);
            else set(CURLOPT_CUSTOMREQUEST, method.c_str());
            // An empty POST still sets the fields, with size 0; without them curl would ask its
            // read callback for the body. curl keeps the pointer and does not copy, so body has to
            // stay unchanged until the transfer ends.
            if (!body.empty() || method == "POST") {
                set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                set(CURLOPT_POSTFIELDS, body.data());
            }
        }
        if (rc != CURLE_OK || !SetTrustAnchors(curl, CAFile)) return false;

        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        // Read even after a failed transfer, so StatusCode tells whether the server had answered
        // before things went wrong.
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            StatusCode = static_cast<int32_t>(std::clamp<long>(status, 0, INT32_MAX));
        if (result != CURLE_OK || sink.overflow || StatusCode <= 0) return false;

        // A body shorter than its Content-Length is incomplete (curl checks this as well).
        if (StatusCode >= 200 && StatusCode != 204 && StatusCode != 304 && !isHead) {
            // Stays below 0 when the length is unknown, as with a chunked answer. With 1000
            // announced and 900 received the request fails.
            curl_off_t expected = -1;
            if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK && expected >= 0 &&
                static_cast<uint64_t>(expected) > sink.data.size())
                return false;
        }
        response = std::move(sink.data);
        return true;
    } catch (...) {
        response.clear();
        return false;
    }
}

}  // namespace quenvail::net
