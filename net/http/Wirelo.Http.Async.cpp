/*
 * Runs HTTP exchanges as state machines driven by Step and by the engine's socket handlers.
 * Request makes an object, adds it to the manager and calls Start, which begins resolving; Step
 * then notices the answer, opens a connection to one address after another and watches the
 * deadlines. Once connected, SendRequest and ContinueSending push the request out, and OnReadable
 * hands received bytes to FeedParser, which collects the body. The next Step turns a handler's
 * pending action into Complete, Fail or another address. phase_ decides how errors and time-outs
 * are judged.
 */
#include "net/http/Wirelo.Http.Async.h"

#include <utility>

#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

// The phases and the parser's results by their short names inside this file.
using enum THttpPhase;
using enum THttpFeedResult;

namespace {
constexpr size_t kInitialReceiveBuffer = 8192;
}

const char* PhaseName(THttpPhase phase) {
    switch (phase) {
        case htpNew: return "htpNew";
        case htpResolving: return "htpResolving";
        case htpConnecting: return "htpConnecting";
        case htpSending: return "htpSending";
        case htpReceiving: return "htpReceiving";
        case htpDone: return "htpDone";
        case htpFailed: return "htpFailed";
    }
    return "?";
}

// ---- request ----

TWireloHttpAsyncRequest::TWireloHttpAsyncRequest(TWireloHttpAsync& owner) : owner_(owner) {}

// ReleaseResolve reaches the resolver through owner_, so a live handle must not outlast it. When
// the client goes first, its destructor has released the handles and resolve_ is already null
// here.
TWireloHttpAsyncRequest::~TWireloHttpAsyncRequest() { ReleaseResolve(); }

void TWireloHttpAsyncRequest::ReleaseResolve() {
    if (resolve_ == nullptr) return;
    owner_.Resolver().Release(resolve_);
    resolve_ = nullptr;
}

void TWireloHttpAsyncRequest::SetError(const std::string& text) {
    if (errorText_.empty()) errorText_ = text;
}

// No callback runs here. OnError comes from a later Step, after the caller has received the
// request pointer and could set its handlers or Tag.
void TWireloHttpAsyncRequest::FailEarly(const std::string& message) {
    SetError(message);
    Failed = true;
    SetPendingAction(TAction::kFail);
}

// Deadlines are absolute, in milliseconds. With now 1000 and an idle limit of 10000 the deadline
// is 11000, but a totalDeadline_ of 6000 pulls it back to 6000.
void TWireloHttpAsyncRequest::Arm(uint64_t now, int32_t milliseconds) {
    Deadline = milliseconds > 0 ? now + static_cast<uint64_t>(milliseconds) : kNoDeadline;
    if (totalDeadline_ != 0 && Deadline > totalDeadline_) Deadline = totalDeadline_;
}

void TWireloHttpAsyncRequest::Start(const std::string& method, const std::string& urlText) {
    Method = method;
    if (!ParseUrl(urlText, Url)) {
        FailEarly("HTTP: malformed or unsupported URL: " + urlText);
        return;
    }
    if (!SchemeSupported(Url.Scheme)) {
        FailEarly(rtl::Format("HTTP: %s is not supported by this client -- TLS is a later layer", Url.Scheme));
        return;
    }
    try {
        resolve_ = owner_.Resolver().Resolve(Url.Host, Url.Port, false);
    } catch (const EWireloException&) {
        FailEarly(rtl::Format("HTTP: cannot resolve \"%s\"", Url.Host));
        return;
    }
    phase_ = htpResolving;
    // Already past for any clock value. While the look-up is pending, the first Step puts a real
    // deadline in its place before comparing, which is what resolveArmed_ is for.
    Deadline = 0;
}

