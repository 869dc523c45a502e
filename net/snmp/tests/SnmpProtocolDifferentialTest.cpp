// Differential test against pysnmp with pyasn1: our decoder reads a few thousand random
// messages of every version that pysnmp built to the content pysnmp describes, and pysnmp
// reads the random messages our encoder built to the content we put in. One python run per
// direction; messages travel as hexadecimal lines, each with a description of its content
// in a form both sides write.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "net/snmp/Wirelo.Snmp.Protocol.h"
#include "net/snmp/Wirelo.Snmp.Writer.h"

using namespace quenvail::net;
using quenvail::crypto::testsupport::Hex;
using quenvail::crypto::testsupport::PythonOutputLines;
using quenvail::crypto::testsupport::ToHex;

namespace {

// Both directions use this count. The first test also passes it to the python script and expects
// exactly that many lines back, so a change here needs no other edit.
constexpr int kMessages = 3000;

// Standard input: "gen N SEED" (N random messages, each printed as its hex and its
// description) or "parse" followed by one message in hex a line (the description of each,
// or "X ..." when pysnmp cannot read it).
const char* const kOracle = R"PY(
import random, sys
from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import univ
from pysnmp.proto import api, rfc1155, rfc1157, rfc1902, rfc1905
from pysnmp.proto.mpmod.rfc3412 import SNMPv3Message, ScopedPDU
from pysnmp.proto.secmod.rfc3414.service import UsmSecurityParameters

V1 = api.protoModules[api.protoVersion1]
V2 = api.protoModules[api.protoVersion2c]

def unwrap(v):
    while isinstance(v, univ.Choice):
        v = v.getComponent()
    return v

def tlv(v):
    b = encoder.encode(v)
    start = 2 if b[1] < 0x80 else 2 + (b[1] & 0x7F)
    return b[0], b[start:]

def value(v):
    tag, content = tlv(unwrap(v))
    return '%d:%s' % (tag, content.hex())

def pdu_desc(pdus):
    p = unwrap(pdus)
    tag, _ = tlv(p)
    out = ['Q%d' % (tag - 0xA0)]
    if tag == 0xA4:
        out += ['O' + str(p[0]), 'G' + tlv(unwrap(p[1]))[1].hex(), str(int(p[2])), str(int(p[3])), str(int(p[4]))]
        binds = p[5]
    else:
        out += [str(int(p[0])), str(int(p[1])), str(int(p[2]))]
        binds = p[3]
    for vb in binds:
        out.append('%s=%s' % (vb[0], value(vb[1])))
    return out

def describe(m):
    version = int(m[0])
    if version != 3:
        return ' '.join(['V%d' % version, 'C' + bytes(m[1]).hex()] + pdu_desc(m[2]))
    g = m['msgGlobalData']
    usm, _ = decoder.decode(bytes(m['msgSecurityParameters']), asn1Spec=UsmSecurityParameters())
    out = ['V3', 'I%d' % int(g['msgID']), 'M%d' % int(g['msgMaxSize']), 'F%d' % (bytes(g['msgFlags'])[0] & 7),
           'S%d' % int(g['msgSecurityModel']), 'E' + bytes(usm[0]).hex(), 'B%d' % int(usm[1]), 'T%d' % int(usm[2]),
           'U' + bytes(usm[3]).hex(), 'A' + bytes(usm[4]).hex(), 'P' + bytes(usm[5]).hex()]
    data = m['msgData']
    if data.getName() == 'encryptedPDU':
        return ' '.join(out + ['X' + bytes(data.getComponent()).hex()])
    s = data.getComponent()
    return ' '.join(out + ['K' + bytes(s[0]).hex(), 'N' + bytes(s[1]).hex()] + pdu_desc(s[2]))

def rbytes(rng, lo, hi):
    return bytes(rng.randrange(256) for _ in range(rng.randint(lo, hi)))

def roid(rng):
    first = rng.randrange(3)
    second = rng.randrange(40) if first < 2 else rng.choice([rng.randrange(40), rng.randrange(2 ** 32 - 80)])
    arcs = [first, second]
    for _ in range(rng.choice([0, 1, 3, 8, 20, 126]) if rng.random() < 0.1 else rng.randint(0, 12)):
        arcs.append(rng.choice([0, rng.randrange(128), rng.randrange(16384), rng.randrange(2 ** 32)]))
    return univ.ObjectIdentifier(arcs)

def rvalue(rng, v1):
    k = rng.randrange(13 if not v1 else 9)
    i32 = lambda: rng.randint(-2 ** 31, 2 ** 31 - 1)
    u32 = lambda: rng.choice([0, rng.randrange(256), rng.randrange(2 ** 32)])
    if v1:
        return [lambda: univ.Integer(i32()), lambda: univ.OctetString(rbytes(rng, 0, 40)),
                lambda: roid(rng), lambda: rfc1155.IpAddress(rbytes(rng, 4, 4)), lambda: rfc1155.Counter(u32()),
                lambda: rfc1155.Gauge(u32()), lambda: rfc1155.TimeTicks(u32()),
                lambda: rfc1155.Opaque(rbytes(rng, 0, 10)), lambda: univ.Null('')][k]()
    return [lambda: rfc1902.Integer32(i32()), lambda: rfc1902.OctetString(rbytes(rng, 0, rng.choice([8, 40, 300]))),
            lambda: roid(rng), lambda: rfc1902.IpAddress(rbytes(rng, 4, 4)), lambda: rfc1902.Counter32(u32()),
            lambda: rfc1902.Gauge32(u32()), lambda: rfc1902.TimeTicks(u32()),
            lambda: rfc1902.Opaque(rbytes(rng, 0, 10)),
            lambda: rfc1902.Counter64(rng.choice([0, rng.randrange(2 ** 32), rng.randrange(2 ** 64)])),
            lambda: univ.Null(''), lambda: rfc1905.noSuchObject, lambda: rfc1905.noSuchInstance,
            lambda: rfc1905.endOfMibView][k]()

def rpdu(rng, v1):
    mod = V1 if v1 else V2
    kinds = [mod.GetRequestPDU, mod.GetNextRequestPDU, mod.GetResponsePDU if v1 else mod.ResponsePDU,
             mod.SetRequestPDU]
    kinds += [mod.TrapPDU] if v1 else [mod.GetBulkRequestPDU, mod.InformRequestPDU, mod.SNMPv2TrapPDU, mod.ReportPDU]
    p = rng.choice(kinds)()
    binds = [(roid(rng), rvalue(rng, v1)) for _ in range(rng.choice([0, 1, 2, 3, 5, 40]) if rng.random() < 0.2
                                                        else rng.randint(1, 4))]
    kw = dict(verifyConstraints=False, matchTags=False, matchConstraints=False)
    if v1 and isinstance(p, V1.TrapPDU):
        p.setComponentByPosition(0, roid(rng), **kw)
        p.setComponentByPosition(1, rfc1155.NetworkAddress().setComponentByPosition(0, rfc1155.IpAddress(rbytes(rng, 4, 4))), **kw)
        p.setComponentByPosition(2, rng.randrange(7), **kw)
        p.setComponentByPosition(3, rng.randint(-2 ** 31, 2 ** 31 - 1), **kw)
        p.setComponentByPosition(4, rng.randrange(2 ** 32), **kw)
        V1.apiTrapPDU.setVarBinds(p, binds)
    else:
        p.setComponentByPosition(0, rng.randint(-2 ** 31, 2 ** 31 - 1), **kw)
        p.setComponentByPosition(1, rng.randrange(19), **kw)
        p.setComponentByPosition(2, rng.choice([0, rng.randrange(2 ** 31)]), **kw)
        mod.apiPDU.setVarBinds(p, binds)
    return p

def rmessage(rng):
    kind = rng.randrange(4)
    if kind < 2:
        mod = V1 if kind == 0 else V2
        m = mod.Message()
        mod.apiMessage.setDefaults(m)
        mod.apiMessage.setCommunity(m, rbytes(rng, 0, 20))
        mod.apiMessage.setPDU(m, rpdu(rng, kind == 0))
        return m
    priv = kind == 3
    m = SNMPv3Message()
    m['msgVersion'] = 3
    g = m['msgGlobalData']
    g['msgID'] = rng.randrange(2 ** 31)
    g['msgMaxSize'] = rng.choice([484, 65507, rng.randint(484, 2 ** 31 - 1)])
    g['msgFlags'] = bytes([rng.randrange(8) & ~2 | (2 if priv else 0)])
    g['msgSecurityModel'] = 3
    usm = UsmSecurityParameters()
    usm['msgAuthoritativeEngineId'] = rbytes(rng, 0, 32)
    usm['msgAuthoritativeEngineBoots'] = rng.choice([0, rng.randrange(2 ** 31)])
    usm['msgAuthoritativeEngineTime'] = rng.choice([0, rng.randrange(2 ** 31)])
    usm['msgUserName'] = rbytes(rng, 0, 32)
    usm['msgAuthenticationParameters'] = rng.choice([b'', rbytes(rng, 12, 12), rbytes(rng, 0, 48)])
    usm['msgPrivacyParameters'] = rng.choice([b'', rbytes(rng, 8, 8)])
    m['msgSecurityParameters'] = encoder.encode(usm)
    if priv:
        m['msgData']['encryptedPDU'] = rbytes(rng, 0, 200)
    else:
        s = m['msgData']['plaintext']
        s['contextEngineId'] = rbytes(rng, 0, 32)
        s['contextName'] = rbytes(rng, 0, 16)
        p = rpdu(rng, False)
        s['data'].setComponentByType(p.getTagSet(), p, verifyConstraints=False, matchTags=False,
                                     matchConstraints=False, innerFlag=True)
    return m

def decode(wire):
    version = int(api.decodeMessageVersion(wire))
    spec = {0: V1.Message(), 1: V2.Message(), 3: SNMPv3Message()}[version]
    m, rest = decoder.decode(wire, asn1Spec=spec)
    return m

def main():
    lines = sys.stdin.read().split('\n')
    command = lines[0].split()
    out = []
    if command[0] == 'gen':
        rng = random.Random(int(command[2]))
        for _ in range(int(command[1])):
            m = rmessage(rng)
            out.append(encoder.encode(m).hex() + ' ' + describe(m))
    else:
        for line in lines[1:]:
            if not line:
                continue
            try:
                out.append(describe(decode(bytes.fromhex(line))))
            except Exception as e:
                out.append('X ' + type(e).__name__ + ' ' + str(e).replace('\n', ' ')[:200])
    sys.stdout.write('\n'.join(out) + '\n')

main()
)PY";

