#pragma once
// The extension blocks of the server's messages (ServerHello, EncryptedExtensions,
// CertificateRequest, certificate entries, NewSessionTicket): each extension is a 16-bit
// type and a 16-bit-length data block. Every type of one block is recorded: a repeated type
// fails with "Duplicate TLS extension" (47), a 65th one with "Too many TLS extensions" (50).

#include "crypto/tls/Wirelo.Tls.Messages.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quenvail::crypto::tls {

class TWireloTlsExtensionTypes {
public:
    static constexpr size_t kMaxTypes = 64;

    void Record(uint16_t type) {
        if (std::find(types_.begin(), types_.end(), type) != types_.end())
            throw EWireloTlsError("Duplicate TLS extension", alert::kIllegalParameter);
        if (types_.size() == kMaxTypes) throw EWireloTlsError("Too many TLS extensions", alert::kDecodeError);
        types_.push_back(type);
    }
    bool Has(uint16_t type) const { return std::find(types_.begin(), types_.end(), type) != types_.end(); }

private:
    std::vector<uint16_t> types_;
};

// Walks one extension block (its 16-bit length already read: the reader holds just the
// block), recording each type and handing each extension to onExtension(type, data).
// Answers the types seen.
template <typename OnExtension>
TWireloTlsExtensionTypes WalkExtensions(TWireloTlsReader& block, OnExtension&& onExtension) {
    TWireloTlsExtensionTypes seen;
    while (block.Remaining() > 0) {
        const uint16_t type = block.ReadUInt16();
        seen.Record(type);
        const TBytes data = block.ReadVector16();
        onExtension(type, data);
    }
    return seen;
}

// Reads a 16-bit-length extension block from the reader and walks it.
template <typename OnExtension>
TWireloTlsExtensionTypes ReadExtensionBlock(TWireloTlsReader& reader, OnExtension&& onExtension) {
    const TBytes block = reader.ReadVector16();
    TWireloTlsReader blockReader(block);
    return WalkExtensions(blockReader, onExtension);
}

}  // namespace quenvail::crypto::tls
