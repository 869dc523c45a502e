// Records against python3-cryptography, both ways, in one python3 run: python opens our
// records with its own AEAD, CBC and HMAC code and builds its own records from the same keys
// and plaintexts, which ours open. Where the record is fully determined (AEAD nonces from
// the sequence number, TLS 1.0 CBC with the shortest padding) the bytes must match too.
// Python's records also take the freedoms a peer has: random explicit GCM nonces and the
// longest CBC padding.

#include "crypto/tls/tests/RecordLayerTestSupport.h"

#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;
using crypto::testsupport::Hex;
using crypto::testsupport::PythonOutputLines;
using crypto::testsupport::ToHex;
using V = TWireloTlsVersion;

// Input: "conn <id> <kind> <version> <key> <iv> <mac key> <mac hash>", then per record
// "rec <id> <type> <plaintext> <our record>" in sequence order ("-" for empty bytes).
// Output per record: "<id> <type> <plaintext python opened> <python's record>".
constexpr const char* kPeer = R"PY(
import hashlib, hmac, os, sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM, ChaCha20Poly1305
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:  # releases before 43 keep it among the usual algorithms
    TripleDES = algorithms.TripleDES

def unhex(s): return b'' if s == '-' else bytes.fromhex(s)
def seq8(n): return n.to_bytes(8, 'big')
def u16(n): return n.to_bytes(2, 'big')
def header(t, v, n): return bytes([t]) + u16(v) + u16(n)

class Conn:
    def __init__(self, kind, version, key, iv, mackey, machash):
        self.kind, self.version, self.key, self.iv, self.mackey = kind, version, key, iv, mackey
        self.machash = None if machash == '-' else getattr(hashlib, machash)
        self.wseq = self.rseq = 0
        self.wiv = self.riv = iv  # TLS 1.0 CBC chains
        self.bs = 8 if len(key) == 24 else 16

    def aead(self):
        return ChaCha20Poly1305(self.key) if self.kind.endswith('chacha') else AESGCM(self.key)

    def xnonce(self, s):
        return bytes(a ^ b for a, b in zip(self.iv, bytes(4) + seq8(s)))

    def mac(self, s, t, data):
        return hmac.new(self.mackey, seq8(s) + bytes([t]) + u16(self.version) + u16(len(data)) + data,
                        self.machash).digest()

    def cbc(self, iv, data, encrypt):
        algorithm = TripleDES(self.key) if len(self.key) == 24 else algorithms.AES(self.key)
        c = Cipher(algorithm, modes.CBC(iv))
        op = c.encryptor() if encrypt else c.decryptor()
        return op.update(data) + op.finalize()

    def protect(self, t, data):
        s = self.wseq
        self.wseq += 1
        if self.kind.startswith('tls13'):
            inner = data + bytes([t])
            ad = header(23, 0x0303, len(inner) + 16)
            return ad + self.aead().encrypt(self.xnonce(s), inner, ad)
        ad = seq8(s) + bytes([t]) + u16(0x0303) + u16(len(data))
        if self.kind == 'tls12chacha':
            sealed = self.aead().encrypt(self.xnonce(s), data, ad)
            return header(t, 0x0303, len(sealed)) + sealed
        if self.kind == 'tls12gcm':
            explicit = seq8(s) if s % 2 == 0 else os.urandom(8)
            sealed = explicit + self.aead().encrypt(self.iv + explicit, data, ad)
            return header(t, 0x0303, len(sealed)) + sealed
        macked = data + self.mac(s, t, data)
        pad = self.bs - len(macked) % self.bs - 1
        if self.version != 0x0301 and s % 2 == 1:
            pad += self.bs * ((255 - pad) // self.bs)
        body = macked + bytes([pad]) * (pad + 1)
        if self.version == 0x0301:
            fragment = self.cbc(self.wiv, body, True)
            self.wiv = fragment[-self.bs:]
        else:
            iv = os.urandom(self.bs)
            fragment = iv + self.cbc(iv, body, True)
        return header(t, self.version, len(fragment)) + fragment

    def unprotect(self, record):
        t, v, n, fragment = record[0], int.from_bytes(record[1:3], 'big'), int.from_bytes(record[3:5], 'big'), record[5:]
        assert n == len(fragment) and v == (0x0303 if self.kind.startswith('tls13') else self.version)
        s = self.rseq
        self.rseq += 1
        if self.kind.startswith('tls13'):
            assert t == 23
            inner = self.aead().decrypt(self.xnonce(s), fragment, record[:5]).rstrip(b'\0')
            return inner[-1], inner[:-1]
        if self.kind == 'tls12chacha':
            ad = seq8(s) + bytes([t]) + u16(v) + u16(n - 16)
            return t, self.aead().decrypt(self.xnonce(s), fragment, ad)
        if self.kind == 'tls12gcm':
            assert fragment[:8] == seq8(s), 'explicit nonce is not the sequence number'
            ad = seq8(s) + bytes([t]) + u16(v) + u16(n - 24)
            return t, self.aead().decrypt(self.iv + fragment[:8], fragment[8:], ad)
        if self.version == 0x0301:
            body = self.cbc(self.riv, fragment, False)
            self.riv = fragment[-self.bs:]
        else:
            body = self.cbc(fragment[:self.bs], fragment[self.bs:], False)
        pad = body[-1]
        assert body[-pad - 1:] == bytes([pad]) * (pad + 1), 'bad padding'
        assert pad < self.bs, 'padding is not the shortest'
        end = len(body) - pad - 1 - len(self.mackey)
        content, mac = body[:end], body[end:len(body) - pad - 1]
        assert hmac.compare_digest(mac, self.mac(s, t, content)), 'bad MAC'
        return t, content

conns = {}
for line in sys.stdin:
    f = line.split()
    if f[0] == 'conn':
        conns[f[1]] = Conn(f[2], int(f[3], 16), unhex(f[4]), unhex(f[5]), unhex(f[6]), f[7])
        continue
    c = conns[f[1]]
    try:
        t, opened = c.unprotect(unhex(f[4]))
        opened_text = '%d %s' % (t, opened.hex() or '-')
    except Exception as e:
        opened_text = 'failed ' + repr(e).replace(' ', '_')
    print(f[1], opened_text, c.protect(int(f[2]), unhex(f[3])).hex())
)PY";

