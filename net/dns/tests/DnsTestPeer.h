#pragma once
// Helpers for the client tests: building replies with our own codec and pumping a client
// and its engine until a condition holds.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Async.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net::testing {

// A name server at an IPv4 address.
inline TEndpoint Ep(const char* address, uint16_t port = 0) { return TEndpoint{false, address, port, 0}; }

inline TDnsBytes NameRData(const std::string& name) {
    TDnsBytes b;
    for (const std::string& l : SplitDnsName(name)) {
        b.push_back(static_cast<uint8_t>(l.size()));
        b.insert(b.end(), l.begin(), l.end());
    }
    b.push_back(0);
    return b;
}

// A reply to a query: same id and question, QR (plus extra flags), one PTR answer.
inline TDnsBytes PtrReply(const uint8_t* query, size_t length, const std::string& target,
                          TWireloDnsFlags extra = {}) {
    TWireloDnsMessage m;
    if (m.Decode(query, length) != TDnsDecodeKind::Ok) return {};
    m.Flags.Include(dfQR);
    for (uint8_t f = 0; f < 7; ++f)
        if (extra.Contains(static_cast<TWireloDnsFlag>(f))) m.Flags.Include(static_cast<TWireloDnsFlag>(f));
    m.Additional.clear();
    if (!m.Questions.empty()) {
        TWireloDnsRecord r;
        r.Name = m.Questions[0].Name;
        r.RRType = kDnsTypePTR;
        r.RRClass = kDnsClassIN;
        r.TTL = 60;
        r.RData = NameRData(target);
        m.Answers.push_back(r);
    }
    return m.Encode();
}

// Services the client and polls its engine until done() holds or limitMs pass; tick() runs
// once per cycle (a peer's turn). What the peer sent in its turn is read before the next
// Service: a turn that a busy machine made late must not let a resend slot pass with the
// answer still unread. Returns done().
inline bool Pump(TWireloDnsAsync& client, const std::function<bool()>& done, uint64_t limitMs,
                 const std::function<void()>& tick = {}) {
    const uint64_t end = rtl::GetTickCount64() + limitMs;
    while (!done()) {
        const uint64_t now = rtl::GetTickCount64();
        if (now >= end) return done();
        const uint32_t wait = client.Service(now);
        if (done()) return true;
        client.Engine().Poll(static_cast<int>(std::min<uint32_t>(wait, 5)));
        if (tick) {
            tick();
            client.Engine().Poll(0);
        }
    }
    return true;
}

// The outcome of one request, copied in its completion handler (the request is freed
// by the next Service).
struct Outcome {
    bool ended = false;
    bool succeeded = false;
    std::string errorText;
    uint8_t errorCode = 0;
    int replyCount = 0;
    int answerCount = 0;       // answers of the first reply
    std::string target;        // first PTR target of the first reply
    std::string answeredBy;
    bool viaTcp = false;
    bool conflict = false;
    uint64_t endedAt = 0;

    void Bind(TWireloDnsAsync& client) {
        auto handler = [this](TWireloDnsRequest* r) {
            ended = true;
            endedAt = rtl::GetTickCount64();
            succeeded = r->Succeeded();
            errorText = r->ErrorText;
            errorCode = r->ErrorCode;
            replyCount = r->ReplyCount;
            answeredBy = r->AnsweredBy;
            viaTcp = r->ViaTcp;
            conflict = r->Conflict;
            if (const TWireloDnsMessage* reply = r->FirstReply()) {
                answerCount = static_cast<int>(reply->Answers.size());
                const int i = FindDnsRecord(reply->Answers, kDnsTypePTR, 0);
                if (i >= 0) target = reply->Answers[static_cast<size_t>(i)].Target;
            }
        };
        client.OnDone = handler;
        client.OnError = handler;
    }
};

}  // namespace quenvail::net::testing
