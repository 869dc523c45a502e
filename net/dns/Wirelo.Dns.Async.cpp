/*
 * Runs DNS, mDNS and LLMNR queries over non-blocking sockets, trying servers in turn and moving a
 * truncated DNS reply to TCP. The client holds the settings; a request copies most of them when it
 * is created and then runs its own state machine. Socket callbacks do not change attempts
 * themselves: they leave a pending event, which Step takes, or derives from an expired Deadline,
 * and passes to Run. Requests of one client share its receive buffer and id state, so a datagram
 * is decoded into the request's own reply before the next one is read.
 */
#include "net/dns/Wirelo.Dns.Async.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::net {

// The modes by their short names inside this file.
using enum TWireloDnsMode;

namespace {

constexpr size_t kMdnsReceiveBuffer = 9000;
constexpr size_t kReceiveBuffer = 4096;
const char* const kLlmnrGroup = "224.0.0.252";

// Rethrowing is how the text is got out of an exception_ptr. The pointer must not be null, so call
// this from within a catch block with current_exception().
std::string ExceptionText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown error";
    }
}

// Same address, compared by value so that differently written texts of one address match.
bool SameAddress(const TEndpoint& a, const TEndpoint& b) {
    // Families must agree before the bytes are compared, and a text that does not parse falls back
    // to plain string equality. Port and scope are left out; FromExpectedSender compares the port
    // itself where it matters.
    if (a.IsIPv6 != b.IsIPv6) return false;
    uint8_t x[16] = {}, y[16] = {};
    if (!ParseAddressText(a.IsIPv6, a.Address, x) || !ParseAddressText(b.IsIPv6, b.Address, y))
        return a.Address == b.Address;
    return std::memcmp(x, y, a.IsIPv6 ? 16 : 4) == 0;
}

// A reverse-lookup name, of an IPv4 or an IPv6 address, in any letter case.
bool IsReverseName(std::string_view name) {
    const auto endsWith = [&](std::string_view suffix) {
        // The strict size comparison demands at least one character before the suffix, so the bare
        // suffix is not a reverse name.
        return name.size() > suffix.size() && rtl::SameText(name.substr(name.size() - suffix.size()), suffix);
    };
    return endsWith(".in-addr.arpa") || endsWith(".ip6.arpa");
}

// Only the owner of an address is authoritative for its reverse name (RFC 4795): an LLMNR
// answer to a reverse question counts only when it comes from that address, or any host of
// the link could name every other. Other questions may be answered by any responder.
bool MayAnswerLlmnr(const TWireloDnsMessage& query, const TEndpoint& sender) {
    for (const TWireloDnsQuestion& question : query.Questions) {
        // A PTR question for something other than an address, such as a service name, is skipped
        // like any other type. A query without reverse questions therefore accepts every sender.
        if (question.QType != kDnsTypePTR || !IsReverseName(question.Name)) continue;
        if (!rtl::SameText(ReverseLookupName(sender.Address), question.Name)) return false;
    }
    return true;
}

// Phases in which a UDP attempt is open, and those of the TCP exchange.
bool IsUdpPhase(TDnsPhase phase) { return phase == TDnsPhase::WaitingToSend || phase == TDnsPhase::UdpSent; }
// This compares by declaration order, so the TCP phases must stay next to each other in TDnsPhase,
// from TcpConnecting to TcpAwaitingReply.
bool IsTcpPhase(TDnsPhase phase) { return phase >= TDnsPhase::TcpConnecting && phase <= TDnsPhase::TcpAwaitingReply; }

}  // namespace

const char* ModeName(TWireloDnsMode mode) {
    switch (mode) {
        case dmDns: return "DNS";
        case dmMdns: return "mDNS";
        case dmLlmnr: return "LLMNR";
    }
    return "?";
}

