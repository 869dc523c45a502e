/*
 * Runs SNMP GET requests as small state machines. Get queues a first action, and Step takes the
 * queued action, or the passed deadline when there is none, and runs the matching transition. The
 * socket callbacks read or transmit and queue the next action, so the finishing events fire from
 * within Step. For v3 the path is discovery, key localisation, request, and at most one recovery
 * after an agent's report. Requests copy the client's settings but share its id state, salt
 * counter and receive buffer.
 */
#include "net/snmp/Wirelo.Snmp.Async.h"

#include <exception>
#include <utility>

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

// Zeroes the characters before clear(), because clear() just resets the length and leaves the text
// in memory.
void WipeText(std::string& text) {
    crypto::SecureZero(text.data(), text.size());
    text.clear();
}

// Replaces a secret array, wiping the old bytes first.
void ReplaceSecret(TSnmpBytes& target, const TSnmpBytes& source) {
    // The wipe has to come before the assignment, which may free the old block with the key still
    // in it. For the same reason source must not be the same array as target.
    crypto::WipeBytes(target);
    target = source;
}

}  // namespace

// ---- request ----

TWireloSnmpRequest::TWireloSnmpRequest(TWireloSnmpAsync& owner, const TEndpoint& target)
    : Owner(owner),
      Target(target),
      Version(owner.Version),
      Community(owner.Community),
      UserName(owner.UserName),
      AuthType(owner.AuthType),
      PrivType(owner.PrivType),
      ContextName(owner.ContextName),
      ContextEngineId(owner.ContextEngineId),
      Timeout(owner.Timeout),
      Attempts(owner.Attempts),
      Message(std::make_unique<TWireloSnmpMessage>()),
      Response(std::make_unique<TWireloSnmpMessage>()),
      OnDone(owner.OnDone),
      OnError(owner.OnError) {
    // Port 0 stands for the client's default port. The real number must be in place before
    // sending, because ReadDatagrams compares it with the sender's port.
    if (Target.Port == 0) Target.Port = owner.DefaultPort;
    if (Version == TWireloSnmpVersion::svV3) {  // no secret is copied where none is used
        // Copies, so the client may switch to other pass phrases while this request is still
        // running.
        masterKeys_.AuthKey = owner.masterKeys_.AuthKey;
        masterKeys_.PrivKey = owner.masterKeys_.PrivKey;
    }
}

// Shifting a 64-bit value right by 33 leaves 31 bits, so an id lies between 0 and 2147483647 and
// the cast cannot make it negative.
int32_t TWireloSnmpRequest::NewId() { return static_cast<int32_t>(NextId(Owner.IdState()) >> 33); }

// Records the failure and queues it without raising the event, so that Get can hand the request
// back before OnError runs. AcceptDiscovery uses it as well, to end a request from inside a read
// callback.
void TWireloSnmpRequest::FailAtSubmission(TWireloSnmpOutcome outcome, const std::string& text) {
    Failed = true;
    Outcome = outcome;
    ErrorText = text;
    SetPendingAction(TSnmpStepEvent::evFail);
}

// A queued action wins over the deadline: with Deadline 5000, now 5200 and evComplete queued, the
// response is still delivered and not reported as a timeout.
void TWireloSnmpRequest::Step(uint64_t now) {
    TSnmpStepEvent event = TakePendingAction<TSnmpStepEvent>();
    if (event == TSnmpStepEvent::evNone) {
        if (Deadline > now) return;
        event = TSnmpStepEvent::evDeadline;
    }
    // evNone was replaced by evDeadline above; its label here just keeps the switch complete.
    switch (event) {
        case TSnmpStepEvent::evDiscover: Discover(now); break;
        case TSnmpStepEvent::evRequest: Request(now); break;
        case TSnmpStepEvent::evDeadline: DeadlinePassed(now); break;
        case TSnmpStepEvent::evComplete: Complete(); break;
        case TSnmpStepEvent::evFail:
        case TSnmpStepEvent::evNone: Fail(); break;
    }
}

// Starts the v3 exchange, and starts it again when a report says the engine ID is unknown. The ids
// are drawn once here, so the resends that DeadlinePassed makes carry the same ones.
void TWireloSnmpRequest::Discover(uint64_t now) {
    Phase = kSnmpPhaseDiscovery;
    AttemptNo = 1;
    // Created on first use, so v1 and v2c requests go without it; a second discovery clears it and
    // uses it again.
    if (!Discovery) Discovery = std::make_unique<TWireloSnmpMessage>();
    Discovery->Clear();
    Discovery->Version = TWireloSnmpVersion::svV3;
    Discovery->PduType = kSnmpPduGetRequest;
    MsgId = NewId();
    RequestId = NewId();
    Discovery->MsgId = MsgId;
    Discovery->RequestId = RequestId;
    Send(now);
}