// One row is one connection. The id ties its conn and rec lines together in the script and is the
// key of both maps in the test, so two rows must not share one: the second would replace the first
// one's keys and add to its records.
struct Direction {
    const char* id;
    // Chooses the branch in the script's Conn: a tls13 prefix or the exact names tls12chacha and
    // tls12gcm pick the AEAD framing, a chacha ending picks the AEAD, and other text falls through
    // to CBC with HMAC.
    const char* kind;
    uint16_t suite;
    TWireloTlsVersion version;
    // Whether python's record must equal ours: always, on even records only, or never.
    enum { Always, EvenRecords, Never } sameBytes;
};

// sameBytes follows from what the script does with its own records. For tls12gcm it takes the
// sequence number as explicit nonce when that is even and eight random bytes when it is odd. CBC
// above TLS 1.0 gets a random IV per record, so those bytes differ throughout. The remaining kinds
// have no free choice: TLS 1.0 chains its IV, and there the script keeps the padding shortest.
const Direction kDirections[] = {
    {"gcm128", "tls12gcm", 0xC02F, V::tvTls12, Direction::EvenRecords},
    {"gcm256", "tls12gcm", 0x009D, V::tvTls12, Direction::EvenRecords},
    {"chacha", "tls12chacha", 0xCCA8, V::tvTls12, Direction::Always},
    {"cbc_sha256", "cbc", 0x003C, V::tvTls12, Direction::Never},
    {"cbc_sha384", "cbc", 0xC028, V::tvTls12, Direction::Never},
    {"cbc_3des_11", "cbc", 0xC012, V::tvTls11, Direction::Never},
    {"cbc_tls10", "cbc", 0x002F, V::tvTls10, Direction::Always},
    {"cbc_3des_10", "cbc", 0x000A, V::tvTls10, Direction::Always},
    {"tls13_aes256", "tls13aes", 0x1302, V::tvTls13, Direction::Always},
    {"tls13_chacha", "tls13chacha", 0x1303, V::tvTls13, Direction::Always},
};

// The result is looked up with getattr on hashlib, so it must be an attribute name there or "-"
// for no MAC. "?" is neither: the lookup would raise outside the script's try block and end the
// whole run, not just one record.
const char* MacHashName(const TWireloTlsCipherSuiteParams& params) {
    if (!params.IsCbc) return "-";
    switch (params.MacHash) {
        case TWireloCryptoHashAlgorithm::haSHA1: return "sha1";
        case TWireloCryptoHashAlgorithm::haSHA256: return "sha256";
        case TWireloCryptoHashAlgorithm::haSHA384: return "sha384";
        default: return "?";
    }
}