// Community, user name and context name are strings that hold arbitrary octets, so they are
// compared as hex. A zero byte or a space in them would otherwise break the space-separated
// description.
std::string HexOf(const std::string& text) { return ToHex(TSnmpBytes(text.begin(), text.end())); }

// Mirrors pdu_desc in the script and must change together with it. Each field starts with its own
// space, so the text can be appended to any header part. A v1 trap has no request-id or error
// fields, which is why it gets its own list.
void DescribePdu(std::ostringstream& out, const TWireloSnmpMessage& m) {
    out << " Q" << int(m.PduType);
    if (m.PduType == kSnmpPduTrap)
        out << " O" << m.Enterprise << " G" << ToHex(m.AgentAddress) << ' ' << m.GenericTrap << ' '
            << m.SpecificTrap << ' ' << m.TimeStamp;
    else
        out << ' ' << m.RequestId << ' ' << m.ErrorStatus << ' ' << m.ErrorIndex;
    for (const TWireloSnmpVarBind& b : m.VarBinds) out << ' ' << b.Oid << '=' << int(b.ValueType) << ':' << ToHex(b.Value);
}

// The content in the oracle's form.
std::string Describe(const TWireloSnmpMessage& m) {
    // The letters and their order have to match describe in the script exactly, because the tests
    // compare whole strings.
    std::ostringstream out;
    if (m.Version != TWireloSnmpVersion::svV3) {
        // The description carries the version number found on the wire, which is 0 for v1 and 1
        // for v2c.
        out << (m.Version == TWireloSnmpVersion::svV1 ? "V0" : "V1") << " C" << HexOf(m.Community);
        DescribePdu(out, m);
        return out.str();
    }
    out << "V3 I" << m.MsgId << " M" << m.MsgMaxSize << " F" << int(m.MsgFlags) << " S" << m.SecurityModel << " E"
        << ToHex(m.AuthoritativeEngineId) << " B" << m.EngineBoots << " T" << m.EngineTime << " U"
        << HexOf(m.UserName) << " A" << ToHex(m.AuthParameters) << " P" << ToHex(m.PrivParameters);
    // The script looks at which alternative the message really holds, while this side goes by the
    // privacy flag. The two agree because both generators set that flag exactly when they fill in
    // an encrypted PDU.
    if ((m.MsgFlags & kSnmpFlagPriv) != 0) {
        out << " X" << ToHex(m.EncryptedPdu);
    } else {
        // In SNMPv3 the context fields sit beside the PDU inside the scoped PDU, so they are
        // readable only when nothing is encrypted.
        out << " K" << ToHex(m.ContextEngineId) << " N" << HexOf(m.ContextName);
        DescribePdu(out, m);
    }
    return out.str();
}

