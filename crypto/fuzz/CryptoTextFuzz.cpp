// Hexadecimal text and UTF-8 from outside: the decoders answer or raise their own
// exception, never crash, and the UTF-8 result is always well-formed.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

QUENVAIL_FUZZ_TARGET(CryptoTextFuzz) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace quenvail::crypto;
    try {
        const TBytes bytes = HexToBytes(text);
        if (bytes.size() != (size + 1) / 2) std::abort();
        std::string again = BytesToHex(bytes, " ");
        std::erase(again, ' ');
        if (HexToBytes(again) != bytes) std::abort();
    } catch (const quenvail::rtl::EConvertError&) {
    }
    const std::string decoded = Utf8BytesToString(text);
    // Decoding well-formed text changes nothing.
    if (Utf8BytesToString(decoded) != decoded) std::abort();
    return 0;
}
