// Feeds arbitrary bytes to the reply parser in pieces whose sizes the input chooses. Every
// reply that comes out must keep the parser's limits; the only failure allowed is the
// parser's own exception, and after ClearParser a good reply must parse again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

namespace SmtpReplyFuzz {

void CheckReply(const TWireloSmtpReply& r) {
    if (r.ReplyCode < 100 || r.ReplyCode > 599) abort();
    if (r.ReplyLines.empty() || r.ReplyLines.size() > TWireloSmtpReplyParser::kMaxReplyLines) abort();
    size_t total = 0;
    for (const std::string& line : r.ReplyLines) {
        if (line.size() > TWireloSmtpReplyParser::kMaxLine || line.find('\n') != std::string::npos) abort();
        total += line.size();
    }
    if (total > TWireloSmtpReplyParser::kMaxReplyBytes) abort();
}

}  // namespace SmtpReplyFuzz

QUENVAIL_FUZZ_TARGET(SmtpReplyFuzz) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    TWireloSmtpReplyParser p;
    try {
        for (size_t pos = 0; pos < size; pos += piece) {
            p.Feed(data + pos, std::min(piece, size - pos));
            while (auto r = p.ReadReply()) CheckReply(*r);
        }
    } catch (const EWireloException&) {
        // Refused input; the parser must be usable again once cleared.
    }
    p.ClearParser();
    static const uint8_t kGood[] = "250 ok\r\n";
    p.Feed(kGood, sizeof kGood - 1);
    const auto r = p.ReadReply();
    if (!r || r->ReplyCode != 250 || r->ReplyLines.size() != 1 || r->ReplyLines[0] != "ok") abort();
    return 0;
}
