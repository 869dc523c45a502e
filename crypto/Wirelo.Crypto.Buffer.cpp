/*
 * Checks byte ranges against a length and copies bytes between word arrays once both ranges have
 * passed.
 */
#include "crypto/Wirelo.Crypto.Buffer.h"

#include "crypto/Wirelo.Crypto.Support.h"

#include <cstring>
#include <string>

namespace quenvail::crypto {

void TWireloCryptoBuffer::CheckRange(int64_t length, int64_t offset, int64_t count,
                                     std::string_view name) {
    // Subtracting instead of adding offset and count avoids overflow. Length 16, offset 12, count
    // 8 fails because only 4 bytes remain.
    if (offset < 0 || count < 0 || offset > length || length - offset < count)
        throw ERangeError(std::string(name) + " buffer range is out of bounds");
}

void TWireloCryptoBuffer::Copy(const TLongWordArr& source, int64_t sourceOffset,
                               TLongWordArr& destination, int64_t destinationOffset, int64_t count) {
    CheckRange(int64_t(source.size()) * 4, sourceOffset, count, "Source");
    CheckRange(int64_t(destination.size()) * 4, destinationOffset, count, "Destination");
    // A zero count stops here, since data() of an empty array may be null.
    if (count <= 0) return;
    std::memmove(reinterpret_cast<uint8_t*>(destination.data()) + destinationOffset,
                 reinterpret_cast<const uint8_t*>(source.data()) + sourceOffset, std::size_t(count));
}

}  // namespace quenvail::crypto
