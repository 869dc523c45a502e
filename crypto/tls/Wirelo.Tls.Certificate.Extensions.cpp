// The certificate extensions the checks need, read strictly with the DER walker: each known
// extension's value must be exactly one well-formed value of its type, and no extension may
// appear twice. Unknown extensions are kept only when critical, by their OID.

#include "crypto/tls/Wirelo.Tls.Certificate.h"

#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/tls/Wirelo.Tls.Certificate.Readers.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

using TKind = certdetail::TCertificateReadKind;
using TResult = certdetail::TCertificateReadResult;
using TValue = TWireloCryptoDerValue;
using TWalker = TWireloCryptoDerWalker;

// Compared as dotted text with what the walker's Oid returns, so each spelling must match that
// form exactly.
constexpr std::string_view kSubjectKeyIdentifier = "2.5.29.14";
constexpr std::string_view kKeyUsage = "2.5.29.15";
constexpr std::string_view kSubjectAltName = "2.5.29.17";
constexpr std::string_view kBasicConstraints = "2.5.29.19";
constexpr std::string_view kNameConstraints = "2.5.29.30";
constexpr std::string_view kCertificatePolicies = "2.5.29.32";
constexpr std::string_view kAuthorityKeyIdentifier = "2.5.29.35";
constexpr std::string_view kExtendedKeyUsage = "2.5.29.37";
// This and the next are purposes looked for inside the extended key usage value, not extension
// identifiers.
constexpr std::string_view kServerAuth = "1.3.6.1.5.5.7.3.1";
constexpr std::string_view kAnyExtendedKeyUsage = "2.5.29.37.0";

// GeneralName alternatives (RFC 5280 section 4.2.1.6) by their identifier octet.
constexpr uint8_t kDnsName = der::ContextTag(2);
constexpr uint8_t kIpAddress = der::ContextTag(7);
constexpr std::array<uint8_t, 9> kGeneralNameTags{
    der::ContextConstructed(0),  // otherName
    der::ContextTag(1),          // rfc822Name
    kDnsName,
    der::ContextConstructed(3),  // x400Address
    der::ContextConstructed(4),  // directoryName
    der::ContextConstructed(5),  // ediPartyName
    der::ContextTag(6),          // uniformResourceIdentifier
    kIpAddress,
    der::ContextTag(8),  // registeredID
};

// The one value that must fill the walk's bytes.
TValue Single(TWalker& walker, uint8_t tag) {
    // Bytes left after the value mark the walker failed, yet the value is still returned, so
    // callers read on and the failure is tested later.
    const TValue value = walker.Next(tag);
    walker.ExpectEnd();
    return value;
}

// A BOOLEAN DEFAULT FALSE field: absent, or TRUE (DER never writes the default value).
bool OptionalTrue(TWalker& fields) {
    TValue field;
    if (!fields.NextIf(der::kBoolean, field)) return false;
    // The function still returns true after this; the walker's failed state, not the return value,
    // is what refuses the field.
    if (!fields.Boolean(field)) fields.Fail("BOOLEAN DEFAULT FALSE written as FALSE");
    return true;
}

// A GeneralName's identifier must be one of the nine alternatives.
void CheckGeneralNameTag(TWalker& walker, uint8_t tag) {
    // The whole identifier octet is compared, so the right number with the wrong primitive or
    // constructed form is refused too.
    if (std::find(kGeneralNameTags.begin(), kGeneralNameTags.end(), tag) == kGeneralNameTags.end())
        walker.Fail("GeneralName of an unknown form");
}

// Both fields are optional: 30 00 is valid and gives IsCa false, while 30 06 01 01 FF 02 01 00
// gives IsCa true and a path length of 0. Without the INTEGER, PathLenConstraint is left as it
// was.
void ReadBasicConstraints(TWalker& value, TWireloTlsCertificate& c) {
    TWalker fields = value.Into(Single(value, der::kSequence));
    c.IsCa = OptionalTrue(fields);
    TValue field;
    if (fields.NextIf(der::kInteger, field))
        c.PathLenConstraint = int32_t(fields.SmallInteger(field, std::numeric_limits<int32_t>::max()));
    fields.ExpectEnd();
    c.HasBasicConstraints = true;
}

// Bit i of the string becomes bit i of KeyUsage, although DER counts from the top of each octet. A
// single octet 0x06 has string bits 5 and 6 set (keyCertSign and cRLSign), which gives 0x0060; the
// top bit of a second octet gives 0x0100.
void ReadKeyUsage(TWalker& value, TWireloTlsCertificate& c) {
    uint8_t unusedBits = 0;
    const TBytes bits = value.BitString(Single(value, der::kBitString), unusedBits);
    // Bit 0 is the first bit of the string; bits past 15 name no usage.
    for (std::size_t i = 0; i < 16 && i < bits.size() * 8; ++i)
        if ((bits[i / 8] >> (7 - i % 8) & 1) != 0) c.KeyUsage = uint16_t(c.KeyUsage | (1u << i));
    c.HasKeyUsage = true;
}