const char* PhaseName(TDnsPhase phase) {
    switch (phase) {
        case TDnsPhase::Created: return "created";
        case TDnsPhase::WaitingToSend: return "waiting to send";
        case TDnsPhase::UdpSent: return "UDP sent";
        case TDnsPhase::TcpConnecting: return "TCP connecting";
        case TDnsPhase::TcpSending: return "TCP sending";
        case TDnsPhase::TcpAwaitingReply: return "TCP waiting for the reply";
        case TDnsPhase::Done: return "done";
        case TDnsPhase::Failed: return "failed";
    }
    return "?";
}

const char* EventName(TDnsEvent event) {
    switch (event) {
        case TDnsEvent::None: return "none";
        case TDnsEvent::Start: return "start";
        case TDnsEvent::NextAttempt: return "next attempt";
        case TDnsEvent::ToTcp: return "to TCP";
        case TDnsEvent::Complete: return "complete";
        case TDnsEvent::Fail: return "fail";
    }
    return "?";
}

// ---- client ----

TWireloDnsAsync::TWireloDnsAsync(TWireloAsyncEngine* engine, TWireloDnsMode mode)
    : TWireloAsyncRequestManager(engine, "DNS"),
      Mode(mode),
      DefaultPort(mode == dmDns    ? 53
                  : mode == dmMdns ? 5353
                                   : 5355),
      Timeout(mode == dmDns ? 2000 : 1000),
      Attempts(mode == dmDns ? 2 : 1),
      MaxReplies(mode == dmMdns ? 64 : 1),
      RecursionDesired(mode == dmDns),
      TcpFallback(mode == dmDns),
      SendsPerAttempt(mode == dmLlmnr ? 3 : 1) {
    // The object's own address goes into the seed, so two clients alive at the same time do not
    // start from the same input.
    SeedIdState(idState_, reinterpret_cast<uintptr_t>(this));
    // LLMNR asks a fixed group, so the client is usable without a call to AddServer. AddServerText
    // can throw, and then the constructor does too.
    if (mode == dmLlmnr) {
        MaxActive = 16;
        AddServerText(kLlmnrGroup);
    }
}

TWireloDnsAsync::~TWireloDnsAsync() = default;

void TWireloDnsAsync::AddServer(const TEndpoint& endpoint) {
    TEndpoint copy = endpoint;
    // Port 0 means the default port of the mode; the caller's endpoint is left as it was.
    if (copy.Port == 0) copy.Port = DefaultPort;
    Servers.push_back(std::move(copy));
}

void TWireloDnsAsync::AddServerText(const std::string& host) {
    TEndpointArray endpoints;
    if (SysResolve(host, DefaultPort, true, endpoints) != ssOk || endpoints.empty())
        throw EWireloResolveError(rtl::Format("DNS: cannot resolve server \"%s\"", host));
    // A host name can resolve to several addresses. Each becomes a server of its own and gets its
    // own attempts.
    for (const TEndpoint& e : endpoints) AddServer(e);
}

// Takes the top 16 of the 64 bits that NextId returns, the width of a DNS message id.
uint16_t TWireloDnsAsync::NextQueryId() { return static_cast<uint16_t>(NextId(idState_) >> 48); }

// Returns a request even when the name or the settings are bad. Submit and FailAtSubmission only
// leave a pending event, so OnDone or OnError runs from a later Step and the caller can still
// change the handlers on the returned request. The manager owns the request; the pointer is only
// lent.
TWireloDnsRequest* TWireloDnsAsync::Query(const std::string& name, uint16_t rrtype, uint16_t rrclass) {
    auto owned = std::make_unique<TWireloDnsRequest>(*this);
    TWireloDnsRequest* request = owned.get();
    AddRequest(std::move(owned));
    try {
        // The message object belongs to the client and is reused for every query. Submit works on
        // a copy, so clearing it here does not disturb pending requests.
        QueryMessage.Clear();
        QueryMessage.Flags = RecursionDesired ? TWireloDnsFlags{dfRD} : TWireloDnsFlags{};
        QueryMessage.AddQuestion(name, rrtype, rrclass, false);
        if (Mode == dmDns && EdnsUdpSize != 0) QueryMessage.SetEdns(EdnsUdpSize, false);
    } catch (...) {
        request->FailAtSubmission(ExceptionText(std::current_exception()));
        return request;
    }
    request->Submit(QueryMessage);
    return request;
}

