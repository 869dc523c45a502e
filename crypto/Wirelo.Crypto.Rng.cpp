/*
 * Fills buffers from the kernel's generator through getrandom. Both GetBytes overloads end in
 * RandomFill, which checks its arguments and cuts the request into chunks; FillChunk repeats the
 * entropy call until a chunk is full. The shared state is the atomic function pointer, which tests
 * may replace at run time.
 */
#include "crypto/Wirelo.Crypto.Rng.h"

#include "crypto/Wirelo.Crypto.Support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace quenvail::crypto {

namespace {

ssize_t SystemEntropyCall(void* buffer, std::size_t length) { return getrandom(buffer, length, 0); }

std::atomic<testhooks::TEntropyCall> entropyCall{&SystemEntropyCall};

// One chunk; getrandom may return fewer bytes than asked or be interrupted by a signal.
void FillChunk(uint8_t* p, std::size_t length) {
    const testhooks::TEntropyCall call = entropyCall.load(std::memory_order_relaxed);
    while (length > 0) {
        const ssize_t got = call(p, length);
        if (got < 0 && errno == EINTR) continue;
        // Zero must count as failure, or the loop might never end; a count above length would wrap
        // the unsigned subtraction below.
        if (got <= 0 || std::size_t(got) > length) throw EWireloCryptoError("System entropy request failed");
        p += got;
        length -= std::size_t(got);
    }
}

}  // namespace

void RandomFill(void* buffer, int64_t count) {
    if (count < 0) throw EWireloCryptoError("Random byte count must not be negative");
    if (count == 0) return;
    if (buffer == nullptr) throw EWireloCryptoError("Random buffer must not be nil");
    auto* p = static_cast<uint8_t*>(buffer);
    uint64_t left = uint64_t(count);
    while (left > 0) {
        const std::size_t chunk = std::size_t(std::min<uint64_t>(left, RandomChunkSize));
        FillChunk(p, chunk);
        p += chunk;
        left -= chunk;
    }
}

void TWireloCryptoSystemRandom::GetBytes(TBytes& bytes, int64_t offset, int64_t count) {
    const auto length = int64_t(bytes.size());
    // Comparing length - offset with count avoids offset + count, which could overflow; offset >
    // length is ruled out first. With length 10 and offset 8, a count of 2 passes and 3 fails.
    if (offset < 0 || count < 0 || offset > length || length - offset < count)
        throw EWireloCryptoError("Random buffer range is out of bounds");
    if (count < 1) return;
    RandomFill(bytes.data() + offset, count);
}

void TWireloCryptoSystemRandom::GetBytes(void* buffer, int64_t count) { RandomFill(buffer, count); }

IWireloCryptoRandom& SystemRandom() {
    static TWireloCryptoSystemRandom instance;
    return instance;
}

void testhooks::SetEntropyCall(TEntropyCall call) {
    entropyCall.store(call != nullptr ? call : &SystemEntropyCall, std::memory_order_relaxed);
}

}  // namespace quenvail::crypto
