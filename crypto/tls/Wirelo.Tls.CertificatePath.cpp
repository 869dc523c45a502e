#include "crypto/tls/Wirelo.Tls.CertificatePath.h"

#include "crypto/tls/Wirelo.Tls.CertificateText.h"
#include "crypto/tls/Wirelo.Tls.NameConstraints.h"
#include "crypto/tls/Wirelo.Tls.Verify.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

using TFailure = TWireloTlsCertificateFailure;
using TCertificatePtr = std::shared_ptr<const TWireloTlsCertificate>;

// Work bounds of one validation: signatures verified (each edge once), and issuer
// candidates looked at, which bounds the search where names repeat without signatures.
constexpr std::size_t kMaxSignatureChecks = 32;
constexpr std::size_t kMaxCandidateSteps = 256;
constexpr int32_t kMinRsaBits = 2048;

struct TNode {
    TCertificatePtr Certificate;
    bool Anchor = false;
    std::size_t Position = 0;  // 1-based in the server's list; 0 for an anchor it did not send
};

struct TPathFailure {
    TFailure Reason = TFailure::cfUntrusted;
    std::string Text;
};

std::string Describe(const TNode& node) { return DescribeCertificate(*node.Certificate, node.Position, node.Anchor); }

std::string SelfSignedText(const TNode& node) {
    return Describe(node) + " is self-signed and not trusted: it is not among the trust anchors";
}

TPathFailure Fail(TFailure reason, const std::string& detail) { return {reason, CertificateFailureText(detail)}; }

// The checks of one certificate that do not depend on its place in the path.
std::optional<TPathFailure> CheckOwn(const TNode& node, int64_t time) {
    const TWireloTlsCertificate& c = *node.Certificate;
    if (!c.UnknownCriticalExtensions.empty())
        return Fail(TFailure::cfUnsupported,
                    Describe(node) + " has the critical extension " + c.UnknownCriticalExtensions.front() +
                        ", which the client does not understand");
    if (!c.Key) return Fail(TFailure::cfWeakAlgorithm, Describe(node) + " has a key type or size the client does not accept");
    if (c.Key->KeyType() == TWireloTlsPeerKeyType::pkRsa && c.KeyBits < kMinRsaBits)
        return Fail(TFailure::cfWeakAlgorithm, Describe(node) + " has a " + std::to_string(c.KeyBits) +
                                                   "-bit RSA key; at least 2048 bits are required");
    if (time < c.NotBefore)
        return Fail(TFailure::cfNotYetValid, Describe(node) + " is not valid before " + IsoUtcTime(c.NotBefore) +
                                                 " (now " + IsoUtcTime(time) + ")");
    if (time > c.NotAfter)
        return Fail(TFailure::cfExpired,
                    Describe(node) + " expired at " + IsoUtcTime(c.NotAfter) + " (now " + IsoUtcTime(time) + ")");
    return std::nullopt;
}

