#pragma once
// The one source of random bytes in the crypto library: the kernel's generator.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace quenvail::crypto {

// Fills count bytes, front to back, in chunks of at most RandomChunkSize.
// Raises EWireloCryptoError on a negative count, a nil buffer or a failing system call.
void RandomFill(void* buffer, int64_t count);

inline constexpr std::size_t RandomChunkSize = 1024 * 1024;

class IWireloCryptoRandom {
public:
    virtual ~IWireloCryptoRandom() = default;
    virtual void GetBytes(TBytes& bytes, int64_t offset, int64_t count) = 0;
    virtual void GetBytes(void* buffer, int64_t count) = 0;
};

class TWireloCryptoSystemRandom final : public IWireloCryptoRandom {
public:
    // Raises "Random buffer range is out of bounds" unless the range lies in the array.
    void GetBytes(TBytes& bytes, int64_t offset, int64_t count) override;
    void GetBytes(void* buffer, int64_t count) override;
};

// The process-wide system random object.
IWireloCryptoRandom& SystemRandom();

namespace testhooks {
// The call that fills one chunk, with getrandom(2)'s contract; tests replace it to
// see chunking, short reads and failures. nullptr restores the system call.
using TEntropyCall = ssize_t (*)(void* buffer, std::size_t length);
void SetEntropyCall(TEntropyCall call);
}  // namespace testhooks

}  // namespace quenvail::crypto
