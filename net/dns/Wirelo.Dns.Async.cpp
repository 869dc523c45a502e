#include "net/dns/Wirelo.Dns.Async.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::net {

namespace {

constexpr size_t kMdnsReceiveBuffer = 9000;
constexpr size_t kReceiveBuffer = 4096;
const char* const kLlmnrGroup = "224.0.0.252";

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
    if (a.IsIPv6 != b.IsIPv6) return false;
    uint8_t x[16] = {}, y[16] = {};
    if (!ParseAddressText(a.IsIPv6, a.Address, x) || !ParseAddressText(b.IsIPv6, b.Address, y))
        return a.Address == b.Address;
    return std::memcmp(x, y, a.IsIPv6 ? 16 : 4) == 0;
}

}  // namespace

// ---- client ----

TWireloDnsAsync::TWireloDnsAsync(TWireloAsyncEngine* engine, TWireloDnsMode mode)
    : TWireloAsyncRequestManager(engine, "DNS"), Mode(mode) {
    DefaultPort = mode == dmDns ? 53 : mode == dmMdns ? 5353 : 5355;
    Timeout = mode == dmDns ? 2000 : 1000;
    Attempts = mode == dmDns ? 2 : 1;
    MaxReplies = mode == dmMdns ? 64 : 1;
    RecursionDesired = mode == dmDns;
    TcpFallback = mode == dmDns;
    SendsPerAttempt = mode == dmLlmnr ? 3 : 1;
    SeedIdState(idState_, reinterpret_cast<uintptr_t>(this));
    if (mode == dmLlmnr) {
        MaxActive = 16;
        AddServerText(kLlmnrGroup);
    }
}

TWireloDnsAsync::~TWireloDnsAsync() = default;

void TWireloDnsAsync::AddServer(const TEndpoint& endpoint) {
    TEndpoint copy = endpoint;
    if (copy.Port == 0) copy.Port = DefaultPort;
    Servers.push_back(std::move(copy));
}

void TWireloDnsAsync::AddServerText(const std::string& host) {
    TEndpointArray endpoints;
    if (SysResolve(host, DefaultPort, true, endpoints) != ssOk || endpoints.empty())
        throw EWireloResolveError(rtl::Format("DNS: cannot resolve server \"%s\"", host));
    for (const TEndpoint& e : endpoints) AddServer(e);
}

uint16_t TWireloDnsAsync::NextQueryId() { return static_cast<uint16_t>(NextId(idState_) >> 48); }