// ---- request ----

TWireloDnsRequest::TWireloDnsRequest(TWireloDnsAsync& owner)
    : Servers(owner.Servers),
      Mode(owner.Mode),
      Timeout(owner.Timeout),
      Attempts(owner.Attempts),
      ConnectTimeout(owner.ConnectTimeout),
      MaxReplies(owner.MaxReplies),
      TcpFallback(owner.TcpFallback),
      InterfaceAddress(owner.InterfaceAddress),
      InterfaceIndex(owner.InterfaceIndex),
      MulticastTtl(owner.MulticastTtl),
      SendsPerAttempt(std::max<int32_t>(owner.SendsPerAttempt, 1)),
      OnDone(owner.OnDone),
      OnError(owner.OnError),
      owner_(owner) {
    // The settings copied above keep later changes to the client away from this request.
    // SendsPerAttempt is raised to at least 1 because StartAttempt and Resend divide by it.
    Deadline = 0;
}

TWireloDnsRequest::~TWireloDnsRequest() = default;

// ReplyCount decides, not the size of Replies: Accept creates slots ahead of need and SwitchToTcp
// sets the count back to 0 without freeing them.
const TWireloDnsMessage* TWireloDnsRequest::FirstReply() const { return ReplyCount > 0 ? Replies[0].get() : nullptr; }

// The first error stays, so a later general message does not hide the cause. A request that
// succeeds on a later attempt keeps this text too, so Failed tells the outcome, not ErrorText.
void TWireloDnsRequest::NoteError(uint8_t code, const std::string& text) {
    if (!ErrorText.empty()) return;
    ErrorText = text;
    ErrorCode = code;
}

// Replaces whatever was noted before, for findings that decide the request, such as a bad setting
// or a broken TCP reply.
void TWireloDnsRequest::SetError(uint8_t code, const std::string& text) {
    ErrorText = text;
    ErrorCode = code;
}

// Failed is set at once, but Finished and OnError wait until Step runs the Fail event.
void TWireloDnsRequest::FailAtSubmission(const std::string& text) {
    Failed = true;
    SetError(kDnsErrSettings, text);
    SetPendingAction(TDnsEvent::Fail);
}

void TWireloDnsRequest::Submit(const TWireloDnsMessage& query) {
    if (Servers.empty()) return FailAtSubmission("DNS: no server configured");
    if (Timeout <= 0) return FailAtSubmission(rtl::Format("DNS: Timeout must be positive, not %d", Timeout));
    // ConnectTimeout matters only if a switch to TCP is possible, so other requests may leave it
    // at 0.
    if (TcpFallback && Mode == dmDns && ConnectTimeout <= 0)
        return FailAtSubmission(
            rtl::Format("DNS: ConnectTimeout must be positive when TcpFallback is on, not %d", ConnectTimeout));

    // The shared buffer grows to the largest need and never shrinks here. It has to hold at least
    // the EDNS size announced to the server, since a reply may use all of it.
    const size_t wanted = Mode == dmMdns ? kMdnsReceiveBuffer : std::max<size_t>(kReceiveBuffer, owner_.EdnsUdpSize);
    if (owner_.ReceiveBuffer.size() < wanted) owner_.ReceiveBuffer.resize(wanted);

    try {
        TWireloDnsMessage m = query;
        if (Mode == dmMdns) {
            // Multicast DNS queries carry id 0. The unicast-response bit asks for answers to this
            // socket's own port, which is needed because the socket does not join the group.
            m.Id = 0;
            for (TWireloDnsQuestion& q : m.Questions) q.UnicastResponse = true;
        } else {
            m.Id = owner_.NextQueryId();
            if (Mode == dmLlmnr) m.RemoveEdns();
        }
        queryBytes_ = m.Encode();
        // The query is decoded back from its own bytes so that replies are compared with what went
        // on the wire, not with the text the caller gave. The same bytes, and so the same id,
        // serve all attempts, servers and the TCP exchange.
        if (sentQuery_.Decode(queryBytes_) != TDnsDecodeKind::Ok)
            return FailAtSubmission("DNS: the query did not survive its own encoding");
    } catch (...) {
        return FailAtSubmission(ExceptionText(std::current_exception()));
    }
    SetPendingAction(TDnsEvent::Start);
}

