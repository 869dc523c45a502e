/*
 * Pipes a timestamp into an embedded Python script that makes throwaway X.509 certificates, and
 * serves the results to tests as DER bytes looked up by label. All generation happens in the
 * constructor; afterwards the certificate map is only read, so single lookups, ordered lists and
 * trust stores draw on the same bytes. A trust store takes a longer way: the chosen certificates
 * are written as PEM blocks to a numbered file in a temporary directory and loaded from that path.
 * The fixture at the end holds one instance for a whole suite, so its pointer is usable only
 * between suite set-up and tear-down.
 */
#pragma once
// A small PKI for the certificate checks, made once per suite by python3-cryptography:
// roots, intermediates that break one rule each with a leaf below, cross-signed and
// same-name alternatives, a loop, chains of a chosen length, name constraints and leaves of
// each purpose. Every certificate is known by its label; EC P-256 keys where the type does
// not matter, one RSA-2048 and one RSA-1024 key. Validity is relative to the time given.

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

// Keys and serial numbers are drawn anew on each run of the script, so tests can rely on labels,
// names and the relations between certificates, but not on fixed bytes or fingerprints.
// Certificates of two instances do not mix: the names agree, but a leaf of one is not signed by
// the like-named issuer of the other.
class TTestPki {
public:
    // Seconds in a day, the unit in which the script sets validity. Added to Now() it steps across
    // an edge: leaf-future is made with before=2, so it becomes valid at Now() + 2 * kDay.
    static constexpr int64_t kDay = 86400;

    // now: seconds since 1970; certificates are valid from a day before it for a year,
    // unless their label says otherwise.
    explicit TTestPki(int64_t now) : now_(now) {
        // The time reaches the script on its standard input as decimal whole seconds, which the
        // script parses with int(). Each certificate comes back as one line holding the label and
        // the DER in hex.
        for (const std::string& line :
             ::quenvail::crypto::testsupport::PythonOutputLines(kScript, std::to_string(now))) {
            std::istringstream fields(line);
            std::string label, hex;
            // Extraction splits at white space, so a label in the script must not contain a space;
            // the rest of it would be taken for the hex.
            fields >> label >> hex;
            // Assignment through the index means that a label printed twice would keep only its
            // last certificate, with no error, so new labels in the script have to be unique.
            certificates_[label] = ::quenvail::crypto::testsupport::Hex(hex);
        }
    }

    // The time the certificates were made for, not the current clock. Checking against this value
    // keeps results independent of how long the suite has been running.
    int64_t Now() const { return now_; }

    // An unknown label marks the test as failed but does not stop it, since EXPECT_NE carries on;
    // the caller then gets an empty byte string. The reference to a found certificate stays valid
    // as long as this object lives, because the map is not changed after construction.
    const TBytes& At(const std::string& label) const {
        const auto found = certificates_.find(label);
        EXPECT_NE(found, certificates_.end()) << "no test certificate " << label;
        // Static, so that the reference returned for an unknown label does not dangle once the
        // function ends.
        static const TBytes none;
        return found == certificates_.end() ? none : found->second;
    }

    // The certificates of those labels, in that order.
    std::vector<TBytes> List(const std::vector<std::string>& labels) const {
        std::vector<TBytes> out;
        // Bytes are copied, and a repeated label gives a repeated entry. An unknown label adds an
        // empty entry rather than none, so the positions of the others still match the labels.
        for (const std::string& label : labels) out.push_back(At(label));
        return out;
    }

