#pragma once
// What the user-based security units share: the parameters of each privacy type and the
// pass-phrase digest over raw bytes (the repeated-localisation key extension feeds a key
// through it as if it were a pass phrase).

#include "net/snmp/Wirelo.Snmp.Usm.h"

#include <cstddef>
#include <cstdint>

namespace quenvail::net::usm {

struct TPrivTypeParams {
    const char* Name;          // as shown in messages
    int32_t LocalizedKeyLength;
    int32_t CipherKeyLength;   // the first bytes of the localized key
    crypto::TWireloCryptoCipherAlgorithm Cipher;
    crypto::TWireloCryptoCipherMode Mode;
    bool RepeatedLocalisation;  // key extension: repeated localisation, else repeated digest
};

const TPrivTypeParams& PrivTypeParams(TWireloSnmpPrivType privType);
bool IsDesFamily(TWireloSnmpPrivType privType);

// The digest of the first 1 MiB of the bytes repeated without end.
TSnmpBytes PassBytesToMasterKey(TWireloSnmpAuthType authType, const uint8_t* pass, std::size_t size);

}  // namespace quenvail::net::usm