// Random messages within what pysnmp's types allow (non-negative msgID, error-index and
// engine counters, msgMaxSize of at least 484, names of at most 32 octets).
class Generator {
public:
    // A fixed seed repeats the same messages on each run with the same standard library. Each draw
    // moves the one shared engine on, so adding or removing a draw changes every message that
    // follows it.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    TWireloSnmpMessage Message() {
        TWireloSnmpMessage m;
        // Four equally likely kinds, as in rmessage of the script: 0 is v1, 1 is v2c, 2 is v3 in
        // plain text and 3 is v3 with an encrypted PDU.
        const int kind = Below(4);
        m.Version = kind == 0 ? TWireloSnmpVersion::svV1 : kind == 1 ? TWireloSnmpVersion::svV2c : TWireloSnmpVersion::svV3;
        const bool v1 = kind == 0;
        if (kind < 2) m.Community = Text(0, 20);
        if (kind >= 2) {
            m.MsgId = NonNegative();
            // Half of the messages use 65507. The others reach at most 484 + (0x7FFFFFFF - 484 -
            // 1) = 0x7FFFFFFE, so the sum cannot overflow an int.
            m.MsgMaxSize = Below(2) == 0 ? 65507 : 484 + Below(0x7FFFFFFF - 484);
            // The random privacy bit is dropped and set again from the kind, because the flag must
            // agree with what the message carries. A draw of 7 becomes 5 for kind 2 and stays 7
            // for kind 3.
            m.MsgFlags = static_cast<uint8_t>((Below(8) & ~kSnmpFlagPriv) | (kind == 3 ? kSnmpFlagPriv : 0));
            m.AuthoritativeEngineId = Bytes(0, 32);
            m.EngineBoots = NonNegative();
            m.EngineTime = NonNegative();
            m.UserName = Text(0, 32);
            m.AuthParameters = Below(2) == 0 ? Bytes(12, 12) : Bytes(0, 48);
            m.PrivParameters = Bytes(0, 8);
            // An encrypted message ends here. Its context and PDU would travel inside the
            // encrypted bytes, so the fields stay empty and are not described either.
            if (kind == 3) {
                m.EncryptedPdu = Bytes(0, 200);
                return m;
            }
            m.ContextEngineId = Bytes(0, 32);
            m.ContextName = Text(0, 16);
        }
        Pdu(m, v1);
        return m;
    }