    // A trust store of exactly those anchors, loaded from a CA file.
    std::shared_ptr<const TWireloTlsTrustStore> Store(const std::vector<std::string>& labels) const {
        std::string pem;
        // The blocks are joined in label order into one CA file. With no labels the text stays
        // empty, and an empty file is written and loaded.
        for (const std::string& label : labels) pem += WritePemBlock("CERTIFICATE", At(label));
        // Each call takes a new number, anchors0.pem, then anchors1.pem, so a later store does not
        // overwrite the file of an earlier one from the same PKI.
        const std::string path = dir_.File("anchors" + std::to_string(files_++) + ".pem");
        // A failed write is reported here but does not end the function; the load below still runs
        // on that path.
        EXPECT_TRUE(::quenvail::crypto::testsupport::WriteFile(path, pem.data(), pem.size()));
        TWireloTlsTrustSettings settings;
        // Only the CA file is set; the other settings keep their defaults.
        settings.caFile = path;
        return TWireloTlsTrustStore::Load(settings);
    }

private:
    // In make, the authority key identifier comes from the key that really signs, while ski can be
    // forced to other bytes. The int-wrongkey certificates use this: they carry the subject and
    // key identifier of int but hold other_key, so only checking the leaf's signature rules them
    // out. Conversely int-otherski holds the right key under an identifier that does not match. A
    // non-CA certificate without san gets its common name as the one entry, and san=[] leaves the
    // extension out. The swap helper searches from the end because the same algorithm identifier
    // also stands inside the signed part.
    static constexpr const char* kScript = R"py(
import datetime, ipaddress, sys
import warnings
warnings.simplefilter("ignore")  # SHA-1 signatures are made on purpose
from cryptography import x509
from cryptography.x509.oid import NameOID, ExtendedKeyUsageOID, ObjectIdentifier
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa, padding

NOW = datetime.datetime.fromtimestamp(int(sys.stdin.read().strip()), datetime.timezone.utc)
DAY = datetime.timedelta(days=1)
ec_key = lambda: ec.generate_private_key(ec.SECP256R1())
root_key, root2_key, int_key, other_key, leaf_key, chain_key = (ec_key() for _ in range(6))
rsa_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
weak_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
keys = {}

def key_id(key):
    return x509.SubjectKeyIdentifier.from_public_key(key.public_key()).digest

def usage(*bits):
    names = ["digital_signature", "content_commitment", "key_encipherment", "data_encipherment",
             "key_agreement", "key_cert_sign", "crl_sign", "encipher_only", "decipher_only"]
    return x509.KeyUsage(**{n: n in bits for n in names})

def make(label, cn, key, issuer_cn, issuer_key, ca=False, pathlen=None, bc=True, ku="default", eku=None,
         san=None, before=-1, after=365, hash=hashes.SHA256(), pss=False, ski=True, aki=True, extra=()):
    b = (x509.CertificateBuilder()
         .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)]))
         .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer_cn)]))
         .public_key(key.public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(NOW + before * DAY).not_valid_after(NOW + after * DAY))
    if bc:
        b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=pathlen), critical=True)
    if ku == "default":
        ku = usage("key_cert_sign", "crl_sign") if ca else usage("digital_signature")
    if ku is not None:
        b = b.add_extension(ku, critical=True)
    if eku is not None:
        b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=False)
    if ski is True:
        b = b.add_extension(x509.SubjectKeyIdentifier(key_id(key)), critical=False)
    elif ski:
        b = b.add_extension(x509.SubjectKeyIdentifier(ski), critical=False)
    if aki:
        b = b.add_extension(x509.AuthorityKeyIdentifier(key_id(issuer_key), None, None), critical=False)
    if san is None and not ca:
        san = [cn]
    if san:
        names = []
        for s in san:
            try:
                names.append(x509.IPAddress(ipaddress.ip_address(s)))
            except ValueError:
                names.append(x509.DNSName(s))
        b = b.add_extension(x509.SubjectAlternativeName(names), critical=False)
    for ext, critical in extra:
        b = b.add_extension(ext, critical=critical)
    if pss:
        cert = b.sign(issuer_key, hash, rsa_padding=padding.PSS(padding.MGF1(hash), hash.digest_size))
    else:
        cert = b.sign(issuer_key, hash)
    der = cert.public_bytes(serialization.Encoding.DER)
    print(label, der.hex())
    return der

def outer_algorithm_swapped(label, der):
    # The outer ecdsa-with-SHA256 becomes ecdsa-with-SHA384; the signed part keeps SHA-256.
    at = der.rindex(bytes.fromhex("2a8648ce3d040302"))
    print(label, (der[:at + 7] + b"\x03" + der[at + 8:]).hex())