void ReadExtendedKeyUsage(TWalker& value, TWireloTlsCertificate& c) {
    TWalker purposes = value.Into(Single(value, der::kSequence));
    // An empty list is malformed, not a certificate without restrictions.
    if (purposes.AtEnd()) purposes.Fail("no purpose");
    while (!purposes.AtEnd()) {
        const std::string oid = purposes.Oid(purposes.Next(der::kOid));
        // The flags accumulate, so the order of purposes does not matter and a later one cannot
        // clear an earlier match. Other purposes only have to be well-formed OIDs.
        c.EkuServerAuth = c.EkuServerAuth || oid == kServerAuth;
        c.EkuAny = c.EkuAny || oid == kAnyExtendedKeyUsage;
    }
    c.HasExtendedKeyUsage = true;
}

void ReadSubjectKeyId(TWalker& value, TWireloTlsCertificate& c) {
    c.SubjectKeyId = der::Bytes(Single(value, der::kOctetString));
}

// keyIdentifier [0]; the issuer name [1] and serial [2] are skipped.
void ReadAuthorityKeyId(TWalker& value, TWireloTlsCertificate& c) {
    TWalker fields = value.Into(Single(value, der::kSequence));
    TValue field;
    // The three optional fields are tried in tag order; one that is out of order or repeated is
    // left unread and makes ExpectEnd fail.
    if (fields.NextIf(der::ContextTag(0), field)) c.AuthorityKeyId = der::Bytes(field);
    if (fields.NextIf(der::ContextConstructed(1), field)) {
        TWalker names = fields.Into(field);
        while (!names.AtEnd()) CheckGeneralNameTag(names, names.Next().Tag);
    }
    (void)fields.NextIf(der::ContextTag(2), field);
    fields.ExpectEnd();
}

void ReadSubjectAltName(TWalker& value, TWireloTlsCertificate& c) {
    TWalker names = value.Into(Single(value, der::kSequence));
    if (names.AtEnd()) names.Fail("no name");
    while (!names.AtEnd()) {
        const TValue name = names.Next();
        CheckGeneralNameTag(names, name.Tag);
        // Leaves before storing, so a name with a refused tag never reaches the lists.
        if (names.Failed()) break;
        if (name.Tag == kDnsName) {
            c.DnsNames.push_back(names.Ia5Text(name));
        } else if (name.Tag == kIpAddress) {
            // An address here has no mask: 4 octets for IPv4 or 16 for IPv6, against 8 or 32 in a
            // name constraint.
            if (name.Content.size() != 4 && name.Content.size() != 16) names.Fail("iPAddress of a wrong size");
            else c.IpAddresses.push_back(der::Bytes(name));
        }
    }
    // Set even if the names were all of other forms, so a certificate with such an extension can
    // be told from one that has none.
    c.HasSubjectAltName = true;
}

// GeneralSubtrees: dNSName and iPAddress (address and mask) bases with the default minimum
// and no maximum; anything else is a form the checks cannot enforce.
void ReadSubtrees(TWalker& subtrees, std::vector<std::string>& dns, std::vector<TWireloTlsIpSubtree>& ip,
                  TWireloTlsNameConstraints& constraints) {
    if (subtrees.AtEnd()) subtrees.Fail("no subtree");
    while (!subtrees.AtEnd()) {
        TWalker fields = subtrees.Into(subtrees.Next(der::kSequence));
        const TValue base = fields.Next();
        CheckGeneralNameTag(fields, base.Tag);
        TValue bound;
        if (fields.NextIf(der::ContextTag(0), bound)) {
            // The bounds are implicitly tagged, so their content is that of an INTEGER under a
            // context tag; the tag is replaced to let SmallInteger read them.
            bound.Tag = der::kInteger;
            if (fields.SmallInteger(bound, std::numeric_limits<int32_t>::max()) != 0)
                constraints.HasUnsupportedForm = true;
        }
        if (fields.NextIf(der::ContextTag(1), bound)) {
            bound.Tag = der::kInteger;
            (void)fields.SmallInteger(bound, std::numeric_limits<int32_t>::max());
            // A maximum of whatever value sets the flag, while a minimum does so only when it is
            // not zero.
            constraints.HasUnsupportedForm = true;
        }
        fields.ExpectEnd();
        // The bounds and the end are checked before the base is stored, so a malformed subtree
        // adds nothing.
        if (fields.Failed()) break;
        if (base.Tag == kDnsName) {
            dns.push_back(fields.Ia5Text(base));
        } else if (base.Tag == kIpAddress) {
            const std::size_t size = base.Content.size();
            if (size != 8 && size != 32) {
                fields.Fail("iPAddress subtree of a wrong size");
                break;
            }
            const auto half = std::ptrdiff_t(size / 2);
            ip.push_back({TBytes(base.Content.begin(), base.Content.begin() + half),
                          TBytes(base.Content.begin() + half, base.Content.end())});
        } else {
            // A valid but unsupported base is flagged, not failed, so the certificate still reads
            // and the constraint is not silently lost.
            constraints.HasUnsupportedForm = true;
        }
    }
}

