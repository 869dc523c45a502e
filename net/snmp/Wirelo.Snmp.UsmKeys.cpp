// Pass phrases to master keys, their localisation to an engine ID, and the longer
// privacy keys made by one of the two key-extension schemes.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"
#include "net/snmp/Wirelo.Snmp.UsmTables.h"

#include <algorithm>
#include <cstring>

namespace quenvail::net {

namespace {
constexpr std::size_t kPassStreamLength = 1048576;  // RFC 3414 A.2.1: 1 MiB of pass phrase
constexpr std::size_t kPassChunkTarget = 4096;
constexpr std::size_t kLongestDigest = 64;
}  // namespace

TSnmpBytes usm::PassBytesToMasterKey(TWireloSnmpAuthType authType, const uint8_t* pass, std::size_t size) {
    if (size == 0) throw EWireloException("SNMPv3 authentication password is empty");
    crypto::TWireloCryptoHash hash(UsmAuthDigest(authType));
    // The pass phrase repeated to about 4 KiB (once at least), fed whole and then what
    // remains of the 1 MiB stream; every chunk starts at a pass-phrase boundary.
    const std::size_t copies = std::max<std::size_t>(1, kPassChunkTarget / size);
    TSnmpBytes chunk(copies * size);
    crypto::TWipeBytesOnExit wipe(chunk);
    for (std::size_t i = 0; i < copies; ++i) std::memcpy(chunk.data() + i * size, pass, size);
    std::size_t remaining = kPassStreamLength;
    while (remaining >= chunk.size()) {
        hash.UpdateBuffer(chunk.data(), int64_t(chunk.size()));
        remaining -= chunk.size();
    }
    if (remaining > 0) hash.UpdateBuffer(chunk.data(), int64_t(remaining));
    return hash.Final();
}

TSnmpBytes UsmPasswordToMasterKey(TWireloSnmpAuthType authType, const std::string& passPhrase) {
    return usm::PassBytesToMasterKey(authType, reinterpret_cast<const uint8_t*>(passPhrase.data()), passPhrase.size());
}

TSnmpBytes UsmLocalizeKey(TWireloSnmpAuthType authType, const TSnmpBytes& masterKey, const TSnmpBytes& engineId) {
    if (masterKey.empty()) throw EWireloException("SNMPv3 master key is empty");
    if (engineId.empty()) throw EWireloException("SNMPv3 key localisation requires the authoritative engine ID");
    crypto::TWireloCryptoHash hash(UsmAuthDigest(authType));
    hash.Update(masterKey);
    hash.Update(engineId);
    hash.Update(masterKey);
    return hash.Final();
}

TSnmpBytes UsmLocalizePrivKey(TWireloSnmpAuthType authType, TWireloSnmpPrivType privType,
                              const TSnmpBytes& privMasterKey, const TSnmpBytes& engineId) {
    UsmCheckSecurityLevel(authType, privType);
    const usm::TPrivTypeParams& params = usm::PrivTypeParams(privType);
    const auto needed = std::size_t(params.LocalizedKeyLength);
    if (needed == 0) return {};
    // Room for the longest extension up front: a reallocation would leave key bytes behind.
    TSnmpBytes key;
    key.reserve(needed + kLongestDigest);
    TSnmpBytes part = UsmLocalizeKey(authType, privMasterKey, engineId);
    TSnmpBytes master;
    crypto::TWipeBytesOnExit wipe(key, part, master);
    key.insert(key.end(), part.begin(), part.end());
    while (key.size() < needed) {
        crypto::WipeBytes(part);
        if (params.RepeatedLocalisation) {
            master = usm::PassBytesToMasterKey(authType, key.data(), key.size());
            part = UsmLocalizeKey(authType, master, engineId);
            crypto::WipeBytes(master);
        } else {
            part = crypto::ComputeHashBuffer(UsmAuthDigest(authType), key.data(), int64_t(key.size()));
        }
        key.insert(key.end(), part.begin(), part.end());
    }
    return TSnmpBytes(key.begin(), key.begin() + std::ptrdiff_t(needed));
}

}  // namespace quenvail::net
