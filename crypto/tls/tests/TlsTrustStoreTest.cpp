// The trust-anchor store: the system bundle against python3-cryptography's reading of it,
// the environment's file and directory, the caller's CA file, skipped entries, and the
// process-wide store shared between threads. Test roots are made once by openssl.

#include "crypto/tls/Wirelo.Tls.TrustStore.h"

#include "crypto/asn1/tests/Asn1CertSupport.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/tests/PeerKeyTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::ReadFileBytes;
using ::quenvail::crypto::testsupport::PythonOutputLines;
using ::quenvail::crypto::testsupport::TempDir;
using ::quenvail::crypto::testsupport::ToHex;
using ::quenvail::crypto::testsupport::WriteFile;
using ::quenvail::testsupport::ScopedEnv;

// Loads small PEM files, and the machine's own bundle, into a trust store and checks which
// certificates it holds, in what order, from which source and how many it skipped. The store tests
// share three roots made once for the suite, and each test lays them out as files in a folder of
// its own. Certificates are compared as whole DER strings in store order, so a lost, doubled or
// reordered anchor fails the comparison. The last test compares pointers instead, as it is about
// the identity of the shared store and not its contents.
std::vector<TBytes> DerOf(const TWireloTlsTrustStore& store) {
    std::vector<TBytes> out;
    for (const TWireloTlsTrustAnchor& anchor : store.Anchors()) out.push_back(anchor.der);
    return out;
}

// ASSERT_TRUE leaves only this helper, so after a failed write the calling test is marked failed
// but still runs on.
void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(WriteFile(path, text.data(), text.size())); }

// The roots are static because generating keys for each test would be slow. They are read-only
// after set-up, and whatever a test writes goes into work_.
class TlsTrustStoreTest : public ::testing::Test {
protected:
    // Three self-signed P-256 roots, "a" to "c", as DER.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // The exit inside the loop stops at the first root openssl cannot make. Without it the
        // shell would report the status of the last round alone, and a failure on "a" would pass
        // as success.
        const auto run = testsupport::RunShell(
            "cd \"$1\" && for n in a b c; do "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout $n.key "
            "-subj \"/CN=Test root $n\" -days 30 -out $n.pem 2>/dev/null && "
            "openssl x509 -in $n.pem -outform der -out $n.der || exit 1; done",
            dir_->Path());
        // Stops here on failure, before value() is called on files that were never written.
        ASSERT_EQ(run.exitCode, 0) << run.Describe();
        for (const char* n : {"a", "b", "c"}) roots_.push_back(ReadFileBytes(dir_->File(std::string(n) + ".der")).value());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        // Set-up appends, so without this a repeated run in one process would find the old roots
        // at indexes 0 to 2.
        roots_.clear();
    }
    // Roots count from 0 for "a"; an index past 2 throws instead of reading out of bounds.
    static std::string Pem(std::size_t root) { return WritePemBlock("CERTIFICATE", roots_.at(root)); }

    static TempDir* dir_;
    static std::vector<TBytes> roots_;
    // GoogleTest builds a new fixture object for each test, so files of one test are not seen by
    // the next.
    TempDir work_;
};

TempDir* TlsTrustStoreTest::dir_ = nullptr;
std::vector<TBytes> TlsTrustStoreTest::roots_;

TEST_F(TlsTrustStoreTest, SystemBundleLoadsEveryCertificateOnce) {
    const std::string bundle = TWireloTlsTrustStore::kDefaultBundle;
    if (!std::filesystem::exists(bundle)) GTEST_SKIP() << "no " << bundle;
    std::ifstream in(bundle, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t beginLines = 0;
    // Counts the blocks by plain text search, independent of both parsers. If the two readers
    // dropped the same block, their lists would still agree but this count would not.
    for (std::size_t at = text.find("-----BEGIN CERTIFICATE-----\n"); at != std::string::npos;
         at = text.find("-----BEGIN CERTIFICATE-----\n", at + 1))
        ++beginLines;

    // The oracle's reading of the same file, one certificate's DER per line in hex (one
    // block at a time: the system's python3-cryptography has no loader for whole bundles).
    const std::vector<std::string> expected = PythonOutputLines(
        "import re, sys, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "from cryptography import x509\n"
        "from cryptography.hazmat.primitives.serialization import Encoding\n"
        "pem = rb'-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----'\n"
        "for m in re.finditer(pem, sys.stdin.buffer.read(), re.S):\n"
        "    c = x509.load_pem_x509_certificate(m.group(0))\n"
        "    print(c.public_bytes(Encoding.DER).hex())\n",
        text);

    const auto store = TWireloTlsTrustStore::Load({bundle, std::nullopt, std::nullopt});
    // Keeps the comparison from passing on a nearly empty bundle.
    EXPECT_GT(beginLines, 100u);
    EXPECT_EQ(expected.size(), beginLines);
    EXPECT_EQ(store->Skipped(), 0u);
    // Fatal, because the loop below indexes the anchors by the size of the expected list.
    ASSERT_EQ(store->Anchors().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ToHex(store->Anchors()[i].der), expected[i]) << "certificate " << i;
        EXPECT_EQ(store->Anchors()[i].source, bundle);
    }
}