private:
    // Gives 0 to n - 1. The distribution needs its lower bound not above its upper one, so n must
    // be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Reinterprets 32 random bits as signed, so about half of the values are negative and exercise
    // the sign handling of INTEGER.
    int32_t Int32() { return static_cast<int32_t>(rng_()); }
    // Dropping one bit leaves 31, so the largest result is 0xFFFFFFFF >> 1 = 0x7FFFFFFF and the
    // sign bit is never set.
    int32_t NonNegative() { return static_cast<int32_t>(rng_() >> 1); }
    // A third of the values are 0 and a third lie below 256. Uniform draws alone would hardly ever
    // produce the short encodings.
    uint64_t Unsigned(int bits) {
        const uint64_t v = (uint64_t{rng_()} << 32) | rng_();
        const int pick = Below(3);
        // Shifting a 64-bit one by 64 is undefined, so the full width gets its mask directly. For
        // 32 bits the mask is 0xFFFFFFFF.
        const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        return pick == 0 ? 0 : pick == 1 ? (v & 0xFF) : (v & mask);
    }
    // Both bounds are included: Bytes(12, 12) asks Below(1), which is 0, and gives 12 bytes, while
    // Bytes(0, 48) may be empty.
    TSnmpBytes Bytes(int lo, int hi) {
        TSnmpBytes out(static_cast<size_t>(lo + Below(hi - lo + 1)));
        for (uint8_t& b : out) b = static_cast<uint8_t>(rng_());
        return out;
    }
    // The string takes raw bytes, zeros and values above 127 included. Building it from a range
    // rather than a C string keeps the bytes after a zero.
    std::string Text(int lo, int hi) {
        const TSnmpBytes b = Bytes(lo, hi);
        return std::string(b.begin(), b.end());
    }
    // Builds a text that the encoder must accept, so the limits on the first two arcs and on the
    // arc count are kept here.
    std::string Oid() {
        const uint32_t first = static_cast<uint32_t>(Below(3));
        // Under 0 and 1 the second arc must stay below 40. Under 2 it may be large, but 80 is
        // added to it on the wire: the modulus is 4294967216, so the largest arc is 4294967215,
        // and 80 more makes 2^32 - 1, the last value that fits a sub-identifier.
        const uint32_t second = first < 2 || Below(2) == 0 ? static_cast<uint32_t>(Below(40))
                                                          : static_cast<uint32_t>(rng_() % (0xFFFFFFFFu - 79));
        std::string text = std::to_string(first) + "." + std::to_string(second);
        // One OID in ten takes an extreme length. With the two leading arcs, 126 more make 128,
        // the most the codec accepts. The others get 0 to 11 further arcs.
        const int extra = Below(10) == 0 ? std::vector<int>{0, 1, 20, 126}[static_cast<size_t>(Below(4))] : Below(12);
        for (int i = 0; i < extra; ++i) {
            const uint32_t r = rng_();
            // The four candidates cover the encoded sizes: 0 and seven bits take one byte,
            // fourteen bits take up to two, and a full 32-bit value takes up to five.
            const uint32_t arc = std::vector<uint32_t>{0, r & 0x7F, r & 0x3FFF, r}[static_cast<size_t>(Below(4))];
            text += "." + std::to_string(arc);
        }
        return text;
    }
    // Content bytes through the encoder's own number forms.
    static TSnmpBytes Content(TSnmpWriter& w) {
        // Take returns a whole element, and the first two bytes dropped are its tag and length.
        // That holds for a single element with less than 128 content bytes; a number has at most
        // nine.
        TSnmpBytes b = w.Take();
        return TSnmpBytes(b.begin() + 2, b.end());
    }
    TSnmpBytes SignedContent(int64_t v) {
        TSnmpWriter w;
        w.Integer(v);
        return Content(w);
    }
    TSnmpBytes UnsignedContent(uint64_t v) {
        TSnmpWriter w;
        // The tag is arbitrary, since Content cuts it off again.
        w.Unsigned(0, v);
        return Content(w);
    }
    // Chooses a type the version knows, then content that is valid for it. Counter64 (70) and the
    // exceptions 128 to 130 came with v2, so v1 leaves them out.
    void Value(TWireloSnmpVarBind& b, bool v1) {
        static const uint8_t kV1Types[] = {2, 4, 5, 6, 64, 65, 66, 67, 68};
        static const uint8_t kV2Types[] = {2, 4, 5, 6, 64, 65, 66, 67, 68, 70, 128, 129, 130};
        // The bounds 9 and 13 are the lengths of the two tables. They have to follow when a type
        // is added.
        b.ValueType = v1 ? kV1Types[Below(9)] : kV2Types[Below(13)];
        switch (b.ValueType) {
            case 2: b.Value = SignedContent(Int32()); break;
            // The 300 limit yields strings over 255 bytes, whose length needs the form with two
            // length bytes, and it lengthens the enclosing elements too.
            case 4: b.Value = Bytes(0, std::vector<int>{8, 40, 300}[static_cast<size_t>(Below(3))]); break;
            case 6: {
                // The value of an OID binding is held as encoded bytes, not as text, so the
                // generated text is converted here.
                const bool ok = OidTextToBytes(Oid(), b.Value);
                EXPECT_TRUE(ok);
                break;
            }
            case 64: b.Value = Bytes(4, 4); break;
            // These three are unsigned. A value with its top bit set takes five content bytes,
            // such as 00ffffffff for 2^32 - 1.
            case 65: case 66: case 67: b.Value = UnsignedContent(Unsigned(32)); break;
            case 68: b.Value = Bytes(0, 10); break;
            case 70: b.Value = UnsignedContent(Unsigned(64)); break;
            default: break;  // NULL and the exceptions carry nothing
        }
    }
    void Pdu(TWireloSnmpMessage& m, bool v1) {
        // Number 4 is missing because it is the v1 trap. A v2c or v3 message therefore never
        // enters the trap branch below, while v1 draws from 0 to 4 and can.
        static const uint8_t kV2Pdus[] = {0, 1, 2, 3, 5, 6, 7, 8};
        m.PduType = v1 ? static_cast<uint8_t>(Below(5)) : kV2Pdus[Below(8)];
        if (m.PduType == kSnmpPduTrap) {
            m.Enterprise = Oid();
            m.AgentAddress = Bytes(4, 4);
            m.GenericTrap = Below(7);
            m.SpecificTrap = Int32();
            m.TimeStamp = rng_();
        } else {
            m.RequestId = Int32();
            // Error-status runs from 0 to 5 in v1 and to 18 in v2. In a GetBulk these two
            // positions carry non-repeaters and max-repetitions, but both sides describe them in
            // the same way.
            m.ErrorStatus = Below(v1 ? 6 : 19);
            m.ErrorIndex = Below(2) == 0 ? 0 : NonNegative();
        }
        // One message in five draws from the special counts, which include an empty list and a
        // long one of 40. The rest hold one to four bindings.
        const int count = Below(5) == 0 ? std::vector<int>{0, 1, 2, 3, 5, 40}[static_cast<size_t>(Below(6))] : 1 + Below(4);
        for (int i = 0; i < count; ++i) {
            TWireloSnmpVarBind b;
            b.Oid = Oid();
            Value(b, v1);
            m.VarBinds.push_back(std::move(b));
        }
    }

    std::mt19937 rng_;
};