// A pending event is handled regardless of the deadline. Without one, an expired deadline means
// the next resend if any is left, otherwise the end of the attempt; in a TCP phase it fails the
// request.
void TWireloDnsRequest::Step(uint64_t now) {
    if (Finished) return;
    TDnsEvent event = TakePendingAction<TDnsEvent>();
    if (event == TDnsEvent::None) {
        if (Deadline > now) return;
        if (IsUdpPhase(phase_) && resendsLeft_ > 0) {
            try {
                Resend();
            } catch (...) {
                NoteError(kDnsErrSend, "DNS: " + ExceptionText(std::current_exception()));
                SetPendingAction(TDnsEvent::NextAttempt);
            }
            return;
        }
        // For mDNS and LLMNR the end of the window is the normal way to finish once something has
        // answered. DNS goes through NextAttempt, which also completes if a reply is there.
        if (IsUdpPhase(phase_))
            event = (Mode != dmDns && ReplyCount > 0) ? TDnsEvent::Complete : TDnsEvent::NextAttempt;
        else if (IsTcpPhase(phase_))
            event = TDnsEvent::Fail;
        else
            return;
    }
    try {
        Run(event, now);
    } catch (...) {
        // Our own code raised (a socket call, memory): end the request rather than the caller.
        NoteError(kDnsErrOther, "DNS: " + ExceptionText(std::current_exception()));
        // Complete and Fail set Finished before they call the handler. If the exception came out
        // of OnDone or OnError, the request has already ended and must not report a second time.
        if (!Finished) Fail();
    }
}

void TWireloDnsRequest::Run(TDnsEvent event, uint64_t now) {
    switch (event) {
        case TDnsEvent::Start: StartAttempt(now); break;
        case TDnsEvent::NextAttempt: NextAttempt(now); break;
        case TDnsEvent::ToTcp: SwitchToTcp(now); break;
        case TDnsEvent::Complete: Complete(); break;
        case TDnsEvent::Fail: Fail(); break;
        case TDnsEvent::None: break;
    }
}

void TWireloDnsRequest::BindUdpEvents() {
    // The callbacks hold a bare this, so the handle must be released before the request goes away.
    Handle->OnRead = [this](TWireloAsyncHandle*) { OnUdpRead(); };
    Handle->OnWrite = [this](TWireloAsyncHandle*) { OnUdpWrite(); };
    Handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) { OnHandleError(code); };
}

void TWireloDnsRequest::StartAttempt(uint64_t now) {
    // Servers is the request's own list and can be changed while it waits, so the index is checked
    // again before each attempt.
    if (serverIndex_ < 0 || static_cast<size_t>(serverIndex_) >= Servers.size()) {
        SetError(kDnsErrSettings, "DNS: the server list was emptied while a request was pending");
        return Fail();
    }
    // A copy, because PrepareSocket writes the interface scope into it.
    server_ = Servers[static_cast<size_t>(serverIndex_)];
    // Each attempt gets a new socket, so a late reply to an earlier attempt is not read here.
    Handle = owner_.Engine().NewUdp();
    BindUdpEvents();
    phase_ = TDnsPhase::UdpSent;
    windowEnd_ = now + static_cast<uint64_t>(Timeout);
    // Resends need a Timeout of at least one unit per send, or the division below would give a
    // step of 0.
    resendsLeft_ = (SendsPerAttempt >= 2 && Timeout >= SendsPerAttempt) ? SendsPerAttempt - 1 : 0;
    // Deadlines are counted back from the end of the window, so rounding does not shorten it. With
    // Timeout 1000 and three sends the step is 333: sends fall at 0, 334 and 667, and the window
    // closes at 1000.
    Deadline = windowEnd_ - static_cast<uint64_t>(Timeout / SendsPerAttempt) * static_cast<uint64_t>(resendsLeft_);
    // A socket that cannot be set up ends the whole request, without trying the next server.
    if (!PrepareSocket()) return Fail();
    SendDatagram();
}