// The CA constraints of path[k] as the issuer of everything below it.
std::optional<TPathFailure> CheckIssuer(const std::vector<TNode>& path, std::size_t k) {
    const TNode& node = path[k];
    const TWireloTlsCertificate& issuer = *node.Certificate;
    if (!issuer.HasBasicConstraints || !issuer.IsCa)
        return Fail(TFailure::cfNotCa, Describe(node) + " issued " + Describe(path[k - 1]) + " but is not a CA");
    if (issuer.HasKeyUsage && (issuer.KeyUsage & keyusage::kKeyCertSign) == 0)
        return Fail(TFailure::cfNotCa, Describe(node) + " issued " + Describe(path[k - 1]) +
                                           " but its key usage does not allow signing certificates");
    // A CA that lists purposes passes on only those: without serverAuth (or any purpose)
    // nothing below it may serve TLS. A CA without the extension is unrestricted.
    if (issuer.HasExtendedKeyUsage && !issuer.EkuServerAuth && !issuer.EkuAny)
        return Fail(TFailure::cfWrongPurpose, Describe(node) + " issued " + Describe(path[k - 1]) +
                                                  " but is not meant for TLS servers (its extended key usage "
                                                  "lacks serverAuth)");
    if (issuer.PathLenConstraint >= 0) {
        // Intermediates below it, the leaf not counted, self-issued ones exempt.
        const auto below = std::count_if(path.begin() + 1, path.begin() + static_cast<std::ptrdiff_t>(k),
                                         [](const TNode& n) { return !n.Certificate->IsSelfIssued(); });
        if (below > issuer.PathLenConstraint)
            return Fail(TFailure::cfNotCa, Describe(node) + " allows " + std::to_string(issuer.PathLenConstraint) +
                                               " intermediate certificates below it, the path has " +
                                               std::to_string(below));
    }
    const TWireloTlsNameConstraints& constraints = issuer.NameConstraints;
    if (!constraints.Present) return std::nullopt;
    if (constraints.HasUnsupportedForm)
        return Fail(TFailure::cfUnsupported,
                    Describe(node) + " has name constraints of a form the client cannot enforce");
    for (std::size_t j = 0; j < k; ++j) {
        // A self-issued intermediate is not bound by the constraints above it; the leaf is.
        if (j > 0 && path[j].Certificate->IsSelfIssued()) continue;
        if (!NameConstraintsAllow(constraints, *path[j].Certificate))
            return Fail(TFailure::cfNameConstraints,
                        Describe(path[j]) + " names a host outside the name constraints of " + Describe(node));
    }
    return std::nullopt;
}

// The checks of a complete path, leaf first and the anchor last, apart from the signatures
// (verified while the path was built).
std::optional<TPathFailure> CheckPath(const std::vector<TNode>& path, int64_t time) {
    for (const TNode& node : path)
        if (std::optional<TPathFailure> failure = CheckOwn(node, time)) return failure;
    for (std::size_t k = 1; k < path.size(); ++k)
        if (std::optional<TPathFailure> failure = CheckIssuer(path, k)) return failure;
    return std::nullopt;
}

std::vector<TCertificatePtr> Certificates(const std::vector<TNode>& path) {
    std::vector<TCertificatePtr> out;
    out.reserve(path.size());
    for (const TNode& node : path) out.push_back(node.Certificate);
    return out;
}

// Depth-first search from the leaf towards the anchors, keeping the failure of the most
// complete path tried: a path that reached an anchor beats one that did not, a longer one a
// shorter one, and at the same length a failed check beats a missing issuer.
class TPathBuilder {
public:
    TPathBuilder(const TWireloTlsTrustStore& anchors, std::vector<TNode> intermediates, int64_t time)
        : anchors_(anchors), intermediates_(std::move(intermediates)), time_(time) {}

    TWireloTlsPathResult Run(const TNode& leaf) {
        std::vector<TNode> chain{leaf};
        if (Extend(chain)) return {TFailure::cfNone, {}, Certificates(accepted_)};
        if (!best_) {
            const std::string why =
                exhausted_ ? "too many candidate issuers to try" : "no issuer could be found";
            return {TFailure::cfUntrusted, CertificateFailureText(Describe(leaf) + " is not trusted: " + why), {leaf.Certificate}};
        }
        return {best_->Failure.Reason, best_->Failure.Text, Certificates(best_->Path)};
    }

private:
    struct TRecorded {
        TPathFailure Failure;
        std::vector<TNode> Path;
        bool Complete = false;
    };

    static auto Rank(const TRecorded& r) {
        return std::make_tuple(r.Complete, r.Path.size(), r.Failure.Reason != TFailure::cfUntrusted);
    }

    void Record(TPathFailure failure, std::vector<TNode> path, bool complete) {
        TRecorded recorded{std::move(failure), std::move(path), complete};
        if (!best_ || Rank(recorded) > Rank(*best_)) best_ = std::move(recorded);
    }

