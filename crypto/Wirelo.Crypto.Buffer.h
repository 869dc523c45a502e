#pragma once
// Range checks of byte areas and copies between arrays of 32-bit words.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>
#include <string_view>

namespace quenvail::crypto {

class TWireloCryptoBuffer {
public:
    TWireloCryptoBuffer() = delete;

    // Raises ERangeError "<name> buffer range is out of bounds" unless
    // 0 <= offset <= length and 0 <= count <= length - offset.
    static void CheckRange(int64_t length, int64_t offset, int64_t count, std::string_view name);
    // Moves count bytes between the arrays' byte offsets (overlap-safe); both ranges
    // are checked first, the source under the name "Source", the destination "Destination".
    static void Copy(const TLongWordArr& source, int64_t sourceOffset, TLongWordArr& destination,
                     int64_t destinationOffset, int64_t count);
};

}  // namespace quenvail::crypto