void TWireloDnsRequest::Resend() {
    --resendsLeft_;
    Deadline = windowEnd_ - static_cast<uint64_t>(Timeout / SendsPerAttempt) * static_cast<uint64_t>(resendsLeft_);
    // Once a reply is in, or while the datagram still waits for a writable socket, only the
    // deadline moves on.
    if (ReplyCount == 0 && phase_ == TDnsPhase::UdpSent && Handle != nullptr) SendDatagram();
}

bool TWireloDnsRequest::PrepareSocket() {
    const bool multicast = EndpointIsMulticast(server_);
    // An IPv6 group exists on every link, so without an interface index it is not clear where to
    // send.
    if (multicast && server_.IsIPv6 && InterfaceIndex == 0) {
        SetError(kDnsErrSettings, rtl::Format("DNS: the group %s needs InterfaceIndex", server_.Address));
        return false;
    }
    // The colon tells the family of InterfaceAddress. An address of the other family than the
    // server's is ignored, not treated as an error.
    const bool usable =
        !InterfaceAddress.empty() && (InterfaceAddress.find(':') != std::string::npos) == server_.IsIPv6;
    if (!usable && !multicast) return true;  // the first SendTo opens an ephemeral socket

    TEndpoint local{server_.IsIPv6, usable ? InterfaceAddress : (server_.IsIPv6 ? "::" : "0.0.0.0"), 0, 0};
    try {
        if (server_.IsIPv6) {
            if (EndpointIsLinkLocal(local)) local.ScopeId = static_cast<uint32_t>(InterfaceIndex);
            if (multicast) server_.ScopeId = static_cast<uint32_t>(InterfaceIndex);
        }
        // Bind comes first because the options below need an open socket. Port 0 lets the system
        // choose one.
        Handle->Bind(local);
        if (multicast) {
            TEndpoint outgoing = local;
            // For IPv6 the outgoing interface is chosen by its index, passed as the scope, even
            // when the local address is the wildcard.
            if (server_.IsIPv6) outgoing.ScopeId = static_cast<uint32_t>(InterfaceIndex);
            if (SysSetMulticastInterface(Handle->Socket(), outgoing) != ssOk)
                throw EWireloSocketError("multicast interface", SysLastError());
            const int ttl = MulticastTtl;
            if (server_.IsIPv6)
                Handle->SetOption(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl);
            else
                Handle->SetOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        }
    } catch (...) {
        NoteError(kDnsErrSend, rtl::Format("DNS: cannot send to %s from %s: %s", server_.Address, local.Address,
                                           ExceptionText(std::current_exception())));
        return false;
    }
    return true;
}

void TWireloDnsRequest::SendDatagram() {
    // A query has at least its 12-byte header, so a result of 0 can only mean that nothing was
    // sent.
    if (Handle->SendTo(server_, queryBytes_.data(), queryBytes_.size()) == 0) SendFailed();
}

void TWireloDnsRequest::SendFailed() {
    if (Handle == nullptr) return;
    const auto reason = Handle->UnsentReason();
    // An error event is still to come and OnHandleError will deal with it; acting here as well
    // would handle one failure twice.
    if (reason == TWireloAsyncHandle::TUnsent::ErrorFollows) return;
    if (reason == TWireloAsyncHandle::TUnsent::WouldBlock) {
        // OnUdpWrite sends the datagram once the socket is writable. The deadline keeps running,
        // so a socket that stays blocked still ends the attempt.
        phase_ = TDnsPhase::WaitingToSend;
        return;
    }
    const uint32_t code = Handle->LastError();
    NoteError(kDnsErrSend, rtl::Format("DNS: cannot send to %s [%d]: %s", server_.Address, code,
                                       SysErrorText(static_cast<int>(code))));
    SetPendingAction(TDnsEvent::NextAttempt);
}

