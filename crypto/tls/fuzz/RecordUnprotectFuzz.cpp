// Records from outside against every (suite, version) pair under fixed keys: Unprotect
// opens them or raises EWireloTlsError, anything else aborts. So that the fuzzer also
// reaches what lies behind the tag or MAC, half of the input space is turned into a record
// by Protect first: unchanged it must open to its plaintext, with one byte changed it must
// fail.
//
// Input: byte 0 picks the pair; byte 1 the mode (bit 0: build with Protect, bit 1: change
// a byte, bit 2: start both sides at the last sequence number); byte 2 the content type.
// Raw mode: bytes 3-4 the record version, the rest the fragment. Protect mode: bytes 3-4
// where to change a byte, byte 5 the change, the rest the plaintext.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace RecordUnprotectFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;

std::vector<TWireloTlsCipherSuiteParams> AllPairs() {
    std::vector<TWireloTlsCipherSuiteParams> pairs;
    for (const auto& row : CipherSuiteTable())
        for (TWireloTlsVersion version : {TWireloTlsVersion::tvTls10, TWireloTlsVersion::tvTls11,
                                          TWireloTlsVersion::tvTls12, TWireloTlsVersion::tvTls13}) {
            TWireloTlsCipherSuiteParams params;
            if (GetCipherSuiteParams(row.Suite, version, params)) pairs.push_back(params);
        }
    return pairs;
}

TBytes Pattern(int32_t length, uint8_t seed) {
    TBytes bytes(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

std::unique_ptr<TWireloTlsRecordProtection> Make(const TWireloTlsCipherSuiteParams& params) {
    return std::make_unique<TWireloTlsRecordProtection>(params.Version, params, Pattern(params.KeyLength, 0x11),
                                                        Pattern(params.FixedIvLength, 0x22),
                                                        Pattern(params.IsCbc ? params.MacKeyLength : 0, 0x33));
}

// Unprotect; true when the record opened. Only the TLS error may come out of it.
bool TryOpen(TWireloTlsRecordProtection& reader, uint8_t type, uint16_t version, const TBytes& fragment,
             uint8_t& innerType, TBytes& plaintext) {
    try {
        reader.Unprotect(type, version, fragment, innerType, plaintext);
        return true;
    } catch (const EWireloTlsError&) {
        if (!plaintext.empty()) std::abort();  // a failed record leaves no plaintext behind
        return false;
    }
}

}  // namespace RecordUnprotectFuzz

QUENVAIL_FUZZ_TARGET(RecordUnprotectFuzz) {
    static const std::vector<TWireloTlsCipherSuiteParams> pairs = AllPairs();
    if (size < 6) return 0;
    const TWireloTlsCipherSuiteParams& params = pairs[data[0] % pairs.size()];
    const bool build = (data[1] & 1) != 0, change = (data[1] & 2) != 0;
    const uint8_t type = data[2];
    const auto reader = Make(params);
    if ((data[1] & 4) != 0) testhooks::SetRecordSequenceNumber(*reader, std::numeric_limits<uint64_t>::max());
    uint8_t innerType = 0;
    TBytes plaintext;

    if (!build) {
        const TBytes fragment(data + 5, data + size);
        (void)TryOpen(*reader, type, static_cast<uint16_t>(data[3] << 8 | data[4]), fragment, innerType, plaintext);
        return 0;
    }

    const auto writer = Make(params);
    testhooks::SetRecordSequenceNumber(*writer, reader->SequenceNumber());
    const TBytes content(data + 6, data + size);
    TBytes record;
    try {
        writer->Protect(record, type, content);
    } catch (const EWireloTlsError&) {
        return 0;  // a type that is never protected, or too much plaintext
    }
    if (change) {
        // Anywhere but the length field, which only frames the record.
        std::size_t at = static_cast<std::size_t>(data[3] << 8 | data[4]) % (record.size() - 2);
        if (at >= 3) at += 2;
        record[at] ^= data[5] != 0 ? data[5] : 1;
    }
    const TBytes fragment(record.begin() + 5, record.end());
    const bool opened =
        TryOpen(*reader, record[0], static_cast<uint16_t>(record[1] << 8 | record[2]), fragment, innerType, plaintext);
    if (opened == change) std::abort();  // a changed record opened, or a good one did not
    if (opened && (innerType != type || plaintext != content)) std::abort();
    return 0;
}
