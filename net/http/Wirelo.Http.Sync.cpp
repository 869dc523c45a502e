#include "net/http/Wirelo.Http.Sync.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/rtl/Rtl.Text.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

using enum THttpFeedResult;

namespace {
constexpr size_t kInitialBuffer = 32768;
// A body up to this size travels in the same write as the head: one segment for the
// small posts the callers make, and no delayed second segment.
constexpr size_t kBodyWithHead = 8192;
constexpr const char* kTotalTimeoutText = "exchange exceeded its total timeout";

// The URL for an error text, with the password of its user part (if any) written as "***":
// a refused URL must not carry a secret into messages and logs.
std::string UrlForMessage(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) return url;
    const size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}
}  // namespace

TWireloHttpClient::TWireloHttpClient() : buffer_(kInitialBuffer) {}

TWireloHttpClient::~TWireloHttpClient() = default;

void TWireloHttpClient::ResetRequest() {
    Request.Headers.Clear();
    Parser.Reset("GET");
    Body.clear();
    errorText_.clear();
    errorCode_ = 0;
}

int32_t TWireloHttpClient::RemainingTotal() const {
    const uint64_t now = rtl::GetTickCount64();
    if (now >= totalDeadline_) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(totalDeadline_ - now, std::numeric_limits<int32_t>::max()));
}

bool TWireloHttpClient::ArmTimeout() {
    if (totalDeadline_ == 0) {
        transport_->SetTimeout(std::max(Timeout, 0));
        return true;
    }
    const int32_t remaining = RemainingTotal();
    if (remaining == 0) return false;
    transport_->SetTimeout(remaining);
    return true;
}

bool TWireloHttpClient::Fail(std::string text) {
    errorText_ = std::move(text);
    errorCode_ = 0;
    return false;
}

void TWireloHttpClient::DropConnection() {
    transport_.reset();
    bufferPos_ = bufferFill_ = 0;
    keyScheme_.clear();
    keyHost_.clear();
    keyPort_ = 0;
}

bool TWireloHttpClient::SameConnection(const TWireloUrl& url) const {
    return transport_ && transport_->Connected() && rtl::SameText(keyScheme_, url.Scheme) &&
           rtl::SameText(keyHost_, url.Host) && keyPort_ == url.Port;
}

std::unique_ptr<TWireloTcpSocket> TWireloHttpClient::ConnectSocket(const TWireloUrl& url) {
    int32_t connectTimeout = ConnectTimeout;
    if (totalDeadline_ != 0) {
        const int32_t remaining = RemainingTotal();
        if (remaining == 0) throw EWireloTimeoutError(kTotalTimeoutText);
        if (connectTimeout <= 0 || remaining < connectTimeout) connectTimeout = remaining;
    }
    auto socket = std::make_unique<TWireloTcpSocket>();
    socket->SetTimeout(Timeout);
    socket->SetConnectTimeout(connectTimeout);
    socket->Connect(url.Host, url.Port);
    return socket;
}

std::unique_ptr<TWireloStreamTransport> TWireloHttpClient::CreateTransport(const TWireloUrl& url) {
    if (url.Scheme != "http") throw EWireloException(url.Scheme + " is not supported by this client");
    return std::make_unique<TWireloSocketTransport>(ConnectSocket(url));
}