void TWireloDnsRequest::NextAttempt(uint64_t now) {
    ReleaseHandle();
    // Replies already collected are kept; a socket error after them does not turn the result into
    // a failure.
    if (ReplyCount > 0) return Complete();
    ++attemptNo_;
    // Attempts counts the tries for one server, so all of them are used before the next server
    // gets its turn.
    if (attemptNo_ > Attempts) {
        attemptNo_ = 1;
        ++serverIndex_;
    }
    if (static_cast<size_t>(serverIndex_) < Servers.size()) return StartAttempt(now);
    // Silence is an error only for DNS. For mDNS and LLMNR it is a valid answer: the request
    // completes with ReplyCount 0, and FirstReply returns null.
    if (Mode == dmDns) {
        NoteError(kDnsErrNoReply, rtl::Format("DNS: no reply from %d server(s) after %d attempt(s)",
                                              static_cast<int64_t>(Servers.size()), Attempts));
        return Fail();
    }
    Complete();
}

void TWireloDnsRequest::SwitchToTcp(uint64_t now) {
    ReleaseHandle();
    ReplyCount = 0;
    // The truncated reply is dropped and its sender forgotten. With SendsPerAttempt above 1,
    // Accept would otherwise refuse the TCP reply as a repeat from the same server.
    ReplySources.clear();
    tcpOut_.clear();
    // DNS over TCP puts the length first, in two bytes, high byte first: a query of 300 bytes
    // starts with 0x01 0x2C.
    tcpOut_.push_back(static_cast<uint8_t>(queryBytes_.size() >> 8));
    tcpOut_.push_back(static_cast<uint8_t>(queryBytes_.size()));
    tcpOut_.insert(tcpOut_.end(), queryBytes_.begin(), queryBytes_.end());
    tcpSent_ = 0;
    tcpIn_.clear();
    tcpReceived_ = 0;
    Handle = owner_.Engine().NewTcp();
    Handle->OnConnect = [this](TWireloAsyncHandle*) { OnTcpConnect(); };
    Handle->OnWrite = [this](TWireloAsyncHandle*) { OnTcpWrite(); };
    Handle->OnRead = [this](TWireloAsyncHandle*) { OnTcpRead(); };
    Handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) { OnHandleError(code); };
    phase_ = TDnsPhase::TcpConnecting;
    // This limit covers both connecting and sending; SendTcp sets a new one when the whole query
    // is out.
    Deadline = now + static_cast<uint64_t>(ConnectTimeout);
    Handle->Connect(server_);
}

void TWireloDnsRequest::Complete() {
    ReleaseHandle();
    phase_ = TDnsPhase::Done;
    Finished = true;
    // The handler comes last, after the handle is released and the state is final, so it sees a
    // finished request.
    if (OnDone) OnDone(this);
}

void TWireloDnsRequest::Fail() {
    ReleaseHandle();
    phase_ = TDnsPhase::Failed;
    Failed = true;
    Finished = true;
    // The general text is used only if nothing more exact was noted.
    NoteError(kDnsErrOther, "DNS: the request failed");
    if (OnError) OnError(this);
}

bool TWireloDnsRequest::FromExpectedSender(const TEndpoint& sender) const {
    // This must come before the test for a group, which would let every member of the link
    // through.
    if (Mode == dmLlmnr && !MayAnswerLlmnr(sentQuery_, sender)) return false;
    if (EndpointIsMulticast(server_)) return true;  // a group: any member may answer
    switch (Mode) {
        case dmDns: return SameAddress(sender, server_) && sender.Port == server_.Port;
        case dmMdns: return SameAddress(sender, server_);
        default: return true;
    }
}