void TWireloHttpAsyncRequest::Step(uint64_t now) {
    if (!stepped_) {
        stepped_ = true;
        if (TotalTimeout > 0) totalDeadline_ = now + static_cast<uint64_t>(TotalTimeout);
    }
    // Failed without an action still has to pass through Fail once, so that OnError runs. The
    // phase test keeps a request that has already failed from doing so again.
    if (Failed && !HasPendingAction() && phase_ != htpFailed) SetPendingAction(TAction::kFail);

    // A recorded outcome goes before the deadline checks: an answer completed just before its
    // deadline still ends in Complete.
    if (HasPendingAction()) {
        switch (TakePendingAction<TAction>()) {
            case TAction::kNextAddress: TryNextAddress(now); break;
            case TAction::kComplete: Complete(); break;
            default: Fail(); break;
        }
        return;
    }

    if (phase_ == htpResolving) {
        if (owner_.Resolver().GetStatus(resolve_) != TResolveStatus::rsPending) {
            // A failed look-up goes the same way: AfterResolve sets errorText_, and TryNextAddress
            // sees it and fails the request.
            AfterResolve();
            TryNextAddress(now);
            return;
        }
        if (!resolveArmed_) {
            resolveArmed_ = true;
            Arm(now, Timeout);
        }
        if (now >= Deadline) {
            SetError(rtl::Format("HTTP: resolving \"%s\" timed out", Url.Host));
            Fail();
        }
        return;
    }

    if (phase_ >= htpConnecting && phase_ <= htpReceiving && now >= Deadline) {
        // A connect time-out costs only the one address unless the total time is up. Three silent
        // addresses at ConnectTimeout 5000 take about 15 seconds.
        if ((totalDeadline_ != 0 && now >= totalDeadline_) || phase_ != htpConnecting) {
            SetError("HTTP: the exchange timed out");
            Fail();
            return;
        }
        // This address does not answer: try the next one.
        const TEndpoint& target = Addresses().Current();
        Addresses().Skip(rtl::Format("HTTP: no answer from %s:%d", target.Address, static_cast<int32_t>(target.Port)));
        TryNextAddress(now);
    }
}

void TWireloHttpAsyncRequest::AfterResolve() {
    const bool resolved = owner_.Resolver().GetStatus(resolve_) == TResolveStatus::rsResolved;
    Addresses().Reset(resolved ? owner_.Resolver().GetAddresses(resolve_) : TEndpointArray());
    ReleaseResolve();
    if (!resolved) SetError(rtl::Format("HTTP: cannot resolve \"%s\"", Url.Host));
}

void TWireloHttpAsyncRequest::TryNextAddress(uint64_t now) {
    ReleaseHandle();
    if (!errorText_.empty() || Addresses().Exhausted()) {
        if (Addresses().LastFailure().empty())
            SetError(rtl::Format("HTTP: no usable address for \"%s\"", Url.Host));
        else
            SetError(Addresses().LastFailure());
        Fail();
        return;
    }
    // Each attempt starts with a reset parser and empty buffers. Another address is tried only
    // after a failure while connecting, so a request that began to go out is not sent twice.
    parser_.Reset(Method);
    parser_.MaxBodySize = MaxBodySize;
    sendBuffer_.clear();
    sent_ = 0;
    receiveBuffer_.clear();
    receiveFill_ = 0;
    parsePos_ = 0;
    body_.clear();

    TWireloAsyncTcp* handle = owner_.Engine().NewTcp();
    Handle = handle;
    handle->OnConnect = [this](TWireloAsyncHandle*) {
        if (HasPendingAction()) return;
        Addresses().ClearFailure();
        SendRequest();
    };
    handle->OnWrite = [this](TWireloAsyncHandle*) {
        if (HasPendingAction() || phase_ != htpSending) return;
        ContinueSending();
    };
    handle->OnRead = [this](TWireloAsyncHandle*) {
        if (HasPendingAction()) return;
        OnReadable();
    };
    handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) {
        // The engine releases the handle after this call.
        Handle = nullptr;
        // Handle is cleared even when an outcome is pending, since ReleaseHandle in the coming
        // Step must not give the same handle back again.
        if (HasPendingAction()) return;
        HandleError(code);
    };
    phase_ = htpConnecting;
    Arm(now, ConnectTimeout);
    handle->Connect(Addresses().Current());
}

