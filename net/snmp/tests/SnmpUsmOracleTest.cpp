// Differential test of the user-based security model against python3-pysnmp4: localized
// and extended privacy keys for every privacy and authentication pair, encryption of
// random payloads in both directions with the salt each side derives from the same
// counter, and authentication parameters for every digest. One python3 run for each of
// the three batches.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"

using namespace quenvail::net;
using quenvail::crypto::testsupport::Hex;
using quenvail::crypto::testsupport::PythonOutputLines;
using quenvail::crypto::testsupport::ToHex;

namespace {

using A = TWireloSnmpAuthType;
using P = TWireloSnmpPrivType;

// K auth priv passHex engineHex          -> master localizedAuthKey localizedPrivKey
// E priv keyHex boots time counter ptHex -> salt ciphertext (with the library's padding)
// D priv keyHex boots time saltHex ctHex -> plaintext (with the library's padding)
// M auth keyHex messageHex               -> the message with its MAC in the zero placeholder
const char* const kScript = R"PY(
import sys, hashlib
from pyasn1.type import univ
from pysnmp.proto.secmod.rfc3414 import localkey
from pysnmp.proto.secmod.rfc3414.auth import hmacmd5, hmacsha
from pysnmp.proto.secmod.rfc7860.auth import hmacsha2
from pysnmp.proto.secmod.rfc3414.priv import des
from pysnmp.proto.secmod.rfc3826.priv import aes
from pysnmp.proto.secmod.eso.priv import des3, aes192, aes256
H = hmacsha2.HmacSha2
AUTH = {
    'md5': (hmacmd5.HmacMd5.serviceID, hashlib.md5, lambda: hmacmd5.HmacMd5()),
    'sha1': (hmacsha.HmacSha.serviceID, hashlib.sha1, lambda: hmacsha.HmacSha()),
    'sha224': (H.sha224ServiceID, hashlib.sha224, lambda: H(H.sha224ServiceID)),
    'sha256': (H.sha256ServiceID, hashlib.sha256, lambda: H(H.sha256ServiceID)),
    'sha384': (H.sha384ServiceID, hashlib.sha384, lambda: H(H.sha384ServiceID)),
    'sha512': (H.sha512ServiceID, hashlib.sha512, lambda: H(H.sha512ServiceID)),
}
PRIV = {
    'des': des.Des, '3des': des3.Des3, 'aes': aes.Aes,
    'aes192': aes192.AesBlumenthal192, 'aes192c': aes192.Aes192,
    'aes256': aes256.AesBlumenthal256, 'aes256c': aes256.Aes256,
}
def octets(v):
    return univ.OctetString(v).asOctets()
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == 'K':
        oid, hf, _ = AUTH[f[1]]
        engine = univ.OctetString(bytes.fromhex(f[4]))
        master = localkey.hashPassphrase(bytes.fromhex(f[3]), hf)
        auth = localkey.localizeKey(master, engine, hf)
        priv = PRIV[f[2]]().localizeKey(oid, master, engine)
        print(octets(master).hex(), octets(auth).hex(), octets(priv).hex())
    elif f[0] == 'E':
        svc = PRIV[f[1]]()
        counter = int(f[5])
        svc._localInt = counter & 0xffffffff if f[1] in ('des', '3des') else counter
        ct, salt = svc.encryptData(univ.OctetString(bytes.fromhex(f[2])), (int(f[3]), int(f[4]), None),
                                   bytes.fromhex(f[6]))
        print(octets(salt).hex(), octets(ct).hex())
    elif f[0] == 'D':
        svc = PRIV[f[1]]()
        pt = svc.decryptData(univ.OctetString(bytes.fromhex(f[2])),
                             (int(f[3]), int(f[4]), univ.OctetString(bytes.fromhex(f[5]))),
                             univ.OctetString(bytes.fromhex(f[6])))
        print(octets(pt).hex())
    elif f[0] == 'M':
        out = AUTH[f[1]][2]().authenticateOutgoingMsg(univ.OctetString(bytes.fromhex(f[2])), bytes.fromhex(f[3]))
        print(octets(out).hex())
)PY";

// One digest under its type here and under its name in the script's AUTH table; a name that
// differs from the table's key would stop the whole Python batch.
struct AuthInfo {
    A type;
    const char* name;
    std::size_t keyLength;  // the digest size: the localized key's length
};
const AuthInfo kAuthInfos[] = {{A::satMd5, "md5", 16},       {A::satSha1, "sha1", 20},     {A::satSha224, "sha224", 28},
                           {A::satSha256, "sha256", 32}, {A::satSha384, "sha384", 48}, {A::satSha512, "sha512", 64}};

