#pragma once
// Text through a stream transport, for the lab tests.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/sockets/Wirelo.Transport.Sync.h"

namespace quenvail::net::testing {

inline void WriteText(TWireloStreamTransport& t, const std::string& text) {
    t.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads exactly count bytes (fewer only when the stream ends).
inline std::string ReadText(TWireloStreamTransport& t, size_t count) {
    std::string out(count, '\0');
    size_t done = 0;
    while (done < count) {
        const size_t n = t.Read(reinterpret_cast<uint8_t*>(out.data()) + done, count - done);
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    return out;
}

}  // namespace quenvail::net::testing
