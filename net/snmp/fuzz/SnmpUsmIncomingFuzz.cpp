// Checks arbitrary bytes as an incoming SNMPv3 message under one of a fixed set of keys
// (chosen by the first input byte): the check never raises, never reads outside the
// datagram, and leaves the datagram as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "net/snmp/Wirelo.Snmp.Usm.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

namespace SnmpUsmIncomingFuzz {

std::vector<TWireloSnmpUsmKeys> MakeKeySets() {
    using A = TWireloSnmpAuthType;
    using P = TWireloSnmpPrivType;
    std::vector<TWireloSnmpUsmKeys> sets;
    auto add = [&](A auth, P priv, std::size_t authLength, std::size_t privLength) {
        TWireloSnmpUsmKeys keys;
        keys.AuthType = auth;
        keys.PrivType = priv;
        keys.AuthKey = TSnmpBytes(authLength, 0x5a);
        keys.PrivKey = TSnmpBytes(privLength, 0xa5);
        sets.push_back(std::move(keys));
    };
    add(A::satNone, P::sptNone, 0, 0);
    const std::pair<A, std::size_t> auths[] = {{A::satMd5, 16},    {A::satSha1, 20},    {A::satSha224, 28},
                                               {A::satSha256, 32}, {A::satSha384, 48}, {A::satSha512, 64}};
    const std::pair<P, std::size_t> privs[] = {{P::sptNone, 0},    {P::sptDes, 16},         {P::spt3Des, 32},
                                               {P::sptAes128, 16}, {P::sptAes192, 24},     {P::sptAes192Cisco, 24},
                                               {P::sptAes256, 32}, {P::sptAes256Cisco, 32}};
    for (const auto& [auth, authLength] : auths)
        for (const auto& [priv, privLength] : privs) add(auth, priv, authLength, privLength);
    // Keys that cannot work: no authentication key, a privacy key too short for its cipher.
    add(A::satSha1, P::sptNone, 0, 0);
    add(A::satSha256, P::sptAes256, 32, 16);
    return sets;
}

}  // namespace SnmpUsmIncomingFuzz

QUENVAIL_FUZZ_TARGET(SnmpUsmIncomingFuzz) {
    static const std::vector<TWireloSnmpUsmKeys> keySets = MakeKeySets();
    if (size == 0) return 0;
    const TWireloSnmpUsmKeys& keys = keySets[data[0] % keySets.size()];
    // A heap copy of exactly the datagram, so that a read past it is seen.
    const std::size_t length = size - 1;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) std::memcpy(buffer.get(), data + 1, length);
    TWireloSnmpMessage message;
    bool authenticated = true;
    TSnmpUsmCheck result = TSnmpUsmCheck::Malformed;
    try {
        result = UsmProcessIncoming(message, buffer.get(), int64_t(length), keys, authenticated);
    } catch (...) {
        abort();
    }
    if (length > 0 && std::memcmp(buffer.get(), data + 1, length) != 0) abort();
    if (uint8_t(result) > 4) abort();
    // Only a verified digest authenticates.
    if (authenticated && (keys.AuthType == TWireloSnmpAuthType::satNone || result == TSnmpUsmCheck::WrongDigest)) abort();
    return 0;
}
