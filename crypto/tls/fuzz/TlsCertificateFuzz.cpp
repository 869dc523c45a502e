// Arbitrary bytes into the certificate reader: it must answer without raising, and a
// certificate it reads must keep the reader's promises (the signed part and the key info
// lie inside the certificate, names and addresses have their sizes, extensions only in
// version 3). Checking the certificate's signature with its own key must not raise either.
// Any crash, exception (even one raised and caught inside) or broken rule aborts.

#include "crypto/tls/Wirelo.Tls.Certificate.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/RaiseCount.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace TlsCertificateFuzz {

using namespace quenvail::crypto;
using namespace quenvail::crypto::tls;

using quenvail::fuzzing::Require;

bool Inside(const TBytes& part, const TBytes& whole) {
    return !part.empty() && std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

bool HasExtensions(const TWireloTlsCertificate& c) {
    return c.HasBasicConstraints || c.HasKeyUsage || c.HasExtendedKeyUsage || c.HasSubjectAltName ||
           c.NameConstraints.Present || !c.SubjectKeyId.empty() || !c.AuthorityKeyId.empty() ||
           !c.UnknownCriticalExtensions.empty();
}

}  // namespace TlsCertificateFuzz

QUENVAIL_FUZZ_TARGET(TlsCertificateFuzz) {
    const TBytes der(data, data + size);
    const unsigned long raisedBefore = quenvail::testsupport::RaisedExceptions();
    const TWireloTlsCertificateParse parse = ParseCertificate(der);
    Require(quenvail::testsupport::RaisedExceptions() == raisedBefore);
    Require((parse.Certificate == nullptr) != parse.ErrorText.empty());
    if (!parse.Certificate) return 0;
    const TWireloTlsCertificate& c = *parse.Certificate;
    Require(c.Der == der);
    Require(Inside(c.TbsEncoding, der) && Inside(c.SubjectPublicKeyInfo, c.TbsEncoding));
    Require(Inside(c.IssuerName, c.TbsEncoding) && Inside(c.SubjectName, c.TbsEncoding));
    Require(c.Version >= 1 && c.Version <= 3);
    Require(c.Version == 3 || !HasExtensions(c));
    Require(c.PathLenConstraint >= -1);
    for (const TBytes& address : c.IpAddresses) Require(address.size() == 4 || address.size() == 16);
    for (const auto* subtrees : {&c.NameConstraints.PermittedIp, &c.NameConstraints.ExcludedIp})
        for (const TWireloTlsIpSubtree& subtree : *subtrees)
            Require((subtree.Address.size() == 4 || subtree.Address.size() == 16) &&
                    subtree.Mask.size() == subtree.Address.size());
    Require(c.InnerSignature.Encoding.size() > 2 && c.OuterSignature.Encoding.size() > 2);
    Require(SubjectKeyFingerprint(c).size() == 32);
    if (c.Key) {
        Require(c.KeyBits > 0);
        (void)VerifyCertificateSignature(c, *c.Key);
        Require(quenvail::testsupport::RaisedExceptions() == raisedBefore);
    }
    return 0;
}
