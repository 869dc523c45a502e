// The TLS 1.0 to 1.2 key schedule: the master secret with and without the extended master
// secret, the key block cut into its six parts, and the Finished values, each against the
// openssl command line's TLS1-PRF; the version dispatch of the PRF and the handshake hash;
// and the premaster secret of every key exchange: X25519 from the published trace's keys,
// P-256 and P-384 against the other side's computation, finite-field DH against python3's
// pow() in the RFC 7919 ffdhe2048 group and in a small group where leading zero bytes are
// common, RSA's 48 bytes behind 03 03, and the refusals.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tls/tests/KeysTestSupport.h"
#include "crypto/tls/tests/TlsTraceSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::Concat;
using crypto::testsupport::Hex;
using crypto::testsupport::PythonOutputLines;
using crypto::testsupport::Text;
using crypto::testsupport::ToHex;
using testsupport::KdfCall;
using testsupport::RandomBytes;
using testsupport::RunOpensslKdf;
using testsupport::Tls1PrfCall;
using testsupport::TlsErrorInfo;
using testsupport::TlsErrorOf;
using HA = TWireloCryptoHashAlgorithm;
using V = TWireloTlsVersion;

// Returns the parameters of a suite the test relies on being known. An unknown pairing of suite
// and version is reported with the suite's number in decimal, and the caller still goes on with
// whatever params holds.
TWireloTlsCipherSuiteParams Suite(uint16_t suite, V version) {
    TWireloTlsCipherSuiteParams params;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros leave with a bare return and so
    // cannot stand in a function that returns a value.
    EXPECT_TRUE(GetCipherSuiteParams(suite, version, params)) << suite;
    return params;
}

// The openssl digest of the PRF that a version and suite hash use.
const char* PrfDigest(V version, HA prfHash) {
    // Before TLS 1.2 the PRF is fixed, so the suite hash is ignored: TLS 1.1 with haSHA256 still
    // gives "MD5-SHA1". Callers pass only 1.0 to 1.2; any other version would land here too.
    if (version != V::tvTls12) return "MD5-SHA1";
    return prfHash == HA::haSHA384 ? "SHA2-384" : "SHA2-256";
}