TWireloDnsRequest* TWireloDnsAsync::Query(const std::string& name, uint16_t rrtype, uint16_t rrclass) {
    auto owned = std::make_unique<TWireloDnsRequest>(*this);
    TWireloDnsRequest* request = owned.get();
    AddRequest(std::move(owned));
    try {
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
    : Owner(&owner),
      Servers(owner.Servers),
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
      OnError(owner.OnError) {
    Deadline = 0;
}

TWireloDnsRequest::~TWireloDnsRequest() = default;

const TWireloDnsMessage* TWireloDnsRequest::FirstReply() const {
    return ReplyCount > 0 ? Replies[0].get() : nullptr;
}

void TWireloDnsRequest::SetEvent(uint8_t event) {
    Event = event;
    Deadline = 0;
}

void TWireloDnsRequest::NoteError(uint8_t code, const std::string& text) {
    if (!ErrorText.empty()) return;
    ErrorText = text;
    ErrorCode = code;
}

void TWireloDnsRequest::SetError(uint8_t code, const std::string& text) {
    ErrorText = text;
    ErrorCode = code;
}

void TWireloDnsRequest::FailAtSubmission(const std::string& text) {
    Failed = true;
    SetError(kDnsErrSettings, text);
    SetEvent(5);
}

void TWireloDnsRequest::Submit(const TWireloDnsMessage& query) {
    if (Servers.empty()) return FailAtSubmission("DNS: no server configured");
    if (Timeout <= 0) return FailAtSubmission(rtl::Format("DNS: Timeout must be positive, not %d", Timeout));
    if (TcpFallback && Mode == dmDns && ConnectTimeout <= 0)
        return FailAtSubmission(
            rtl::Format("DNS: ConnectTimeout must be positive when TcpFallback is on, not %d", ConnectTimeout));

    const size_t wanted = Mode == dmMdns ? kMdnsReceiveBuffer : std::max<size_t>(kReceiveBuffer, Owner->EdnsUdpSize);
    if (Owner->ReceiveBuffer.size() < wanted) Owner->ReceiveBuffer.resize(wanted);

    try {
        TWireloDnsMessage m = query;
        if (Mode == dmMdns) {
            m.Id = 0;
            for (TWireloDnsQuestion& q : m.Questions) q.UnicastResponse = true;
        } else {
            m.Id = Owner->NextQueryId();
            if (Mode == dmLlmnr) m.RemoveEdns();
        }
        QueryBytes = m.Encode();
        if (SentQuery.Decode(QueryBytes) != TDnsDecodeKind::Ok)
            return FailAtSubmission("DNS: the query did not survive its own encoding");
    } catch (...) {
        return FailAtSubmission(ExceptionText(std::current_exception()));
    }
    SetEvent(1);
}

void TWireloDnsRequest::Step(uint64_t now) {
    if (Finished) return;
    uint8_t event = Event;
    Event = 0;
    if (event == 0) {
        if (Deadline > now) return;
        if ((Phase == 1 || Phase == 2) && ResendsLeft > 0) {
            try {
                Resend();
            } catch (...) {
                NoteError(kDnsErrSend, "DNS: " + ExceptionText(std::current_exception()));
                SetEvent(2);
            }
            return;
        }
        if (Phase == 1 || Phase == 2)
            event = (Mode != dmDns && ReplyCount > 0) ? 4 : 2;
        else if (Phase >= 3 && Phase <= 5)
            event = 5;
        else
            return;
    }
    try {
        Run(event, now);
    } catch (...) {
        // Our own code raised (a socket call, memory): end the request rather than the caller.
        NoteError(kDnsErrOther, "DNS: " + ExceptionText(std::current_exception()));
        if (!Finished) Fail();
    }
}

void TWireloDnsRequest::Run(uint8_t event, uint64_t now) {
    switch (event) {
        case 1: StartAttempt(now); break;
        case 2: NextAttempt(now); break;
        case 3: SwitchToTcp(now); break;
        case 4: Complete(); break;
        case 5: Fail(); break;
        default: break;
    }
}

void TWireloDnsRequest::BindUdpEvents() {
    Handle->OnRead = [this](TWireloAsyncHandle*) { OnUdpRead(); };
    Handle->OnWrite = [this](TWireloAsyncHandle*) { OnUdpWrite(); };
    Handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) { OnHandleError(code); };
}

void TWireloDnsRequest::StartAttempt(uint64_t now) {
    if (ServerIndex < 0 || static_cast<size_t>(ServerIndex) >= Servers.size()) {
        SetError(kDnsErrSettings, "DNS: the server list was emptied while a request was pending");
        return Fail();
    }
    Server = Servers[static_cast<size_t>(ServerIndex)];
    Handle = Owner->Engine().NewUdp();
    BindUdpEvents();
    Phase = 2;
    WindowEnd = now + static_cast<uint64_t>(Timeout);
    ResendsLeft = (SendsPerAttempt >= 2 && Timeout >= SendsPerAttempt) ? SendsPerAttempt - 1 : 0;
    Deadline = WindowEnd - static_cast<uint64_t>(Timeout / SendsPerAttempt) * static_cast<uint64_t>(ResendsLeft);
    if (!PrepareSocket()) return Fail();
    SendDatagram();
}

void TWireloDnsRequest::Resend() {
    --ResendsLeft;
    Deadline = WindowEnd - static_cast<uint64_t>(Timeout / SendsPerAttempt) * static_cast<uint64_t>(ResendsLeft);
    if (ReplyCount == 0 && Phase == 2 && Handle != nullptr) SendDatagram();
}

bool TWireloDnsRequest::PrepareSocket() {
    const bool multicast = EndpointIsMulticast(Server);
    if (multicast && Server.IsIPv6 && InterfaceIndex == 0) {
        SetError(kDnsErrSettings, rtl::Format("DNS: the group %s needs InterfaceIndex", Server.Address));
        return false;
    }
    const bool usable =
        !InterfaceAddress.empty() && (InterfaceAddress.find(':') != std::string::npos) == Server.IsIPv6;
    if (!usable && !multicast) return true;  // the first SendTo opens an ephemeral socket

    TEndpoint local{Server.IsIPv6, usable ? InterfaceAddress : (Server.IsIPv6 ? "::" : "0.0.0.0"), 0, 0};
    try {
        if (Server.IsIPv6) {
            if (EndpointIsLinkLocal(local)) local.ScopeId = static_cast<uint32_t>(InterfaceIndex);
            if (multicast) Server.ScopeId = static_cast<uint32_t>(InterfaceIndex);
        }
        Handle->Bind(local);
        if (multicast) {
            TEndpoint outgoing = local;
            if (Server.IsIPv6) outgoing.ScopeId = static_cast<uint32_t>(InterfaceIndex);
            if (SysSetMulticastInterface(Handle->Socket(), outgoing) != ssOk)
                throw EWireloSocketError("multicast interface", SysLastError());
            const int ttl = MulticastTtl;
            if (Server.IsIPv6)
                Handle->SetOption(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl);
            else
                Handle->SetOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        }
    } catch (...) {
        NoteError(kDnsErrSend, rtl::Format("DNS: cannot send to %s from %s: %s", Server.Address, local.Address,
                                           ExceptionText(std::current_exception())));
        return false;
    }
    return true;
}

void TWireloDnsRequest::SendDatagram() {
    if (Handle->SendTo(Server, QueryBytes.data(), QueryBytes.size()) == 0) SendFailed();
}

void TWireloDnsRequest::SendFailed() {
    if (Handle == nullptr) return;
    const THandleState state = Handle->State();
    if (state == hsErrorPending || state == hsErrorDelivered) return;  // OnError follows
    const TSysStatus status = Handle->LastStatus();
    if (status == ssWouldBlock || status == ssInProgress) {
        Phase = 1;
        return;
    }
    const uint32_t code = Handle->LastError();
    NoteError(kDnsErrSend, rtl::Format("DNS: cannot send to %s [%d]: %s", Server.Address, code,
                                       SysErrorText(static_cast<int>(code))));
    SetEvent(2);
}

void TWireloDnsRequest::NextAttempt(uint64_t now) {
    ReleaseHandle();
    if (ReplyCount > 0) return Complete();
    ++AttemptNo;
    if (AttemptNo > Attempts) {
        AttemptNo = 1;
        ++ServerIndex;
    }
    if (static_cast<size_t>(ServerIndex) < Servers.size()) return StartAttempt(now);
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
    ReplySources.clear();
    TcpOut.clear();
    TcpOut.push_back(static_cast<uint8_t>(QueryBytes.size() >> 8));
    TcpOut.push_back(static_cast<uint8_t>(QueryBytes.size()));
    TcpOut.insert(TcpOut.end(), QueryBytes.begin(), QueryBytes.end());
    TcpSent = 0;
    TcpIn.clear();
    TcpReceived = 0;
    Handle = Owner->Engine().NewTcp();
    Handle->OnConnect = [this](TWireloAsyncHandle*) { OnTcpConnect(); };
    Handle->OnWrite = [this](TWireloAsyncHandle*) { OnTcpWrite(); };
    Handle->OnRead = [this](TWireloAsyncHandle*) { OnTcpRead(); };
    Handle->OnError = [this](TWireloAsyncHandle*, uint32_t code) { OnHandleError(code); };
    Phase = 3;
    Deadline = now + static_cast<uint64_t>(ConnectTimeout);
    Handle->Connect(Server);
}

void TWireloDnsRequest::Complete() {
    ReleaseHandle();
    Phase = 6;
    Finished = true;
    if (OnDone) OnDone(this);
}

void TWireloDnsRequest::Fail() {
    ReleaseHandle();
    Phase = 7;
    Failed = true;
    Finished = true;
    NoteError(kDnsErrOther, "DNS: the request failed");
    if (OnError) OnError(this);
}

bool TWireloDnsRequest::FromExpectedSender(const TEndpoint& sender) const {
    if (EndpointIsMulticast(Server)) return true;  // a group: any member may answer
    switch (Mode) {
        case dmDns: return SameAddress(sender, Server) && sender.Port == Server.Port;
        case dmMdns: return SameAddress(sender, Server);
        default: return true;
    }
}

bool TWireloDnsRequest::Accept(const uint8_t* data, size_t length, const TEndpoint& sender) {
    const size_t slot = static_cast<size_t>(ReplyCount);
    if (Replies.size() <= slot) {
        // Grow by up to four, not beyond MaxReplies unless more are needed.
        const size_t limit = MaxReplies > 0 ? static_cast<size_t>(MaxReplies) : 0;
        const size_t grow = limit > slot ? std::min<size_t>(4, limit - slot) : 1;
        for (size_t i = 0; i < grow; ++i) Replies.push_back(std::make_unique<TWireloDnsMessage>());
    }
    TWireloDnsMessage& reply = *Replies[slot];
    if (reply.Decode(data, length) != TDnsDecodeKind::Ok) return false;
    if (!reply.Flags.Contains(dfQR)) return false;
    if (Mode != dmMdns && !DnsReplyMatchesQuery(reply, SentQuery)) return false;
    if (!FromExpectedSender(sender)) return false;
    if (SendsPerAttempt > 1)
        for (const TEndpoint& seen : ReplySources)
            if (SameAddress(seen, sender)) return false;
    if (Mode == dmLlmnr && reply.Flags.Contains(dfAA)) Conflict = true;
    ReplySources.push_back(sender);
    ++ReplyCount;
    AnsweredBy = Server.Address;
    return true;
}

void TWireloDnsRequest::OnUdpRead() {
    try {
        TDnsBytes& buffer = Owner->ReceiveBuffer;
        while (Event == 0 && Handle != nullptr) {
            TEndpoint from;
            const size_t n = Handle->ReceiveFrom(from, buffer.data(), buffer.size());
            if (Handle->LastStatus() != ssOk) break;
            if (!Accept(buffer.data(), n, from)) continue;
            if (Mode == dmDns && TcpFallback && Replies[static_cast<size_t>(ReplyCount - 1)]->Flags.Contains(dfTC))
                SetEvent(3);
            else if (ReplyCount >= MaxReplies && !Conflict)
                SetEvent(4);
        }
    } catch (...) {
        NoteError(kDnsErrUdpSocket, "DNS: " + ExceptionText(std::current_exception()));
        SetEvent(2);
    }
}

void TWireloDnsRequest::OnUdpWrite() {
    if (Phase != 1 || Event != 0 || Handle == nullptr) return;
    Phase = 2;
    SendDatagram();
}

void TWireloDnsRequest::OnTcpConnect() {
    if (Event != 0) return;
    Phase = 4;
    SendTcp();
}

void TWireloDnsRequest::OnTcpWrite() {
    if (Phase == 4 && Event == 0) SendTcp();
}

void TWireloDnsRequest::SendTcp() {
    if (Handle == nullptr) return;
    TcpSent += static_cast<uint32_t>(Handle->Send(TcpOut.data() + TcpSent, TcpOut.size() - TcpSent));
    if (TcpSent == TcpOut.size()) {
        Phase = 5;
        Deadline = Owner->Now() + static_cast<uint64_t>(Timeout);
    }
}

void TWireloDnsRequest::OnTcpRead() {
    if (Handle == nullptr || Event != 0) return;
    try {
        const size_t room = Owner->ReceiveBuffer.size();
        size_t capacity = std::max<size_t>(TcpIn.size(), 1024);
        while (capacity < static_cast<size_t>(TcpReceived) + room) capacity *= 2;
        if (TcpIn.size() < capacity) TcpIn.resize(capacity);
        const size_t n = Handle->Receive(TcpIn.data() + TcpReceived, room);
        if (n == 0) {
            if (Handle->PeerClosed()) {
                SetError(kDnsErrTcp, "DNS: the server closed the TCP connection mid-reply");
                SetEvent(5);
            }
            return;
        }
        TcpReceived += static_cast<uint32_t>(n);
        if (TcpReceived < 2) return;
        const size_t framed = static_cast<size_t>(TcpIn[0]) << 8 | TcpIn[1];
        if (framed < 12) {
            SetError(kDnsErrBadTcpReply,
                     rtl::Format("DNS: TCP reply framed as %d bytes, shorter than a header", static_cast<int64_t>(framed)));
            SetEvent(5);
            return;
        }
        if (TcpReceived < framed + 2) return;
        ViaTcp = true;
        if (Accept(TcpIn.data() + 2, framed, Server)) {
            SetEvent(4);
        } else {
            SetError(kDnsErrBadTcpReply, "DNS: the TCP reply did not answer this query");
            SetEvent(5);
        }
    } catch (...) {
        NoteError(kDnsErrTcp, "DNS: " + ExceptionText(std::current_exception()));
        SetEvent(5);
    }
}

void TWireloDnsRequest::OnHandleError(uint32_t code) {
    // The engine releases the handle after this event.
    Handle = nullptr;
    if (Event != 0) return;
    const bool tcp = Phase >= 3 && Phase <= 5;
    if (code != 0) {
        NoteError(tcp ? kDnsErrTcp : kDnsErrUdpSocket, rtl::Format("DNS: %s [%d]: %s", Server.Address, code,
                                                                 SysErrorText(static_cast<int>(code))));
    } else if (tcp) {
        SetError(kDnsErrTcp, "DNS: the server closed the TCP connection mid-reply");
    }
    SetEvent(tcp ? 5 : 2);
}

}  // namespace quenvail::net