// The same pairing for the script's PRIV table. The names ending in c select the Cisco key
// extension, which differs from the other one only in how a short localized key is stretched.
struct PrivInfo {
    P type;
    const char* name;
    // The length of the localized key and not of the cipher key alone: DES takes 8 key bytes and 8
    // for the initial vector, which makes 16, and 3DES takes 24 and 8, which makes 32.
    std::size_t keyLength;
};
const PrivInfo kPrivInfos[] = {{P::sptDes, "des", 16},         {P::spt3Des, "3des", 32},
                           {P::sptAes128, "aes", 16},      {P::sptAes192, "aes192", 24},
                           {P::sptAes192Cisco, "aes192c", 24}, {P::sptAes256, "aes256", 32},
                           {P::sptAes256Cisco, "aes256c", 32}};

struct KeyCase {
    A auth;
    P priv;
    std::string pass;
    TSnmpBytes engine;
    std::string ours;  // master, localized authentication key, localized privacy key
};

// One payload with all that both directions need. The counter is the value before the salt was
// drawn, because the script has to derive the same salt from it.
struct CipherCase {
    P priv;
    const char* name;
    TSnmpBytes key;
    uint32_t boots, time;
    uint64_t counter;
    TSnmpBytes plaintext, salt, ciphertext;
};

struct MacCase {
    A auth;
    TSnmpBytes key, message;
    // Where the zeroed authentication field starts in message; UsmVerifyMac needs it, while the
    // script finds the field by its zeros.
    int64_t offset;
    TSnmpBytes ours;
};

// The first count bytes (all of them when there are fewer).
TSnmpBytes Prefix(const TSnmpBytes& bytes, std::size_t count) {
    return TSnmpBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(count, bytes.size())));
}

// Splits at any run of white space, so an empty value gives no field at all; the callers check the
// number of fields before they index them.
std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

// Cases from a fixed seed; each test sends its own batch to one python3 run.
class SnmpUsmOracle : public ::testing::Test {
protected:
    // The values run from low to 255: with low = 1 the remainder of a division by 255 is 0 to 254,
    // which gives 1 to 255 and no zero byte.
    TSnmpBytes RandomBytes(std::size_t n, uint8_t low) {
        TSnmpBytes b(n);
        for (auto& v : b) v = uint8_t(low + rng_() % (256 - low));
        return b;
    }

    // Each test gets its own fixture and so starts from the seed again, whatever ran before it.
    // One more draw in a test changes all the cases that follow in that test.
    std::mt19937_64 rng_{20261213};
    std::ostringstream input_;
};

TEST_F(SnmpUsmOracle, LocalizedAndExtendedKeysForEveryPair) {
    std::vector<KeyCase> keys;
    for (const AuthInfo& a : kAuthInfos) {
        for (const PrivInfo& p : kPrivInfos) {
            // An engine id of 5 to 32 bytes, since the remainder is 0 to 27; this is the range
            // SNMP allows.
            KeyCase k{a.type, p.type, {}, RandomBytes(5 + rng_() % 28, 0), {}};
            // From 1 to 40 bytes, never empty: the script splits its line at white space, and an
            // empty password would move the engine id into the wrong column.
            const TSnmpBytes pass = RandomBytes(1 + rng_() % 40, 1);
            k.pass.assign(pass.begin(), pass.end());
            const TSnmpBytes master = UsmPasswordToMasterKey(a.type, k.pass);
            // Three hex fields with single blanks between them, just as the script prints them, so
            // the whole line can be compared as one string.
            k.ours = ToHex(master) + " " + ToHex(UsmLocalizeKey(a.type, master, k.engine)) + " " +
                     ToHex(UsmLocalizePrivKey(a.type, p.type, master, k.engine));
            input_ << "K " << a.name << " " << p.name << " " << ToHex(pass) << " " << ToHex(k.engine) << "\n";
            keys.push_back(std::move(k));
        }
    }
    const std::vector<std::string> lines = PythonOutputLines(kScript, input_.str());
    // Answers are matched to cases by position alone, so a lost or extra line has to end the test
    // before lines[i] is read.
    ASSERT_EQ(lines.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i].ours, lines[i]) << "auth " << int(keys[i].auth) << " priv " << int(keys[i].priv);
}