void TWireloHttpAsyncRequest::SendRequest() {
    request_.Method = Method;
    request_.Url = Url;
    request_.ContentLength = static_cast<int64_t>(RequestBody.size());
    request_.KeepAlive = false;
    request_.UserAgent = UserAgent;
    request_.ContentType = ContentType;
    SetRequestCredentials(request_, User, Password);
    sendBuffer_ = BuildRequestText(request_) + RequestBody;
    sent_ = 0;
    phase_ = htpSending;
    // Handlers get no time argument, so the clock is read here; it has to be the one Step's now
    // comes from.
    Arm(rtl::GetTickCount64(), Timeout);
    ContinueSending();
}

// Sends until Send takes nothing, then waits for OnWrite. If 16384 of 20000 bytes went out, sent_
// keeps the place and the next call offers the last 3616.
void TWireloHttpAsyncRequest::ContinueSending() {
    while (sent_ < sendBuffer_.size() && Handle != nullptr) {
        const size_t n = Handle->Send(sendBuffer_.data() + sent_, sendBuffer_.size() - sent_);
        if (n == 0) break;
        sent_ += n;
        Arm(rtl::GetTickCount64(), Timeout);
    }
    if (sent_ == sendBuffer_.size() && phase_ == htpSending) {
        phase_ = htpReceiving;
        Arm(rtl::GetTickCount64(), Timeout);
    }
}

void TWireloHttpAsyncRequest::OnReadable() {
    while (!HasPendingAction() && Handle != nullptr) {
        // Make room: drop what the parser has used, double a full buffer.
        if (parsePos_ > 0) {
            // Erasing also shortens the string: dropping 5000 parsed bytes leaves 3192 of 8192,
            // and the resize below brings the full size back.
            receiveBuffer_.erase(0, parsePos_);
            receiveFill_ -= parsePos_;
            parsePos_ = 0;
        }
        if (receiveBuffer_.size() < kInitialReceiveBuffer) receiveBuffer_.resize(kInitialReceiveBuffer);
        if (receiveFill_ == receiveBuffer_.size()) receiveBuffer_.resize(receiveBuffer_.size() * 2);
        const size_t n = Handle->Receive(receiveBuffer_.data() + receiveFill_, receiveBuffer_.size() - receiveFill_);
        if (n == 0) return;
        receiveFill_ += n;
        Arm(rtl::GetTickCount64(), Timeout);
        FeedParser();
    }
}

// One receive can hold the head, several chunks and the end, so Feed is called until it wants more
// input. A response without a body needs this too: hfHeaders comes first and hfComplete on the
// next call, with no further bytes.
void TWireloHttpAsyncRequest::FeedParser() {
    const auto* data = reinterpret_cast<const uint8_t*>(receiveBuffer_.data());
    while (true) {
        const THttpFeedResult result = parser_.Feed(data, receiveFill_, parsePos_);
        switch (result) {
            case hfBody:
                // BodyChunk points into receiveBuffer_, which the next round of OnReadable
                // overwrites, so the bytes are copied out at once.
                body_.append(reinterpret_cast<const char*>(parser_.BodyChunk),
                             static_cast<size_t>(parser_.BodyChunkLength));
                break;
            case hfHeaders: break;
            case hfComplete: SetPendingAction(TAction::kComplete); return;
            case hfFailed:
                SetError("HTTP: " + parser_.ErrorText);
                SetPendingAction(TAction::kFail);
                return;
            default: return;  // more input needed
        }
    }
}

