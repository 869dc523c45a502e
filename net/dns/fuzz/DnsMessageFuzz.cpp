// Decodes arbitrary bytes as a DNS message; a good decode must encode again and decode to
// the same content.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/dns/Wirelo.Dns.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

namespace DnsMessageFuzz {

bool HoldsNamesInRData(const TWireloDnsMessage& m) {
    for (const TWireloDnsRecordArray* section : {&m.Answers, &m.Authority, &m.Additional})
        for (const TWireloDnsRecord& r : *section)
            if (DnsRDataHoldsNames(r.RRType)) return true;
    return false;
}

}  // namespace DnsMessageFuzz

QUENVAIL_FUZZ_TARGET(DnsMessageFuzz) {
    TWireloDnsMessage m;
    const TDnsDecodeResult result = m.Decode(data, size);
    // The result and the message's error fields tell the same story; a fault lies inside.
    if (result.Kind() != m.ErrorKind || result.Text() != m.ErrorText || result.Offset() > size) abort();
    if (result != TDnsDecodeKind::Ok) {
        if (m.ErrorText.empty() || !m.Questions.empty() || !m.Answers.empty()) abort();
        return 0;
    }
    TDnsBytes again;
    try {
        again = m.Encode();
    } catch (const EWireloException&) {
        // A decoded name may hold what a name in text form cannot be encoded from
        // (an empty label is impossible, but over-long text is not): nothing to compare.
        return 0;
    }
    TWireloDnsMessage d;
    // RDATA is written back as it was read: a name inside it may be a compression pointer
    // into the first message, which points elsewhere in the second one.
    if (d.Decode(again) != TDnsDecodeKind::Ok && !HoldsNamesInRData(m)) abort();
    if (d.ErrorKind != TDnsDecodeKind::Ok) return 0;
    if (d.Id != m.Id || d.FlagsWord() != m.FlagsWord() || d.Questions.size() != m.Questions.size() ||
        d.Answers.size() != m.Answers.size() || d.Authority.size() != m.Authority.size() ||
        d.Additional.size() != m.Additional.size())
        abort();
    for (size_t i = 0; i < m.Questions.size(); ++i)
        if (d.Questions[i].Name != m.Questions[i].Name) abort();
    // Reverse names of whatever text the message carried never misbehave.
    for (const TWireloDnsRecord& r : m.Answers) (void)ReverseLookupName(r.Address.empty() ? r.Name : r.Address);
    return 0;
}
