#pragma once
// The server's view of a client engine for the engine tests: the records the client queued,
// cut apart, and its ClientHello read field by field. Written from the wire format, apart
// from the client code it checks.

#include "crypto/tls/Wirelo.Tls.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

struct TestRecord {
    uint8_t type = 0;
    uint16_t version = 0;
    TBytes payload;
};

// The server's bytes handed to the client in one call.
inline TWireloTlsProcessResult Feed(TWireloTlsClient& client, const TBytes& bytes) {
    return client.ProcessInput(bytes, 0, static_cast<int64_t>(bytes.size()));
}

// Everything the client queued, taken out of it.
inline TBytes DrainOutput(TWireloTlsClient& client) {
    TBytes out(static_cast<size_t>(client.PendingOutput()));
    const int32_t n = client.TakeOutput(out, 0, static_cast<int64_t>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Whole records in order; a cut record at the end is a test mistake.
inline std::vector<TestRecord> SplitRecords(const TBytes& bytes) {
    std::vector<TestRecord> records;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 5) throw std::runtime_error("cut record header");
        const size_t length = (size_t{bytes[pos + 3]} << 8) | bytes[pos + 4];
        if (bytes.size() - pos - 5 < length) throw std::runtime_error("cut record body");
        TestRecord r;
        r.type = bytes[pos];
        r.version = static_cast<uint16_t>((bytes[pos + 1] << 8) | bytes[pos + 2]);
        r.payload.assign(bytes.begin() + static_cast<long>(pos + 5), bytes.begin() + static_cast<long>(pos + 5 + length));
        records.push_back(std::move(r));
        pos += 5 + length;
    }
    return records;
}

struct TestClientHello {
    TBytes message;  // the whole handshake message, header included
    uint16_t legacyVersion = 0;
    TBytes random;
    TBytes sessionId;
    std::vector<uint16_t> cipherSuites;
    TBytes compressionMethods;
    std::vector<uint16_t> extensionOrder;
    std::map<uint16_t, TBytes> extensions;
    uint16_t keyShareGroup = 0;  // the one entry of key_share
    TBytes keySharePublic;
};

// One ClientHello handshake message (type 1, 4-byte header).
inline TestClientHello ParseClientHello(const TBytes& message) {
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (message.size() - pos < n) throw std::runtime_error("cut ClientHello");
    };
    auto u8 = [&] { need(1); return message[pos++]; };
    auto u16 = [&] { need(2); pos += 2; return static_cast<uint16_t>((message[pos - 2] << 8) | message[pos - 1]); };
    auto bytes = [&](size_t n) {
        need(n);
        TBytes b(message.begin() + static_cast<long>(pos), message.begin() + static_cast<long>(pos + n));
        pos += n;
        return b;
    };
    TestClientHello hello;
    hello.message = message;
    if (u8() != 1) throw std::runtime_error("not a ClientHello");
    need(3);
    const size_t bodyLength = (size_t{message[pos]} << 16) | (size_t{message[pos + 1]} << 8) | message[pos + 2];
    pos += 3;
    if (bodyLength != message.size() - 4) throw std::runtime_error("ClientHello length");
    hello.legacyVersion = u16();
    hello.random = bytes(32);
    hello.sessionId = bytes(u8());
    const size_t suitesLength = u16();
    for (size_t i = 0; i < suitesLength / 2; ++i) hello.cipherSuites.push_back(u16());
    hello.compressionMethods = bytes(u8());
    const size_t extensionsLength = u16();  // read before pos is used: the call moves it
    const size_t extensionsEnd = pos + extensionsLength;
    while (pos < extensionsEnd) {
        const uint16_t type = u16();
        hello.extensionOrder.push_back(type);
        hello.extensions[type] = bytes(u16());
    }
    if (pos != message.size()) throw std::runtime_error("ClientHello trailing bytes");
    const auto share = hello.extensions.find(51);
    if (share != hello.extensions.end() && share->second.size() >= 6) {
        const TBytes& d = share->second;
        hello.keyShareGroup = static_cast<uint16_t>((d[2] << 8) | d[3]);
        hello.keySharePublic.assign(d.begin() + 6, d.end());
    }
    return hello;
}

// The first handshake record the client queued, read as a ClientHello.
inline TestClientHello TakeClientHello(TWireloTlsClient& client) {
    for (const TestRecord& r : SplitRecords(DrainOutput(client)))
        if (r.type == 22) return ParseClientHello(r.payload);
    throw std::runtime_error("no ClientHello queued");
}

}  // namespace quenvail::crypto::tls::testsupport