void ReadNameConstraints(TWalker& value, TWireloTlsCertificate& c) {
    // Permitted and excluded subtrees fill separate lists but share one HasUnsupportedForm flag,
    // which does not tell which side set it.
    TWireloTlsNameConstraints& nc = c.NameConstraints;
    TWalker fields = value.Into(Single(value, der::kSequence));
    // At least one of the two lists must be present, and ReadSubtrees refuses a list that is
    // present but empty.
    if (fields.AtEnd()) fields.Fail("no subtrees");
    TValue subtrees;
    if (fields.NextIf(der::ContextConstructed(0), subtrees)) {
        TWalker permitted = fields.Into(subtrees);
        ReadSubtrees(permitted, nc.PermittedDns, nc.PermittedIp, nc);
    }
    if (fields.NextIf(der::ContextConstructed(1), subtrees)) {
        TWalker excluded = fields.Into(subtrees);
        ReadSubtrees(excluded, nc.ExcludedDns, nc.ExcludedIp, nc);
    }
    fields.ExpectEnd();
    nc.Present = true;
}

// Policies are accepted whatever they say; the value must still be one SEQUENCE.
void ReadCertificatePolicies(TWalker& value, TWireloTlsCertificate&) { (void)Single(value, der::kSequence); }

// Read returns nothing: a reader reports malformed input through the walker it is given, which
// ReadExtension tests after the call.
struct TExtensionReader {
    std::string_view Oid;
    void (*Read)(TWalker&, TWireloTlsCertificate&);
};

// A row here also makes an extension count as known, so it is no longer listed in
// UnknownCriticalExtensions when critical. Certificate policies are accepted this way though their
// content is not kept.
constexpr std::array<TExtensionReader, 8> kReaders{{
    {kSubjectKeyIdentifier, ReadSubjectKeyId},
    {kKeyUsage, ReadKeyUsage},
    {kSubjectAltName, ReadSubjectAltName},
    {kBasicConstraints, ReadBasicConstraints},
    {kNameConstraints, ReadNameConstraints},
    {kCertificatePolicies, ReadCertificatePolicies},
    {kAuthorityKeyIdentifier, ReadAuthorityKeyId},
    {kExtendedKeyUsage, ReadExtendedKeyUsage},
}};

TResult Unreadable(std::string text, const TWalker& walker) {
    return TResult(TKind::Unreadable, std::move(text), walker.Result().Offset());
}

// One Extension: extnID, critical DEFAULT FALSE, extnValue.
TResult ReadExtension(TWalker& fields, std::set<std::string>& seen, TWireloTlsCertificate& c) {
    const std::string oid = fields.Oid(fields.Next(der::kOid));
    const bool critical = OptionalTrue(fields);
    const TValue value = fields.Next(der::kOctetString);
    fields.ExpectEnd();
    // The fields are read in one go and tested once; an empty OID means there is no name to put in
    // the message.
    if (fields.Failed() && oid.empty()) return Unreadable("Certificate extensions are malformed", fields);
    if (fields.Failed()) return Unreadable("Certificate extension " + oid + " is malformed", fields);
    // Checked before the reader lookup, so a repeated unknown extension is refused as well,
    // critical or not.
    if (!seen.insert(oid).second) return Unreadable("Certificate extension " + oid + " is repeated", fields);
    const auto reader = std::find_if(kReaders.begin(), kReaders.end(),
                                     [&](const TExtensionReader& row) { return row.Oid == oid; });
    if (reader != kReaders.end()) {
        TWalker content = fields.Into(value);
        reader->Read(content, c);
        if (content.Failed()) return Unreadable("Certificate extension " + oid + " is malformed", content);
    } else if (critical) {
        // Not an error at this point: the OID is recorded for later checks, and an unknown
        // extension that is not critical is dropped.
        c.UnknownCriticalExtensions.push_back(oid);
    }
    return {};
}

}  // namespace

namespace certdetail {

// Members are written as each extension is read, so after a failure the certificate may be partly
// filled and must not be used.
TResult ReadExtensions(std::span<const uint8_t> encoding, TWireloTlsCertificate& certificate) {
    TWalker outer(encoding);
    TWalker explicitTag = outer.Into(Single(outer, der::ContextConstructed(3)));
    const TValue list = Single(explicitTag, der::kSequence);
    // Covers the [3] wrapper, the SEQUENCE inside it and bytes trailing either; a list without
    // extensions is refused too.
    if (outer.Failed() || list.Content.empty()) return Unreadable("Certificate extensions are malformed", outer);
    // Lives for the whole list, since repeats can be far apart.
    std::set<std::string> seen;
    TWalker extensions = outer.Into(list);
    while (!extensions.AtEnd()) {
        TWalker fields = extensions.Into(extensions.Next(der::kSequence));
        // Tested before ReadExtension, so a broken frame gets the general message instead of one
        // about an extension.
        if (extensions.Failed()) return Unreadable("Certificate extensions are malformed", extensions);
        if (TResult read = ReadExtension(fields, seen, certificate); !read) return read;
    }
    return {};
}

}  // namespace certdetail

}  // namespace quenvail::crypto::tls