// Entered after discovery, directly for v1 and v2c, and again after a time window report. The
// attempt count restarts, so with Timeout 2000 and Attempts 2 a silent agent may cost 4000 ms in
// discovery and, if it falls silent later, another 4000 ms here.
void TWireloSnmpRequest::Request(uint64_t now) {
    Phase = kSnmpPhaseRequest;
    AttemptNo = 1;
    RequestId = NewId();
    Message->RequestId = RequestId;
    if (Version == TWireloSnmpVersion::svV3) {
        Keys.AuthType = AuthType;
        Keys.PrivType = PrivType;
        // Localised keys belong to one engine ID. They are made anew on each entry because a
        // rediscovery may have brought a different ID.
        crypto::WipeBytes(Keys.AuthKey);
        crypto::WipeBytes(Keys.PrivKey);
        if (AuthType != TWireloSnmpAuthType::satNone)
            Keys.AuthKey = UsmLocalizeKey(AuthType, masterKeys_.AuthKey, EngineId);
        if (PrivType != TWireloSnmpPrivType::sptNone)
            Keys.PrivKey = UsmLocalizePrivKey(AuthType, PrivType, masterKeys_.PrivKey, EngineId);
        // A new id makes AcceptV3 drop a late answer to the message sent before a report.
        MsgId = NewId();
    }
    Send(now);
}

// Makes one attempt on a new UDP handle, after releasing that of the attempt before. The callbacks
// capture this, so the handle must be released before the request goes away.
void TWireloSnmpRequest::Send(uint64_t now) {
    ReleaseHandle();
    if (!BuildPacket()) {
        Fail();  // within a Step already: no reason to wait for the next one
        return;
    }
    TWireloAsyncUdp* handle = Owner.Engine().NewUdp();
    Handle = handle;
    handle->OnRead = [this](TWireloAsyncHandle*) { ReadDatagrams(); };
    handle->OnWrite = [this](TWireloAsyncHandle*) {
        // A write signal matters just when Transmit was told to wait, and no longer once an
        // outcome is queued.
        if (!WritePending || HasPendingAction()) return;
        WritePending = false;
        Transmit();
    };
    handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) {
        // The engine releases the handle after this call.
        Handle = nullptr;
        // An outcome queued earlier stands: a socket error after an accepted response must not
        // overwrite it.
        if (HasPendingAction()) return;
        Outcome = TWireloSnmpOutcome::soTransportError;
        ErrorText = rtl::Format("SNMP: %s [%d]: %s", Target.Address, static_cast<int64_t>(code),
                                SysErrorText(static_cast<int>(code)));
        SetPendingAction(TSnmpStepEvent::evFail);
    };
    WritePending = false;
    // Time spent waiting for the socket to become writable counts against the timeout. Get has
    // refused zero and negative timeouts; -1 would wrap here and give a deadline of now - 1,
    // already past.
    Deadline = now + static_cast<uint64_t>(Timeout);
    Transmit();
}

void TWireloSnmpRequest::Transmit() {
    if (Handle == nullptr) return;
    if (Handle->SendTo(Target, Packet.data(), Packet.size()) > 0) return;
    const auto reason = Handle->UnsentReason();
    // The handle's OnError will record and queue this failure, so nothing is set here.
    if (reason == TWireloAsyncHandle::TUnsent::ErrorFollows) return;
    if (reason == TWireloAsyncHandle::TUnsent::WouldBlock) {
        WritePending = true;  // OnWrite sends it again
        return;
    }
    // Queued and not failed on the spot, because this may run inside the handle's own OnWrite
    // callback and Fail would release that handle.
    Outcome = TWireloSnmpOutcome::soTransportError;
    ErrorText = rtl::Format("SNMP: cannot send to %s [%d]: %s", Target.Address,
                            static_cast<int64_t>(Handle->LastError()),
                            SysErrorText(static_cast<int>(Handle->LastError())));
    SetPendingAction(TSnmpStepEvent::evFail);
}

