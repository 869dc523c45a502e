#pragma once
// Helpers of the record-protection tests: key material of the right sizes for a suite, a
// writer and reader pair over the same keys, every (suite, version) pair of the table, and
// the text and alert of a raised TLS error.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"
#include "crypto/tls/tests/TlsErrorSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

// Traffic key, IV and MAC key of one direction.
struct TrafficKeys {
    TBytes key, iv, macKey;
};

inline TrafficKeys RandomKeys(const TWireloTlsCipherSuiteParams& params) {
    return {GenerateRandomBytes(params.KeyLength), GenerateRandomBytes(params.FixedIvLength),
            GenerateRandomBytes(params.IsCbc ? params.MacKeyLength : 0)};
}

inline TWireloTlsCipherSuiteParams SuiteParams(uint16_t suite, TWireloTlsVersion version) {
    TWireloTlsCipherSuiteParams params;
    EXPECT_TRUE(GetCipherSuiteParams(suite, version, params)) << std::hex << suite;
    return params;
}

inline std::unique_ptr<TWireloTlsRecordProtection> MakeProtection(const TWireloTlsCipherSuiteParams& params,
                                                                  const TrafficKeys& keys) {
    return std::make_unique<TWireloTlsRecordProtection>(params.Version, params, keys.key, keys.iv, keys.macKey);
}

// One suite under one version it is valid for.
struct SuiteVersion {
    uint16_t suite;
    TWireloTlsVersion version;
};

inline const char* VersionName(TWireloTlsVersion version) {
    switch (version) {
        case TWireloTlsVersion::tvTls10: return "Tls10";
        case TWireloTlsVersion::tvTls11: return "Tls11";
        case TWireloTlsVersion::tvTls12: return "Tls12";
        case TWireloTlsVersion::tvTls13: return "Tls13";
        default: return "None";
    }
}

inline void PrintTo(const SuiteVersion& pair, std::ostream* os) {
    *os << CipherSuiteName(pair.suite) << " under " << VersionName(pair.version);
}

// "TLS_AES_128_GCM_SHA256_Tls13": a test name for the pair.
inline std::string SuiteVersionName(const ::testing::TestParamInfo<SuiteVersion>& info) {
    return std::string(CipherSuiteName(info.param.suite)) + "_" + VersionName(info.param.version);
}

// Every pair that GetCipherSuiteParams accepts, in table order.
inline std::vector<SuiteVersion> AllSuiteVersions() {
    std::vector<SuiteVersion> pairs;
    for (const auto& row : CipherSuiteTable())
        for (TWireloTlsVersion version : {TWireloTlsVersion::tvTls10, TWireloTlsVersion::tvTls11,
                                          TWireloTlsVersion::tvTls12, TWireloTlsVersion::tvTls13}) {
            TWireloTlsCipherSuiteParams params;
            if (GetCipherSuiteParams(row.Suite, version, params)) pairs.push_back({row.Suite, version});
        }
    return pairs;
}

// A test over one (suite, version) pair, with its parameters and random keys.
class SuiteVersionTest : public ::testing::TestWithParam<SuiteVersion> {
protected:
    void SetUp() override {
        params_ = SuiteParams(GetParam().suite, GetParam().version);
        keys_ = RandomKeys(params_);
    }

    TWireloTlsCipherSuiteParams params_;
    TrafficKeys keys_;
};

// A record split into its header fields and fragment, as the client hands it on.
struct RecordParts {
    uint8_t type = 0;
    uint16_t version = 0;
    TBytes fragment;
};

inline RecordParts SplitRecord(const TBytes& record) {
    EXPECT_GE(record.size(), 5u);
    if (record.size() < 5) return {};
    RecordParts parts{record[0], uint16_t(record[1] << 8 | record[2]), TBytes(record.begin() + 5, record.end())};
    EXPECT_EQ(std::size_t(record[3] << 8 | record[4]), parts.fragment.size());
    return parts;
}

// Unprotects a whole record; answers the inner type and plaintext.
inline std::pair<uint8_t, TBytes> Open(TWireloTlsRecordProtection& reader, const TBytes& record) {
    const RecordParts parts = SplitRecord(record);
    uint8_t innerType = 0;
    TBytes plaintext;
    reader.Unprotect(parts.type, parts.version, parts.fragment, innerType, plaintext);
    return {innerType, plaintext};
}

}  // namespace quenvail::crypto::tls::testsupport