SERVER = [ExtendedKeyUsageOID.SERVER_AUTH]
UNKNOWN = x509.UnrecognizedExtension(ObjectIdentifier("1.3.6.1.4.1.55555.7"), b"\x05\x00")
CA = dict(ca=True, san=[])

make("root", "Test Root", root_key, "Test Root", root_key, **CA)
make("root-expired", "Test Root", root_key, "Test Root", root_key, before=-30, after=-2, **CA)
make("root2", "Test Root 2", root2_key, "Test Root 2", root2_key, **CA)
make("root-sha1", "Test Root SHA1", root2_key, "Test Root SHA1", root2_key, hash=hashes.SHA1(), **CA)
make("root-noca", "Test Root NoCA", root2_key, "Test Root NoCA", root2_key, ca=False, ku=None, san=[])

make("int", "Int A", int_key, "Test Root", root_key, **CA)
make("int-wrongkey", "Int A", other_key, "Test Root", root_key, ski=key_id(int_key), **CA)
for n in range(40):  # more same-name issuers than the search may verify
    make("int-wrongkey-%d" % n, "Int A", other_key, "Test Root", root_key, ski=key_id(int_key), **CA)
make("int-expired", "Int A", int_key, "Test Root", root_key, before=-30, after=-2, **CA)
make("int-otherski", "Int A", int_key, "Test Root 2", root2_key, ski=b"\x01" * 20, **CA)
make("int-cross", "Int A", int_key, "Test Root 2", root2_key, **CA)
make("leaf", "leaf.test", leaf_key, "Int A", int_key, eku=SERVER, san=["leaf.test", "*.wild.test", "127.0.0.1"])
outer_algorithm_swapped("leaf-outer-algorithm", make("leaf-copy", "leaf.test", leaf_key, "Int A", int_key))
make("leaf-future", "leaf.test", leaf_key, "Int A", int_key, before=2, after=30)
make("leaf-expired", "leaf.test", leaf_key, "Int A", int_key, before=-30, after=-1)
make("leaf-own-critical", "leaf.test", leaf_key, "Int A", int_key, extra=[(UNKNOWN, True)])
make("leaf-noncritical", "leaf.test", leaf_key, "Int A", int_key, extra=[(UNKNOWN, False)])
make("leaf-noaki", "leaf.test", leaf_key, "Int A", int_key, aki=False)

# Issuers that break one CA rule each, with a leaf below.
for label, cn, kwargs in [
        ("noca", "Int NoCA", dict(ca=False, ku=None, san=[])),
        ("nobc", "Int NoBC", dict(bc=False, ku=None, san=[])),
        ("nocertsign", "Int NoCertSign", dict(ca=True, ku=usage("digital_signature", "crl_sign"), san=[])),
        ("critical", "Int Critical", dict(ca=True, san=[], extra=[(UNKNOWN, True)])),
        ("sha1", "Int SHA1", dict(ca=True, san=[], hash=hashes.SHA1())),
        ("pathlen0", "Int PathLen0", dict(ca=True, san=[], pathlen=0))]:
    make("int-" + label, cn, int_key, "Test Root", root_key, **kwargs)
    make("leaf-" + label, label + ".test", leaf_key, cn, int_key)
make("int-below-pathlen0", "Int Below", other_key, "Int PathLen0", int_key, **CA)
make("leaf-below-pathlen0", "below.test", leaf_key, "Int Below", other_key)
make("int-weakrsa", "Int Weak RSA", weak_key, "Test Root", root_key, **CA)
make("leaf-weakrsa", "weakrsa.test", leaf_key, "Int Weak RSA", weak_key)
make("int-under-sha1-root", "Int R1", int_key, "Test Root SHA1", root2_key, **CA)
make("leaf-under-sha1-root", "r1.test", leaf_key, "Int R1", int_key)
make("int-under-noca-root", "Int R0", int_key, "Test Root NoCA", root2_key, **CA)
make("leaf-under-noca-root", "r0.test", leaf_key, "Int R0", int_key)