// Decodes straight into the slot after the last accepted reply. A refused message leaves
// ReplyCount alone, so the next one overwrites that slot.
bool TWireloDnsRequest::Accept(const uint8_t* data, size_t length, const TEndpoint& sender) {
    const size_t slot = static_cast<size_t>(ReplyCount);
    if (Replies.size() <= slot) {
        // Grow by up to four, not beyond MaxReplies unless more are needed.
        const size_t limit = MaxReplies > 0 ? static_cast<size_t>(MaxReplies) : 0;
        // With MaxReplies 64 slots come in fours, with 1 just a single one. Past the limit, which
        // a conflict can lead to, they are added one by one.
        const size_t grow = limit > slot ? std::min<size_t>(4, limit - slot) : 1;
        for (size_t i = 0; i < grow; ++i) Replies.push_back(std::make_unique<TWireloDnsMessage>());
    }
    TWireloDnsMessage& reply = *Replies[slot];
    if (reply.Decode(data, length) != TDnsDecodeKind::Ok) return false;
    if (!reply.Flags.Contains(dfQR)) return false;
    // mDNS replies are not matched against the query, since they carry no id of ours and need not
    // repeat the question.
    if (Mode != dmMdns && !DnsReplyMatchesQuery(reply, sentQuery_)) return false;
    if (!FromExpectedSender(sender)) return false;
    // A responder may answer every copy of a resent query, so only its first reply counts. With a
    // single send, several replies from one sender are all kept.
    if (SendsPerAttempt > 1)
        for (const TEndpoint& seen : ReplySources)
            if (SameAddress(seen, sender)) return false;
    // In an LLMNR header the position of the AA bit holds the conflict bit, which says that more
    // than one host claims the name.
    if (Mode == dmLlmnr && reply.Flags.Contains(dfAA)) Conflict = true;
    ReplySources.push_back(sender);
    ++ReplyCount;
    AnsweredBy = server_.Address;
    return true;
}

void TWireloDnsRequest::OnUdpRead() {
    try {
        TDnsBytes& buffer = owner_.ReceiveBuffer;
        // Reads until the socket has nothing more or an event is pending; datagrams after that
        // decision are left unread.
        while (!HasPendingAction() && Handle != nullptr) {
            TEndpoint from;
            const size_t n = Handle->ReceiveFrom(from, buffer.data(), buffer.size());
            if (Handle->LastStatus() != ssOk) break;
            // A datagram that does not fit the query is skipped and the attempt goes on waiting.
            if (!Accept(buffer.data(), n, from)) continue;
            // Truncation is tested first, or a cut reply would complete the request. After a
            // conflict the request listens until its deadline, so that the other claimants can be
            // heard too.
            if (Mode == dmDns && TcpFallback && Replies[static_cast<size_t>(ReplyCount - 1)]->Flags.Contains(dfTC))
                SetPendingAction(TDnsEvent::ToTcp);
            else if (ReplyCount >= MaxReplies && !Conflict)
                SetPendingAction(TDnsEvent::Complete);
        }
    } catch (...) {
        // The exception must not travel into the engine that called this handler, so it becomes an
        // event for Step.
        NoteError(kDnsErrUdpSocket, "DNS: " + ExceptionText(std::current_exception()));
        SetPendingAction(TDnsEvent::NextAttempt);
    }
}

void TWireloDnsRequest::OnUdpWrite() {
    if (phase_ != TDnsPhase::WaitingToSend || HasPendingAction() || Handle == nullptr) return;
    // The phase is set before sending because SendFailed may put it back to WaitingToSend if the
    // socket blocks again.
    phase_ = TDnsPhase::UdpSent;
    SendDatagram();
}

void TWireloDnsRequest::OnTcpConnect() {
    if (HasPendingAction()) return;
    phase_ = TDnsPhase::TcpSending;
    SendTcp();
}

