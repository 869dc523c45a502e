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

namespace quenvail::crypto::tls {

namespace {

using certdetail::ECertificateUnreadable;
using TValue = TWireloCryptoDerValue;
using TWalker = TWireloCryptoDerWalker;

constexpr std::string_view kSubjectKeyIdentifier = "2.5.29.14";
constexpr std::string_view kKeyUsage = "2.5.29.15";
constexpr std::string_view kSubjectAltName = "2.5.29.17";
constexpr std::string_view kBasicConstraints = "2.5.29.19";
constexpr std::string_view kNameConstraints = "2.5.29.30";
constexpr std::string_view kCertificatePolicies = "2.5.29.32";
constexpr std::string_view kAuthorityKeyIdentifier = "2.5.29.35";
constexpr std::string_view kExtendedKeyUsage = "2.5.29.37";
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

// Raised inside one extension's reader; the caller names the extension.
struct EMalformed {};

[[noreturn]] void Malformed() { throw EMalformed{}; }

// The one value that must fill the bytes.
TValue Single(std::span<const uint8_t> bytes, uint8_t tag) {
    TWalker walker(bytes);
    const TValue value = walker.Next(tag);
    walker.ExpectEnd();
    return value;
}

// A BOOLEAN DEFAULT FALSE field: absent, or TRUE (DER never writes the default value).
bool OptionalTrue(TWalker& fields) {
    TValue field;
    if (!fields.NextIf(der::kBoolean, field)) return false;
    if (!der::Boolean(field)) Malformed();
    return true;
}

// A GeneralName's identifier must be one of the nine alternatives.
void CheckGeneralNameTag(uint8_t tag) {
    if (std::find(kGeneralNameTags.begin(), kGeneralNameTags.end(), tag) == kGeneralNameTags.end()) Malformed();
}

void ReadBasicConstraints(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    TWalker fields(Single(value, der::kSequence).Content);
    c.IsCa = OptionalTrue(fields);
    TValue field;
    if (fields.NextIf(der::kInteger, field))
        c.PathLenConstraint = int32_t(der::SmallInteger(field, std::numeric_limits<int32_t>::max()));
    fields.ExpectEnd();
    c.HasBasicConstraints = true;
}

void ReadKeyUsage(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    uint8_t unusedBits = 0;
    const TBytes bits = der::BitString(Single(value, der::kBitString), unusedBits);
    // Bit 0 is the first bit of the string; bits past 15 name no usage.
    for (std::size_t i = 0; i < 16 && i < bits.size() * 8; ++i)
        if ((bits[i / 8] >> (7 - i % 8) & 1) != 0) c.KeyUsage = uint16_t(c.KeyUsage | (1u << i));
    c.HasKeyUsage = true;
}

void ReadExtendedKeyUsage(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    TWalker purposes(Single(value, der::kSequence).Content);
    if (purposes.AtEnd()) Malformed();
    while (!purposes.AtEnd()) {
        const std::string oid = der::Oid(purposes.Next(der::kOid));
        c.EkuServerAuth = c.EkuServerAuth || oid == kServerAuth;
        c.EkuAny = c.EkuAny || oid == kAnyExtendedKeyUsage;
    }
    c.HasExtendedKeyUsage = true;
}

void ReadSubjectKeyId(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    c.SubjectKeyId = der::Bytes(Single(value, der::kOctetString));
}

// keyIdentifier [0]; the issuer name [1] and serial [2] are skipped.
void ReadAuthorityKeyId(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    TWalker fields(Single(value, der::kSequence).Content);
    TValue field;
    if (fields.NextIf(der::ContextTag(0), field)) c.AuthorityKeyId = der::Bytes(field);
    if (fields.NextIf(der::ContextConstructed(1), field)) {
        TWalker names(field.Content);
        while (!names.AtEnd()) CheckGeneralNameTag(names.Next().Tag);
    }
    (void)fields.NextIf(der::ContextTag(2), field);
    fields.ExpectEnd();
}

void ReadSubjectAltName(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    TWalker names(Single(value, der::kSequence).Content);
    if (names.AtEnd()) Malformed();
    while (!names.AtEnd()) {
        const TValue name = names.Next();
        CheckGeneralNameTag(name.Tag);
        if (name.Tag == kDnsName) {
            c.DnsNames.push_back(der::Ia5Text(name));
        } else if (name.Tag == kIpAddress) {
            if (name.Content.size() != 4 && name.Content.size() != 16) Malformed();
            c.IpAddresses.push_back(der::Bytes(name));
        }
    }
    c.HasSubjectAltName = true;
}

// GeneralSubtrees: dNSName and iPAddress (address and mask) bases with the default minimum
// and no maximum; anything else is a form the checks cannot enforce.
void ReadSubtrees(std::span<const uint8_t> content, std::vector<std::string>& dns, std::vector<TWireloTlsIpSubtree>& ip,
                  TWireloTlsNameConstraints& constraints) {
    TWalker subtrees(content);
    if (subtrees.AtEnd()) Malformed();
    while (!subtrees.AtEnd()) {
        TWalker fields(subtrees.Next(der::kSequence).Content);
        const TValue base = fields.Next();
        CheckGeneralNameTag(base.Tag);
        TValue bound;
        if (fields.NextIf(der::ContextTag(0), bound)) {
            bound.Tag = der::kInteger;
            if (der::SmallInteger(bound, std::numeric_limits<int32_t>::max()) != 0)
                constraints.HasUnsupportedForm = true;
        }
        if (fields.NextIf(der::ContextTag(1), bound)) {
            bound.Tag = der::kInteger;
            (void)der::SmallInteger(bound, std::numeric_limits<int32_t>::max());
            constraints.HasUnsupportedForm = true;
        }
        fields.ExpectEnd();
        if (base.Tag == kDnsName) {
            dns.push_back(der::Ia5Text(base));
        } else if (base.Tag == kIpAddress) {
            const std::size_t size = base.Content.size();
            if (size != 8 && size != 32) Malformed();
            const auto half = std::ptrdiff_t(size / 2);
            ip.push_back({TBytes(base.Content.begin(), base.Content.begin() + half),
                          TBytes(base.Content.begin() + half, base.Content.end())});
        } else {
            constraints.HasUnsupportedForm = true;
        }
    }
}

void ReadNameConstraints(std::span<const uint8_t> value, TWireloTlsCertificate& c) {
    TWireloTlsNameConstraints& nc = c.NameConstraints;
    TWalker fields(Single(value, der::kSequence).Content);
    if (fields.AtEnd()) Malformed();
    TValue subtrees;
    if (fields.NextIf(der::ContextConstructed(0), subtrees))
        ReadSubtrees(subtrees.Content, nc.PermittedDns, nc.PermittedIp, nc);
    if (fields.NextIf(der::ContextConstructed(1), subtrees))
        ReadSubtrees(subtrees.Content, nc.ExcludedDns, nc.ExcludedIp, nc);
    fields.ExpectEnd();
    nc.Present = true;
}

// Policies are accepted whatever they say; the value must still be one SEQUENCE.
void ReadCertificatePolicies(std::span<const uint8_t> value, TWireloTlsCertificate&) {
    (void)Single(value, der::kSequence);
}

struct TExtensionReader {
    std::string_view Oid;
    void (*Read)(std::span<const uint8_t>, TWireloTlsCertificate&);
};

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

// One Extension: extnID, critical DEFAULT FALSE, extnValue.
void ReadExtension(const TValue& extension, std::set<std::string>& seen, TWireloTlsCertificate& c) {
    std::string oid;
    try {
        TWalker fields(extension.Content);
        oid = der::Oid(fields.Next(der::kOid));
        const bool critical = OptionalTrue(fields);
        const TValue value = fields.Next(der::kOctetString);
        fields.ExpectEnd();
        if (!seen.insert(oid).second) throw ECertificateUnreadable("Certificate extension " + oid + " is repeated");
        const auto reader = std::find_if(kReaders.begin(), kReaders.end(),
                                         [&](const TExtensionReader& row) { return row.Oid == oid; });
        if (reader != kReaders.end())
            reader->Read(value.Content, c);
        else if (critical)
            c.UnknownCriticalExtensions.push_back(oid);
        return;
    } catch (const EMalformed&) {
    } catch (const EWireloCryptoError&) {
    }
    if (oid.empty()) throw ECertificateUnreadable("Certificate extensions are malformed");
    throw ECertificateUnreadable("Certificate extension " + oid + " is malformed");
}

}  // namespace

namespace certdetail {

void ReadExtensions(std::span<const uint8_t> encoding, TWireloTlsCertificate& certificate) {
    std::set<std::string> seen;
    TValue list;
    try {
        list = Single(Single(encoding, der::ContextConstructed(3)).Content, der::kSequence);
        if (list.Content.empty()) throw EMalformed{};
    } catch (const EMalformed&) {
        throw ECertificateUnreadable("Certificate extensions are malformed");
    } catch (const EWireloCryptoError&) {
        throw ECertificateUnreadable("Certificate extensions are malformed");
    }
    TWalker extensions(list.Content);
    while (!extensions.AtEnd()) {
        TValue extension;
        try {
            extension = extensions.Next(der::kSequence);
        } catch (const EWireloCryptoError&) {
            throw ECertificateUnreadable("Certificate extensions are malformed");
        }
        ReadExtension(extension, seen, certificate);
    }
}

}  // namespace certdetail

}  // namespace quenvail::crypto::tls
