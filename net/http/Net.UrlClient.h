#pragma once
// A small blocking HTTP(S) client over the system's HTTP library (libcurl), for requests
// that should take the system's proxy settings and certificate store: one object per
// request sequence, one synchronous request per call, the whole body as one byte string.
//
// Certificates are always checked (chain to a trusted anchor, validity, host name); trust
// anchors are the system store plus CAFile when set. Proxies come from the environment
// (http_proxy, https_proxy, no_proxy) unless UseAutoProxy is off.

#include <cstdint>
#include <string>

namespace quenvail::net {

// What ParseURL takes from a URL.
struct TUrlParts {
    bool Secure = true;
    std::string Host;
    std::string Path = "/";
    uint16_t Port = 443;
};

class TUrlClient {
public:
    // Seconds allowed to resolve and connect, and without progress while sending or
    // receiving; 0 or less: no limit.
    int32_t Timeout = 15;
    // Take proxies from the environment; off: always connect directly.
    bool UseAutoProxy = true;
    bool FollowRedirects = true;
    // When set, sent as the "Content-Type: " header.
    std::string ContentType;
    // HTTP status of the last response; 0 when no response arrived.
    int32_t StatusCode = 0;
    // A PEM file of trust anchors used beside the system store; empty: the system store only.
    std::string CAFile;

    // The largest body a response may have; a longer one is a failure.
    static constexpr size_t kMaxResponseSize = 64u << 20;

    bool Get(const std::string& url, std::string& response);
    bool Post(const std::string& url, const std::string& body, std::string& response);
    // True when a response arrived with a status above 0 and its body was read completely,
    // whatever the status; response is then the body's bytes. False otherwise, with
    // StatusCode as far as the exchange got and response empty. Never raises.
    bool Request(const std::string& method, const std::string& url, const std::string& body, std::string& response);

    // "https://" (any letter case) or no scheme: secure, port 443; "http://": port 80. The
    // host runs to the first "/", the path is the rest ("/" when empty); a ":" in the host
    // (after the "]" of an IPv6 literal) starts a decimal port, ignored when unreadable.
    static TUrlParts ParseURL(const std::string& url);
};

}  // namespace quenvail::net
