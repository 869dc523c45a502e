#pragma once
// The certificates the client trusts as the roots of a server's chain: read once from PEM
// files, read as X.509 certificates once, kept once each, and shared read-only between
// threads. Nothing that cannot be read is fatal: a missing or unreadable file, a
// malformed PEM block and a block that is no certificate are skipped and counted.

#include "crypto/Wirelo.Crypto.Types.h"
#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {

// Where anchors are read from; each entry is optional.
struct TWireloTlsTrustSettings {
    std::optional<std::string> bundleFile;  // one PEM file of many certificates
    std::optional<std::string> directory;   // every regular file in it (one level)
    std::optional<std::string> caFile;      // the caller's own CA file
};

struct TWireloTlsTrustAnchor {
    TBytes der;          // the whole certificate
    std::string source;  // the file it was first read from
    std::shared_ptr<const TWireloTlsCertificate> certificate;  // the certificate as read
};

class TWireloTlsTrustStore {
public:
    static constexpr const char* kDefaultBundle = "/etc/ssl/certs/ca-certificates.crt";

    // Reads the bundle, then the directory, then the CA file.
    [[nodiscard]] static std::shared_ptr<const TWireloTlsTrustStore> Load(const TWireloTlsTrustSettings& settings);
    // The settings the environment gives: SSL_CERT_FILE in place of the default bundle,
    // SSL_CERT_DIR when it is set (an empty value counts as unset), and the caller's CA file.
    [[nodiscard]] static TWireloTlsTrustSettings SettingsFromEnvironment(const std::optional<std::string>& caFile);
    // The process-wide store of the environment's settings, loaded on first use; every
    // call (from any thread) answers the same object.
    [[nodiscard]] static std::shared_ptr<const TWireloTlsTrustStore> Default();

    const std::vector<TWireloTlsTrustAnchor>& Anchors() const { return anchors_; }
    // The anchors whose subject name is these DER bytes, in loading order.
    [[nodiscard]] std::vector<const TWireloTlsTrustAnchor*> FindBySubject(const TBytes& subjectName) const;
    // Files, directory entries and blocks that could not be used.
    uint32_t Skipped() const { return skipped_; }

private:
    TWireloTlsTrustStore() = default;
    void AddFile(const std::string& path);
    void AddDirectory(const std::string& path);

    // Byte strings in lexicographic order, as std::less orders them, compared byte by byte:
    // gcc 12 at -O3 takes the bound of the memcmp that std::less inlines for byte vectors
    // for one that may exceed any object, and warns.
    struct TByteOrder {
        bool operator()(const TBytes& a, const TBytes& b) const;
    };

    std::vector<TWireloTlsTrustAnchor> anchors_;
    std::multimap<TBytes, std::size_t, TByteOrder> bySubject_;  // subject name -> index in anchors_
    uint32_t skipped_ = 0;
};

}  // namespace quenvail::crypto::tls
