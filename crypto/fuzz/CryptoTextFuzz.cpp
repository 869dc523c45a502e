// Hexadecimal text and UTF-8 from outside: the decoders answer or raise their own
// exception, never crash, and the UTF-8 result is always well-formed.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