TEST_F(SnmpUsmOracle, EncryptionBothWays) {
    std::vector<CipherCase> ciphers;
    for (const PrivInfo& p : kPrivInfos) {
        // The lengths sit around the block sizes: 8 fills one DES block, 15 and 16 lie at the edge
        // of an AES block, 33 is one byte over two of them, and 200 is 25 DES blocks but 12 and a
        // half AES blocks.
        for (const std::size_t length : {1u, 8u, 15u, 16u, 33u, 200u}) {
            // The shift by 33 leaves 31 bits, so boots and time stay below 2^31 and the casts to
            // int32_t below cannot turn them negative. A braced list is evaluated from left to
            // right, which keeps the order of the draws fixed.
            CipherCase c{p.type, p.name, RandomBytes(p.keyLength, 0), uint32_t(rng_() >> 33), uint32_t(rng_() >> 33),
                         rng_(), RandomBytes(length, 0), {}, {}};
            // UsmNextSalt moves the counter on, so it works on a copy; the E line has to carry the
            // value from before the draw.
            uint64_t counter = c.counter;
            c.salt = UsmNextSalt(counter, c.priv, int32_t(c.boots));
            c.ciphertext = UsmEncrypt(c.priv, c.key, int32_t(c.boots), int32_t(c.time), c.salt, c.plaintext.data(),
                                      int64_t(c.plaintext.size()));
            input_ << "E " << c.name << " " << ToHex(c.key) << " " << c.boots << " " << c.time << " " << c.counter
                   << " " << ToHex(c.plaintext) << "\n";
            // The D line hands our salt and ciphertext to the script, so each case adds two lines
            // to the input and gets two lines back.
            input_ << "D " << c.name << " " << ToHex(c.key) << " " << c.boots << " " << c.time << " " << ToHex(c.salt)
                   << " " << ToHex(c.ciphertext) << "\n";
            ciphers.push_back(std::move(c));
        }
    }
    const std::vector<std::string> lines = PythonOutputLines(kScript, input_.str());
    ASSERT_EQ(lines.size(), 2 * ciphers.size());
    for (std::size_t i = 0; i < ciphers.size(); ++i) {
        const CipherCase& c = ciphers[i];
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.plaintext.size()) + " bytes");
        const std::vector<std::string> enc = Fields(lines[2 * i]);
        ASSERT_EQ(enc.size(), 2u);
        EXPECT_EQ(ToHex(c.salt), enc[0]);
        // The oracle pads more (a whole extra block, or AES to 16 bytes); the stream starts alike.
        const TSnmpBytes theirs = Hex(enc[1]);
        ASSERT_GE(theirs.size(), c.ciphertext.size());
        // For DES our last block can hold padding too, so this also needs the same padding bytes
        // on both sides: a plaintext of 1 byte is compared over the whole block of 8.
        EXPECT_EQ(ToHex(c.ciphertext), ToHex(Prefix(theirs, c.ciphertext.size())));
        // Our decryption of their ciphertext, their decryption of ours.
        const TSnmpBytes mine = UsmDecrypt(c.priv, c.key, int32_t(c.boots), int32_t(c.time), c.salt, theirs.data(),
                                           int64_t(theirs.size()));
        // The decrypted bytes still carry the padding, as the scoped PDU has its own length
        // inside; only the part as long as the plaintext is compared.
        EXPECT_EQ(ToHex(c.plaintext), ToHex(Prefix(mine, c.plaintext.size())));
        EXPECT_EQ(ToHex(c.plaintext), ToHex(Prefix(Hex(lines[2 * i + 1]), c.plaintext.size())));
    }
}

TEST_F(SnmpUsmOracle, AuthenticationParametersForEveryDigest) {
    std::vector<MacCase> macs;
    for (const AuthInfo& a : kAuthInfos) {
        for (const std::size_t length : {60u, 131u, 500u}) {
            // Non-zero bytes around one zero placeholder, which the oracle finds by search.
            MacCase m{a.type, RandomBytes(a.keyLength, 0), RandomBytes(length, 1), 0, {}};
            const auto paramLength = std::size_t(UsmAuthParamLength(a.type));
            // The message has to be longer than the field, or the remainder would have no valid
            // range. The tightest case is SHA-512 with 48 bytes in a message of 60, which leaves
            // offsets 0 to 11.
            m.offset = int64_t(rng_() % (length - paramLength));
            // The field has to be zero before the message is copied to ours and before the MAC is
            // computed, because the digest covers the message with this field zeroed.
            std::fill_n(m.message.begin() + m.offset, paramLength, 0);
            m.ours = m.message;
            const TSnmpBytes mac = UsmComputeMac(a.type, m.key, m.message.data(), int64_t(m.message.size()));
            std::copy(mac.begin(), mac.end(), m.ours.begin() + m.offset);
            input_ << "M " << a.name << " " << ToHex(m.key) << " " << ToHex(m.message) << "\n";
            macs.push_back(std::move(m));
        }
    }
    const std::vector<std::string> lines = PythonOutputLines(kScript, input_.str());
    ASSERT_EQ(lines.size(), macs.size());
    for (std::size_t i = 0; i < macs.size(); ++i) {
        const MacCase& m = macs[i];
        EXPECT_EQ(ToHex(m.ours), lines[i]) << "auth " << int(m.auth);
        TSnmpBytes received = Hex(lines[i]);
        const TSnmpBytes before = received;
        // The bytes come from the script, so this checks our verification against a foreign MAC.
        // The comparison after it makes sure that the received MAC is still in place.
        EXPECT_TRUE(UsmVerifyMac(m.auth, m.key, received.data(), int64_t(received.size()), m.offset,
                                 int64_t(UsmAuthParamLength(m.auth))));
        EXPECT_EQ(received, before);
    }
}

}  // namespace