    // The issuer candidates of a certificate: SKI equal to its AKI first, then those where
    // either is missing, then those whose SKI differs; anchors before the server's own.
    std::vector<TNode> Candidates(const TWireloTlsCertificate& child) const {
        std::vector<TNode> found;
        for (const TWireloTlsTrustAnchor* anchor : anchors_.FindBySubject(child.IssuerName))
            found.push_back({anchor->certificate, true, 0});
        for (const TNode& node : intermediates_)
            if (node.Certificate->SubjectName == child.IssuerName) found.push_back(node);
        const auto tier = [&](const TNode& candidate) {
            const TBytes& ski = candidate.Certificate->SubjectKeyId;
            if (child.AuthorityKeyId.empty() || ski.empty()) return 1;
            return ski == child.AuthorityKeyId ? 0 : 2;
        };
        std::stable_sort(found.begin(), found.end(),
                         [&](const TNode& a, const TNode& b) { return tier(a) < tier(b); });
        return found;
    }

    // The child's signature by the candidate's key; nothing when it verifies.
    std::optional<TPathFailure> CheckSignature(const TNode& child, const TNode& issuer) {
        const TWireloTlsCertificate& c = *child.Certificate;
        const TWireloTlsCertificateSignatureAlgorithm& algorithm = c.OuterSignature;
        if (algorithm.WeakHash || c.InnerSignature.WeakHash)
            return Fail(TFailure::cfWeakAlgorithm,
                        Describe(child) + " is signed with a weak hash (algorithm " + algorithm.Oid + ")");
        if (c.InnerSignature.Encoding != algorithm.Encoding)
            return Fail(TFailure::cfBadSignature,
                        Describe(child) + " names two different signature algorithms");
        if (algorithm.Kind == TWireloTlsCertificateSignatureKind::skUnknown)
            return Fail(TFailure::cfUnsupported, Describe(child) + " is signed with an algorithm the client does not support (" +
                                                     algorithm.Oid + ")");
        if (!issuer.Certificate->Key)
            return Fail(TFailure::cfWeakAlgorithm,
                        Describe(issuer) + " has a key type or size the client does not accept");
        const auto edge = std::make_pair(child.Certificate.get(), issuer.Certificate.get());
        auto known = signatures_.find(edge);
        if (known == signatures_.end()) {
            if (signatureChecks_ == kMaxSignatureChecks) {
                exhausted_ = true;
                return std::nullopt;  // the caller stops on exhausted_
            }
            ++signatureChecks_;
            known = signatures_.emplace(edge, VerifyCertificateSignature(c, *issuer.Certificate->Key)).first;
        }
        if (!known->second)
            return Fail(TFailure::cfBadSignature,
                        "the signature of " + Describe(child) + " does not verify with the key of " + Describe(issuer));
        return std::nullopt;
    }

    // Tries every issuer of chain.back(); true when a path was accepted (in accepted_).
    bool Extend(std::vector<TNode>& chain) {
        const TNode child = chain.back();
        const std::vector<TNode> candidates = Candidates(*child.Certificate);
        if (candidates.empty()) {
            const std::string detail =
                child.Certificate->IsSelfIssued()
                    ? SelfSignedText(child)
                    : Describe(child) + " is not trusted: its issuer is neither a trust anchor nor among the "
                                        "server's certificates";
            Record(Fail(TFailure::cfUntrusted, detail), chain, false);
            return false;
        }
        for (const TNode& candidate : candidates) {
            if (exhausted_ || ++candidateSteps_ > kMaxCandidateSteps) {
                exhausted_ = true;
                return false;
            }
            const bool inChain = std::any_of(chain.begin(), chain.end(), [&](const TNode& n) {
                return n.Certificate == candidate.Certificate;
            });
            if (inChain) {
                const std::string detail = candidate.Certificate == child.Certificate
                                               ? SelfSignedText(child)
                                               : Describe(child) + " is not trusted: its issuers form a loop";
                Record(Fail(TFailure::cfUntrusted, detail), chain, false);
                continue;
            }
            if (chain.size() == kMaxPathCertificates) {
                Record(Fail(TFailure::cfUntrusted, Describe(chain.front()) + " is not trusted: no path to a trust anchor "
                                                                             "within " +
                                                       std::to_string(kMaxPathCertificates) + " certificates"),
                       chain, false);
                return false;
            }
            chain.push_back(candidate);
            std::optional<TPathFailure> failure = CheckSignature(child, candidate);
            if (exhausted_) return false;
            if (failure) {
                Record(std::move(*failure), chain, false);
            } else if (candidate.Anchor) {
                failure = CheckPath(chain, time_);
                if (!failure) {
                    accepted_ = chain;
                    return true;
                }
                Record(std::move(*failure), chain, true);
            } else if (Extend(chain)) {
                return true;
            }
            chain.pop_back();
        }
        return false;
    }