bool TWireloSnmpRequest::BuildPacket() {
    const bool v3 = Version == TWireloSnmpVersion::svV3;
    // Request runs once for v1 and v2c, so the kept packet still has the current RequestId. A v3
    // message is encoded again for each send, because it carries the engine time and draws on the
    // salt counter.
    if (!v3 && Phase == kSnmpPhaseRequest && !Packet.empty()) return true;  // resent byte for byte
    try {
        if (Phase == kSnmpPhaseDiscovery) {
            const TWireloSnmpUsmKeys none;
            Packet = UsmEncodeMessage(*Discovery, none, Owner.SaltCounter, true);
            return true;
        }
        Message->Version = Version;
        if (v3) {
            Message->MsgId = MsgId;
            Message->SecurityModel = 3;
            Message->AuthoritativeEngineId = EngineId;
            Message->EngineBoots = EngineBoots;
            Message->EngineTime = CurrentEngineTime();
            Message->UserName = UserName;
            Message->ContextName = ContextName;
            // An empty ContextEngineId means the context of the agent itself.
            Message->ContextEngineId = ContextEngineId.empty() ? EngineId : ContextEngineId;
            Packet = UsmEncodeMessage(*Message, Keys, Owner.SaltCounter, true);
        } else {
            Message->Community = Community;
            Packet = Message->Encode();
        }
        return true;
    } catch (const std::exception& e) {
        // An encoding failure would repeat on a resend, so Send ends the request at once.
        Outcome = TWireloSnmpOutcome::soMalformed;
        ErrorText = std::string("SNMP: ") + e.what();
        return false;
    }
}

// Estimates the agent's clock in seconds from the last value learned. With EngineTime 500,
// TimeBase 10000 and now 13500, 3500 ms give 3 whole seconds and the result is 503. TimeBase 0
// means no clock has been learned, and a local clock that stepped back adds nothing.
int32_t TWireloSnmpRequest::CurrentEngineTime() const {
    if (TimeBase == 0) return EngineTime;
    const uint64_t now = Owner.Now();
    const uint64_t elapsed = now > TimeBase ? (now - TimeBase) / 1000 : 0;
    return static_cast<int32_t>(static_cast<int64_t>(EngineTime) + static_cast<int64_t>(elapsed));
}

// AttemptNo starts at 1 for the first send. With Attempts 2 the first deadline makes it 2 and
// sends again, the second makes it 3 and fails; Attempts 0 still sends once.
void TWireloSnmpRequest::DeadlinePassed(uint64_t now) {
    ++AttemptNo;
    if (AttemptNo > Attempts) {
        // A text left by HandleReport is kept: if the retry after a report goes unanswered, the
        // report tells more than a plain timeout.
        if (ErrorText.empty())
            ErrorText = rtl::Format("SNMP: no response from %s after %d attempt(s)", Target.Address,
                                    static_cast<int64_t>(Attempts));
        Fail();
        return;
    }
    Send(now);
}

// An agent's error status is still an answer, so it ends in OnDone with soErrorStatus and not in
// OnError.
void TWireloSnmpRequest::Complete() {
    ReleaseHandle();
    Phase = kSnmpPhaseDone;
    if (Response->ErrorStatus != 0) {
        Outcome = TWireloSnmpOutcome::soErrorStatus;
        ErrorText = rtl::Format("agent returned %s", SnmpErrorStatusName(Response->ErrorStatus));
    } else {
        Outcome = TWireloSnmpOutcome::soOk;
        // Removes the text of a report that the request has since recovered from.
        ErrorText.clear();
    }
    Finished = true;
    Deadline = kNoDeadline;
    if (OnDone) OnDone(this);
}

void TWireloSnmpRequest::Fail() {
    ReleaseHandle();
    Phase = kSnmpPhaseFailed;
    Failed = true;
    Finished = true;
    Deadline = kNoDeadline;
    // Response may hold a datagram that Accept dropped; clearing it keeps those values out of
    // GetVarBinds.
    Response->Clear();
    if (ErrorText.empty()) ErrorText = "SNMP: " + UsmOutcomeName(Outcome);
    if (OnError) OnError(this);
}

void TWireloSnmpRequest::ReadDatagrams() {
    // The buffer is shared by the client's requests, so a datagram must be fully used before this
    // method returns. Decode copies what it keeps.
    TSnmpBytes& buffer = Owner.ReceiveBuffer;
    // One read event may stand for several datagrams, so reading goes on until an action is
    // queued, the handle closes or nothing is left.
    while (!HasPendingAction() && Handle != nullptr && Handle->State() == THandleState::hsOpen) {
        TEndpoint from;
        const size_t n = Handle->ReceiveFrom(from, buffer.data(), buffer.size());
        if (Handle->LastStatus() != ssOk) return;  // none left
        // Only the agent that was asked may answer, from the port that was asked.
        if (from.Address != Target.Address || from.Port != Target.Port) continue;
        if (Accept(buffer.data(), n)) return;
    }
}