// The script splits its input on whitespace and the test reads the output with >>, so an empty
// field would vanish and shift those after it. The dash holds its place, and unhex turns it back
// into no bytes.
std::string HexOrDash(const TBytes& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }

struct Sent {
    uint8_t type;
    TBytes plaintext, record;
};

TEST(RecordLayerInterop, RecordsOpenBothWaysWithPython) {
    // Eight records per connection use sequence numbers 0 to 7, so the script's even and odd
    // choices both occur. Example for cbc_sha256 at index 3: 16 bytes and a 32-byte MAC make 48,
    // the shortest padding value is 15, and as 3 is odd the script adds 16 * 15 to reach 255.
    const std::vector<std::size_t> sizes = {0, 1, 15, 16, 100, 255, 1000, 16384};
    std::map<std::string, TrafficKeys> keys;
    std::map<std::string, std::vector<Sent>> sent;
    std::ostringstream input;
    for (const Direction& d : kDirections) {
        const TWireloTlsCipherSuiteParams params = SuiteParams(d.suite, d.version);
        // k refers to the map's own element, which later insertions into a std::map leave in
        // place. The keys stay there because the second loop builds the reader from them.
        const TrafficKeys& k = keys[d.id] = RandomKeys(params);
        // std::hex covers the version alone: the script parses that field in base 16 but the
        // record type further down in base 10, so std::dec has to come back before the rec lines
        // are written.
        input << "conn " << d.id << ' ' << d.kind << ' ' << std::hex << TlsVersionToWire(d.version) << std::dec
              << ' ' << ToHex(k.key) << ' ' << HexOrDash(k.iv) << ' ' << HexOrDash(k.macKey) << ' '
              << MacHashName(params) << '\n';
        // One writer serves all records of the connection, since its sequence number, and for TLS
        // 1.0 its IV, must advance in step with the rseq and riv the script keeps.
        const auto writer = MakeProtection(params, k);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            Sent record{uint8_t(21 + i % 3), GenerateRandomBytes(int64_t(sizes[i])), {}};
            writer->Protect(record.record, record.type, record.plaintext);
            input << "rec " << d.id << ' ' << int(record.type) << ' ' << HexOrDash(record.plaintext) << ' '
                  << ToHex(record.record) << '\n';
            sent[d.id].push_back(record);
        }
    }
    // The script answers each rec line with one output line and conn lines with none, so the
    // answers come in input order and are matched by position below.
    const std::vector<std::string> lines = PythonOutputLines(kPeer, input.str());

    std::size_t line = 0;
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.id);
        const auto reader = MakeProtection(SuiteParams(d.suite, d.version), keys[d.id]);
        for (std::size_t i = 0; i < sent[d.id].size(); ++i, ++line) {
            SCOPED_TRACE(i);
            const Sent& ours = sent[d.id][i];
            // Stops the test before lines[line] could read past the end when the script printed
            // too little.
            ASSERT_LT(line, lines.size());
            std::istringstream fields(lines[line]);
            std::string id, type, opened, theirs;
            // When python cannot open our record, the type field reads "failed" and opened holds
            // the exception text, its spaces replaced so that it stays one field. The type check
            // then fails and prints that text, while theirs is still the fourth field.
            fields >> id >> type >> opened >> theirs;
            ASSERT_EQ(id, d.id);
            EXPECT_EQ(type, std::to_string(ours.type)) << opened;
            EXPECT_EQ(opened, HexOrDash(ours.plaintext));
            const TBytes pythonRecord = Hex(theirs);
            // i equals the sequence number of the record. Inequality is asserted as well, which
            // shows that the script's random nonce or IV was really in play: for gcm128, records
            // 0, 2, 4 and 6 must match and 1, 3, 5 and 7 must differ.
            if (d.sameBytes == Direction::Always || (d.sameBytes == Direction::EvenRecords && i % 2 == 0))
                EXPECT_EQ(theirs, ToHex(ours.record));
            else
                EXPECT_NE(theirs, ToHex(ours.record));
            const auto [innerType, plaintext] = Open(*reader, pythonRecord);
            EXPECT_EQ(innerType, ours.type);
            EXPECT_EQ(plaintext, ours.plaintext);
        }
    }
    EXPECT_EQ(line, lines.size());
}

}  // namespace
}  // namespace quenvail::crypto::tls