# RSA: PKCS #1 v1.5 and PSS signatures, and leaves for RSA key transport.
make("int-rsa", "Int RSA", rsa_key, "Test Root", root_key, **CA)

make("leaf-rsa-pkcs1", "pkcs1.test", leaf_key, "Int RSA", rsa_key, hash=hashes.SHA384())

# Loops, a self-signed server, and chains of a given length below the root.
make("loop-x", "Loop X", chain_key, "Loop Y", other_key, ski=False, aki=False, **CA)
make("loop-y", "Loop Y", other_key, "Loop X", chain_key, ski=False, aki=False, **CA)
make("leaf-loop", "loop.test", leaf_key, "Loop X", chain_key, ski=False, aki=False)
make("self", "self.test", leaf_key, "self.test", leaf_key, aki=False)
make("self-expired", "self.test", leaf_key, "self.test", leaf_key, before=-30, after=-1, aki=False)
make("chain-1", "Chain 1", chain_key, "Test Root", root_key, ski=False, **CA)
for n in range(2, 8):
    make("chain-%d" % n, "Chain %d" % n, chain_key, "Chain %d" % (n - 1), chain_key, ski=False, aki=False, **CA)
for n in (6, 7):
    make("leaf-chain-%d" % n, "deep%d.test" % n, leaf_key, "Chain %d" % n, chain_key, aki=False)

# Name constraints.
permit_good = x509.NameConstraints(permitted_subtrees=[x509.DNSName("good.test")], excluded_subtrees=None)
permit_mail = x509.NameConstraints(permitted_subtrees=[x509.RFC822Name("good.test")], excluded_subtrees=None)
make("int-nc", "Int NC", int_key, "Test Root", root_key, ca=True, san=[], extra=[(permit_good, True)])
make("leaf-nc-inside", "www.good.test", leaf_key, "Int NC", int_key)
make("leaf-nc-outside", "www.bad.test", leaf_key, "Int NC", int_key)
make("int-nc-mail", "Int NC Mail", int_key, "Test Root", root_key, ca=True, san=[], extra=[(permit_mail, True)])
make("leaf-nc-mail", "www.good.test", leaf_key, "Int NC Mail", int_key)

# The leaf's purpose.
make("leaf-eku-client", "leaf.test", leaf_key, "Int A", int_key, eku=[ExtendedKeyUsageOID.CLIENT_AUTH])
make("leaf-eku-any", "leaf.test", leaf_key, "Int A", int_key, eku=[ExtendedKeyUsageOID.ANY_EXTENDED_KEY_USAGE])
make("leaf-no-usage", "leaf.test", leaf_key, "Int A", int_key, ku=None)
make("leaf-rsa-encipher", "leaf.test", rsa_key, "Int A", int_key, ku=usage("key_encipherment"))
make("leaf-rsa-sign", "leaf.test", rsa_key, "Int A", int_key, ku=usage("digital_signature"))
)py";

    // Set before the script runs and passed to it, so Now() and the validity dates share one
    // origin.
    int64_t now_;
    // DER by label. The label is the key because subjects repeat: int, int-cross, int-expired and
    // the int-wrongkey series are all named Int A.
    std::map<std::string, TBytes> certificates_;
    ::quenvail::crypto::testsupport::TempDir dir_;
    // Number of the next anchor file; mutable because Store is const yet must use it up.
    mutable int files_ = 0;
};

// A suite of tests over one PKI made for the time the suite starts.
class TTestPkiSuite : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of a suite, so the key generation, RSA
    // included, is paid for once and not per test. The clock is read a single time here.
    static void SetUpTestSuite() { pki_ = new TTestPki(static_cast<int64_t>(std::time(nullptr))); }
    static void TearDownTestSuite() {
        delete pki_;
        // Cleared so that no later code sees the deleted object; the next suite built on this
        // fixture makes its own.
        pki_ = nullptr;
    }

    // Shared by the tests of a suite, which should treat it as read-only. Being inline, it can be
    // defined in this header without a separate source file. It is null outside a running suite.
    static inline TTestPki* pki_ = nullptr;
};

}  // namespace quenvail::crypto::tls::testsupport
