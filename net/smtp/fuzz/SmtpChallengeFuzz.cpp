// The strict challenge decoder against the run-time library's lenient one: text the strict
// decoder takes must decode to the same bytes there, and its bytes must encode back to text
// of the same length. Everything else must be refused with the decoder's own exception.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "platform/rtl/Rtl.Base64.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(SmtpChallengeFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TSmtpBytes bytes;
    try {
        bytes = Base64DecodeChallenge(text);
    } catch (const EWireloException&) {
        return 0;
    }
    const std::string_view trimmed = TrimControls(text);
    const auto lenient = quenvail::rtl::Base64DecodeLenient(trimmed);
    if (!lenient || *lenient != bytes) abort();
    const std::string again = Base64EncodeBytes(bytes.data(), bytes.size());
    if (again.size() != trimmed.size()) abort();
    if (Base64DecodeChallenge(again) != bytes) abort();
    return 0;
}
