// Certificates from outside into the TLS peer key: reading answers a key or a reason and
// raises nothing, not even inside; a key it makes keeps its limits, and every signature
// check on it, with signatures and data taken from the input, answers without raising (the
// premaster encryption raises only its documented errors). Any crash, other exception or
// broken rule aborts.

#include "crypto/tls/Wirelo.Tls.Keys.PeerKey.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/RaiseCount.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace PeerKeyCertificateFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;

constexpr uint16_t kSchemes[] = {0x0201, 0x0203, 0x0401, 0x0403, 0x0501, 0x0503,
                                 0x0601, 0x0603, 0x0804, 0x0805, 0x0806, 0x0807};

void CheckLimits(const TWireloTlsPeerKey& key) {
    switch (key.KeyType()) {
        case TWireloTlsPeerKeyType::pkRsa: {
            const TBytes& n = key.Modulus();
            const TBytes& e = key.Exponent();
            if (n.size() < 64 || n.size() > 1024 || n.front() == 0 || (n.back() & 1) == 0) std::abort();
            if (e.empty() || e.size() > 8 || (e.back() & 1) == 0 || (e.size() == 1 && e[0] < 3)) std::abort();
            if (!key.EcPoint().empty()) std::abort();
            break;
        }
        case TWireloTlsPeerKeyType::pkEc: {
            const std::size_t lengths[] = {65, 97, 133};
            const auto curve = static_cast<std::size_t>(key.Curve());
            if (curve > 2 || key.EcPoint().size() != lengths[curve] || key.EcPoint()[0] != 0x04) std::abort();
            if (!key.Modulus().empty() || !key.Exponent().empty()) std::abort();
            break;
        }
        default: std::abort();
    }
}

// length bytes cycled from the input, starting at an input-chosen offset.
TBytes Cycled(const TBytes& input, std::size_t start, std::size_t length) {
    TBytes out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = input[(start + i) % input.size()];
    return out;
}

}  // namespace PeerKeyCertificateFuzz

QUENVAIL_FUZZ_TARGET(PeerKeyCertificateFuzz) {
    if (size < 1) return 0;
    const TBytes input(data, data + size);
    const unsigned long raisedBefore = quenvail::testsupport::RaisedExceptions();
    const TWireloTlsPeerKeyRead read = TWireloTlsPeerKey::ReadFromCertificate(input);
    if ((read.Key != nullptr) != (read.Result.Kind() == TWireloTlsPeerKeyReadKind::Ok)) std::abort();
    if (quenvail::testsupport::RaisedExceptions() != raisedBefore) std::abort();
    if (!read.Key) return 0;
    const std::unique_ptr<TWireloTlsPeerKey>& key = read.Key;
    CheckLimits(*key);

    // One scheme and version per input keeps each run to a few exponentiations.
    const uint8_t pick = data[size - 1];
    const uint16_t scheme = kSchemes[pick % std::size(kSchemes)];
    const bool isTls13 = (pick & 0x80) != 0;
    const std::size_t width = key->KeyType() == TWireloTlsPeerKeyType::pkRsa ? key->Modulus().size() : 2 * size % 140;
    // A signature of the modulus's length below it (it reaches the arithmetic), and the
    // input's own tail as a signature of whatever length.
    TBytes below = Cycled(input, pick, width);
    if (!below.empty()) below[0] = 0;
    const TBytes tail(input.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(size, width)), input.end());
    for (const TBytes& signature : {below, tail}) {
        (void)key->VerifySignature(scheme, input, signature, isTls13);
        (void)key->VerifyLegacySignature(input, signature);
    }
    if (quenvail::testsupport::RaisedExceptions() != raisedBefore) std::abort();

    const TBytes premaster = Cycled(input, 0, 48);
    try {
        const TBytes encrypted = key->EncryptPremaster(premaster);
        if (encrypted.size() != key->Modulus().size()) std::abort();
    } catch (const EWireloTlsError& e) {
        if (key->KeyType() == TWireloTlsPeerKeyType::pkRsa || e.AlertCode() != 47) std::abort();
    }
    return 0;
}
