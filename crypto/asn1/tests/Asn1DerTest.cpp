// The DER walker and its value readers on hand-written encodings, and the document's whole
// element encodings and times against what python3-cryptography gives for a certificate.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Der.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace quenvail::crypto {
namespace {

using testsupport::Concat;
using testsupport::Hex;
using testsupport::PythonOutputLines;
using testsupport::ToHex;

// The structure the walker finds: constructed values as tag{...}, primitive ones as
// tag(content length), each followed by a space; "error" when the walk failed.
void Outline(TWireloCryptoDerWalker& walker, std::ostringstream& out) {
    // A walker whose walk has failed also says AtEnd, so this loop ends at a fault just as it does
    // after the last value; the caller has to ask Failed to tell the two apart.
    while (!walker.AtEnd()) {
        const TWireloCryptoDerValue value = walker.Next();
        // Next reports a fault through the walker and not by raising, so the value is unusable
        // until Failed has been asked. The text written so far stays in out and OutlineOrError
        // throws it away.
        if (walker.Failed()) return;
        out << ToHex({value.Tag});
        // Bit 0x20 of the identifier octet marks a constructed value: 30 and a0 have it and are
        // entered, 02 and 82 lack it and show just their length.
        if ((value.Tag & 0x20) != 0) {
            out << "{";
            // The inner walker shares its failure with the one it came from, so a fault at some
            // depth stops the loops above it and shows at the root.
            TWireloCryptoDerWalker inner = walker.Into(value);
            Outline(inner, out);
            out << "}";
        } else {
            out << "(" << value.Content.size() << ")";
        }
        out << " ";
    }
}

std::string OutlineOrError(const TBytes& bytes) {
    TWireloCryptoDerWalker walker(bytes);
    std::ostringstream out;
    Outline(walker, out);
    return walker.Failed() ? "error" : out.str();
}

TEST(Asn1DerWalker, WalksNestedValuesAndRefusesEveryBrokenHeader) {
    // 128 is the first length the short form cannot hold, so it takes 81 80; 256 is the first that
    // needs two length octets, 82 01 00.
    const TBytes long128 = Concat({Hex("048180"), TBytes(128, 0x41)});
    const TBytes long256 = Concat({Hex("04820100"), TBytes(256, 0x41)});
    struct TRow {
        const char* Label;
        TBytes Input;
        std::string Expected;
    };
    // In "nested" the outer 08 covers the three octets 02 01 05 and the five of 30 03 01 01 ff. In
    // "inner value past its sequence" the integer claims two octets where its sequence has one
    // left; the input does hold another 05 after that, so the bound that refuses it is the
    // sequence's and not the input's.
    const TRow rows[] = {
        {"nested", Hex("300802010530030101ff"), "30{02(1) 30{01(1) } } "},
        {"empty input", {}, ""},
        {"values back to back", Hex("05000500"), "05(0) 05(0) "},
        {"context tags", Hex("a003820161870100"), "a0{82(1) } 87(1) "},
        {"one-octet long form at 128", long128, "04(128) "},
        {"two-octet long form at 256", long256, "04(256) "},
        {"trailing byte inside a sequence", Hex("300402010500"), "error"},
        {"content past the end", Hex("3005020105"), "error"},
        {"inner value past its sequence", Hex("300302020505"), "error"},
        {"long form below 128", Hex("0481054142434445"), "error"},
        {"long form with a leading zero", Concat({Hex("04820080"), TBytes(128, 0x41)}), "error"},
        {"indefinite length", Hex("308005000000"), "error"},
        {"identifier without length", Hex("04"), "error"},
        {"high tag number form", Hex("1f200100"), "error"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        EXPECT_EQ(OutlineOrError(row.Input), row.Expected);
    }
}

TEST(Asn1DerWalker, NextWithATagAndNextIfKeepTheirPlace) {
    const TBytes bytes = Hex("0101ff020103");
    TWireloCryptoDerWalker walker(bytes);
    TWireloCryptoDerValue value;
    // NextIf with another tag answers false, takes nothing and does not fail the walk, which is
    // what a reader of optional fields depends on.
    EXPECT_FALSE(walker.NextIf(der::kInteger, value));
    EXPECT_EQ(walker.PeekTag(), der::kBoolean);
    ASSERT_TRUE(walker.NextIf(der::kBoolean, value));
    EXPECT_EQ(ToHex(TBytes(value.Encoding.begin(), value.Encoding.end())), "0101ff");
    EXPECT_EQ(walker.SmallInteger(walker.Next(der::kInteger), 10), 3);
    walker.ExpectEnd();
    // At the end NextIf still just says no: the Result after it is that of a good walk. PeekTag at
    // the end, in contrast, fails the walk, as the last lines of this test show.
    EXPECT_FALSE(walker.NextIf(der::kInteger, value));
    EXPECT_TRUE(bool(walker.Result())) << walker.Result();

    // The first failure sticks, with its offset, and ends every walk that shares it.
    for (const auto& [label, fail] :
         std::initializer_list<std::pair<const char*, std::function<void(TWireloCryptoDerWalker&)>>>{
             {"wrong tag", [](TWireloCryptoDerWalker& w) { (void)w.Next(der::kInteger); }},
             {"bytes left", [](TWireloCryptoDerWalker& w) { w.ExpectEnd(); }},
         }) {
        SCOPED_TRACE(label);
        TWireloCryptoDerWalker failing(bytes);
        fail(failing);
        ASSERT_TRUE(failing.Failed());
        EXPECT_EQ(failing.Result().Kind(), TWireloCryptoDerKind::Malformed);
        EXPECT_EQ(failing.Result().Offset(), 0u);
        EXPECT_TRUE(failing.AtEnd());
        EXPECT_EQ(failing.Next().Tag, 0);
    }
    const TBytes nested = Hex("3003020105");
    TWireloCryptoDerWalker outer(nested);
    TWireloCryptoDerWalker inner = outer.Into(outer.Next(der::kSequence));
    (void)inner.Next(der::kBoolean);
    EXPECT_TRUE(outer.Failed());
    // Offsets count from the start of the outermost input: the integer stands at 2, after 30 03,
    // though it is the first octet the inner walker sees.
    EXPECT_EQ(outer.Result().Offset(), 2u);
    TWireloCryptoDerWalker atEnd(std::span<const uint8_t>{});
    EXPECT_EQ(atEnd.PeekTag(), 0);
    EXPECT_TRUE(atEnd.Failed());
}

TEST(Asn1DerWalker, ValueReadersFollowTheDistinguishedRules) {
    using TRead = std::function<std::string(TWireloCryptoDerWalker&, const TWireloCryptoDerValue&)>;
    const TRead boolean = [](TWireloCryptoDerWalker& w, const TWireloCryptoDerValue& v) {
        return std::string(w.Boolean(v) ? "true" : "false");
    };
    const TRead integer = [](TWireloCryptoDerWalker& w, const TWireloCryptoDerValue& v) {
        return std::to_string(w.SmallInteger(v, 0x7FFFFFFF));
    };
    const TRead oid = [](TWireloCryptoDerWalker& w, const TWireloCryptoDerValue& v) { return w.Oid(v); };
    // The reader returns the octets and puts the number of unused bits in its second argument, so
    // 03 02 07 80 reads as "80/7": one bit in use, seven not.
    const TRead bits = [](TWireloCryptoDerWalker& w, const TWireloCryptoDerValue& v) {
        uint8_t unused = 0;
        const TBytes value = w.BitString(v, unused);
        return ToHex(value) + "/" + std::to_string(unused);
    };
    const TRead ia5 = [](TWireloCryptoDerWalker& w, const TWireloCryptoDerValue& v) { return w.Ia5Text(v); };
    struct TRow {
        const char* Hex;
        const TRead* Read;
        const char* Expected;
    };
    // 55 1d 13 decodes as 85 = 2*40 + 5, then 29 and 19. In the longer identifier 86 f7 0d gives
    // 6*16384 + 119*128 + 13 = 113549. For integers, 00 80 needs its zero octet because 80 alone
    // would be negative, while 00 7f has one it could do without.
    const TRow rows[] = {
        {"0101ff", &boolean, "true"},
        {"010100", &boolean, "false"},
        {"010101", &boolean, "error"},  // BER's "any non-zero"
        {"0102ffff", &boolean, "error"},
        {"0100", &boolean, "error"},
        {"020100", &integer, "0"},
        {"02020080", &integer, "128"},
        {"02047fffffff", &integer, "2147483647"},
        {"020480000000", &integer, "error"},  // negative
        {"02050080000000", &integer, "error"},  // past the bound
        {"0202007f", &integer, "error"},  // not the shortest form
        {"0200", &integer, "error"},
        {"0603551d13", &oid, "2.5.29.19"},
        {"06092a864886f70d01010a", &oid, "1.2.840.113549.1.1.10"},
        {"06025581", &oid, "error"},  // runs past the end
        {"0603558001", &oid, "error"},  // a leading zero group
        {"0600", &oid, "error"},
        {"03020780", &bits, "80/7"},
        {"030100", &bits, "/0"},
        {"03020781", &bits, "error"},  // an unused bit set
        {"030101", &bits, "error"},
        {"03020800", &bits, "error"},
        {"16026162", &ia5, "ab"},
        {"160180", &ia5, "error"},
        {"0c026162", &ia5, "ab"},  // the caller checks the tag
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Hex);
        const TBytes bytes = Hex(row.Hex);
        TWireloCryptoDerWalker walker(bytes);
        // Next without an argument takes a value of whatever tag, so nothing here checks that the
        // tag suits the reader.
        const std::string got = (*row.Read)(walker, walker.Next());
        // The text in got means nothing after a failure: a refused BOOLEAN still comes back as
        // some bool, so Failed decides first.
        EXPECT_EQ(walker.Failed() ? "error" : got, row.Expected);
    }
}

// A certificate with extensions and its parts as the oracle gives them.
constexpr const char* kOracle = R"PY(
import datetime, warnings
warnings.simplefilter("ignore")
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
key = ec.generate_private_key(ec.SECP384R1())
name = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Lab"), x509.NameAttribute(NameOID.COMMON_NAME, "encodings")])
c = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
     .serial_number(12345).not_valid_before(datetime.datetime(1999, 12, 31, 23, 59, 58))
     .not_valid_after(datetime.datetime(2061, 3, 4, 5, 6, 7))
     .add_extension(x509.BasicConstraints(True, 0), True).sign(key, hashes.SHA384()))
