// Certificates from outside into path validation and the verdict: the input is a list of
// certificates (each a 2-byte length and its bytes), judged with the list's last entry as
// the only trust anchor, with and without a pin. Every answer must come without raising; a
// refusal carries a reason with its alert and a text, an accepted path runs from the leaf
// to an anchor within the length bound, and the fingerprint is there exactly when the leaf
// can be read. Any crash, exception or broken rule aborts.

#include "crypto/tls/Wirelo.Tls.CertificatePath.h"
#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace CertificatePathFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;

constexpr std::size_t kMaxCertificates = 12;

using quenvail::fuzzing::Require;

std::vector<TBytes> Split(const uint8_t* data, std::size_t size) {
    std::vector<TBytes> out;
    std::size_t at = 0;
    while (at + 2 <= size && out.size() < kMaxCertificates) {
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t take = std::min(length, size - at);
        out.emplace_back(data + at, data + at + take);
        at += take;
    }
    return out;
}

// A store of that one certificate, loaded through a file as every store is.
std::shared_ptr<const TWireloTlsTrustStore> StoreOf(const TBytes& der) {
    static const std::string path = "/tmp/quenvail-fuzz-anchor-" + std::to_string(getpid()) + ".pem";
    const std::string pem = der.empty() ? std::string() : WritePemBlock("CERTIFICATE", der);
    FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(std::fwrite(pem.data(), 1, pem.size(), f) == pem.size());
    Require(std::fclose(f) == 0);
    TWireloTlsTrustSettings settings;
    settings.caFile = path;
    return TWireloTlsTrustStore::Load(settings);
}

void CheckVerdict(const TWireloTlsCertificateVerdict& verdict, bool leafReadable) {
    Require(verdict.LeafKeyFingerprint.size() == (leafReadable ? 32u : 0u));
    if (verdict.Accepted) {
        Require(verdict.Reason == TWireloTlsCertificateFailure::cfNone && verdict.Text.empty());
    } else {
        Require(verdict.Reason != TWireloTlsCertificateFailure::cfNone);
        Require(verdict.AlertCode == CertificateFailureAlert(verdict.Reason));
        Require(verdict.Text.rfind("TLS server certificate", 0) == 0);
    }
}

}  // namespace CertificatePathFuzz

QUENVAIL_FUZZ_TARGET(CertificatePathFuzz) {
    const std::vector<TBytes> certificates = Split(data, size);
    if (certificates.empty()) return 0;
    const std::shared_ptr<const TWireloTlsTrustStore> store = StoreOf(certificates.back());
    const int64_t time = 4102444800;  // 2100-01-01, inside the seeds' hundred years

    const TWireloTlsPathResult path = ValidateCertificatePath(certificates, *store, time);
    if (path.Accepted()) {
        Require(path.Text.empty() && !path.Path.empty() && path.Path.size() <= kMaxPathCertificates);
        Require(path.Path.front()->Der == certificates.front());
    } else {
        Require(!path.Text.empty() && path.Path.size() <= kMaxPathCertificates);
    }

    const bool leafReadable = ParseCertificate(certificates.front()).Certificate != nullptr;
    TWireloTlsServerTrust trust;
    trust.Anchors = store;
    trust.VerifyTime = time;
    const TWireloTlsCertificateVerdict verdict = VerifyServerCertificates(certificates, "leaf.test", false, trust);
    CheckVerdict(verdict, leafReadable);
    if (verdict.Accepted) Require(path.Accepted());

    // Pinned to the leaf's own key: accepted whenever the leaf can be read.
    trust.Pin = verdict.LeafKeyFingerprint;
    const TWireloTlsCertificateVerdict pinned = VerifyServerCertificates(certificates, "", true, trust);
    CheckVerdict(pinned, leafReadable);
    Require(pinned.Accepted == leafReadable);
    return 0;
}