void TWireloDnsRequest::OnTcpWrite() {
    if (phase_ == TDnsPhase::TcpSending && !HasPendingAction()) SendTcp();
}

void TWireloDnsRequest::SendTcp() {
    if (Handle == nullptr) return;
    // A send may take only part of the data; OnTcpWrite comes back here and goes on from tcpSent_.
    tcpSent_ += static_cast<uint32_t>(Handle->Send(tcpOut_.data() + tcpSent_, tcpOut_.size() - tcpSent_));
    if (tcpSent_ == tcpOut_.size()) {
        phase_ = TDnsPhase::TcpAwaitingReply;
        // The server gets a full Timeout for its reply, counted from the moment the last byte was
        // handed over.
        Deadline = owner_.Now() + static_cast<uint64_t>(Timeout);
    }
}

void TWireloDnsRequest::OnTcpRead() {
    if (Handle == nullptr || HasPendingAction()) return;
    try {
        const size_t room = owner_.ReceiveBuffer.size();
        // Doubles until a full read fits behind what has arrived: with room 4096 and 100 bytes
        // present, 4196 are needed and the buffer becomes 8192.
        size_t capacity = std::max<size_t>(tcpIn_.size(), 1024);
        while (capacity < static_cast<size_t>(tcpReceived_) + room) capacity *= 2;
        if (tcpIn_.size() < capacity) tcpIn_.resize(capacity);
        const size_t n = Handle->Receive(tcpIn_.data() + tcpReceived_, room);
        // Zero bytes can also mean that no data is there yet; only a closed peer ends the request.
        if (n == 0) {
            if (Handle->PeerClosed()) {
                SetError(kDnsErrTcp, "DNS: the server closed the TCP connection mid-reply");
                SetPendingAction(TDnsEvent::Fail);
            }
            return;
        }
        tcpReceived_ += static_cast<uint32_t>(n);
        // The stream may split anywhere, even between the two length bytes, so each check waits
        // for more. A length of 300 needs 302 bytes in all, and bytes after that are ignored.
        if (tcpReceived_ < 2) return;
        const size_t framed = static_cast<size_t>(tcpIn_[0]) << 8 | tcpIn_[1];
        if (framed < 12) {
            SetError(kDnsErrBadTcpReply, rtl::Format("DNS: TCP reply framed as %d bytes, shorter than a header",
                                                     static_cast<int64_t>(framed)));
            SetPendingAction(TDnsEvent::Fail);
            return;
        }
        if (tcpReceived_ < framed + 2) return;
        ViaTcp = true;
        // The connection was made to server_, so that endpoint is passed as the sender.
        if (Accept(tcpIn_.data() + 2, framed, server_)) {
            SetPendingAction(TDnsEvent::Complete);
        } else {
            SetError(kDnsErrBadTcpReply, "DNS: the TCP reply did not answer this query");
            SetPendingAction(TDnsEvent::Fail);
        }
    } catch (...) {
        NoteError(kDnsErrTcp, "DNS: " + ExceptionText(std::current_exception()));
        SetPendingAction(TDnsEvent::Fail);
    }
}

void TWireloDnsRequest::OnHandleError(uint32_t code) {
    // The engine releases the handle after this event.
    Handle = nullptr;
    // A decision that is already pending, such as a complete reply, is not overturned by a later
    // socket error.
    if (HasPendingAction()) return;
    const bool tcp = IsTcpPhase(phase_);
    if (code != 0) {
        NoteError(tcp ? kDnsErrTcp : kDnsErrUdpSocket,
                  rtl::Format("DNS: %s [%d]: %s", server_.Address, code, SysErrorText(static_cast<int>(code))));
    } else if (tcp) {
        SetError(kDnsErrTcp, "DNS: the server closed the TCP connection mid-reply");
    }
    // A UDP error costs one attempt, while a TCP error ends the request and the remaining servers
    // are not tried.
    SetPendingAction(tcp ? TDnsEvent::Fail : TDnsEvent::NextAttempt);
}

}  // namespace quenvail::net
