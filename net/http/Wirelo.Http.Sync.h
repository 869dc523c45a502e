#pragma once
// A blocking HTTP/1.1 client for one exchange at a time on the calling thread. It builds
// the request head with the message layer, sends Body, parses the answer back into Body,
// keeps a persistent connection per scheme, host and port when asked to, retries once when
// a reused connection turns out dead before any response byte, honours an optional limit
// on the whole exchange, reports progress, can be cancelled and never follows redirects.
//
// TWireloHttpClient serves "http" only; TWireloHttpsClient (Wirelo.Http.Tls.h) puts a TLS
// transport on the connection for "https" by overriding CreateTransport.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/http/Wirelo.Http.Protocol.h"
#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/Wirelo.Transport.Sync.h"

namespace quenvail::net {

class TWireloHttpClient;

// After each body piece: the expected total (-1 when the length is unknown) and the body
// received so far. Setting cancel ends the exchange with "request cancelled".
using TWireloHttpProgressEvent =
    std::function<void(TWireloHttpClient& sender, int64_t total, int64_t received, bool& cancel)>;

class TWireloHttpClient {
public:
    TWireloHttpClient();
    virtual ~TWireloHttpClient();
    TWireloHttpClient(const TWireloHttpClient&) = delete;
    TWireloHttpClient& operator=(const TWireloHttpClient&) = delete;

    // Clears the request's headers, the response, Body and the last error; call it before
    // building each request.
    void ResetRequest();
    // True when a complete response arrived, whatever its status; false with ErrorText (and,
    // for socket failures, ErrorCode) set. Exceptions of the EWireloException family never
    // leave it. After true, Body holds the response body.
    [[nodiscard]] bool Execute(const std::string& method, const std::string& url);

    int32_t StatusCode() const { return Parser.StatusCode; }
    const std::string& ReasonPhrase() const { return Parser.ReasonPhrase; }
    const std::string& ErrorText() const { return errorText_; }
    int32_t ErrorCode() const { return errorCode_; }
    // A connection is held open for the next exchange.
    bool HasConnection() const { return transport_ != nullptr; }

    TWireloHttpRequest Request;  // callers add headers to Request.Headers
    TWireloHttpResponseParser Parser;
    // The request body before Execute, the response body after the first response byte.
    std::string Body;

    int32_t Timeout = 10000;         // ms, send and receive time-out of the connection
    int32_t ConnectTimeout = 10000;  // ms per connect attempt
    int32_t TotalTimeout = 0;        // ms for one Execute including its retry; 0: none
    bool KeepAlive = false;
    std::string UserAgent = "Wirelo";
    std::string ContentType;
    std::string User, Password;  // Basic credentials when the URL carries none
    int64_t MaxBodySize = 16777216;
    TWireloHttpProgressEvent OnProgress;

protected:
    // A connected transport for the URL. This client serves "http" only and raises
    // EWireloException "<scheme> is not supported by this client" for anything else.
    virtual std::unique_ptr<TWireloStreamTransport> CreateTransport(const TWireloUrl& url);
    // A TCP socket connected to the URL's host and port within the time limits.
    std::unique_ptr<TWireloTcpSocket> ConnectSocket(const TWireloUrl& url);

private:
    // Outcome of one attempt.
    struct TAttempt {
        bool reused = false;       // ran on a connection kept from an earlier exchange
        bool gotResponse = false;  // a byte of the response had arrived
    };

    // Milliseconds left of the total limit (at least 0); only with a total deadline.
    int32_t RemainingTotal() const;
    // Hands the time-out to the transport; false when the total limit is used up.
    [[nodiscard]] bool ArmTimeout();
    bool RunAttempt(const std::string& method, const TWireloUrl& url, TAttempt& attempt);
    void SendRequest(const std::string& method, const TWireloUrl& url);
    bool ReadResponse(TAttempt& attempt);
    bool Fail(std::string text);
    void DropConnection();
    bool SameConnection(const TWireloUrl& url) const;

    std::unique_ptr<TWireloStreamTransport> transport_;
    std::vector<uint8_t> buffer_;
    size_t bufferPos_ = 0;
    size_t bufferFill_ = 0;
    std::string keyScheme_, keyHost_;  // what the open connection was made for
    uint16_t keyPort_ = 0;
    uint64_t totalDeadline_ = 0;  // 0: no total limit
    std::string errorText_;
    int32_t errorCode_ = 0;
};

}  // namespace quenvail::net
