// The real, odd and broken certificates of the x509 test vectors (PEM and DER) through
// the certificate schema. Each one either loads with the key facts that python3-cryptography
// reads, or is refused: a refusal of a certificate that python3 or the openssl tool reads
// must be one of the rules listed below, with the outcome listed there; any other refusal
// fails.

#include "crypto/asn1/tests/Asn1CertSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace quenvail::crypto {
namespace {

using namespace testsupport;

constexpr const char* kCannotConvert = "Value cannot be converted to the requested data type";

// Certificates that python3-cryptography or the openssl tool reads and we refuse: the
// outcome of our Load and the rule behind it.
struct KnownRefusal {
    const char* outcome;
    const char* rule;
};

const std::map<std::string, KnownRefusal>& KnownRefusals() {
    static const std::map<std::string, KnownRefusal> refusals = {
        {"badasn1time.pem",
         {kCannotConvert,
          "NotAfter is a UTCTime of 15 characters (19020701025736Z, a four-digit year); a UTCTime is "
          "YYMMDDhhmmssZ. openssl reads the certificate and prints the date as \"Bad time value\"; "
          "python3 refuses it"}},
    };
    return refusals;
}

// Which of the certificates the openssl tool reads ("x509 -noout" succeeds); one shell run.
std::vector<bool> OpensslReads(const std::vector<TBytes>& certificates) {
    TempDir dir;
    for (std::size_t i = 0; i < certificates.size(); ++i)
        EXPECT_TRUE(WriteFile(dir.File(std::to_string(i) + ".der"), certificates[i].data(), certificates[i].size()));
    const ::quenvail::testsupport::ExecResult run = ::quenvail::testsupport::RunProcess(
        {"sh", "-c",
         "i=0; while [ $i -lt $2 ]; do openssl x509 -inform DER -in \"$1/$i.der\" -noout 2>/dev/null"
         " && echo reads || echo refuses; i=$((i + 1)); done",
         "sh", dir.Path(), std::to_string(certificates.size())},
        std::chrono::seconds(60));
    EXPECT_TRUE(run.Ok()) << run.Describe();
    std::vector<bool> reads;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) reads.push_back(line == "reads");
    EXPECT_EQ(reads.size(), certificates.size());
    reads.resize(certificates.size(), false);
    return reads;
}

TEST(Asn1CertVectors, EachLoadsWithPythonsKeyOrIsRefusedByAListedRule) {
    const std::vector<NamedCertificate> certs = VectorCertificates();
    if (certs.empty()) GTEST_SKIP() << kX509Vectors << " is missing (python3-cryptography-vectors)";
    ASSERT_GT(certs.size(), 400u) << "the vectors should hold far more certificates";
    const std::vector<PythonCertificate> python = AskPythonCryptography(DersOf(certs));
    ASSERT_EQ(python.size(), certs.size());

    std::vector<std::size_t> refused;  // by us
    for (std::size_t i = 0; i < certs.size(); ++i) {
        const NamedCertificate& c = certs[i];
        TWireloCryptoASN1Compiler document;
        const LoadOutcome outcome = LoadCertificate(document, c.der);
        const auto known = KnownRefusals().find(c.name);
        if (!outcome.loaded) {
            refused.push_back(i);
            if (known != KnownRefusals().end()) {
                EXPECT_EQ(outcome.refusal, known->second.outcome) << c.name << " (" << known->second.rule << ")";
            }
            continue;
        }
        EXPECT_TRUE(known == KnownRefusals().end()) << c.name << " is listed as refused but loads";
        if (!python[i].reads) continue;  // nothing to compare with
        try {
            EXPECT_EQ(KeyFactsOf(document), python[i].facts) << c.name;
        } catch (const EWireloCryptoError& e) {
            ADD_FAILURE() << c.name << " loads but its key does not read: " << e.Message();
        }
    }

    std::vector<TBytes> refusedDers;
    for (std::size_t i : refused) refusedDers.push_back(certs[i].der);
    const std::vector<bool> opensslReads = OpensslReads(refusedDers);
    for (std::size_t k = 0; k < refused.size(); ++k) {
        const NamedCertificate& c = certs[refused[k]];
        const PythonCertificate& theirs = python[refused[k]];
        const bool listed = KnownRefusals().count(c.name) == 1;
        if ((theirs.reads || opensslReads[k]) && !listed)
            ADD_FAILURE() << c.name << " is refused without a listed rule, though "
                          << (theirs.reads ? "python3" : "openssl") << " reads it";
        std::cout << c.name << ": refused" << (listed ? " by a listed rule" : "") << "; python3 "
                  << (theirs.reads ? "reads it" : "refuses it (" + theirs.refusal + ")") << ", openssl "
                  << (opensslReads[k] ? "reads it" : "refuses it") << "\n";
    }
    std::cout << certs.size() - refused.size() << " of " << certs.size() << " certificates load\n";
}

}  // namespace
}  // namespace quenvail::crypto
