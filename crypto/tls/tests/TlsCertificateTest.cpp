// The certificate reader against python3-cryptography: every field of a small set of
// certificates compared with what the oracle reads, then extension values, versions and
// validity times written by hand, each refused with its text or read as expected.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Certificate.h"
#include "crypto/tls/tests/CertificateTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::Hex;
using ::quenvail::crypto::testsupport::PythonOutputLines;
using ::quenvail::crypto::testsupport::ToHex;

using TFields = std::map<std::string, std::string>;

// Prints "<label> <der> key=value ..." for each certificate of the set, then
// "case <label> <der> <expected>" for each hand-written one.
constexpr const char* kCertificateGenerator = R"PY(
import datetime, hashlib, subprocess, sys, tempfile, os
from cryptography import x509
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID, ObjectIdentifier, ExtensionOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa, padding
import ipaddress

UTC = datetime.timezone.utc
def T(*a): return datetime.datetime(*a, tzinfo=UTC)
rsa2048 = rsa.generate_private_key(65537, 2048)
rsa1024 = rsa.generate_private_key(65537, 1024)
p256 = ec.generate_private_key(ec.SECP256R1())
p384 = ec.generate_private_key(ec.SECP384R1())
p521 = ec.generate_private_key(ec.SECP521R1())
k1 = ec.generate_private_key(ec.SECP256K1())

def name(cn, o=None):
    attrs = [x509.NameAttribute(NameOID.COMMON_NAME, cn)]
    if o: attrs.insert(0, x509.NameAttribute(NameOID.ORGANIZATION_NAME, o))
    return x509.Name(attrs)

def build(subject, key, issuer, issuer_key, exts=(), serial=None, times=(T(2020,1,1), T(2040,1,1)),
          hash_=hashes.SHA256()):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
         .serial_number(serial if serial is not None else x509.random_serial_number())
         .not_valid_before(times[0]).not_valid_after(times[1]))
    for ext, crit in exts: b = b.add_extension(ext, crit)
    return b.sign(issuer_key, hash_)

# The builder writes nothing before 1950: the earlier time is put in by hand.
def retbs_der(der, fn):
    tbs, alg, sig = tlvs(body(der))
    return enc(0x30, enc(0x30, b"".join(fn(tlvs(body(tbs))))) + alg + sig)
def retbs(cert, fn):
    return x509.load_der_x509_certificate(retbs_der(cert.public_bytes(serialization.Encoding.DER), fn))
# RSASSA-PSS with SHA-256 and a 32-byte salt: the builder signs with PKCS #1, so the
# algorithm is swapped in both places and the signed part signed again.
PSS_SHA256 = bytes.fromhex("304106092a864886f70d01010a3034a00f300d06096086480165030402010500"
                           "a11c301a06092a864886f70d010108300d06096086480165030402010500a203020120")
def pss_signed(subject, key, issuer, issuer_key, exts):
    der = build(subject, key, issuer, issuer_key, exts).public_bytes(serialization.Encoding.DER)
    return x509.load_der_x509_certificate(resign(der, PSS_SHA256, lambda tbs: issuer_key.sign(
        tbs, padding.PSS(padding.MGF1(hashes.SHA256()), 32), hashes.SHA256())))