// All openssl calls are collected first and run as one batch, then the code under test is compared
// with the answers by index. The arrays cases, inputs and expected must therefore stay in the same
// order.
TEST(KeysLegacyScheduleTest, MasterSecretEqualsOpensslPrf) {
    // The fixed seed gives the same inputs on each run, so a failing case number can be
    // reproduced. Adding or reordering draws changes the inputs of the cases after them.
    std::mt19937_64 rng(0x7153'0101);
    struct Case {
        V version;
        HA prfHash;
        bool extended;
    };
    // Both seed forms run under TLS 1.2 and under the older versions, and SHA-384 gets a case of
    // its own. The hash given for 1.0 and 1.1 must have no effect on the result.
    const Case cases[] = {{V::tvTls12, HA::haSHA256, false}, {V::tvTls12, HA::haSHA384, true},
                          {V::tvTls12, HA::haSHA256, true},  {V::tvTls11, HA::haSHA256, false},
                          {V::tvTls10, HA::haSHA256, true},  {V::tvTls10, HA::haSHA256, false}};
    struct Inputs {
        TBytes premaster, sessionHash, clientRandom, serverRandom;
    };
    std::vector<Inputs> inputs;
    std::vector<KdfCall> calls;
    for (const Case& c : cases) {
        // The session hash is as long as the handshake hash of the version: 32 or 48 bytes under
        // TLS 1.2, and 36 before it, MD5's 16 bytes followed by SHA-1's 20. Braced initializers
        // are evaluated left to right, so the order of the random draws is fixed.
        Inputs in{RandomBytes(rng, c.version == V::tvTls12 ? 32 : 48),
                  RandomBytes(rng, c.version == V::tvTls12 ? std::size_t(HashLength(c.prfHash)) : 36),
                  RandomBytes(rng, 32), RandomBytes(rng, 32)};
        // openssl takes label and seed as one value, so the label is put in front here. The
        // client's random comes first for the master secret, while the key block below puts the
        // server's first.
        const TBytes seed = c.extended ? Concat({Text("extended master secret"), in.sessionHash})
                                       : Concat({Text("master secret"), in.clientRandom, in.serverRandom});
        calls.push_back(Tls1PrfCall(PrfDigest(c.version, c.prfHash), in.premaster, seed, 48));
        // The move comes last because the openssl call above still reads the premaster from in.
        inputs.push_back(std::move(in));
    }
    const std::vector<TBytes> expected = RunOpensslKdf(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Inputs& in = inputs[i];
        const TBytes master = ComputeMasterSecret(c.version, c.prfHash, in.premaster, c.extended, in.sessionHash,
                                                  in.clientRandom, in.serverRandom);
        EXPECT_EQ(ToHex(master), ToHex(expected[i])) << "case " << i;
        // With the extended master secret the randoms do not enter; without it they do.
        const TBytes otherRandoms = ComputeMasterSecret(c.version, c.prfHash, in.premaster, c.extended,
                                                        in.sessionHash, in.serverRandom, in.clientRandom);
        // The second call swaps the two randoms. That changes the seed only in the form without
        // the extended master secret, so the results must be equal exactly when c.extended is
        // true.
        EXPECT_EQ(otherRandoms == master, c.extended) << "case " << i;
    }
}

// Takes one long PRF output from openssl and cuts it by hand at the lengths in the table, so that
// a swapped pair of keys or a wrong part length in ComputeKeyBlock shows up as a difference.
TEST(KeysLegacyScheduleTest, KeyBlockIsCutInTheDocumentedOrder) {
    std::mt19937_64 rng(0x7153'0102);
    struct Case {
        uint16_t suite;
        V version;
        int macLength, keyLength, ivLength;  // per side, as the record layer needs them
    };
    // The lengths are written out rather than read from the suite parameters, which keeps the
    // expected cuts independent of the code under test. Suite 0x002F appears twice because the
    // version alone changes its IV length from 16 to 0.
    const Case cases[] = {
        {0x002F, V::tvTls10, 20, 16, 16},  // AES-128-CBC under 1.0: the first IVs come from the block
        {0x000A, V::tvTls10, 20, 24, 8},   // 3DES under 1.0: 8-byte IVs
        {0x002F, V::tvTls12, 20, 16, 0},   // CBC under 1.2: explicit IVs, none here
        {0x000A, V::tvTls11, 20, 24, 0},   // CBC under 1.1
        {0xC028, V::tvTls12, 48, 32, 0},   // SHA-384 MAC and PRF
        {0xC030, V::tvTls12, 0, 32, 4},    // AES-256-GCM: no MAC keys, 4-byte salts
        {0xCCA8, V::tvTls12, 0, 32, 12},   // ChaCha20-Poly1305: 12-byte IVs
    };
    // One master secret and one pair of randoms serve all the cases; the blocks differ only
    // through the PRF digest and the length asked for.
    const TBytes master = RandomBytes(rng, 48);
    const TBytes clientRandom = RandomBytes(rng, 32);
    const TBytes serverRandom = RandomBytes(rng, 32);
    std::vector<KdfCall> calls;
    for (const Case& c : cases) {
        const TWireloTlsCipherSuiteParams params = Suite(c.suite, c.version);
        // The server's random comes first in this seed, the reverse of the master secret. The
        // length covers both sides: the first case needs 2 * (20 + 16 + 16) = 104 bytes,
        // AES-256-GCM needs 2 * (0 + 32 + 4) = 72.
        calls.push_back(Tls1PrfCall(PrfDigest(c.version, params.PrfHash), master,
                                    Concat({Text("key expansion"), serverRandom, clientRandom}),
                                    2 * (c.macLength + c.keyLength + c.ivLength)));
    }
    const std::vector<TBytes> expected = RunOpensslKdf(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TWireloTlsKeyBlock keys = ComputeKeyBlock(Suite(c.suite, c.version), master, clientRandom, serverRandom);
        const std::string block = ToHex(expected[i]);
        std::size_t at = 0;
        // Cuts the next part off the hex text and moves on, two characters for each byte, so a
        // 20-byte MAC key takes 40. A length of 0 gives an empty string, which matches an empty
        // key, and substr accepts that even at the very end of the block.
        const auto next = [&](int length) {
            const std::string part = block.substr(at, std::size_t(length) * 2);
            at += std::size_t(length) * 2;
            return part;
        };
        SCOPED_TRACE("suite " + std::to_string(c.suite) + ", case " + std::to_string(i));
        // These six lines must keep their order, since each call of next starts where the previous
        // one stopped: both MAC keys, both cipher keys, both IVs, with the client's first in each
        // pair.
        EXPECT_EQ(ToHex(keys.ClientMacKey), next(c.macLength));
        EXPECT_EQ(ToHex(keys.ServerMacKey), next(c.macLength));
        EXPECT_EQ(ToHex(keys.ClientKey), next(c.keyLength));
        EXPECT_EQ(ToHex(keys.ServerKey), next(c.keyLength));
        EXPECT_EQ(ToHex(keys.ClientIv), next(c.ivLength));
        EXPECT_EQ(ToHex(keys.ServerIv), next(c.ivLength));
        // Nothing of openssl's output may be left over. In the first case the cursor ends at 208
        // characters for 104 bytes.
        EXPECT_EQ(at, block.size());
    }
}

// First pins which transcript hash each version uses, then feeds that hash into the Finished
// computation on both sides. The second half relies on the first, because openssl is given the
// value TlsHandshakeHash returns.
TEST(KeysLegacyScheduleTest, FinishedAndHandshakeHashFollowTheVersion) {
    std::mt19937_64 rng(0x7153'0103);
    TWireloTlsTranscript transcript;
    // Each message carries the handshake header of a type byte and a 24-bit length, so 1, 0, 0, 40
    // announces the 40 random bytes behind it. Change both numbers together.
    transcript.AddMessage(Concat({{1, 0, 0, 40}, RandomBytes(rng, 40)}));
    transcript.AddMessage(Concat({{2, 0, 0, 70}, RandomBytes(rng, 70)}));
    EXPECT_EQ(TlsHandshakeHash(V::tvTls12, HA::haSHA384, transcript), transcript.Hash(HA::haSHA384));
    EXPECT_EQ(TlsHandshakeHash(V::tvTls12, HA::haSHA256, transcript), transcript.Hash(HA::haSHA256));
    // The suite hash passed here is SHA-384, yet the answer must be the joined MD5 and SHA-1 hash:
    // before TLS 1.2 the version alone decides.
    EXPECT_EQ(TlsHandshakeHash(V::tvTls11, HA::haSHA384, transcript), transcript.HashMd5Sha1());
    EXPECT_EQ(TlsHandshakeHash(V::tvTls10, HA::haSHA256, transcript), transcript.HashMd5Sha1());

    struct Case {
        V version;
        HA prfHash;
        const char* label;
    };
    const Case cases[] = {{V::tvTls12, HA::haSHA256, "client finished"},
                          {V::tvTls12, HA::haSHA384, "server finished"},
                          {V::tvTls11, HA::haSHA256, "client finished"},
                          {V::tvTls10, HA::haSHA384, "server finished"}};
    const TBytes master = RandomBytes(rng, 48);
    std::vector<KdfCall> calls;
    // Finished values are 12 bytes in these versions, whatever the digest. The label tells the
    // client's value from the server's, and the table has both for TLS 1.2 and for the older PRF.
    for (const Case& c : cases)
        calls.push_back(Tls1PrfCall(PrfDigest(c.version, c.prfHash), master,
                                    Concat({Text(c.label), TlsHandshakeHash(c.version, c.prfHash, transcript)}), 12));
    const std::vector<TBytes> expected = RunOpensslKdf(calls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TBytes finished = ComputeLegacyFinished(c.version, c.prfHash, master, c.label,
                                                      TlsHandshakeHash(c.version, c.prfHash, transcript));
        EXPECT_EQ(ToHex(finished), ToHex(expected[i])) << "case " << i;
    }
}

// The secret has the 48 bytes of a proper master secret, which leaves the version as the reason
// for each refusal. The functions built on the PRF report the PRF's own message, while the
// handshake hash has a different one.
TEST(KeysLegacyScheduleTest, OtherVersionsAreRefused) {
    const TBytes secret(48, 7);
    TWireloTlsTranscript transcript;
    // ComputeKeyBlock takes no version argument, so the 1.3 case has to bring it in through the
    // suite parameters.
    const TWireloTlsCipherSuiteParams tls13 = Suite(0x1301, V::tvTls13);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"PRF under 1.3", [&] { (void)TlsPrf(V::tvTls13, HA::haSHA256, secret, "master secret", {}, 48); },
         "Invalid legacy TLS PRF version"},
        {"PRF without a version", [&] { (void)TlsPrf(V::tvNone, HA::haSHA256, secret, "master secret", {}, 48); },
         "Invalid legacy TLS PRF version"},
        {"PRF of a value outside the enumeration",
         [&] { (void)TlsPrf(static_cast<V>(9), HA::haSHA256, secret, "master secret", {}, 48); },
         "Invalid legacy TLS PRF version"},
        {"master secret under 1.3",
         [&] { (void)ComputeMasterSecret(V::tvTls13, HA::haSHA256, secret, false, {}, TBytes(32), TBytes(32)); },
         "Invalid legacy TLS PRF version"},
        {"key block of a 1.3 suite", [&] { (void)ComputeKeyBlock(tls13, secret, TBytes(32), TBytes(32)); },
         "Invalid legacy TLS PRF version"},
        {"Finished without a version",
         [&] { (void)ComputeLegacyFinished(V::tvNone, HA::haSHA256, secret, "client finished", TBytes(32)); },
         "Invalid legacy TLS PRF version"},
        {"handshake hash under 1.3", [&] { (void)TlsHandshakeHash(V::tvTls13, HA::haSHA256, transcript); },
         "Invalid legacy transcript version"},
        {"handshake hash without a version", [&] { (void)TlsHandshakeHash(V::tvNone, HA::haSHA256, transcript); },
         "Invalid legacy transcript version"},
    };
    // Message and alert are compared together. The alert is an internal error because these are
    // mistakes of the calling code, unlike the bad peer values further down, which answer with
    // illegal_parameter.
    for (const Case& c : cases)
        EXPECT_EQ(TlsErrorOf(c.call), (TlsErrorInfo{c.message, alert::kInternalError})) << c.what;
}

// Fills only the fields an elliptic-curve exchange needs and leaves the finite-field ones at their
// defaults. The client's private key is supplied by the test, which makes the secret predictable.
TWireloTlsKeyExchangeInput EcdheInput(uint16_t group, const TBytes& clientPrivate, const TBytes& serverPublic) {
    TWireloTlsKeyExchangeInput input;
    input.Group = group;
    input.ClientPrivateKey = clientPrivate;
    input.ServerPublic = serverPublic;
    return input;
}

TEST(KeysLegacyScheduleTest, EcdhePremasterIsTheSharedSecret) {
    // A single suite serves all the curves here, because the group comes from the input and not
    // from the suite.
    const TWireloTlsCipherSuiteParams ecdhe = Suite(0xC02F, V::tvTls12);

    // X25519 with the keys of the published trace.
    const testsupport::TraceSection trace = testsupport::LoadTraceSection(3);
    // Group 29 is x25519. The trace lists the shared secret as the IKM of the handshake extract
    // step, so the expected value comes from published data.
    const TWireloTlsPremaster x25519 = ComputePremaster(
        ecdhe, EcdheInput(29, trace.Field("{client}  create an ephemeral x25519", "private key"),
                          trace.Field("{server}  create an ephemeral x25519", "public key")));
    EXPECT_EQ(ToHex(x25519.Secret), ToHex(trace.Field("{server}  extract secret \"handshake\":", "IKM")));
    EXPECT_TRUE(x25519.ClientPublic.empty());

    // P-256 and P-384: the server, with its own private key and the client's point, finds
    // the same secret.
    std::mt19937_64 rng(0x7153'0104);
    // The size is both the length of a private key and the length of the shared secret, 32 bytes
    // for group 23 and 48 for group 24.
    struct Curve {
        uint16_t group;
        TWireloCryptoCurve curve;
        std::size_t size;
    };
    for (const Curve& c : {Curve{23, TWireloCryptoCurve::ecP256, 32}, Curve{24, TWireloCryptoCurve::ecP384, 48}}) {
        // Random bytes of the full width could exceed the group order, hence the masks below. The
        // orders of both curves begin with the byte FF, so a key whose first byte is at most 7F is
        // smaller.
        TBytes clientPrivate = RandomBytes(rng, c.size);
        TBytes serverPrivate = RandomBytes(rng, c.size);
        clientPrivate[0] &= 0x7F;  // below the group order
        serverPrivate[0] &= 0x7F;
        // ComputePremaster sees only the client's private key and the server's point. The expected
        // value is worked out from the opposite pair, so agreement does not rest on repeating the
        // same call.
        const TWireloTlsPremaster premaster =
            ComputePremaster(ecdhe, EcdheInput(c.group, clientPrivate, EcPublicKey(c.curve, serverPrivate)));
        EXPECT_EQ(ToHex(premaster.Secret),
                  ToHex(EcdhSharedSecret(c.curve, serverPrivate, EcPublicKey(c.curve, clientPrivate))))
            << "group " << c.group;
        // The secret keeps the full width of the curve's field, leading zeros included, in
        // contrast to the finite-field secret below, which drops them.
        EXPECT_EQ(premaster.Secret.size(), c.size);
    }

    // Groups the client does not offer.
    for (uint16_t group : {0, 25, 30, 256})
        EXPECT_EQ(TlsErrorOf([&] { (void)ComputePremaster(ecdhe, EcdheInput(group, TBytes(32, 1), TBytes(32, 9))); }),
                  (TlsErrorInfo{"Unsupported TLS ECDHE group", alert::kIllegalParameter}))
            << "group " << group;
}

// RFC 7919 ffdhe2048.
const char* const kFfdhe2048 =
    "ffffffffffffffffadf85458a2bb4a9aafdc5620273d3cf1d8b9c583ce2d3695a9e13641146433fbcc939dce249b3ef97d2fe363630c75d8"
    "f681b202aec4617ad3df1ed5d5fd65612433f51f5f066ed0856365553ded1af3b557135e7f57c935984f0c70e0e68b77e2a689daf3efe872"
    "1df158a136ade73530acca4f483a797abc0ab182b324fb61d108a94bb2c8e3fbb96adab760d7f4681d4f42a3de394df4ae56ede76372bb19"
    "0b07a7c8ee0a6d709e02fce1cdf7e2ecc03404cd28342f619172fe9ce98583ff8e4f1232eef28183c3fe3b1b4c6fad733bb5fcbc2ec22005"
    "c58ef1837d1683b2c6f34a26c1b2effa886b423861285c97ffffffffffffffff";

// No client private key is set, so the exponent stays inside ComputePremaster and the test sees
// only the public value made from it. That is why the check below works from the server's side.
TWireloTlsKeyExchangeInput DheInput(const TBytes& prime, const TBytes& generator, const TBytes& serverPublic) {
    TWireloTlsKeyExchangeInput input;
    input.ServerPublic = serverPublic;
    input.DhPrime = prime;
    input.DhGenerator = generator;
    return input;
}

// The client's exponent is unknown here, so the secret is verified as the client's public value
// raised to the server's exponent, which the test does know.
TEST(KeysLegacyScheduleTest, DhePremasterEqualsPythonPow) {
    const TWireloTlsCipherSuiteParams dhe = Suite(0x0033, V::tvTls10);
    std::mt19937_64 rng(0x7153'0105);
    // Cases in a 2048-bit group and in the group of 257 written in 32 bytes (the width of
    // the secret exponent), where every value has 30 or 31 leading zero bytes to drop.
    struct Case {
        TBytes prime, generator, serverPrivate, serverPublic;
        TWireloTlsPremaster premaster;
    };
    std::vector<Case> cases;
    // Cases 0 to 3 use the 2048-bit group and cases 4 to 23 the small one, where a single case is
    // cheap and short values turn up constantly.
    for (int i = 0; i < 24; ++i) {
        Case c;
        // The last two bytes, 01 01, are 257, and the 30 zeros in front fill the prime up to 32
        // bytes.
        c.prime = i < 4 ? Hex(kFfdhe2048) : Concat({TBytes(30), {0x01, 0x01}});
        // 3 generates the whole multiplicative group modulo 257, so the public values and secrets
        // can be anything from 1 to 256. Only 256 needs two bytes.
        c.generator = i < 4 ? TBytes{2} : TBytes{3};
        c.serverPrivate = RandomBytes(rng, i < 4 ? 32 : 2);
        c.serverPublic = ModPowSecret(c.generator, c.serverPrivate, c.prime);  // checked by python below
        // Must follow the server's public value, which goes into the exchange as the peer's half.
        c.premaster = ComputePremaster(dhe, DheInput(c.prime, c.generator, c.serverPublic));
        cases.push_back(std::move(c));
    }
    // Per case: p g y Ys clientPublic secret. The server's view: Ys = g^y, and the
    // client's public value to the y is the shared value; both minimal big-endian.
    std::string input;
    for (const Case& c : cases)
        input += ToHex(c.prime) + " " + ToHex(c.generator) + " " + ToHex(c.serverPrivate) + " " +
                 ToHex(c.serverPublic) + " " + ToHex(c.premaster.ClientPublic) + " " + ToHex(c.premaster.Secret) + "\n";
    // The last two fields are compared as text, so a leading zero byte fails although the number
    // is the same. minimal(5) gives "05" and minimal(256) gives "0100". An empty secret leaves
    // five fields on the line, which the count of 6 turns into "bad".
    const std::string script = R"(
import sys
def minimal(n):
    return format(n, "x").rjust((n.bit_length() + 7) // 8 * 2, "0")
for line in sys.stdin:
    f = line.split()
    p, g, y, ys, cpub = (int(v, 16) for v in f[:5])
    ok = (len(f) == 6 and pow(g, y, p) == ys and 0 < cpub < p and f[4] == minimal(cpub)
          and f[5] == minimal(pow(cpub, y, p)))
    print("ok" if ok else "bad")
)";
    const std::vector<std::string> verdicts = PythonOutputLines(script, input);
    // ASSERT, because the loop below indexes verdicts by case and would read past the end if
    // python printed fewer lines.
    ASSERT_EQ(verdicts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(verdicts[i], "ok") << "case " << i << ": " << ToHex(cases[i].premaster.Secret);

    // A peer value of zero gives an empty shared value.
    EXPECT_EQ(TlsErrorOf([&] { (void)ComputePremaster(dhe, DheInput(Hex(kFfdhe2048), {2}, {0})); }),
              (TlsErrorInfo{"Invalid TLS DHE shared secret", alert::kIllegalParameter}));
}

TEST(KeysLegacyScheduleTest, RsaPremasterAndUnsupportedExchanges) {
    // An empty input is enough: with RSA the client makes up the premaster itself, and no value
    // from the server enters it at this stage.
    TWireloTlsPremaster first = ComputePremaster(Suite(0x002F, V::tvTls11), {});
    TWireloTlsPremaster second = ComputePremaster(Suite(0x0035, V::tvTls10), {});
    // The assignment replaces the secret of the 0x0035 suite, so the checks below see the third
    // premaster. They would catch a move that left the target empty or with a wrong size.
    second = ComputePremaster(Suite(0x009C, V::tvTls12), {});  // move-assigned over a secret
    for (const TWireloTlsPremaster* premaster : {&first, &second}) {
        ASSERT_EQ(premaster->Secret.size(), 48u);
        // The bytes are 03 03, the number of TLS 1.2, even for first, whose suite was looked up
        // under TLS 1.1 and would otherwise suggest 03 02.
        EXPECT_EQ(premaster->Secret[0], 0x03);
        EXPECT_EQ(premaster->Secret[1], 0x03);
        EXPECT_TRUE(premaster->ClientPublic.empty());
    }
    // The other 46 bytes are random, so two premasters must differ. Equal ones would point to a
    // fixed or reused value.
    EXPECT_NE(first.Secret, second.Secret);

    // Starts from a valid suite and spoils only the key exchange, which makes that field the sole
    // cause of the refusal. The 1.3 suite beside it is refused the same way, with
    // handshake_failure and not an internal error.
    TWireloTlsCipherSuiteParams unknown = Suite(0x002F, V::tvTls12);
    unknown.KeyExchange = static_cast<TWireloTlsKeyExchange>(7);
    for (const TWireloTlsCipherSuiteParams& params : {Suite(0x1301, V::tvTls13), unknown})
        EXPECT_EQ(TlsErrorOf([&] { (void)ComputePremaster(params, {}); }),
                  (TlsErrorInfo{"Unsupported TLS key exchange", alert::kHandshakeFailure}));
}

}  // namespace
}  // namespace quenvail::crypto::tls
