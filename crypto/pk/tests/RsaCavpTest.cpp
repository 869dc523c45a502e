// The NIST CAVP RSA signature-verification vectors (FIPS 186-2 folder, 186-3 files):
// PKCS#1 v1.5 and PSS with SHA-1 to SHA-512 and moduli of 1024 to 4096 bits, each case
// with its listed verdict (changed message, exponent or signature, malformed encoding).
// The files are read from the installed vector package at run time.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quenvail::crypto {
namespace {

using HA = TWireloCryptoHashAlgorithm;
using Padding = TWireloCryptoRsaPadding;

const char* const kVectorDir = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/RSA/FIPS_186-2/";

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

struct TTally {
    int passes = 0;
    int failures = 0;
};

// Runs every case of the file; a case ends at its "Result" line.
TTally RunFile(const std::string& name, Padding padding) {
    const std::map<std::string, HA> hashes = {{"SHA1", HA::haSHA1},     {"SHA224", HA::haSHA224},
                                              {"SHA256", HA::haSHA256}, {"SHA384", HA::haSHA384},
                                              {"SHA512", HA::haSHA512}};
    std::ifstream in(std::string(kVectorDir) + name);
    EXPECT_TRUE(in.good()) << name;
    TTally tally;
    std::map<std::string, std::string> fields;
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        const std::size_t eq = text.find('=');
        if (text.empty() || text[0] == '#' || text[0] == '[' || eq == std::string::npos) continue;
        const std::string key = Trim(text.substr(0, eq));
        const std::string value = Trim(text.substr(eq + 1));
        if (key != "Result") {
            fields[key] = value;
            continue;
        }
        const bool expected = value[0] == 'P';
        const HA hash = hashes.at(fields.at("SHAAlg"));
        const TBytes digest = ComputeHash(hash, HexToBytes(fields.at("Msg")));
        const int32_t salt = padding == Padding::rpPss ? int32_t(fields.at("SaltVal").size() / 2) : -1;
        const bool verdict = RsaVerify(hash, padding, digest, HexToBytes(fields.at("S")), HexToBytes(fields.at("n")),
                                       HexToBytes(fields.at("e")), salt);
        EXPECT_EQ(verdict, expected) << name << " line " << line << ": " << value;
        ++(expected ? tally.passes : tally.failures);
    }
    return tally;
}

class RsaCavp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kVectorDir))
            GTEST_SKIP() << "NIST vectors not installed (python3-cryptography-vectors): " << kVectorDir;
    }
};

TEST_F(RsaCavp, Pkcs1v15SignaturesGiveTheirListedVerdicts) {
    const TTally tally = RunFile("SigVer15_186-3.rsp", Padding::rpPkcs1v15);
    EXPECT_EQ(tally.passes, 75);
    EXPECT_EQ(tally.failures, 375);
}

TEST_F(RsaCavp, PssSignaturesGiveTheirListedVerdicts) {
    const TTally tally = RunFile("SigVerPSS_186-3.rsp", Padding::rpPss);
    EXPECT_EQ(tally.passes, 75);
    EXPECT_EQ(tally.failures, 375);
}

}  // namespace
}  // namespace quenvail::crypto