TEST_F(TlsTrustStoreTest, EnvironmentFileDirectoryAndCaFileAddUp) {
    const std::string bundle = work_.File("bundle.pem");
    const std::string certs = work_.File("certs");
    const std::string caFile = work_.File("ca.pem");
    Write(bundle, "# test bundle\n" + Pem(0));
    std::filesystem::create_directory(certs);
    Write(certs + "/b.pem", Pem(1));
    Write(certs + "/copy-of-a.pem", Pem(0));       // kept once
    Write(certs + "/readme.txt", "no PEM here\n");  // ignored, not skipped
    std::filesystem::create_directory(certs + "/nested");
    Write(certs + "/nested/c.pem", Pem(2));  // one level only
    // Root b is already known from the directory, so this file adds only c. As c also lies in the
    // nested folder, its source checked below shows which of the two was read.
    Write(caFile, Pem(2) + Pem(1));

    {
        ScopedEnv file("SSL_CERT_FILE", bundle);
        ScopedEnv directory("SSL_CERT_DIR", certs);
        const TWireloTlsTrustSettings settings = TWireloTlsTrustStore::SettingsFromEnvironment(caFile);
        EXPECT_EQ(settings.bundleFile, bundle);
        EXPECT_EQ(settings.directory, certs);
        const auto store = TWireloTlsTrustStore::Load(settings);
        // Sources are read in the order bundle, directory, CA file, and the first copy wins: a
        // from the bundle, b from the directory with its copy of a dropped, then c from the CA
        // file with its b dropped.
        EXPECT_EQ(DerOf(*store), (std::vector<TBytes>{roots_[0], roots_[1], roots_[2]}));
        ASSERT_EQ(store->Anchors().size(), 3u);
        EXPECT_EQ(store->Anchors()[0].source, bundle);
        EXPECT_EQ(store->Anchors()[1].source, certs + "/b.pem");
        EXPECT_EQ(store->Anchors()[2].source, caFile);
        EXPECT_EQ(store->Skipped(), 0u);
    }
    {
        // Without the variables: the default bundle and no directory.
        ScopedEnv file("SSL_CERT_FILE", std::nullopt);
        // A variable that is set but empty must give no directory at all, not a directory with an
        // empty path.
        ScopedEnv directory("SSL_CERT_DIR", "");
        const TWireloTlsTrustSettings settings = TWireloTlsTrustStore::SettingsFromEnvironment(std::nullopt);
        EXPECT_EQ(settings.bundleFile, std::string(TWireloTlsTrustStore::kDefaultBundle));
        EXPECT_EQ(settings.directory, std::nullopt);
        EXPECT_EQ(settings.caFile, std::nullopt);
    }
}

TEST_F(TlsTrustStoreTest, UnusableEntriesAreSkippedAndCounted) {
    TBytes cut = roots_[1];
    // The block stays well-formed PEM and valid Base64; the DER inside is what ends one byte
    // before its declared length.
    cut.resize(cut.size() - 1);  // a certificate without its last byte
    const std::string corrupt = work_.File("corrupt.pem");
    Write(corrupt, Pem(0) + WritePemBlock("CERTIFICATE", cut) + Pem(2));
    const auto one = TWireloTlsTrustStore::Load({corrupt, std::nullopt, std::nullopt});
    // Root c comes after the damaged block, so this also shows that loading goes on past it.
    EXPECT_EQ(DerOf(*one), (std::vector<TBytes>{roots_[0], roots_[2]}));
    EXPECT_EQ(one->Skipped(), 1u);

    // A missing bundle, a missing directory, a missing CA file and a malformed block (bad
    // Base64) beside a key: three skipped, the key ignored, the certificate kept.
    const std::string mixed = work_.File("mixed.pem");
    Write(mixed, "-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n" +
                     WritePemBlock("PRIVATE KEY", {1, 2, 3}) + Pem(1));
    // The three skips are none.pem, no-dir and the block with "*" in its Base64; mixed.pem takes
    // the CA file's place and does exist.
    const auto many = TWireloTlsTrustStore::Load({work_.File("none.pem"), work_.File("no-dir"), mixed});
    EXPECT_EQ(DerOf(*many), (std::vector<TBytes>{roots_[1]}));
    EXPECT_EQ(many->Skipped(), 3u);
    // An unreadable bundle gives an empty store and one skip rather than an exception, and the two
    // unset sources are not counted.
    const auto empty = TWireloTlsTrustStore::Load({work_.File("none.pem"), std::nullopt, std::nullopt});
    EXPECT_TRUE(empty->Anchors().empty());
    EXPECT_EQ(empty->Skipped(), 1u);
}

TEST_F(TlsTrustStoreTest, DefaultStoreIsOneObjectForAllThreads) {
    // Each thread writes its own element and both are joined before the reads, so no lock is
    // needed.
    std::shared_ptr<const TWireloTlsTrustStore> fromThreads[2];
    std::thread first([&] { fromThreads[0] = TWireloTlsTrustStore::Default(); });
    std::thread second([&] { fromThreads[1] = TWireloTlsTrustStore::Default(); });
    first.join();
    second.join();
    const auto here = TWireloTlsTrustStore::Default();
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(here, TWireloTlsTrustStore::Default());
    // Comparing shared pointers compares addresses, so two stores with equal contents would still
    // fail.
    EXPECT_EQ(fromThreads[0], here);
    EXPECT_EQ(fromThreads[1], here);
}

}  // namespace
}  // namespace quenvail::crypto::tls
