/*
 * Turns a server's certificate list into a verdict, checking in a fixed order and stopping at the
 * first refusal. The leaf is parsed first because a pinned key, the path, the leaf's purpose and
 * the host name are all judged on it. One verdict object travels through the whole run and leaves
 * through Refuse on failure, so a refusal after parsing still carries the leaf's fingerprint and
 * subject. NewCertificateCheck binds a trust setting to this judgement and yields the callable
 * that the engine runs during the handshake.
 */
#include "crypto/tls/Wirelo.Tls.Verify.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/tls/Wirelo.Tls.CertificatePath.h"
#include "crypto/tls/Wirelo.Tls.CertificateText.h"
#include "crypto/tls/Wirelo.Tls.HostName.h"

#include <chrono>
#include <optional>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

using TFailure = TWireloTlsCertificateFailure;

// Takes the verdict by value and hands it back, so fields filled earlier survive the refusal. The
// alert is derived from the reason here, which keeps the two from disagreeing.
TWireloTlsCertificateVerdict Refuse(TWireloTlsCertificateVerdict verdict, TFailure reason, std::string text) {
    verdict.Accepted = false;
    verdict.Reason = reason;
    verdict.AlertCode = CertificateFailureAlert(reason);
    verdict.Text = std::move(text);
    return verdict;
}

// Whole seconds since the clock's epoch, the same unit as VerifyTime, which it stands in for.
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Leaf(const TWireloTlsCertificate& leaf) { return DescribeCertificate(leaf, 1, false); }

// The leaf's purpose: a TLS server, and the use the handshake makes of its key.
std::optional<std::string> PurposeFault(const TWireloTlsCertificate& leaf, bool keyTransport) {
    // A leaf without the extension is not restricted by it. With the extension, either serverAuth
    // or the "any" usage is enough.
    if (leaf.HasExtendedKeyUsage && !leaf.EkuServerAuth && !leaf.EkuAny)
        return Leaf(leaf) + " is not meant for TLS servers (its extended key usage lacks serverAuth)";
    if (leaf.HasKeyUsage) {
        // The same leaf can pass for one key exchange and fail for another: a key usage with only
        // digitalSignature suits a signed handshake but is refused when keyTransport is true.
        const uint16_t needed = keyTransport ? keyusage::kKeyEncipherment : keyusage::kDigitalSignature;
        if ((leaf.KeyUsage & needed) == 0)
            return Leaf(leaf) + "'s key usage does not allow " +
                   (keyTransport ? "key encipherment, which RSA key exchange needs"
                                 : "digital signatures, which the handshake needs");
    }
    return std::nullopt;
}

}  // namespace

uint8_t CertificateFailureAlert(TWireloTlsCertificateFailure reason) {
    // There is no default label, so a compiler that checks enum switches can point out a reason
    // added later. Until it gets a case of its own, such a reason leaves the switch and is sent as
    // bad_certificate.
    switch (reason) {
        case TFailure::cfUntrusted:
            return alert::kUnknownCa;
        case TFailure::cfExpired:
        case TFailure::cfNotYetValid:
            return alert::kCertificateExpired;
        case TFailure::cfWeakAlgorithm:
        case TFailure::cfUnsupported:
            return alert::kUnsupportedCertificate;
        case TFailure::cfNotCa:
        case TFailure::cfNameConstraints:
        case TFailure::cfWrongPurpose:
            return alert::kCertificateUnknown;
        case TFailure::cfNone:
        case TFailure::cfMalformed:
        case TFailure::cfBadSignature:
        case TFailure::cfHostMismatch:
        case TFailure::cfPinMismatch:
            break;
    }
    return alert::kBadCertificate;
}

TWireloTlsCertificateVerdict VerifyServerCertificates(const std::vector<TBytes>& certificates,
                                                      const std::string& serverName, bool keyTransport,
                                                      const TWireloTlsServerTrust& trust) {
    // A new verdict starts out accepted, so every failing check has to leave through Refuse; a
    // plain return means acceptance.
    TWireloTlsCertificateVerdict verdict;
    if (certificates.empty())
        return Refuse(std::move(verdict), TFailure::cfMalformed, CertificateFailureText("the server sent no certificate"));
    const TWireloTlsCertificateParse leaf = ParseCertificate(certificates.front());
    if (!leaf.Certificate)
        return Refuse(std::move(verdict), TFailure::cfMalformed,
                      CertificateFailureText("the server's own certificate could not be read: " + leaf.ErrorText));
    // Filled before any judgement of trust, so the program can show the key even when the leaf is
    // refused below.
    verdict.LeafKeyFingerprint = SubjectKeyFingerprint(*leaf.Certificate);
    verdict.LeafSubject = SubjectCommonName(*leaf.Certificate);

    // A server the user vouched for: its key alone decides.
    if (trust.Pin) {
        // A match returns before the path, purpose and host checks, so an expired leaf with the
        // pinned key is accepted. A mismatch is final too: it never falls back to the anchors.
        if (verdict.LeafKeyFingerprint == *trust.Pin) return verdict;
        // The text is made before the verdict moves into Refuse.
        std::string text = CertificateFailureText("the key of " + Leaf(*leaf.Certificate) +
                                                  " does not match the pinned key (the server's key has SHA-256 " +
                                                  BytesToHex(verdict.LeafKeyFingerprint, ":") + ")");
        return Refuse(std::move(verdict), TFailure::cfPinMismatch, std::move(text));
    }

    // The local shared pointer keeps the chosen store alive for the whole validation.
    const std::shared_ptr<const TWireloTlsTrustStore> anchors =
        trust.Anchors ? trust.Anchors : TWireloTlsTrustStore::Default();
    const TWireloTlsPathResult path =
        ValidateCertificatePath(leaf.Certificate, certificates, *anchors, trust.VerifyTime.value_or(Now()));
    if (!path.Accepted()) return Refuse(std::move(verdict), path.Reason, path.Text);

    // Runs after the path, so a leaf that has no valid path and also the wrong purpose is reported
    // with the path's reason.
    if (std::optional<std::string> fault = PurposeFault(*leaf.Certificate, keyTransport))
        return Refuse(std::move(verdict), TFailure::cfWrongPurpose, CertificateFailureText(*fault));

    // The name is first examined here, so an invalid one does not disturb a pinned server. It
    // yields a cfHostMismatch verdict, not an exception.
    const std::optional<TWireloTlsHostName> host = NormalizeHostName(serverName);
    if (!host)
        return Refuse(std::move(verdict), TFailure::cfHostMismatch,
                      CertificateFailureText("the server name \"" + serverName + "\" is no valid host name"));
    if (!CertificateMatchesHost(*leaf.Certificate, *host))
        return Refuse(std::move(verdict), TFailure::cfHostMismatch,
                      CertificateFailureText(Leaf(*leaf.Certificate) + " is not valid for the host \"" + serverName +
                                             "\" (checked against its subject alternative names)"));
    return verdict;
}

TWireloTlsCertificateCheck NewCertificateCheck(TWireloTlsServerTrust trust) {
    // The closure owns its trust, so it may outlive the caller's copy. With no VerifyTime set, the
    // clock is read anew on each call, not once at creation.
    return [trust = std::move(trust)](const std::vector<TBytes>& certificates, const std::string& serverName,
                                      bool keyTransport) {
        return VerifyServerCertificates(certificates, serverName, keyTransport, trust);
    };
}

}  // namespace quenvail::crypto::tls