ca_name = name("Lab CA", "Lab")
ca_ski = x509.SubjectKeyIdentifier.from_public_key(p256.public_key())
certs = {}
certs["ca-p256"] = build(ca_name, p256, ca_name, p256, [
    (x509.BasicConstraints(True, 3), True),
    (x509.KeyUsage(False, False, False, False, False, True, True, False, False), True),
    (ca_ski, False),
    (x509.NameConstraints(
        permitted_subtrees=[x509.DNSName("example.com"), x509.IPAddress(ipaddress.ip_network("10.0.0.0/8"))],
        excluded_subtrees=[x509.DNSName("bad.example.com"), x509.IPAddress(ipaddress.ip_network("fd00::/8"))]), True),
])
certs["leaf-rsa"] = build(name("www.example.com"), rsa2048, ca_name, p256, [
    (x509.BasicConstraints(False, None), False),
    (x509.KeyUsage(True, False, True, False, False, False, False, False, False), True),
    (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH, ExtendedKeyUsageOID.CLIENT_AUTH]), False),
    (x509.SubjectAlternativeName([x509.DNSName("www.example.com"), x509.DNSName("*.example.com"),
        x509.IPAddress(ipaddress.ip_address("192.168.1.10")), x509.IPAddress(ipaddress.ip_address("::1")),
        x509.RFC822Name("a@example.com"), x509.UniformResourceIdentifier("https://example.com/"),
        x509.DirectoryName(name("dir"))]), False),
    (x509.AuthorityKeyIdentifier(ca_ski.digest, [x509.DirectoryName(ca_name)], 7), False),
    (x509.CertificatePolicies([x509.PolicyInformation(ObjectIdentifier("2.5.29.32.0"), None)]), True),
    (x509.UnrecognizedExtension(ObjectIdentifier("1.3.6.1.4.1.55555.1"), b"\x05\x00"), True),
    (x509.UnrecognizedExtension(ObjectIdentifier("1.3.6.1.4.1.55555.2"), b"\x05\x00"), False),
], serial=0x80 << 64, hash_=hashes.SHA384())
certs["leaf-p384"] = build(name("p384", "Lab"), p384, ca_name, p256, [
    (x509.BasicConstraints(True, None), True),
    (x509.KeyUsage(False, False, False, False, True, False, False, False, True), False),
    (x509.ExtendedKeyUsage([ObjectIdentifier("2.5.29.37.0")]), False),
    (x509.NameConstraints(permitted_subtrees=[x509.RFC822Name("example.com"), x509.DNSName("lan")],
                          excluded_subtrees=None), True),
], hash_=hashes.SHA512())
certs["leaf-p521-pss"] = pss_signed(name("p521"), p521, name("rsa issuer"), rsa2048, [
    (x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("2001:db8::7"))]), True),
    (x509.SubjectKeyIdentifier(b"\x01\x02\x03"), False),
    (x509.AuthorityKeyIdentifier(b"\xaa\xbb", None, None), False),
])
certs["secp256k1"] = build(name("k1"), k1, ca_name, p256)
certs["rsa1024"] = build(name("small"), rsa1024, ca_name, p256, serial=1)
certs["t1950-2049"] = build(name("t1"), p256, ca_name, p256, times=(T(1950,1,1), T(2049,12,31,23,59,59)))
def with_validity(fields, before, after):
    fields[4] = enc(0x30, before + after)
    return fields
certs["t1949-2050"] = retbs(build(name("t2"), p256, ca_name, p256),
    lambda f: with_validity(f, enc(0x18, b"19491231235959Z"), enc(0x18, b"20500101000000Z")))
certs["t1970-9999"] = build(name("t3"), p256, ca_name, p256, times=(T(1970,1,1), T(9999,12,31,23,59,59)))

