// The NIST CAVP files for P-256, P-384 and P-521, read where the Debian vector package
// installs them: the key pairs of FIPS 186-3 through NistPublicKey, and the ECDH
// validity test (shared secrets only), whose failing cases carry a reason code that says
// which value was damaged, through NistEcdh.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/tests/NistTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using namespace nisttest;
using testsupport::Hex;
using testsupport::ToHex;

const std::string VectorRoot = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

using Record = std::map<std::string, std::string>;

struct CurveRecord {
    const CurveCase* curve;
    Record fields;
};

// The "name = value" records of a CAVP file, each tagged with the curve of the section
// it stands in; `sectionCurve` maps a section header to a curve or nothing, and a record
// is complete when its `lastField` arrives.
template <typename TSectionCurve>
std::vector<CurveRecord> ReadRecords(const std::string& path, TSectionCurve sectionCurve,
                                     const std::string& lastField) {
    std::ifstream in(path);
    std::vector<CurveRecord> records;
    const CurveCase* curve = nullptr;
    Record current;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("[", 0) == 0) {
            if (std::optional<const CurveCase*> next = sectionCurve(line)) curve = *next;
            continue;
        }
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos || curve == nullptr) continue;
        const std::string name = line.substr(0, eq);
        current[name] = line.substr(eq + 3);
        if (name == lastField) {
            records.push_back({curve, current});
            current.clear();
        }
    }
    return records;
}

const CurveCase* CurveNamed(const std::string& name) {
    for (const CurveCase& c : Curves())
        if (name == c.name) return &c;
    return nullptr;
}

// The file's number in exactly L bytes; the files pad P-521 values to 68 bytes.
TBytes Number(const CurveCase& c, const std::string& hex) {
    const TBytes raw = Hex(hex);
    for (std::size_t i = 0; i + c.Length() < raw.size(); ++i) EXPECT_EQ(raw[i], 0) << hex;
    return Fit(raw, c.Length());
}

TBytes Point(const CurveCase& c, const Record& r, const std::string& prefix) {
    return Concat({{0x04}, Number(c, r.at(prefix + "x")), Number(c, r.at(prefix + "y"))});
}

// The public key of d, or the error text when d is refused.
std::string PublicKeyOrError(const CurveCase& c, const TBytes& d) {
    try {
        return ToHex(NistPublicKey(c.curve, d));
    } catch (const EWireloCryptoError& e) {
        return e.what();
    }
}

std::string EcdhOrError(const CurveCase& c, const TBytes& d, const TBytes& peer) {
    try {
        return ToHex(NistEcdh(c.curve, d, peer));
    } catch (const EWireloCryptoError& e) {
        return e.what();
    }
}

class NistVectors : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(VectorRoot))
            GTEST_SKIP() << "the NIST vectors are not installed under " << VectorRoot;
    }
};

TEST_F(NistVectors, KeyPairPublicKeysMatch) {
    const auto records = ReadRecords(
        VectorRoot + "ECDSA/FIPS_186-3/KeyPair.rsp",
        [](const std::string& header) -> std::optional<const CurveCase*> {
            // "[P-256]" names a curve (the others are not ours); other headers change nothing.
            if (header.find(" ") != std::string::npos) return std::nullopt;
            return CurveNamed(header.substr(1, header.size() - 2));
        },
        "Qy");
    std::map<std::string, int> perCurve;
    for (const CurveRecord& r : records) {
        const CurveCase& c = *r.curve;
        EXPECT_EQ(PublicKeyOrError(c, Number(c, r.fields.at("d"))), ToHex(Point(c, r.fields, "Q")))
            << c.name << " d = " << r.fields.at("d");
        ++perCurve[c.name];
    }
    EXPECT_EQ(perCurve, (std::map<std::string, int>{{"P-256", 10}, {"P-384", 10}, {"P-521", 10}}));
}

TEST_F(NistVectors, EcdhValidityCasesGiveTheSecretOrTheFailureTheyDescribe) {
    // The sections of the file by parameter set: EC P-256, ED P-384, EE P-521.
    const auto records = ReadRecords(
        VectorRoot + "ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax",
        [](const std::string& header) -> std::optional<const CurveCase*> {
            if (header.find(" - SHA") == std::string::npos) return std::nullopt;
            static const std::map<std::string, std::string> curveOfSet = {
                {"EC", "P-256"}, {"ED", "P-384"}, {"EE", "P-521"}};
            const auto found = curveOfSet.find(header.substr(1, 2));
            return found == curveOfSet.end() ? nullptr : CurveNamed(found->second);
        },
        "Result");
    // A damaged coordinate lands off the curve, or (on P-521, whose 66 bytes hold more
    // than p) above p.
    const auto refusedAsPeer = [](const std::string& error) {
        return error == "EC public key is not on the selected curve" ||
               error == "EC public key coordinates are outside the field";
    };
    std::map<int, int> perReason;
    for (const CurveRecord& r : records) {
        const CurveCase& c = *r.curve;
        const Record& f = r.fields;
        const TBytes dCavs = Number(c, f.at("dsCAVS")), dIut = Number(c, f.at("dsIUT"));
        const TBytes qCavs = Point(c, f, "QsCAVS"), qIut = Point(c, f, "QsIUT");
        const std::string z = ToHex(Number(c, f.at("Z")));
        // "P (0 - Correct)", "F (7 - IUT's Static private key d changed...)": the number is
        // the reason.
        const int reason = std::stoi(f.at("Result").substr(3));
        const bool pass = f.at("Result")[0] == 'P';
        const std::string where = std::string(c.name) + " COUNT = " + f.at("COUNT") + ", " + f.at("Result");
        ++perReason[reason];

        const std::string ours = EcdhOrError(c, dIut, qCavs);
        switch (reason) {
            case 0:   // correct
            case 13:  // correct, and Z starts with a zero nibble that must be kept
                EXPECT_EQ(ours, z) << where;
                EXPECT_EQ(EcdhOrError(c, dCavs, qIut), z) << where;
                EXPECT_EQ(PublicKeyOrError(c, dIut), ToHex(qIut)) << where;
                EXPECT_EQ(PublicKeyOrError(c, dCavs), ToHex(qCavs)) << where;
                break;
            case 1:  // the other side's public X or Y was changed: refused as a peer key
            case 2:
                EXPECT_TRUE(refusedAsPeer(ours)) << where << ": " << ours;
                break;
            case 5:  // our own public X or Y was changed: refused when it comes back as a peer key
            case 6:
                EXPECT_TRUE(refusedAsPeer(EcdhOrError(c, dCavs, qIut))) << where;
                EXPECT_NE(PublicKeyOrError(c, dIut), ToHex(qIut)) << where;
                break;
            case 7:  // our private key was changed: it no longer gives the listed public key or Z
                EXPECT_NE(PublicKeyOrError(c, dIut), ToHex(qIut)) << where;
                EXPECT_NE(ours, z) << where;
                break;
            case 8:  // Z was changed: both sides agree on another value
                EXPECT_NE(ours, z) << where;
                EXPECT_EQ(EcdhOrError(c, dCavs, qIut), ours) << where;
                break;
            default:
                ADD_FAILURE() << "unknown reason in " << where;
        }
        EXPECT_EQ(pass, reason == 0 || reason == 13) << where;
    }
    EXPECT_EQ(records.size(), 90u);
    EXPECT_EQ(perReason.size(), 8u) << "every kind of case appears";
}

}  // namespace
}  // namespace quenvail::crypto
