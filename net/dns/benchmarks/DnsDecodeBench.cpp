// Decode throughput of typical reverse-lookup (PTR) replies, in messages per second.

#include <benchmark/benchmark.h>

#include "net/dns/Wirelo.Dns.Protocol.h"

using namespace quenvail::net;

namespace {

TDnsBytes TypicalPtrReply() {
    TWireloDnsMessage m;
    m.Id = 0x1234;
    m.Flags = {dfQR, dfRD, dfRA};
    m.AddQuestion(ReverseLookupName("192.168.1.20"), kDnsTypePTR, kDnsClassIN, false);
    TWireloDnsRecord r;
    r.Name = m.Questions[0].Name;
    r.RRType = kDnsTypePTR;
    r.RRClass = kDnsClassIN;
    r.TTL = 3600;
    for (const std::string& l : SplitDnsName("living-room-printer.home.lan")) {
        r.RData.push_back(static_cast<uint8_t>(l.size()));
        r.RData.insert(r.RData.end(), l.begin(), l.end());
    }
    r.RData.push_back(0);
    // The question as encoded, then the answer with its owner name as a compression
    // pointer to the question, as servers send it.
    TDnsBytes wire = m.Encode();
    wire[7] = 1;   // one answer
    const uint8_t head[] = {0xc0, 12, 0, kDnsTypePTR, 0, kDnsClassIN, 0, 0, 0x0e, 0x10, 0,
                            static_cast<uint8_t>(r.RData.size())};
    wire.insert(wire.end(), head, head + sizeof head);
    wire.insert(wire.end(), r.RData.begin(), r.RData.end());
    return wire;
}

void BM_DecodePtrReply(benchmark::State& state) {
    const TDnsBytes wire = TypicalPtrReply();
    TWireloDnsMessage m;
    if (m.Decode(wire) != TDnsDecodeKind::Ok || m.Answers.size() != 1 ||
        m.Answers[0].Target != "living-room-printer.home.lan") {
        state.SkipWithError("the sample reply does not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Decode(wire));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());   // items/s = messages per second
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_DecodePtrReply);

}  // namespace