TEST(SnmpProtocolDifferentialTest, WeDecodeWhatPysnmpEncodes) {
    // The script prints its output in one write at the end, so an exception while it generates
    // leaves no lines at all and the size check below reports it.
    const std::vector<std::string> lines = PythonOutputLines(kOracle, "gen " + std::to_string(kMessages) + " 20261213\n");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kMessages));
    int failures = 0;
    for (const std::string& line : lines) {
        // The hex has no spaces, so the first space ends it. The description after it contains
        // spaces of its own and is taken whole.
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const TSnmpBytes wire = Hex(line.substr(0, space));
        TWireloSnmpMessage m;
        const TSnmpDecodeResult r = m.Decode(wire);
        // A decode error does not stop the test here, so the description and the bytes are still
        // compared and show how far the results differ.
        EXPECT_EQ(r, TSnmpDecodeKind::Ok) << r << "\n" << line;
        EXPECT_EQ(Describe(m), line.substr(space + 1)) << line.substr(0, space);
        // Encoding what we read gives pysnmp's bytes back: both write the shortest forms.
        if (m.Version == TWireloSnmpVersion::svV3 && m.AuthOffset >= 0) {
            // The offset must point at the first content byte of the authentication parameters.
            // This is checked before the call to Encode below, because Encode sets AuthOffset
            // itself and would replace the value the decoder found.
            EXPECT_EQ(ToHex(TSnmpBytes(wire.begin() + m.AuthOffset, wire.begin() + m.AuthOffset +
                                                                        static_cast<std::ptrdiff_t>(m.AuthParameters.size()))),
                      ToHex(m.AuthParameters));
        }
        EXPECT_EQ(ToHex(m.Encode()), line.substr(0, space));
        // HasFailure stays true once a check in this test has failed, so counting starts at the
        // first failing message and the loop ends five messages later.
        if (::testing::Test::HasFailure() && ++failures > 5) break;
    }
}