// True means an action was queued and reading stops. False drops the datagram, and the request
// goes on waiting until its deadline.
bool TWireloSnmpRequest::Accept(uint8_t* data, size_t length) {
    Authenticated = false;
    if (Response->Decode(std::span<const uint8_t>(data, length)) != TSnmpDecodeKind::Ok) return false;
    if (Phase == kSnmpPhaseDiscovery) return AcceptDiscovery(data, length);
    if (Phase != kSnmpPhaseRequest || Response->Version != Version) return false;
    if (Version == TWireloSnmpVersion::svV3) return AcceptV3(data, length);
    if (Response->PduType != kSnmpPduResponse || Response->RequestId != RequestId) return false;
    SetPendingAction(TSnmpStepEvent::evComplete);
    return true;
}

// Matches on MsgId alone and checks with an empty key set, since no keys can exist before the
// engine ID is known.
bool TWireloSnmpRequest::AcceptDiscovery(uint8_t* data, size_t length) {
    if (Response->Version != TWireloSnmpVersion::svV3 || Response->MsgId != MsgId) return false;
    const TWireloSnmpUsmKeys none;
    bool authenticated = false;
    if (UsmProcessIncoming(*Response, data, static_cast<int64_t>(length), none, authenticated) !=
        TSnmpUsmCheck::Accepted)
        return false;
    // Keys cannot be localised without an engine ID, so the request fails here and does not wait
    // for the deadline.
    if (Response->AuthoritativeEngineId.empty()) {
        FailAtSubmission(TWireloSnmpOutcome::soMalformed, "SNMP: agent answered discovery with no engine ID");
        return true;
    }
    EngineId = Response->AuthoritativeEngineId;
    // Starting values for the clock; AcceptV3 replaces them from an authenticated message.
    EngineBoots = Response->EngineBoots;
    EngineTime = Response->EngineTime;
    TimeBase = Owner.Now();
    SetPendingAction(TSnmpStepEvent::evRequest);
    return true;
}

// Decode leaves an encrypted PDU unopened, so its type and request id can be checked only after
// UsmProcessIncoming.
bool TWireloSnmpRequest::AcceptV3(uint8_t* data, size_t length) {
    if (Response->MsgId != MsgId) return false;
    if (UsmProcessIncoming(*Response, data, static_cast<int64_t>(length), Keys, Authenticated) !=
        TSnmpUsmCheck::Accepted)
        return false;
    const bool report = Response->PduType == kSnmpPduReport;
    // A report is accepted with another RequestId, because an agent that could not decrypt the
    // request cannot know its id.
    if (!report && (Response->PduType != kSnmpPduResponse || Response->RequestId != RequestId)) return false;
    // The agent's clock is believed only from a message that proved the key.
    if (Authenticated && !Response->AuthoritativeEngineId.empty()) {
        EngineBoots = Response->EngineBoots;
        EngineTime = Response->EngineTime;
        TimeBase = Owner.Now();
    }
    if (report)
        HandleReport();
    else
        SetPendingAction(TSnmpStepEvent::evComplete);
    return true;
}

// Allows one recovery per request. ReportCount is not reset by a new discovery or request, so a
// second report fails whatever it says and the two sides cannot loop.
void TWireloSnmpRequest::HandleReport() {
    ReportOid = Response->VarBinds.empty() ? std::string() : Response->VarBinds.front().Oid;
    Outcome = UsmReportOutcome(ReportOid);
    ErrorText = rtl::Format("agent reported %s (%s)", UsmOutcomeName(Outcome), ReportOid);
    ++ReportCount;
    if (ReportCount > 1) {
        SetPendingAction(TSnmpStepEvent::evFail);
    } else if (Outcome == TWireloSnmpOutcome::soUnknownEngineId) {
        // Forgets the engine and its clock together, since the time base belongs to the old engine
        // ID.
        EngineId.clear();
        TimeBase = 0;
        SetPendingAction(TSnmpStepEvent::evDiscover);
    } else if (Outcome == TWireloSnmpOutcome::soNotInTimeWindow && Authenticated) {
        // Worth repeating only when authenticated: AcceptV3 has then taken over the agent's clock,
        // whereas otherwise the same boots and time would be sent again.
        SetPendingAction(TSnmpStepEvent::evRequest);
    } else {
        SetPendingAction(TSnmpStepEvent::evFail);
    }
}