void TWireloHttpAsyncRequest::HandleError(uint32_t code) {
    const int32_t c = static_cast<int32_t>(code);
    if (phase_ == htpConnecting) {
        const TEndpoint& target = Addresses().Current();
        Addresses().Skip(rtl::Format("HTTP: cannot connect to %s:%d [%d]: %s", target.Address,
                                     static_cast<int32_t>(target.Port), c, SysErrorText(c)));
        SetPendingAction(TAction::kNextAddress);
        return;
    }
    // Before the receiving phase even code 0, a plain close, is a failure, as the request was not
    // fully sent.
    if (phase_ < htpReceiving) {
        SetError(rtl::Format("HTTP: the connection failed while sending [%d]: %s", c, SysErrorText(c)));
        SetPendingAction(TAction::kFail);
        return;
    }
    if (code != 0) {
        SetError(rtl::Format("HTTP: the connection failed [%d]: %s", c, SysErrorText(c)));
        SetPendingAction(TAction::kFail);
        return;
    }
    // The server closed: whatever was buffered has been parsed; the framing decides.
    if (parser_.Finish() == hfComplete) {
        SetPendingAction(TAction::kComplete);
    } else {
        SetError("HTTP: " + parser_.ErrorText);
        SetPendingAction(TAction::kFail);
    }
}

// The state is settled before OnDone is called, and nothing is touched after it.
void TWireloHttpAsyncRequest::Complete() {
    ReleaseHandle();
    phase_ = htpDone;
    body_.shrink_to_fit();
    Finished = true;
    Deadline = kNoDeadline;
    if (OnDone) OnDone(this);
}

// Ends every failure, whatever the phase. The general text only stays when no cause was set
// before, and a partly received body is dropped so that BodyText cannot return it.
void TWireloHttpAsyncRequest::Fail() {
    ReleaseHandle();
    ReleaseResolve();
    phase_ = htpFailed;
    Finished = true;
    Failed = true;
    Deadline = kNoDeadline;
    body_.clear();
    SetError("HTTP: the request failed");
    if (OnError) OnError(this);
}

// ---- client ----

TWireloHttpAsync::TWireloHttpAsync(TWireloAsyncEngine* engine) : TWireloAsyncRequestManager(engine, "HTTP") {}

TWireloHttpAsync::~TWireloHttpAsync() {
    // The requests go with the base class, after the resolver: give their handles back now.
    for (const auto& r : Requests()) static_cast<TWireloHttpAsyncRequest*>(r.get())->ReleaseResolve();
}

TWireloAsyncResolver& TWireloHttpAsync::Resolver() {
    // ResolverThreads counts only at this first call; a later change has no effect.
    if (!resolver_) resolver_ = std::make_unique<TWireloAsyncResolver>(ResolverThreads);
    return *resolver_;
}

std::unique_ptr<TWireloHttpAsyncRequest> TWireloHttpAsync::CreateRequest() {
    auto r = std::make_unique<TWireloHttpAsyncRequest>(*this);
    r->Timeout = Timeout;
    r->ConnectTimeout = ConnectTimeout;
    r->TotalTimeout = TotalTimeout;
    r->UserAgent = UserAgent;
    r->User = User;
    r->Password = Password;
    r->MaxBodySize = MaxBodySize;
    r->OnDone = OnDone;
    r->OnError = OnError;
    return r;
}

TWireloHttpAsyncRequest* TWireloHttpAsync::Get(const std::string& url) { return Request("GET", url, "", ""); }

TWireloHttpAsyncRequest* TWireloHttpAsync::Request(const std::string& method, const std::string& url,
                                                   const std::string& body, const std::string& contentType) {
    auto created = CreateRequest();
    created->RequestBody = body;
    created->ContentType = contentType;
    // Added before anything can fail, so the manager holds the request and a bad setting or URL is
    // reported by Step like any other failure.
    auto* r = static_cast<TWireloHttpAsyncRequest*>(AddRequest(std::move(created)));
    // Arm reads 0 or less as no limit, so with such a value a silent server could be waited for
    // without end.
    if (Timeout <= 0) {
        r->FailEarly(rtl::Format("HTTP: Timeout must be positive, not %d", Timeout));
    } else if (ConnectTimeout <= 0) {
        r->FailEarly(rtl::Format("HTTP: ConnectTimeout must be positive, not %d", ConnectTimeout));
    } else {
        r->Start(method, url);
    }
    return r;
}

}  // namespace quenvail::net