DER = serialization.Encoding.DER
print("der", c.public_bytes(DER).hex())
print("TBSCertificate", c.tbs_certificate_bytes.hex())
print("SubjectPublicKeyInfo", c.public_key().public_bytes(DER, serialization.PublicFormat.SubjectPublicKeyInfo).hex())
print("Issuer", c.issuer.public_bytes().hex())
print("NotBefore", int(c.not_valid_before.replace(tzinfo=datetime.timezone.utc).timestamp()))
print("NotAfter", int(c.not_valid_after.replace(tzinfo=datetime.timezone.utc).timestamp()))
)PY";

TEST(Asn1DocumentEncoding, WholeEncodingsAndTimesMatchTheOracle) {
    std::map<std::string, std::string> oracle;
    for (const std::string& line : PythonOutputLines(kOracle, "")) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        oracle[key] = value;
    }
    // operator[] below would turn a missing name into an empty string, so a script that stopped
    // early has to be caught here.
    ASSERT_EQ(oracle.size(), 6u);
    const TWireloCryptoAsn1Document document(TWireloCryptoAsn1Format::afCertificate, Hex(oracle["der"]));
    for (const char* name : {"TBSCertificate", "SubjectPublicKeyInfo", "Issuer"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ToHex(document.GetEncoded(name)), oracle[name]);
    }
    // An explicit tag gives the outer identifier and length with the inner value.
    EXPECT_EQ(ToHex(document.GetEncoded("Version")), "a003020102");
    EXPECT_EQ(ToHex(document.GetEncoded("SerialNumber")), "02023039");
    // A chosen time alternative stands for its CHOICE.
    EXPECT_EQ(ToHex(document.GetEncoded("NotBefore")), "170d3939313233313233353935385a");
    // 1999 falls within UTCTime's years and 2061 beyond them, so the pair covers both time types.
    EXPECT_EQ(document.GetUnixTime("NotBefore"), std::stoll(oracle["NotBefore"]));
    EXPECT_EQ(document.GetUnixTime("NotAfter"), std::stoll(oracle["NotAfter"]));
    const TBytes extensions = document.GetEncoded("Extensions");
    ASSERT_FALSE(extensions.empty());
    EXPECT_EQ(extensions.front(), 0xA3);
    // The octet string's 8 octets are 30 06 01 01 ff 02 01 00, the basic constraints; 04 is
    // primitive, so the outline does not enter them.
    EXPECT_EQ(OutlineOrError(extensions), "a3{30{30{06(3) 01(1) 04(8) } } } ");

    EXPECT_TRUE(document.HasElement("Extensions"));
    // An optional element the certificate leaves out and a name the schema does not know get the
    // same answer.
    EXPECT_FALSE(document.HasElement("IssuerUniqueID"));
    EXPECT_FALSE(document.HasElement("NoSuchElement"));
    EXPECT_THROW((void)document.GetEncoded("IssuerUniqueID"), EWireloCryptoError);
    EXPECT_THROW((void)document.GetUnixTime("SerialNumber"), EWireloCryptoError);
}

}  // namespace
}  // namespace quenvail::crypto
