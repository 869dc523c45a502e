#pragma once
// Helpers of the elliptic-curve tests: the three NIST curves under their several names,
// a small DER writer for (r, s), fixed-width numbers from hexadecimal text, and a reader
// of the CAVP response files.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"
#include "crypto/pk/Wirelo.Crypto.EcdsaVerify.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::crypto::ectest {

inline TBigInteger Int(int64_t v) { return TBigInteger::CreateInt64(v); }

inline const std::string kVectorDir = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/";

struct CurveInfo {
    TWireloCryptoCurve curve;
    const char* nistName;     // as the CAVP files write it
    const char* opensslName;  // for openssl ecparam
    const char* pythonName;   // class of cryptography.hazmat.primitives.asymmetric.ec
    int32_t byteLength;
};

inline constexpr std::array<CurveInfo, 3> kCurves = {{
    {TWireloCryptoCurve::ecP256, "P-256", "prime256v1", "SECP256R1", 32},
    {TWireloCryptoCurve::ecP384, "P-384", "secp384r1", "SECP384R1", 48},
    {TWireloCryptoCurve::ecP521, "P-521", "secp521r1", "SECP521R1", 66},
}};

inline void PrintTo(const CurveInfo& curve, std::ostream* os) { *os << curve.nistName; }

// Test name suffix of a curve: P256, P384, P521.
inline std::string CurveName(const ::testing::TestParamInfo<CurveInfo>& info) {
    std::string name = info.param.nistName;
    name.erase(name.find('-'), 1);
    return name;
}

inline const CurveInfo* FindCurve(std::string_view nistName) {
    for (const CurveInfo& c : kCurves)
        if (nistName == c.nistName) return &c;
    return nullptr;
}

inline std::optional<TWireloCryptoHashAlgorithm> HashByName(std::string_view name) {
    using HA = TWireloCryptoHashAlgorithm;
    static const std::map<std::string_view, HA> names = {
        {"SHA-1", HA::haSHA1}, {"SHA-224", HA::haSHA224}, {"SHA-256", HA::haSHA256},
        {"SHA-384", HA::haSHA384}, {"SHA-512", HA::haSHA512}};
    const auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// The number of the hexadecimal text as exactly width bytes; empty when it needs more.
inline std::optional<TBytes> FixedWidth(std::string hex, std::size_t width) {
    if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
    TBytes bytes = testsupport::Hex(hex);
    std::size_t lead = 0;
    while (lead < bytes.size() && bytes[lead] == 0) ++lead;
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(lead));
    if (bytes.size() > width) return std::nullopt;
    bytes.insert(bytes.begin(), width - bytes.size(), 0);
    return bytes;
}

using testsupport::Concat;

// 0x04 || X || Y, each of the element size.
inline TBytes UncompressedPoint(const CurveInfo& curve, const std::string& xHex, const std::string& yHex) {
    return Concat({{0x04}, FixedWidth(xHex, std::size_t(curve.byteLength)).value(),
                   FixedWidth(yHex, std::size_t(curve.byteLength)).value()});
}

// DER length octets in the shortest form.
inline TBytes DerLength(std::size_t length) {
    if (length < 0x80) return {uint8_t(length)};
    if (length < 0x100) return {0x81, uint8_t(length)};
    return {0x82, uint8_t(length >> 8), uint8_t(length)};
}

// A minimal INTEGER of an unsigned big-endian magnitude.
inline TBytes DerInteger(TBytes magnitude) {
    std::size_t lead = 0;
    while (lead + 1 < magnitude.size() && magnitude[lead] == 0) ++lead;
    magnitude.erase(magnitude.begin(), magnitude.begin() + std::ptrdiff_t(lead));
    if (magnitude.empty()) magnitude.push_back(0);
    if (magnitude[0] & 0x80) magnitude.insert(magnitude.begin(), 0);
    return Concat({{0x02}, DerLength(magnitude.size()), magnitude});
}

inline TBytes DerSequence(const TBytes& content) { return Concat({{0x30}, DerLength(content.size()), content}); }

inline TBytes DerSignature(const TBytes& r, const TBytes& s) { return DerSequence(Concat({DerInteger(r), DerInteger(s)})); }

inline TBytes DerSignatureHex(const std::string& rHex, const std::string& sHex) {
    return DerSignature(FixedWidth(rHex, rHex.size()).value(), FixedWidth(sHex, sHex.size()).value());
}

// One record of a response file: the section it stands in ("P-256,SHA-1") and its
// "Name = value" lines.
struct RspRecord {
    std::string section;
    std::map<std::string, std::string> fields;
};

// Every record of the file; empty when it cannot be read.
inline std::vector<RspRecord> ReadRsp(const std::string& path) {
    std::vector<RspRecord> records;
    std::ifstream in(path);
    std::string section;
    RspRecord current;
    const auto flush = [&] {
        if (!current.fields.empty()) records.push_back(std::move(current));
        current = RspRecord{section, {}};
    };
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') {
            if (line.empty()) flush();
            continue;
        }
        if (line[0] == '[') {
            flush();
            section = line.substr(1, line.find(']') - 1);
            current.section = section;
            continue;
        }
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos) current.fields[line.substr(0, eq)] = line.substr(eq + 3);
    }
    flush();
    return records;
}

// Hex of the big integer's value (test messages).
inline std::string HexOf(const TBigInteger& value) { return testsupport::ToHex(value.ToBytes()); }

// The call raises EWireloCryptoError with this code.
template <typename F>
::testing::AssertionResult RaisesCode(F&& call, TWireloCryptoErrorCode code) {
    try {
        call();
    } catch (const EWireloCryptoError& e) {
        if (e.Code() == code) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "code " << int(e.Code()) << " (" << e.what() << ")";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing was raised";
}

// The call raises an exception of class E with exactly this message.
template <typename E, typename F>
::testing::AssertionResult RaisesMessage(F&& call, const std::string& message) {
    try {
        call();
    } catch (const E& e) {
        if (e.what() == message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message \"" << e.what() << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "nothing was raised";
}

// The prime-field curve object of a NIST curve.
inline std::unique_ptr<TWireloCryptoECCryptographyFp> FpCurve(TWireloCryptoCurve curve) {
    std::unique_ptr<TWireloCryptoCustomECCryptography> ec = NewCurve(curve);
    auto* fp = dynamic_cast<TWireloCryptoECCryptographyFp*>(ec.get());
    if (fp == nullptr) return nullptr;
    ec.release();
    return std::unique_ptr<TWireloCryptoECCryptographyFp>(fp);
}

inline const TWireloCryptoECPointBI& AsBI(const TWireloCryptoCustomECPoint& point) {
    return dynamic_cast<const TWireloCryptoECPointBI&>(point);
}

}  // namespace quenvail::crypto::ectest
