// The authentication parameters of a whole message: the truncated HMAC, and its check
// in place in a received buffer.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"

#include <cstring>

namespace quenvail::net {

namespace {

// Puts the received parameters back into the buffer when the check ends, however it ends.
class TRestoreBytes {
public:
    // The target is borrowed, so the buffer must outlive this object; the saved copy is its own.
    TRestoreBytes(uint8_t* target, TSnmpBytes saved) : target_(target), saved_(std::move(saved)) {}
    ~TRestoreBytes() { std::memcpy(target_, saved_.data(), saved_.size()); }
    TRestoreBytes(const TRestoreBytes&) = delete;
    TRestoreBytes& operator=(const TRestoreBytes&) = delete;
    const TSnmpBytes& Saved() const { return saved_; }

private:
    uint8_t* target_;
    TSnmpBytes saved_;
};

}  // namespace

TSnmpBytes UsmComputeMac(TWireloSnmpAuthType authType, const TSnmpBytes& localizedKey, const uint8_t* data,
                         int64_t length) {
    // Must come first, as UsmAuthDigest raises for satNone.
    if (authType == TWireloSnmpAuthType::satNone) return {};
    if (localizedKey.empty()) throw EWireloException("SNMPv3 localised key is empty");
    if (length < 0) throw EWireloException("SNMPv3 message is too large");
    crypto::TWireloCryptoHmac hmac(UsmAuthDigest(authType), localizedKey);
    if (length > 0) hmac.UpdateBuffer(data, length);
    TSnmpBytes mac = hmac.Final();
    // Keeps the leading bytes of the digest: for SHA-256, 24 of 32.
    mac.resize(std::size_t(UsmAuthParamLength(authType)));
    return mac;
}

bool UsmVerifyMac(TWireloSnmpAuthType authType, const TSnmpBytes& localizedKey, uint8_t* buffer, int64_t length,
                  int64_t paramOffset, int64_t paramLength) {
    if (authType == TWireloSnmpAuthType::satNone) return true;
    // Subtracting keeps the bounds test from overflowing on a large offset. With 100 bytes and 12
    // of parameters, the last offset accepted is 88; a message shorter than its parameters makes
    // the difference negative and is refused.
    if (buffer == nullptr || length <= 0 || paramOffset < 0 || paramLength != UsmAuthParamLength(authType) ||
        paramOffset > length - paramLength)
        return false;
    uint8_t* params = buffer + paramOffset;
    // The copy is taken before the bytes are zeroed, because the sender computed its MAC over
    // zeros there. The destructor also runs when UsmComputeMac raises for an empty key.
    TRestoreBytes restore(params, TSnmpBytes(params, params + paramLength));
    std::memset(params, 0, std::size_t(paramLength));
    const TSnmpBytes mac = UsmComputeMac(authType, localizedKey, buffer, length);
    return crypto::ConstantTimeEqual(mac, restore.Saved());
}

}  // namespace quenvail::net
