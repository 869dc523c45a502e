// The NIST CAVP ECDSA files for P-256, P-384 and P-521, read where the Debian vectors
// package installs them: public-key validation through DecodePoint and signature
// verification through the facade, every listed verdict reproduced.

#include "crypto/pk/tests/EcTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace quenvail::crypto {
namespace {

using ectest::CurveInfo;
using ectest::FindCurve;
using ectest::FixedWidth;
using ectest::ReadRsp;
using ectest::RspRecord;

const std::string kEcdsaDir = ectest::kVectorDir + "ECDSA/FIPS_186-3/";

// Uses EXPECT_FALSE because the ASSERT macros return without a value and cannot stand in a
// function that returns one. The caller goes on with an empty list and fails again at its count
// checks.
std::vector<RspRecord> Records(const std::string& file) {
    const std::vector<RspRecord> records = ReadRsp(kEcdsaDir + file);
    EXPECT_FALSE(records.empty()) << "nothing read from " << kEcdsaDir + file;
    return records;
}

// Only the first letter counts, so a remark after the verdict is ignored. A record without a
// Result field makes at() throw.
bool Passes(const RspRecord& record) { return record.fields.at("Result").rfind("P", 0) == 0; }

// One curve's sections per test, so that the curves run side by side under ctest.
class EcCavp : public ::testing::TestWithParam<CurveInfo> {
protected:
    // Without the vectors the test body is skipped and does not fail. If the directory exists but
    // a file in it yields no records, Records reports a failure instead.
    void SetUp() override {
        if (!std::filesystem::is_directory(kEcdsaDir)) GTEST_SKIP() << "CAVP vectors not installed at " << kEcdsaDir;
    }
};

INSTANTIATE_TEST_SUITE_P(Nist, EcCavp, ::testing::ValuesIn(ectest::kCurves), ectest::CurveName);

TEST_P(EcCavp, PublicKeyValidation) {
    std::map<std::string, int> checked;
    for (const RspRecord& record : Records("PKV.rsp")) {
        const CurveInfo* curve = FindCurve(record.section);
        if (curve == nullptr || curve->curve != GetParam().curve) continue;
        const auto ec = NewCurve(curve->curve);
        const std::string& qx = record.fields.at("Qx");
        const std::string& qy = record.fields.at("Qy");
        // A coordinate too large for the element size makes both as wide as it needs.
        auto width = std::size_t(curve->byteLength);
        while (!FixedWidth(qx, width) || !FixedWidth(qy, width)) ++width;
        // Both optionals hold a value once the loop has ended. If Qx needs 33 bytes on P-256, Qy
        // is padded to 33 too and the point has 67 bytes instead of 65, so the decoder is given
        // the oversized number uncut.
        const TBytes point = ectest::Concat({{0x04}, *FixedWidth(qx, width), *FixedWidth(qy, width)});
        const std::string what = record.section + " Qx=" + qx + " Qy=" + qy + " " + record.fields.at("Result");
        if (Passes(record)) {
            std::unique_ptr<TWireloCryptoCustomECPoint> decoded;
            // Has to be an ASSERT, since the next line dereferences decoded. Encoding the point
            // again must give the same bytes, which shows that both coordinates were kept.
            ASSERT_NO_THROW(decoded = ec->DecodePoint(point, 0, int64_t(point.size()))) << what;
            EXPECT_EQ(ec->EncodePoint(*decoded), point) << what;
        } else {
            EXPECT_TRUE(ectest::RaisesCode([&] { (void)ec->DecodePoint(point, 0, int64_t(point.size())); },
                                           TWireloCryptoErrorCode::seInvalidEcPointFormat))
                << what;
        }
        ++checked[record.section + (Passes(record) ? " P" : " F")];
    }
    // The map yields 0 for a key that was never counted, so a renamed section that made the loop
    // skip its records fails here and does not pass unnoticed.
    for (const char* verdict : {" P", " F"})
        EXPECT_GT(checked[GetParam().nistName + std::string(verdict)], 0) << verdict;
}

TEST_P(EcCavp, SignatureVerification) {
    std::map<std::string, int> checked;
    for (const RspRecord& record : Records("SigVer.rsp")) {
        const std::size_t comma = record.section.find(',');
        if (comma == std::string::npos) continue;
        const CurveInfo* curve = FindCurve(record.section.substr(0, comma));
        const std::optional<TWireloCryptoHashAlgorithm> hash = ectest::HashByName(record.section.substr(comma + 1));
        if (curve == nullptr || curve->curve != GetParam().curve) continue;
        // Stands after the curve filter, so an unknown hash name fails only the test of the curve
        // whose section uses it.
        ASSERT_TRUE(hash.has_value()) << record.section;
        const auto& f = record.fields;
        const TBytes digest = ComputeHash(*hash, testsupport::Hex(f.at("Msg")));
        const TBytes point = ectest::UncompressedPoint(*curve, f.at("Qx"), f.at("Qy"));
        const TBytes signature = ectest::DerSignatureHex(f.at("R"), f.at("S"));
        EXPECT_EQ(EcdsaVerify(curve->curve, digest, signature, point), Passes(record))
            << record.section << " R=" << f.at("R") << " " << f.at("Result");
        ++checked[record.section + (Passes(record) ? " P" : " F")];
    }
    // Five hashes times two verdicts make ten keys for each curve, such as "P-256,SHA-1 P", and
    // each needs at least one record.
    for (const char* hash : {",SHA-1", ",SHA-224", ",SHA-256", ",SHA-384", ",SHA-512"})
        for (const char* verdict : {" P", " F"})
            EXPECT_GT(checked[GetParam().nistName + std::string(hash) + verdict], 0) << hash << verdict;
}

}  // namespace
}  // namespace quenvail::crypto
