#pragma once
// A small X.509 certificate written field by field for the ASN.1 tests, with the parts a
// test wants changed (Version present or not, the key algorithm and its parameters, the
// validity times, a name's attribute value).

#include "crypto/Wirelo.Crypto.Types.h"
#include "tests/support/WireBuilder.h"

#include <cstdint>
#include <string>

namespace quenvail::crypto::asn1test {

struct TCertificateParts {
    bool withVersion = true;
    // Content octets of the key algorithm OID (id-ecPublicKey by default).
    TBytes keyAlgorithm = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    // The whole parameters TLV (the P-256 curve OID); empty: no parameters.
    TBytes keyParameters = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    // The BIT STRING content with its unused-bits octet.
    TBytes publicKey = {0x00, 0x04, 0x11, 0x22, 0x33, 0x44};
    uint8_t notBeforeTag = 0x17;
    std::string notBefore = "240101000000Z";
    uint8_t notAfterTag = 0x18;
    std::string notAfter = "20491231235959Z";
    // The subject's common name as a tag and content.
    uint8_t nameTag = 0x13;
    std::string name = "Test CA";
    bool withExtensions = true;
    // Empty relative distinguished names (31 00) appended to the issuer.
    std::size_t emptyIssuerRdns = 0;
};

inline TBytes EmptyRdns(std::size_t count) {
    TBytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0x31, 0x00});
    return bytes;
}

inline TBytes BuildCertificate(const TCertificateParts& p) {
    using ::quenvail::testsupport::WireBuilder;
    const TBytes ecdsaSha256 = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02};
    const auto nameOf = [](uint8_t tag, const std::string& text) {
        return WireBuilder().Tlv(
            0x30, WireBuilder().Tlv(0x31, WireBuilder().Tlv(0x30, WireBuilder().Tlv(0x06, {0x55, 0x04, 0x03}).Tlv(
                                                                     tag, WireBuilder().Text(text)))));
    };
    WireBuilder tbs;
    if (p.withVersion) tbs.Tlv(0xA0, WireBuilder().Tlv(0x02, {0x02}));
    tbs.Tlv(0x02, {0x00, 0x9A, 0x01})
        .Tlv(0x30, WireBuilder().Tlv(0x06, ecdsaSha256))
        .Tlv(0x30, WireBuilder()
                       .Tlv(0x31, WireBuilder().Tlv(0x30, WireBuilder().Tlv(0x06, {0x55, 0x04, 0x03}).Tlv(
                                                              0x0C, WireBuilder().Text("Issuer"))))
                       .Raw(EmptyRdns(p.emptyIssuerRdns)))
        .Tlv(0x30, WireBuilder()
                       .Tlv(p.notBeforeTag, WireBuilder().Text(p.notBefore))
                       .Tlv(p.notAfterTag, WireBuilder().Text(p.notAfter)))
        .Raw(nameOf(p.nameTag, p.name))
        .Tlv(0x30, WireBuilder()
                       .Tlv(0x30, WireBuilder().Tlv(0x06, p.keyAlgorithm).Raw(p.keyParameters))
                       .Tlv(0x03, p.publicKey));
    if (p.withExtensions)
        tbs.Tlv(0xA3, WireBuilder().Tlv(
                          0x30, WireBuilder()
                                    .Tlv(0x30, WireBuilder().Tlv(0x06, {0x55, 0x1D, 0x13}).Tlv(0x01, {0xFF}).Tlv(
                                                   0x04, {0x30, 0x03, 0x01, 0x01, 0xFF}))
                                    .Tlv(0x30, WireBuilder().Tlv(0x06, {0x55, 0x1D, 0x0F}).Tlv(0x04, {0x03, 0x02, 0x01, 0x06}))));
    return WireBuilder()
        .Tlv(0x30, WireBuilder()
                       .Tlv(0x30, tbs)
                       .Tlv(0x30, WireBuilder().Tlv(0x06, ecdsaSha256))
                       .Tlv(0x03, {0x00, 0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02}))
        .Data();
}

}  // namespace quenvail::crypto::asn1test