TEST(SnmpProtocolDifferentialTest, PysnmpDecodesWhatWeEncode) {
    Generator gen(0x5eed5);
    std::vector<std::string> expected;
    // The script skips the command line and any empty line, so the newline after the last message
    // adds no result.
    std::string input = "parse\n";
    for (int i = 0; i < kMessages; ++i) {
        TWireloSnmpMessage m = gen.Message();
        const TSnmpBytes wire = m.Encode();
        expected.push_back(Describe(m));
        input += ToHex(wire) + "\n";
        // Our own decoder agrees as well.
        TWireloSnmpMessage d;
        // A message our own decoder cannot read ends the test before python is started.
        ASSERT_EQ(d.Decode(wire), TSnmpDecodeKind::Ok);
        ASSERT_EQ(Describe(d), expected.back());
        ASSERT_EQ(d.AuthOffset, m.AuthOffset);
    }
    // A message that pysnmp cannot read still gives one line, starting with X. Line i therefore
    // always belongs to message i, and as descriptions start with V the comparison below fails for
    // it.
    const std::vector<std::string> lines = PythonOutputLines(kOracle, input);
    ASSERT_EQ(lines.size(), expected.size());
    int failures = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]) << "message " << i;
        // Here only messages that differ are counted, and the sixth ends the loop.
        if (lines[i] != expected[i] && ++failures > 5) break;
    }
}

}  // namespace