void TWireloHttpClient::SendRequest(const std::string& method, const TWireloUrl& url) {
    Request.Method = method;
    Request.Url = url;
    Request.ContentLength = static_cast<int64_t>(Body.size());
    Request.KeepAlive = KeepAlive;
    Request.UserAgent = UserAgent;
    Request.ContentType = ContentType;
    SetRequestCredentials(Request, User, Password);

    std::string head = BuildRequestText(Request);
    if (!Body.empty() && Body.size() <= kBodyWithHead) {
        head += Body;
        transport_->Write(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        return;
    }
    transport_->Write(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    if (!Body.empty()) transport_->Write(reinterpret_cast<const uint8_t*>(Body.data()), Body.size());
}

bool TWireloHttpClient::ReadResponse(TAttempt& attempt) {
    int64_t total = -1;
    // After a head or a body piece the parser is asked again even without new bytes: it
    // reports completion only then.
    bool askAgain = false;
    for (;;) {
        if (bufferFill_ > bufferPos_ || askAgain) {
            askAgain = true;
            if (!attempt.gotResponse) {
                // The request body has gone out; Body now collects the response.
                attempt.gotResponse = true;
                Body.clear();
            }
            const THttpFeedResult result = Parser.Feed(buffer_.data(), bufferFill_, bufferPos_);
            switch (result) {
                case hfHeaders:
                    total = Parser.BodyMode == THttpBodyMode::hbLength ? Parser.Remaining : -1;
                    continue;
                case hfBody: {
                    Body.append(reinterpret_cast<const char*>(Parser.BodyChunk),
                                static_cast<size_t>(Parser.BodyChunkLength));
                    bool cancel = false;
                    if (OnProgress) OnProgress(*this, total, static_cast<int64_t>(Body.size()), cancel);
                    if (cancel) {
                        DropConnection();
                        return Fail("request cancelled");
                    }
                    continue;
                }
                case hfComplete: return true;
                case hfFailed: return Fail(Parser.ErrorText);
                case hfNeedMore: askAgain = false; break;
            }
        }
        // Everything fed so far is used: keep only unparsed bytes, at the front.
        if (bufferPos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + bufferPos_, bufferFill_ - bufferPos_);
            bufferFill_ -= bufferPos_;
            bufferPos_ = 0;
        }
        if (bufferFill_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        if (totalDeadline_ != 0 && !ArmTimeout()) return Fail(kTotalTimeoutText);
        const size_t received = transport_->Read(buffer_.data() + bufferFill_, buffer_.size() - bufferFill_);
        if (received == 0) {
            if (Parser.Finish() == hfComplete) return true;
            return Fail(Parser.ErrorText);
        }
        bufferFill_ += received;
    }
}

bool TWireloHttpClient::RunAttempt(const std::string& method, const TWireloUrl& url, TAttempt& attempt) {
    try {
        attempt.reused = SameConnection(url);
        if (!attempt.reused) DropConnection();
        if (!transport_) {
            transport_ = CreateTransport(url);
            keyScheme_ = url.Scheme;
            keyHost_ = url.Host;
            keyPort_ = url.Port;
        }
        if (!ArmTimeout()) return Fail(kTotalTimeoutText);
        SendRequest(method, url);
        return ReadResponse(attempt);
    } catch (const EWireloException& e) {
        Fail(e.what());
        errorCode_ = e.ErrorCode();
        return false;
    } catch (...) {
        // Whatever else leaves Execute (a handler's own exception) must not leave a
        // half-read connection for the next exchange.
        DropConnection();
        throw;
    }
}

bool TWireloHttpClient::Execute(const std::string& method, const std::string& url) {
    errorText_.clear();
    errorCode_ = 0;
    const std::string requestMethod = method.empty() ? "GET" : method;
    Parser.Reset(requestMethod);
    Parser.MaxBodySize = MaxBodySize;
    TWireloUrl parsed;
    if (!ParseUrl(url, parsed)) return Fail("malformed or unsupported URL: " + UrlForMessage(url));
    totalDeadline_ = TotalTimeout > 0 ? rtl::GetTickCount64() + static_cast<uint64_t>(TotalTimeout) : 0;

    for (int32_t attemptNo = 0; attemptNo < 2; ++attemptNo) {
        TAttempt attempt;
        if (attemptNo > 0) {
            Parser.Reset(requestMethod);
            Parser.MaxBodySize = MaxBodySize;
        }
        if (RunAttempt(requestMethod, parsed, attempt)) {
            errorText_.clear();
            errorCode_ = 0;
            // Bytes past the end of the response would be taken for the next answer.
            if (!KeepAlive || !Parser.KeepAlive || bufferPos_ != bufferFill_) DropConnection();
            return true;
        }
        DropConnection();
        // A kept connection the server closed while idle fails before any response byte:
        // that costs one retry on a fresh connection, and nothing else does.
        if (!attempt.reused || attempt.gotResponse) return false;
    }
    return false;
}

}  // namespace quenvail::net
