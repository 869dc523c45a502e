#pragma once
// Plain-HTTP fetches on the asynchronous engine. TWireloHttpAsync is a request manager;
// each TWireloHttpAsyncRequest is one exchange on a connection of its own: the host is
// resolved on the threaded resolver, each resolved address is tried in turn with a
// non-blocking connect, the request head and body are sent and the answer is fed to the
// response parser. No redirects are followed and only "http" is served.
//
// Time-outs: Timeout is the idle time allowed while resolving, sending and receiving,
// re-armed by every bit of progress; ConnectTimeout limits each connect attempt; and
// TotalTimeout, when set, limits the whole exchange and caps every other deadline.
//
// Engine handlers only record what happened (a pending action); the next Step, due at
// once, carries it out, so no handler frees the handle it runs on. Every failure ends in
// OnError with ErrorText set, and the first text set wins.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/http/Wirelo.Http.Protocol.h"
#include "net/sockets/Wirelo.Async.Request.h"
#include "net/sockets/Wirelo.Resolver.Async.h"

namespace quenvail::net {

class TWireloHttpAsync;
class TWireloHttpAsyncRequest;

using TWireloHttpRequestEvent = std::function<void(TWireloHttpAsyncRequest* request)>;

// Where a request stands.
enum class THttpPhase : uint8_t {
    htpNew = 0,
    htpResolving = 1,
    htpConnecting = 2,
    htpSending = 3,
    htpReceiving = 4,
    htpDone = 5,
    htpFailed = 6,
};

// The name for logs and test messages ("htpDone", ...); "?" for a value out of range.
const char* PhaseName(THttpPhase phase);

class TWireloHttpAsyncRequest : public TWireloAsyncRequest {
public:
    explicit TWireloHttpAsyncRequest(TWireloHttpAsync& owner);
    ~TWireloHttpAsyncRequest() override;

    void Step(uint64_t now) override;

    // Settings, copied from the client when the request is made.
    int32_t Timeout = 10000;
    int32_t ConnectTimeout = 5000;
    int32_t TotalTimeout = 0;
    std::string UserAgent;
    std::string User, Password;
    int64_t MaxBodySize = 16777216;
    TWireloHttpRequestEvent OnDone, OnError;

    std::string Method;
    TWireloUrl Url;
    std::string RequestBody;
    std::string ContentType;
    int64_t Tag = 0;  // free for the caller

    int32_t StatusCode() const { return parser_.StatusCode; }
    std::string BodyText() const { return body_; }
    const std::string& ErrorText() const { return errorText_; }
    THttpPhase Phase() const { return phase_; }
    const TWireloHttpResponseParser& Response() const { return parser_; }

    // Parses the URL and starts resolving; a failure is reported at the next Service.
    void Start(const std::string& method, const std::string& urlText);
    // Marks the request failed with a message; reported at the next Service.
    void FailEarly(const std::string& message);
    // Gives the resolve handle back (the client does this before its resolver goes).
    void ReleaseResolve();

protected:
    virtual void Complete();
    virtual bool SchemeSupported(const std::string& scheme) const { return scheme == "http"; }
    virtual void SendRequest();
    virtual void OnReadable();

private:
    // What a handler leaves for the next Step (the request's pending action).
    enum class TAction : uint8_t { kNone = 0, kNextAddress = 1, kComplete = 2, kFail = 3 };

    void SetError(const std::string& text);
    void Arm(uint64_t now, int32_t milliseconds);
    void AfterResolve();
    void TryNextAddress(uint64_t now);
    void Fail();
    void ContinueSending();
    void HandleError(uint32_t code);
    void FeedParser();

    TWireloHttpAsync& owner_;
    TWireloHttpRequest request_;
    TWireloHttpResponseParser parser_;
    TWireloResolveHandle* resolve_ = nullptr;
    bool resolveArmed_ = false;
    std::string sendBuffer_;
    size_t sent_ = 0;
    std::string receiveBuffer_;
    size_t receiveFill_ = 0;
    size_t parsePos_ = 0;
    std::string body_;
    bool stepped_ = false;
    uint64_t totalDeadline_ = 0;  // 0: none
    std::string errorText_;
    THttpPhase phase_ = THttpPhase::htpNew;
};

class TWireloHttpAsync : public TWireloAsyncRequestManager {
public:
    explicit TWireloHttpAsync(TWireloAsyncEngine* engine);
    ~TWireloHttpAsync() override;

    // A GET without a body; never nullptr. Failures arrive through OnError.
    TWireloHttpAsyncRequest* Get(const std::string& url);
    TWireloHttpAsyncRequest* Request(const std::string& method, const std::string& url, const std::string& body,
                                     const std::string& contentType);

    int32_t Timeout = 10000;
    int32_t ConnectTimeout = 5000;
    int32_t TotalTimeout = 0;
    std::string UserAgent = "Wirelo/1.0";
    std::string User, Password;  // used when the URL carries none
    int64_t MaxBodySize = 16777216;
    int32_t ResolverThreads = 1;
    TWireloHttpRequestEvent OnDone, OnError;

    // Made on first use and then owned.
    TWireloAsyncResolver& Resolver();

protected:
    // A request holding the current settings.
    virtual std::unique_ptr<TWireloHttpAsyncRequest> CreateRequest();

private:
    std::unique_ptr<TWireloAsyncResolver> resolver_;
};

}  // namespace quenvail::net