    const TWireloTlsTrustStore& anchors_;
    const std::vector<TNode> intermediates_;
    const int64_t time_;
    std::map<std::pair<const TWireloTlsCertificate*, const TWireloTlsCertificate*>, bool> signatures_;
    std::size_t signatureChecks_ = 0;
    std::size_t candidateSteps_ = 0;
    bool exhausted_ = false;
    std::optional<TRecorded> best_;
    std::vector<TNode> accepted_;
};

bool IsAnchor(const TWireloTlsTrustStore& anchors, const TWireloTlsCertificate& certificate) {
    const std::vector<const TWireloTlsTrustAnchor*> sameSubject = anchors.FindBySubject(certificate.SubjectName);
    return std::any_of(sameSubject.begin(), sameSubject.end(),
                       [&](const TWireloTlsTrustAnchor* a) { return a->der == certificate.Der; });
}

}  // namespace

TWireloTlsPathResult ValidateCertificatePath(const std::vector<TBytes>& certificates,
                                             const TWireloTlsTrustStore& anchors, int64_t time) {
    if (certificates.empty())
        return {TFailure::cfMalformed, CertificateFailureText("the server sent no certificate"), {}};
    TWireloTlsCertificateParse leaf = ParseCertificate(certificates.front());
    if (!leaf.Certificate)
        return {TFailure::cfMalformed,
                CertificateFailureText("the server's own certificate could not be read: " + leaf.ErrorText),
                {}};
    return ValidateCertificatePath(leaf.Certificate, certificates, anchors, time);
}

TWireloTlsPathResult ValidateCertificatePath(const std::shared_ptr<const TWireloTlsCertificate>& leaf,
                                             const std::vector<TBytes>& certificates,
                                             const TWireloTlsTrustStore& anchors, int64_t time) {
    // The leaf itself an anchor: a path of one, whose own signature is not checked.
    if (IsAnchor(anchors, *leaf)) {
        const std::vector<TNode> path{{leaf, true, 1}};
        if (std::optional<TPathFailure> failure = CheckPath(path, time))
            return {failure->Reason, failure->Text, {leaf}};
        return {TFailure::cfNone, {}, {leaf}};
    }

    // The server's other certificates, each once; those equal to an anchor are found as
    // anchors. One that cannot be read matters only when no path is found.
    // Repeats are found in a sorted set: a list of thousands must not cost a comparison of
    // every pair.
    std::vector<TNode> intermediates;
    std::optional<std::string> unreadable;
    const auto derLess = [](const TBytes* a, const TBytes* b) { return *a < *b; };
    std::set<const TBytes*, decltype(derLess)> seen({&leaf->Der}, derLess);
    for (std::size_t i = 1; i < certificates.size(); ++i) {
        const TBytes& der = certificates[i];
        if (!seen.insert(&der).second) continue;
        TWireloTlsCertificateParse parsed = ParseCertificate(der);
        if (!parsed.Certificate) {
            if (!unreadable)
                unreadable = "certificate " + std::to_string(i + 1) + " sent by the server could not be read: " +
                             parsed.ErrorText;
            continue;
        }
        if (IsAnchor(anchors, *parsed.Certificate)) continue;
        intermediates.push_back({std::move(parsed.Certificate), false, i + 1});
    }

    TPathBuilder builder(anchors, std::move(intermediates), time);
    TWireloTlsPathResult result = builder.Run({leaf, false, 1});
    if (result.Reason == TFailure::cfUntrusted && unreadable) {
        result.Reason = TFailure::cfMalformed;
        result.Text = CertificateFailureText(*unreadable);
    }
    return result;
}

}  // namespace quenvail::crypto::tls