# A version 1 certificate as the command-line tool writes it without extensions.
with tempfile.TemporaryDirectory() as d:
    kp = os.path.join(d, "k.pem")
    with open(kp, "wb") as f:
        f.write(p384.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    subprocess.run(["openssl", "req", "-new", "-key", kp, "-subj", "/CN=v1", "-out", d + "/r.csr"], check=True)
    subprocess.run(["openssl", "x509", "-req", "-in", d + "/r.csr", "-key", kp, "-days", "30", "-set_serial", "5",
                    "-outform", "DER", "-out", d + "/c.der"], check=True, capture_output=True)
    certs["v1-tool"] = x509.load_der_x509_certificate(open(d + "/c.der", "rb").read())

KU_BITS = ["digital_signature", "content_commitment", "key_encipherment", "data_encipherment", "key_agreement",
           "key_cert_sign", "crl_sign", "encipher_only", "decipher_only"]
KNOWN = {"2.5.29.14", "2.5.29.15", "2.5.29.17", "2.5.29.19", "2.5.29.30", "2.5.29.32", "2.5.29.35", "2.5.29.37"}

def ext(c, cls):
    try: return c.extensions.get_extension_for_class(cls).value
    except x509.ExtensionNotFound: return None

def net(n): return (n.network_address.packed + n.netmask.packed).hex()

def describe(c):
    out = {}
    out["version"] = {x509.Version.v1: "1", x509.Version.v3: "3"}[c.version]
    s = "%x" % c.serial_number
    out["serial"] = ("0" * (len(s) % 2)) + s
    out["issuer"] = c.issuer.public_bytes().hex()
    out["subject"] = c.subject.public_bytes().hex()
    out["notBefore"] = str(int(c.not_valid_before.replace(tzinfo=UTC).timestamp()))
    out["notAfter"] = str(int(c.not_valid_after.replace(tzinfo=UTC).timestamp()))
    spki = c.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    out["spki"] = spki.hex()
    out["pin"] = hashlib.sha256(spki).hexdigest()
    pk = c.public_key()
    if isinstance(pk, rsa.RSAPublicKey): out["keyBits"] = str(pk.key_size)
    else: out["keyBits"] = str(pk.curve.key_size if pk.curve.name in ("secp256r1", "secp384r1", "secp521r1") else 0)
    out["tbs"] = c.tbs_certificate_bytes.hex()
    out["sigOid"] = c.signature_algorithm_oid.dotted_string
    out["sig"] = c.signature.hex()
    bc = ext(c, x509.BasicConstraints)
    out["bc"] = "-" if bc is None else "%d,%d" % (bc.ca, -1 if bc.path_length is None else bc.path_length)
    ku = ext(c, x509.KeyUsage)
    if ku is None: out["ku"] = "-"
    else:
        bits = 0
        for i, n in enumerate(KU_BITS):
            try: v = getattr(ku, n)
            except ValueError: v = False
            if v: bits |= 1 << i
        out["ku"] = str(bits)
    eku = ext(c, x509.ExtendedKeyUsage)
    out["eku"] = "-" if eku is None else "%d,%d" % (ExtendedKeyUsageOID.SERVER_AUTH in eku, ObjectIdentifier("2.5.29.37.0") in eku)
    ski = ext(c, x509.SubjectKeyIdentifier)
    out["ski"] = "" if ski is None else ski.digest.hex()
    aki = ext(c, x509.AuthorityKeyIdentifier)
    out["aki"] = "" if aki is None or aki.key_identifier is None else aki.key_identifier.hex()
    san = ext(c, x509.SubjectAlternativeName)
    out["san"] = "-" if san is None else ",".join(san.get_values_for_type(x509.DNSName))
    out["ip"] = "" if san is None else ",".join(a.packed.hex() for a in san.get_values_for_type(x509.IPAddress))
    nc = ext(c, x509.NameConstraints)
    if nc is None: out["nc"] = "-"
    else:
        def part(trees, kind):
            trees = trees or []
            if kind == "dns": return ",".join(t.value for t in trees if isinstance(t, x509.DNSName))
            return ",".join(net(t.value) for t in trees if isinstance(t, x509.IPAddress))
        other = any(not isinstance(t, (x509.DNSName, x509.IPAddress))
                    for t in (nc.permitted_subtrees or []) + (nc.excluded_subtrees or []))
        out["nc"] = "|".join([part(nc.permitted_subtrees, "dns"), part(nc.excluded_subtrees, "dns"),
                              part(nc.permitted_subtrees, "ip"), part(nc.excluded_subtrees, "ip"), str(int(other))])
    out["unknownCritical"] = ",".join(e.oid.dotted_string for e in c.extensions
                                      if e.critical and e.oid.dotted_string not in KNOWN)
    return out

for label, c in certs.items():
    d = describe(c)
    print(label, c.public_bytes(serialization.Encoding.DER).hex(), " ".join(k + "=" + v for k, v in d.items()))

# Certificates with one extension value or field written by hand, and what the reader makes
# of them: the error text, or "ok" and fields it must read.
def raw(oid, value, critical=False):
    return (x509.UnrecognizedExtension(ObjectIdentifier(oid), bytes.fromhex(value)), critical)
def hand(exts=(), fix=None):
    c = build(name("m"), p256, ca_name, p256, exts)
    der = c.public_bytes(serialization.Encoding.DER)
    return fix(der) if fix else der
def validity(before, after):
    return lambda der: retbs_der(der, lambda f: with_validity(f, before, after))
def swap(old, new):
    def fix(der):
        assert der.count(bytes.fromhex(old)) == 1
        return der.replace(bytes.fromhex(old), bytes.fromhex(new))
    return fix
BAD = "Certificate extension %s is malformed"
cases = [
    ("bc-non-der-boolean", hand([raw("2.5.29.19", "3003010101", True)]), BAD % "2.5.29.19"),
    ("bc-trailing-in-sequence", hand([raw("2.5.29.19", "30050101ff0500")]), BAD % "2.5.29.19"),
    ("bc-trailing-after-value", hand([raw("2.5.29.19", "30030101ff00")]), BAD % "2.5.29.19"),
    ("bc-negative-pathlen", hand([raw("2.5.29.19", "30060101ff0201ff")]), BAD % "2.5.29.19"),
    ("bc-pathlen-past-int32", hand([raw("2.5.29.19", "30080101ff02050080000000")]), BAD % "2.5.29.19"),
    ("bc-long-length-not-shortest", hand([raw("2.5.29.19", "3081030101ff")]), BAD % "2.5.29.19"),
    ("bc-pathlen-without-ca", hand([raw("2.5.29.19", "3003020102")]), "ok bc=0,2"),
    ("bc-pathlen-int32-max", hand([raw("2.5.29.19", "30090101ff02047fffffff")]), "ok bc=1,2147483647"),
    ("ku-unused-bit-set", hand([raw("2.5.29.15", "03020781")]), BAD % "2.5.29.15"),
    ("ku-bit-8", hand([raw("2.5.29.15", "0303078080")]), "ok ku=257"),
    ("eku-empty", hand([raw("2.5.29.37", "3000")]), BAD % "2.5.29.37"),
    ("eku-not-oid", hand([raw("2.5.29.37", "3003020101")]), BAD % "2.5.29.37"),
    ("san-ip-5-bytes", hand([raw("2.5.29.17", "30078705c0a8010a01")]), BAD % "2.5.29.17"),
    ("san-unknown-name-form", hand([raw("2.5.29.17", "3003890100")]), BAD % "2.5.29.17"),
    ("san-name-overruns", hand([raw("2.5.29.17", "3004820561")]), BAD % "2.5.29.17"),
    ("san-dns-eight-bit", hand([raw("2.5.29.17", "30038201e9")]), BAD % "2.5.29.17"),
    ("nc-minimum-1", hand([raw("2.5.29.30", "300ca00a300882036c616e800101", True)]), "ok nc=lan||||1"),
    ("nc-maximum", hand([raw("2.5.29.30", "300ca10a300882036c616e810105", True)]), "ok nc=|lan|||1"),
    ("nc-ip-3-bytes", hand([raw("2.5.29.30", "3009a0073005870300a000", True)]), BAD % "2.5.29.30"),
    ("nc-empty", hand([raw("2.5.29.30", "3000", True)]), BAD % "2.5.29.30"),
    ("unknown-critical", hand([raw("1.2.3.4", "0500", True), raw("1.2.3.5", "0500")]), "ok unknownCritical=1.2.3.4"),
    ("repeated-extension", hand([(x509.SubjectKeyIdentifier(b"\x01\x02"), False), raw("2.5.29.99", "04020102")],
                                swap("0603551d63", "0603551d0e")), "Certificate extension 2.5.29.14 is repeated"),
    ("repeated-unknown-extension", hand([raw("1.2.3.4", "0500"), raw("1.2.3.5", "0500")],
                                        swap("06032a0305", "06032a0304")), "Certificate extension 1.2.3.4 is repeated"),
    ("critical-non-der-boolean", hand([raw("1.2.3.4", "0500", True)], swap("0101ff", "010101")),
     "Certificate is malformed"),
    # A DEFAULT value is left out in DER: critical FALSE and cA FALSE are never written.
    ("critical-false-written", hand([raw("1.2.3.4", "0500", True)], swap("0101ff", "010100")),
     "Certificate extension 1.2.3.4 is malformed"),
    ("bc-ca-false-written", hand([raw("2.5.29.19", "3003010100")]), BAD % "2.5.29.19"),
    ("extensions-in-v1", hand([raw("1.2.3.4", "0500")], swap("a003020102", "a003020100")),
     "Certificate extensions need version 3"),
    ("version-4", hand(fix=swap("a003020102", "a003020103")), "Certificate version is not supported"),
    ("utc-leap-day", hand(fix=validity(enc(0x17, b"000229000000Z"), enc(0x17, b"491231235959Z"))), "ok notBefore=951782400"),
    ("utc-no-leap-day", hand(fix=validity(enc(0x17, b"010229000000Z"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
    ("utc-second-60", hand(fix=validity(enc(0x17, b"491231235960Z"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
    ("utc-without-seconds", hand(fix=validity(enc(0x17, b"4912312359Z"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
    ("utc-offset", hand(fix=validity(enc(0x17, b"491231235959+0000"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
    ("generalized-fraction", hand(fix=validity(enc(0x18, b"20500101000000.5Z"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
    ("generalized-local", hand(fix=validity(enc(0x18, b"20500101000000"), enc(0x17, b"491231235959Z"))),
     "Certificate is malformed"),
]
for label, der, expected in cases:
    print("case", label, der.hex(), expected)
)PY";

// Puts the separator between items, empty ones included, so positions survive: five parts of which
// the first is "lan" and the last "1" give "lan||||1". An empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator = ",") {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : separator) + items[i];
    return text;
}

std::string JoinHex(const std::vector<TBytes>& items) {
    std::vector<std::string> texts;
    for (const TBytes& item : items) texts.push_back(ToHex(item));
    return Join(texts);
}

std::string JoinSubtrees(const std::vector<TWireloTlsIpSubtree>& subtrees) {
    std::vector<std::string> texts;
    for (const TWireloTlsIpSubtree& subtree : subtrees) texts.push_back(ToHex(subtree.Address) + ToHex(subtree.Mask));
    return Join(texts);
}

// The certificate in the oracle's terms.
TFields Describe(const TWireloTlsCertificate& c) {
    // Keys and value formats must stay in step with describe in the generator. A key that the
    // oracle prints and this function lacks makes the at call in the tests throw.
    TFields out;
    // The number people use, not the encoded one: version 3 is written as 2 in the certificate,
    // and the oracle's side prints 3.
    out["version"] = std::to_string(c.Version);
    // The magnitude without DER's sign octet. The serial 0x80 << 64 is encoded with a leading 00,
    // but the oracle prints 80 followed by sixteen zeros, and serial 1 is printed as 01.
    out["serial"] = ToHex(c.SerialNumber);
    // Names are compared as their complete DER, not as text, so a change in string type or
    // attribute order would show.
    out["issuer"] = ToHex(c.IssuerName);
    out["subject"] = ToHex(c.SubjectName);
    // Both times are seconds since 1970-01-01 UTC, negative before that.
    out["notBefore"] = std::to_string(c.NotBefore);
    out["notAfter"] = std::to_string(c.NotAfter);
    out["spki"] = ToHex(c.SubjectPublicKeyInfo);
    // SHA-256 over the whole SubjectPublicKeyInfo, algorithm identifier included, and not over the
    // bare key bits.
    out["pin"] = ToHex(SubjectKeyFingerprint(c));
    // The oracle's side writes 0 for a curve other than P-256, P-384 and P-521, so the secp256k1
    // certificate expects 0 although its key has 256 bits.
    out["keyBits"] = std::to_string(c.KeyBits);
    // Includes the outer tag and length of the signed part, because the signature is computed over
    // those octets too.
    out["tbs"] = ToHex(c.TbsEncoding);
    out["sigOid"] = c.OuterSignature.Oid;
    out["sig"] = ToHex(c.SignatureValue);
    // A dash marks a missing extension. A missing path length is -1, so a CA without a limit reads
    // "1,-1" and one with limit 3 reads "1,3", which keeps 0 free for a real limit of zero.
    out["bc"] = c.HasBasicConstraints ? std::to_string(c.IsCa) + "," + std::to_string(c.PathLenConstraint) : "-";
    // Bit i of the number is named bit i of the extension, counted from its first bit: keyCertSign
    // is 5 and cRLSign is 6, so the CA certificate gives 32 + 64 = 96.
    out["ku"] = c.HasKeyUsage ? std::to_string(c.KeyUsage) : "-";
    // Server authentication first, then the any-purpose identifier. They are reported apart: a
    // certificate that lists just the latter gives "0,1".
    out["eku"] = c.HasExtendedKeyUsage ? std::to_string(c.EkuServerAuth) + "," + std::to_string(c.EkuAny) : "-";
    // No dash here or for the authority's identifier: a missing extension gives an empty string,
    // as on the oracle's side.
    out["ski"] = ToHex(c.SubjectKeyId);
    out["aki"] = ToHex(c.AuthorityKeyId);
    // DNS names alone are listed. With a subject alternative name that holds just an IP address
    // the result is an empty string, which differs from the dash for no extension at all.
    out["san"] = c.HasSubjectAltName ? Join(c.DnsNames) : "-";
    out["ip"] = JoinHex(c.IpAddresses);
    const TWireloTlsNameConstraints& nc = c.NameConstraints;
    // Five parts: permitted and excluded DNS names, permitted and excluded IP subtrees, and a flag
    // for forms the reader cannot apply. An e-mail subtree sets the flag, and so does a DNS
    // subtree with a minimum of 1.
    out["nc"] = nc.Present ? Join({Join(nc.PermittedDns), Join(nc.ExcludedDns), JoinSubtrees(nc.PermittedIp),
                                   JoinSubtrees(nc.ExcludedIp), std::to_string(nc.HasUnsupportedForm)},
                                  "|")
                           : "-";
    out["unknownCritical"] = Join(c.UnknownCriticalExtensions);
    return out;
}

// "key=value" words into fields.
TFields ParseFields(std::istringstream& words) {
    // Takes whatever is left in the stream, so the caller must have read the label and the
    // certificate first.
    TFields fields;
    for (std::string word; words >> word;) {
        // Words are split at white space, which works because the values are hex, numbers, object
        // identifiers and names without blanks. An empty value such as "ski=" is kept as an empty
        // string.
        const std::size_t equals = word.find('=');
        fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

// One shape for both sorts of output line. Fields is filled for the set and Expected for the
// hand-written cases, and the other one stays empty.
struct TGenerated {
    std::string Label;
    TBytes Der;
    TFields Fields;        // the set: what the oracle reads
    std::string Expected;  // hand-written: the error text, or "ok" and fields
};

// The generator runs once for the suite. Its keys are random, so certificates differ from run to
// run, and tests must refer to them by label and compare with values printed in the same run.
class CertificateReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_ = new std::vector<TGenerated>();
        cases_ = new std::vector<TGenerated>();
        // The generator relies on enc, tlvs, body and resign from the helper text, which therefore
        // has to precede it.
        for (const std::string& line : PythonOutputLines(std::string(testsupport::kPythonDerHelpers) + kCertificateGenerator, "")) {
            std::istringstream words(line);
            TGenerated item;
            std::string first;
            words >> first;
            // The first word decides the layout of the line, so "case" cannot be used as the label
            // of a certificate in the set.
            const bool isCase = first == "case";
            if (isCase) words >> item.Label;
            else item.Label = first;
            std::string hex;
            words >> hex;
            item.Der = Hex(hex);
            if (isCase) {
                // An error text contains blanks, so the rest of the line is taken whole. Skipping
                // white space first drops the blank after the hex, which would otherwise spoil the
                // exact comparison with ErrorText.
                std::getline(words >> std::ws, item.Expected);
                cases_->push_back(item);
            } else {
                // The stream now stands behind the certificate, so what remains is the oracle's
                // list of key=value words.
                item.Fields = ParseFields(words);
                set_->push_back(item);
            }
        }
    }
    static void TearDownTestSuite() {
        delete set_;
        delete cases_;
    }
    // The reference points into the shared set and holds until the suite is torn down.
    static const TGenerated& Find(const std::string& label) {
        for (const TGenerated& item : *set_)
            if (item.Label == label) return item;
        // A mistyped label ends the test with its name, where an empty certificate would show up
        // as a puzzling parse error.
        throw std::runtime_error("no certificate " + label);
    }

    // Both vectors exist from SetUpTestSuite to TearDownTestSuite and are left unchanged by the
    // tests in between.
    static std::vector<TGenerated>* set_;
    static std::vector<TGenerated>* cases_;
};

std::vector<TGenerated>* CertificateReaderTest::set_ = nullptr;
std::vector<TGenerated>* CertificateReaderTest::cases_ = nullptr;

// Compares the reader with an independent one, field by field, across RSA and EC keys,
// PKCS-independent PSS signing, extreme dates and a version 1 certificate made by the openssl
// tool.
TEST_F(CertificateReaderTest, EveryFieldMatchesTheOracle) {
    // A set that came out short, or empty, would otherwise pass with fewer comparisons and nobody
    // would notice.
    ASSERT_EQ(set_->size(), 10u);
    for (const TGenerated& item : *set_) {
        SCOPED_TRACE(item.Label);
        const TWireloTlsCertificateParse parse = ParseCertificate(item.Der);
        ASSERT_NE(parse.Certificate, nullptr) << parse.ErrorText;
        EXPECT_EQ(parse.ErrorText, "");
        const TWireloTlsCertificate& c = *parse.Certificate;
        // The certificate keeps the exact octets it was read from, which path tests use to
        // recognise it and nothing re-encodes.
        EXPECT_EQ(c.Der, item.Der);
        const TFields ours = Describe(c);
        // Runs over the oracle's keys, so a field printed there but absent from Describe raises an
        // exception here. The key is added to the message because one certificate has many fields.
        for (const auto& [key, value] : item.Fields) EXPECT_EQ(ours.at(key), value) << key;
        // The signed part's algorithm is the one beside the signature.
        EXPECT_EQ(c.InnerSignature.Oid, c.OuterSignature.Oid);
        // The identifier alone would not be enough for PSS, where hash and salt sit in the
        // parameters. Comparing the encodings covers them.
        EXPECT_EQ(c.InnerSignature.Encoding, c.OuterSignature.Encoding);
    }
}

// A key the client cannot use does not make the certificate unreadable. It parses, and its Key is
// null, so code that takes the key has to test for that.
TEST_F(CertificateReaderTest, OnlyKeysTheClientCanUseAreRead) {
    struct TRow {
        const char* Label;
        bool HasKey;
        // Compared when a key is present. The value in the secp256k1 row just completes the row.
        TWireloTlsPeerKeyType Type;
    };
    const TRow rows[] = {
        {"leaf-rsa", true, TWireloTlsPeerKeyType::pkRsa},
        {"rsa1024", true, TWireloTlsPeerKeyType::pkRsa},  // weak, refused later by the checks
        {"leaf-p521-pss", true, TWireloTlsPeerKeyType::pkEc},
        {"secp256k1", false, TWireloTlsPeerKeyType::pkNone},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const auto parse = ParseCertificate(Find(row.Label).Der);
        ASSERT_NE(parse.Certificate, nullptr) << parse.ErrorText;
        const auto& key = parse.Certificate->Key;
        // Presence is settled before the type is asked for, and the condition below keeps the null
        // key of the secp256k1 row from being dereferenced.
        ASSERT_EQ(key != nullptr, row.HasKey);
        if (key) {
            EXPECT_EQ(key->KeyType(), row.Type);
        }
    }
}

// Checks against constants and not the oracle, so the expected seconds are visible. 1950 lies 7305
// days before 1970, and 7305 * 86400 = 631152000, hence the negative start.
TEST_F(CertificateReaderTest, ValidityTimesAroundTheEncodingChangesAreExact) {
    struct TRow {
        const char* Label;
        // Both limits need 64 bits with a sign: 1950 is below zero, the end of 2049 is already
        // past the signed 32-bit range, and the end of 9999 is 253402300799.
        int64_t NotBefore;
        int64_t NotAfter;
    };
    // 1950-01-01 is the first UTCTime, 2049-12-31T23:59:59 its last; before and after
    // them GeneralizedTime takes over.
    const TRow rows[] = {
        {"t1950-2049", -631152000, 2524607999},
        {"t1949-2050", -631152001, 2524608000},
        {"t1970-9999", 0, 253402300799},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const auto parse = ParseCertificate(Find(row.Label).Der);
        ASSERT_NE(parse.Certificate, nullptr) << parse.ErrorText;
        EXPECT_EQ(parse.Certificate->NotBefore, row.NotBefore);
        EXPECT_EQ(parse.Certificate->NotAfter, row.NotAfter);
    }
}

// Two boundaries show the strictness. A path length of 2147483647 is read, and one more is
// refused. The date 000229 is 2000-02-29 and reads as 951782400, while 010229 is refused because
// 2001 had no such day.
TEST_F(CertificateReaderTest, HandWrittenValuesAreRefusedOrReadStrictly) {
    // A lower bound and not an exact count, so a case can be added to the generator without
    // touching this line, yet cut-off output still fails.
    ASSERT_GE(cases_->size(), 30u);
    for (const TGenerated& item : *cases_) {
        SCOPED_TRACE(item.Label);
        // Several cases are edited after signing, so their signatures no longer match. That does
        // not disturb the result, because parsing judges the form and leaves the signature to the
        // verifier.
        const TWireloTlsCertificateParse parse = ParseCertificate(item.Der);
        // The blank belongs to the marker. What does not begin with it is taken as the complete
        // error text.
        if (item.Expected.rfind("ok ", 0) != 0) {
            // A refusal must leave no half-read certificate behind, and the text must match to the
            // letter, including the identifier of the extension concerned.
            EXPECT_EQ(parse.Certificate, nullptr);
            EXPECT_EQ(parse.ErrorText, item.Expected);
            continue;
        }
        ASSERT_NE(parse.Certificate, nullptr) << parse.ErrorText;
        // Cuts off the three characters of "ok " so that just key=value words remain.
        std::istringstream words(item.Expected.substr(3));
        const TFields ours = Describe(*parse.Certificate);
        // Only the fields named by the case are compared. "ok bc=0,2", for instance, says that a
        // path length without the CA flag is still read as 2 and not dropped or refused.
        for (const auto& [key, value] : ParseFields(words)) EXPECT_EQ(ours.at(key), value) << key;
    }
}

// Covers broken input in bulk. It asks for a definite answer from the parser, since an exception
// leaving ParseCertificate would end the test as a failure.
TEST(CertificateReader, AnyPrefixOrOneBadByteGivesATextNotAnException) {
    // A small CA certificate with four extensions, cut short at every length and with every
    // byte flipped in turn.
    const TBytes der = Hex(
        "3082016e30820115a00302010202147e22bda6bbbd6ad5cc021ab08f442332d74876c0300a06082a8648ce3d040302300c310a30080603"
        "5504030c016d301e170d3230303130313030303030305a170d3430303130313030303030305a300c310a300806035504030c016d305930"
        "1306072a8648ce3d020106082a8648ce3d0301070342000474395c975fa19213709c6fd0c7b3c0dffc1bd25de149265334bf1bacf5c236"
        "0a5149dad16ea362f61e2b7243c08865c0ca77b4c3e85c7c32f6417abae34b6e32a355305330120603551d130101ff040830060101ff02"
        "0101300e0603551d0f0101ff04040302028430160603551d11040f300d82056d2e6c616e87040a01020330150603551d1e0101ff040b30"
        "09a007300582036c616e300a06082a8648ce3d04030203470030440220345d31660c138db1e67654886ad64ee3fbf17911557f449fdea1"
        "2428ecc8080e022052d29be12eee78ec90a3ccd36a8724e3d86f6121667b44b9d24d3e420c553207");
    // The untouched certificate has to be readable first, or the refusals below would prove
    // nothing about cutting it short.
    ASSERT_NE(ParseCertificate(der).Certificate, nullptr);
    // Starts with empty input and ends one octet short of the whole. At all these lengths the
    // outer SEQUENCE promises more than is there, so refusal is the one right answer.
    for (std::size_t length = 0; length < der.size(); ++length) {
        const auto parse = ParseCertificate(TBytes(der.begin(), der.begin() + std::ptrdiff_t(length)));
        EXPECT_EQ(parse.Certificate, nullptr) << length;
        EXPECT_FALSE(parse.ErrorText.empty()) << length;
    }
    // Flipping the top bit hits the structure hard: a tag 30 becomes b0, a short length 03 becomes
    // the long form 83, and a letter in a name leaves ASCII.
    for (std::size_t i = 0; i < der.size(); ++i) {
        TBytes flipped = der;
        flipped[i] ^= 0x80;
        const auto parse = ParseCertificate(flipped);
        // Some flips, such as one inside the signature, may leave a readable certificate, so
        // success is not ruled out. Required is that exactly one of the two holds: a certificate
        // with no text, or no certificate with a text.
        EXPECT_NE(parse.Certificate == nullptr, parse.ErrorText.empty()) << i;
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