// ---- client ----

TWireloSnmpAsync::TWireloSnmpAsync(TWireloAsyncEngine* engine)
    : TWireloAsyncRequestManager(engine, "SNMP"), ReceiveBuffer(65535) {
    // Both states must be ready before the first Get, as requests draw salts and ids from them.
    UsmInitSaltCounter(SaltCounter);
    SeedIdState(idState_, reinterpret_cast<uintptr_t>(this));
}

TWireloSnmpAsync::~TWireloSnmpAsync() {
    WipeText(AuthPassword);
    WipeText(PrivPassword);
    WipeText(authPhrase_);
    WipeText(privPhrase_);
}

// Deriving a master key from a pass phrase is slow by design, so the result is cached with the
// phrase and hash type it came from.
void TWireloSnmpAsync::PrepareMasterKeys() {
    UsmCheckSecurityLevel(AuthType, PrivType);
    if (Version != TWireloSnmpVersion::svV3 || AuthType == TWireloSnmpAuthType::satNone) return;
    if (masterKeys_.AuthKey.empty() || authPhrase_ != AuthPassword || authPhraseType_ != AuthType) {
        TSnmpBytes key = UsmPasswordToMasterKey(AuthType, AuthPassword);
        crypto::TWipeBytesOnExit wipe(key);
        ++derivations_;
        ReplaceSecret(masterKeys_.AuthKey, key);
        WipeText(authPhrase_);
        // Updated after the derivation has succeeded; if it raises, the cached key and its phrase
        // still belong together.
        authPhrase_ = AuthPassword;
        authPhraseType_ = AuthType;
    }
    if (PrivType == TWireloSnmpPrivType::sptNone) return;
    // Compared with AuthType and not PrivType, because the privacy master key is made with the
    // authentication hash. PrivType matters later, at localisation.
    if (masterKeys_.PrivKey.empty() || privPhrase_ != PrivPassword || privPhraseType_ != AuthType) {
        if (PrivPassword != AuthPassword) {
            TSnmpBytes key = UsmPasswordToMasterKey(AuthType, PrivPassword);
            crypto::TWipeBytesOnExit wipe(key);
            ++derivations_;
            ReplaceSecret(masterKeys_.PrivKey, key);
        } else {
            // The same phrase and hash give the same master key, and AuthKey was brought up to
            // date just above, so a copy saves a second derivation.
            ReplaceSecret(masterKeys_.PrivKey, masterKeys_.AuthKey);
        }
        WipeText(privPhrase_);
        privPhrase_ = PrivPassword;
        privPhraseType_ = AuthType;
    }
}

// Keys are prepared before the request is constructed, because its constructor copies them. An
// exception is held as text until there is a request to carry it.
TWireloSnmpRequest* TWireloSnmpAsync::Get(const TEndpoint& target, const std::string& oid) {
    std::string keyError;
    try {
        PrepareMasterKeys();
    } catch (const std::exception& e) {
        keyError = e.what();
    }
    auto owned = std::make_unique<TWireloSnmpRequest>(*this, target);
    // The manager takes ownership; the returned pointer is a plain reference to its object.
    auto* request = static_cast<TWireloSnmpRequest*>(AddRequest(std::move(owned)));
    if (!keyError.empty()) {
        request->FailAtSubmission(TWireloSnmpOutcome::soMalformed, keyError);
        return request;
    }
    if (request->Timeout <= 0) {
        request->FailAtSubmission(
            TWireloSnmpOutcome::soMalformed,
            rtl::Format("SNMP: Timeout must be positive, not %d -- 0 does not mean \"wait forever\"",
                        static_cast<int64_t>(request->Timeout)));
        return request;
    }
    try {
        TWireloSnmpMessage& message = *request->Message;
        message.PduType = kSnmpPduGetRequest;
        message.ErrorStatus = 0;
        message.ErrorIndex = 0;
        message.AddNullVarBind(oid, kSnmpTagNull);
    } catch (const std::exception& e) {
        request->FailAtSubmission(TWireloSnmpOutcome::soMalformed, e.what());
        return request;
    }
    // Nothing is sent yet; the first Step starts the exchange. A v3 request discovers the engine
    // for itself, as the client keeps no engine ID between requests.
    request->SetPendingAction(request->Version == TWireloSnmpVersion::svV3 ? TSnmpStepEvent::evDiscover
                                                                           : TSnmpStepEvent::evRequest);
    return request;
}

}  // namespace quenvail::net
