// The server certificate check against `openssl verify` in its strict TLS server mode: a
// PKI made per run by data/make-verify-pki.py (RSA and EC roots, intermediates and leaves
// with chosen dates and extensions; each test makes the part it uses), each case judged by
// both at 2030-01-01 with the case's root as the only anchor. Both must give the same
// verdict, and a refusal a reason that fits openssl's error. The cases where this client
// deliberately answers otherwise than openssl have their own table, each with why.

#include "crypto/tls/Wirelo.Tls.Verify.h"

#include "crypto/asn1/tests/Asn1CertSupport.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Pem.h"
#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "tests/netns/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::ReadFileBytes;
using ::quenvail::crypto::testsupport::TempDir;
using ::quenvail::crypto::testsupport::WriteFile;
using Reason = TWireloTlsCertificateFailure;

// Judges tables of certificate chains twice, by running openssl and by calling
// VerifyServerCertificates, and compares the verdicts case by case. Each test first has a script
// write the PEM files its cases name into the fixture's folder, which both judges then read. Cases
// that differ only in their leaf share one openssl process, whose output is split into one answer
// per leaf and put back at the index of its case. Both judges get the same time, root and host, so
// differing verdicts point to differing rules.
constexpr int64_t kOpensslJudgedAt = 1893456000;  // 2030-01-01 00:00:00 UTC

// One server's answer: the certificates it sends (file names, leaf first), the root the
// client trusts and the name the client asked for (a host name or an IP literal).
struct TServed {
    // Names without ".pem". The first is judged as the leaf; the rest are only offered for path
    // building and may include strangers, duplicates under another issuer or the root itself.
    std::vector<std::string> certificates;
    std::string root;
    std::string host;
};

// A case both verifiers answer alike.
struct TAgreedCase {
    const char* name;
    TServed served;
    // Holds for both verifiers; each is compared with it separately, so a failure shows which of
    // them moved.
    bool accepted;
};

// A case where this client's rules intend another answer than openssl's.
struct TDifferentCase {
    const char* name;
    TServed served;
    bool opensslAccepts;
    // Checked against the verdict's Reason as well as its Accepted flag, so an accepting verdict
    // must carry cfNone.
    Reason ours;  // cfNone: accepted
    const char* why;
};

// The defaults describe a refusal without a known error, so a leaf counts as accepted only when
// openssl said so in its output.
struct TOpensslAnswer {
    bool accepted = false;
    std::string error;  // the text of the first "error N at D depth lookup: ..." line
    // Used for failure messages: the OK line, the leaf's block of error lines, or the whole run
    // when the leaf was not mentioned.
    std::string output;
};

// openssl's error texts and the reasons this client may give for the same fault. Some are
// sets: openssl reports the first fault it meets in its own order of checks.
const std::map<std::string, std::set<Reason>>& OpensslReasons() {
    // Looked up by exact text. An openssl that words a message differently therefore fails as
    // unmapped instead of passing without a comparison of reasons.
    static const std::map<std::string, std::set<Reason>> reasons = {
        {"unable to get local issuer certificate", {Reason::cfUntrusted}},
        {"unable to get issuer certificate", {Reason::cfUntrusted}},
        {"self-signed certificate", {Reason::cfUntrusted}},
        {"self-signed certificate in certificate chain", {Reason::cfUntrusted}},
        {"certificate has expired", {Reason::cfExpired}},
        {"certificate is not yet valid", {Reason::cfNotYetValid}},
        {"certificate signature failure", {Reason::cfBadSignature}},
        {"cert info signature and signature algorithm mismatch", {Reason::cfBadSignature}},
        {"invalid CA certificate", {Reason::cfNotCa}},
        {"path length constraint exceeded", {Reason::cfNotCa}},
        {"key usage does not include certificate signing", {Reason::cfNotCa}},
        {"unsuitable certificate purpose", {Reason::cfWrongPurpose, Reason::cfNotCa}},
        {"Key usage keyCertSign invalid for non-CA cert", {Reason::cfWrongPurpose}},
        {"unhandled critical extension", {Reason::cfUnsupported}},
        {"permitted subtree violation", {Reason::cfNameConstraints}},
        {"excluded subtree violation", {Reason::cfNameConstraints}},
        {"unsupported name constraint type", {Reason::cfUnsupported}},
        {"EE certificate key too weak", {Reason::cfWeakAlgorithm}},
        {"CA certificate key too weak", {Reason::cfWeakAlgorithm}},
        {"CA signature digest algorithm too weak", {Reason::cfWeakAlgorithm}},
        {"hostname mismatch", {Reason::cfHostMismatch}},
        {"IP address mismatch", {Reason::cfHostMismatch}},
    };
    return reasons;
}

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The folder is a static member so that the static helpers, some of them running on worker
// threads, can reach it. It is replaced for each test, so no work may outlive the test that
// started it.
class TlsVerifyOpensslTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = std::make_unique<TempDir>(); }
    void TearDown() override { dir_.reset(); }

    // Makes the certificates the cases use, with their issuers, in this test's folder (a
    // test makes only its own: ctest runs each test in a process of its own).
    template <typename TCase>
    static void MakeCertificates(const std::vector<TCase>& cases) {
        // Names go to the script as the cases list them, repeats included; ec_int, for example,
        // appears once for each case that serves it.
        std::vector<std::string> argv = {::quenvail::testsupport::kPython3,
                                         std::string(QUENVAIL_SOURCE_DIR) + "/crypto/tls/tests/data/make-verify-pki.py",
                                         dir_->Path()};
        for (const TCase& c : cases) {
            argv.insert(argv.end(), c.served.certificates.begin(), c.served.certificates.end());
            argv.push_back(c.served.root);
        }
        // A failure here does not end the test; the cases that follow then report their own
        // unreadable files.
        const auto made = ::quenvail::testsupport::RunProcess(argv, std::chrono::seconds(120));
        EXPECT_TRUE(made.Ok()) << made.Describe();
    }

    static std::string PemPath(const std::string& name) { return dir_->File(name + ".pem"); }

    // Gives our verifier the same certificate openssl reads from the file. ASSERT macros cannot be
    // used in a function that returns a value, so problems are recorded as failures and empty
    // bytes are returned.
    static TBytes Der(const std::string& name) {
        const std::optional<TBytes> text = ReadFileBytes(PemPath(name));
        EXPECT_TRUE(text.has_value()) << name;
        if (!text) return {};
        const TWireloTlsPemContents pem =
            ReadPemBlocks(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        // More than one block would make the choice of the first one arbitrary, so the count is
        // checked.
        EXPECT_EQ(pem.blocks.size(), 1u) << name;
        return pem.blocks.empty() ? TBytes{} : pem.blocks.front().der;
    }

    // One openssl run for leaves served alike (the same root, other certificates and name).
    static std::vector<TOpensslAnswer> OpensslGroup(const std::vector<const TServed*>& group) {
        // Stands for the whole group, which must not be empty: root, host and the certificates
        // after the leaf are equal in all members, so those options are built once.
        const TServed& first = *group.front();
        // Level 2 asks for at least 112 bits of security, which makes openssl refuse the RSA-1024
        // and SHA-1 cases. The host goes to a different option for an address, because addresses
        // and names are matched against different kinds of subjectAltName entry.
        std::vector<std::string> argv = {"openssl",   "verify",      "-x509_strict",
                                         "-auth_level", "2",         "-purpose",
                                         "sslserver", "-attime",     std::to_string(kOpensslJudgedAt),
                                         IsIpLiteral(first.host) ? "-verify_ip" : "-verify_hostname",
                                         first.host,  "-CAfile",     PemPath(first.root)};
        // Everything after the leaf goes into one file, in the order sent. openssl may build a
        // path through -untrusted certificates but does not take them as anchors, so a root in
        // this file gains nothing by being sent.
        if (first.certificates.size() > 1) {
            std::string chain;
            for (std::size_t i = 1; i < first.certificates.size(); ++i) {
                const std::optional<TBytes> pem = ReadFileBytes(PemPath(first.certificates[i]));
                if (pem) chain.append(pem->begin(), pem->end());
            }
            // Groups run on several threads at once. The shared atomic counter gives each its own
            // file name; with a plain or local one, two runs could overwrite each other's chain.
            static std::atomic<int> chains{0};
            const std::string path = dir_->File("chain-" + std::to_string(chains++) + ".pem");
            EXPECT_TRUE(WriteFile(path, chain.data(), chain.size()));
            argv.insert(argv.end(), {"-untrusted", path});
        }
        // The leaves come last because openssl stops reading options at the first file name.
        for (const TServed* served : group) argv.push_back(PemPath(served->certificates.front()));
        // The exit status is not checked: openssl reports failure as soon as one leaf is refused,
        // which many groups expect. The answers are taken from the text.
        const auto run = ::quenvail::testsupport::RunProcess(argv, std::chrono::seconds(30));

        // Standard output says "LEAF: OK"; standard error holds, for each refused leaf, lines
        // with "error N at D depth lookup: TEXT" ending in "error LEAF: verification failed".
        std::map<std::string, TOpensslAnswer> byLeaf;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            const std::string ok = ": OK";
            // The length test keeps the subtraction from wrapping on short lines. For
            // "/t/ec_leaf.pem: OK", 18 characters less 4 leaves the 14 of the path, the same text
            // that was passed as argument.
            if (line.size() > ok.size() && line.compare(line.size() - ok.size(), ok.size(), ok) == 0) {
                TOpensslAnswer& answer = byLeaf[line.substr(0, line.size() - ok.size())];
                answer.accepted = true;
                answer.output = line;
            }
        }
        std::istringstream err(run.err);
        std::string block, error;
        for (std::string line; std::getline(err, line);) {
            block += line + "\n";
            const std::string lookup = " depth lookup: ", failed = ": verification failed";
            const std::size_t at = line.find(lookup);
            // Keeps the first lookup error of a leaf, since openssl can go on after a fault and
            // print others that would hide it.
            if (at != std::string::npos && error.empty()) error = line.substr(at + lookup.size());
            // Lookup lines start with "error " too, so it is the ending that marks the last line
            // of a leaf's block.
            if (line.rfind("error ", 0) == 0 && line.size() > failed.size() &&
                line.compare(line.size() - failed.size(), failed.size(), failed) == 0) {
                // 6 is the length of "error ". In "error /t/x.pem: verification failed", 35
                // characters less 6 and 21 leave the 8 of the path.
                TOpensslAnswer& answer = byLeaf[line.substr(6, line.size() - 6 - failed.size())];
                answer.output = block;
                answer.error = error;
                // Without the reset the next refused leaf would inherit this one's text and,
                // through the empty() test above, its error.
                block.clear();
                error.clear();
            }
        }
        std::vector<TOpensslAnswer> answers;
        // Walks the group rather than the map, whose order is alphabetical, so that answer k
        // belongs to leaf k.
        for (const TServed* served : group) {
            const auto found = byLeaf.find(PemPath(served->certificates.front()));
            if (found != byLeaf.end()) {
                answers.push_back(found->second);
            } else {
                // In ExpectAgreement the empty error text matches no mapped reason, so a run that
                // crashed or timed out cannot pass for an expected refusal.
                answers.push_back({false, "", "no answer for the leaf: " + run.Describe() + "\n" + run.out + run.err});
            }
        }
        return answers;
    }

    // Runs our verifier on the same files, root, host and second as openssl. The certificates are
    // passed in the order served, leaf first.
    static TWireloTlsCertificateVerdict Ours(const TServed& served) {
        TWireloTlsTrustSettings settings;
        // A bundle that does not exist adds no anchors, which keeps the machine's own roots out.
        // The case's root, loaded as the CA file, is then the one anchor, as the count below
        // confirms.
        settings.bundleFile = dir_->File("no-such-bundle.pem");
        settings.caFile = PemPath(served.root);
        TWireloTlsServerTrust trust;
        trust.Anchors = TWireloTlsTrustStore::Load(settings);
        EXPECT_EQ(trust.Anchors->Anchors().size(), 1u);
        trust.VerifyTime = kOpensslJudgedAt;
        std::vector<TBytes> certificates;
        for (const std::string& name : served.certificates) certificates.push_back(Der(name));
        return VerifyServerCertificates(certificates, served.host, false, trust);
    }

    // openssl's answers for the cases: one run per group of leaves served alike (its start-up
    // dominates), the groups side by side.
    template <typename TCase>
    static std::vector<TOpensslAnswer> OpensslAnswers(const std::vector<TCase>& cases) {
        std::map<std::string, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const TServed& served = cases[i].served;
            std::string key = served.root + "\n" + served.host;
            for (std::size_t k = 1; k < served.certificates.size(); ++k) key += "\n" + served.certificates[k];
            groups[key].push_back(i);
        }
        // Sized before the threads start: each writes only the elements of its own group and the
        // vector never reallocates, so no lock is needed.
        std::vector<TOpensslAnswer> answers(cases.size());
        // Declared after groups and answers, so it is destroyed before them. Futures from
        // std::async wait for their thread on destruction, so even when an exception leaves this
        // method no thread is left using a dead local.
        std::vector<std::future<void>> running;
        for (const auto& group : groups) {
            // Names the vector inside the map, not a copy local to this round, so the reference
            // the lambda captures stays valid after the loop moves on.
            const std::vector<std::size_t>& members = group.second;
            // The async policy has to be given: the default one may put the work off until get(),
            // which would run the groups one after another.
            running.push_back(std::async(std::launch::async, [&cases, &answers, &members] {
                std::vector<const TServed*> served;
                for (std::size_t i : members) served.push_back(&cases[i].served);
                const std::vector<TOpensslAnswer> got = OpensslGroup(served);
                for (std::size_t k = 0; k < members.size(); ++k) answers[members[k]] = got[k];
            }));
        }
        // Waits for each group and rethrows what its thread threw; the answers are complete only
        // after this loop.
        for (auto& r : running) r.get();
        return answers;
    }

    // The files must be made first, since both judges read them. Each verdict is compared with the
    // table, and for a refusal our reason must also be one of those mapped to openssl's error
    // text.
    static void ExpectAgreement(const std::vector<TAgreedCase>& cases) {
        MakeCertificates(cases);
        const std::vector<TOpensslAnswer> answers = OpensslAnswers(cases);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const TAgreedCase& c = cases[i];
            const TOpensslAnswer& openssl = answers[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(openssl.accepted, c.accepted) << "openssl: " << openssl.output;
            const TWireloTlsCertificateVerdict ours = Ours(c.served);
            EXPECT_EQ(ours.Accepted, c.accepted) << "ours: " << ours.Text;
            // An accepted chain has no error text to look up.
            if (openssl.accepted) continue;
            const auto known = OpensslReasons().find(openssl.error);
            if (known == OpensslReasons().end()) {
                ADD_FAILURE() << "openssl error without a mapped reason: " << openssl.output;
                continue;
            }
            // Our wrongly accepting verdict was already reported above; comparing its reason too
            // would only report it twice.
            if (!ours.Accepted) {
                EXPECT_TRUE(known->second.count(ours.Reason) == 1)
                    << "openssl: " << openssl.error << "; ours: " << int(ours.Reason) << " " << ours.Text;
            }
        }
    }

    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> TlsVerifyOpensslTest::dir_;

// The host every leaf names unless a case says otherwise.
const std::string kHost = "www.example.com";

// The root is what the client anchors on, not necessarily what the certificates chain to: serving
// rsa_leaf with ec_int here gives the case of a wrong intermediate.
TServed Rsa(std::vector<std::string> certificates, std::string host = kHost) {
    return {std::move(certificates), "rsa_root", std::move(host)};
}
TServed Ec(std::vector<std::string> certificates, std::string host = kHost) {
    return {std::move(certificates), "ec_root", std::move(host)};
}
// For cases that need an anchor other than the two usual ones, such as a root with special dates
// or a leaf anchored directly.
TServed Under(const char* root, std::vector<std::string> certificates, std::string host = kHost) {
    return {std::move(certificates), root, std::move(host)};
}

// The length cases count the root: depth8_leaf, d1 to d6 and depth_root make eight, the longest
// path our verifier allows. Serving them in reverse shows that issuers are found by search and not
// by position, and the loop cases show that the search ends.
TEST_F(TlsVerifyOpensslTest, PathBuilding) {
    ExpectAgreement({
        {"rsa chain", Rsa({"rsa_leaf", "rsa_int"}), true},
        {"ec chain", Ec({"ec_leaf", "ec_int"}), true},
        {"unordered with extras and the root", Ec({"ec_leaf", "ec_root", "rsa_int", "leaf_2051", "ec_int"}), true},
        {"missing intermediate", Rsa({"rsa_leaf"}), false},
        {"only the wrong intermediate", Rsa({"rsa_leaf", "ec_int"}), false},
        {"chain under another root", Under("ec_root", {"rsa_leaf", "rsa_int"}), false},
        {"self-signed leaf", Rsa({"self_leaf"}), false},
        {"self-signed leaf trusted as its own root", Under("self_leaf", {"self_leaf"}), true},
        {"loop of two CAs", Rsa({"loop_leaf", "loop_a", "loop_b"}), false},
        {"loop under its own root", Under("loop_b0", {"loop_leaf", "loop_a", "loop_b"}), true},
        {"only the cross-signed copy", Rsa({"rsa_leaf", "rsa_int_cross"}), false},
        {"leaf without authorityKeyIdentifier", Ec({"leaf_no_aki", "ec_int"}), true},
        {"expired copy of the intermediate first", Rsa({"rsa_leaf", "rsa_int_expired", "rsa_int"}), true},
        {"eight certificates", Under("depth_root", {"depth8_leaf", "d1", "d2", "d3", "d4", "d5", "d6"}), true},
        {"eight certificates reversed", Under("depth_root", {"depth8_leaf", "d6", "d5", "d4", "d3", "d2", "d1"}), true},
    });
}

// The cases around the judged second pin the edges: a start equal to it is inside, an end one
// second before it is outside. An end equal to it is where the two verifiers part, so that case is
// in DeliberateDifferences. The 2051 leaf matters because X.509 dates from 2050 on use another
// encoding.
TEST_F(TlsVerifyOpensslTest, Validity) {
    ExpectAgreement({
        {"expired leaf", Ec({"leaf_expired", "ec_int"}), false},
        {"leaf not yet valid", Ec({"leaf_future", "ec_int"}), false},
        {"leaf starting this second", Ec({"leaf_starts_now", "ec_int"}), true},
        {"leaf ended a second ago", Ec({"leaf_ends_before", "ec_int"}), false},
        {"leaf until 2051 (GeneralizedTime)", Ec({"leaf_2051", "ec_int"}), true},
        {"expired intermediate", Ec({"under_int_expired", "int_expired"}), false},
        {"expired root", Under("root_expired", {"under_root_expired"}), false},
        {"root not yet valid", Under("root_future", {"under_root_future"}), false},
    });
}

// A path length limit counts the CAs below the one that carries it, not the leaf. int_len0
// directly over a leaf has 0 below and passes; over sub_len0 it has 1, more than 0, and fails;
// int_len1 over sub_len1 has 1 and passes.
TEST_F(TlsVerifyOpensslTest, IssuerConstraints) {
    ExpectAgreement({
        {"intermediate with cA false", Ec({"under_int_not_ca", "int_not_ca"}), false},
        {"intermediate without basicConstraints", Ec({"under_int_no_bc", "int_no_bc"}), false},
        {"intermediate without keyCertSign", Ec({"under_int_no_kcs", "int_no_kcs"}), false},
        {"leaf right under pathlen 0", Ec({"under_int_len0", "int_len0"}), true},
        {"CA under pathlen 0", Ec({"under_sub_len0", "sub_len0", "int_len0"}), false},
        {"CA under pathlen 1", Ec({"under_sub_len1", "sub_len1", "int_len1"}), true},
        {"unknown critical extension on the intermediate", Ec({"under_int_crit", "int_crit"}), false},
    });
}

// An absent keyUsage or extendedKeyUsage restricts nothing, while a present one must allow the
// use. An unknown extension refuses the leaf only when it is marked critical.
TEST_F(TlsVerifyOpensslTest, LeafPurposeAndExtensions) {
    ExpectAgreement({
        {"clientAuth only", Ec({"leaf_client", "ec_int"}), false},
        {"clientAuth and serverAuth", Ec({"leaf_both", "ec_int"}), true},
        {"no extendedKeyUsage", Ec({"leaf_no_eku", "ec_int"}), true},
        {"no keyUsage", Ec({"leaf_no_ku", "ec_int"}), true},
        {"keyCertSign only", Ec({"leaf_kcs_only", "ec_int"}), false},
        {"unknown critical extension", Ec({"leaf_crit", "ec_int"}), false},
        {"unknown non-critical extension", Ec({"leaf_noncrit", "ec_int"}), true},
    });
}

// An extendedKeyUsage on a CA limits all that is issued beneath it. A CA in between that has no
// such extension does not lift the limit, which the second case checks.
TEST_F(TlsVerifyOpensslTest, PurposeOfTheCasAbove) {
    const std::vector<TAgreedCase> cases = {
        {"intermediate for clientAuth only", Ec({"under_int_eku_client", "int_eku_client"}), false},
        {"sub CA without EKU under a clientAuth-only CA",
         Ec({"under_sub_under_eku_client", "sub_under_eku_client", "int_eku_client"}), false},
        {"intermediate for serverAuth", Ec({"under_int_eku_server", "int_eku_server"}), true},
        {"intermediate for clientAuth and serverAuth", Ec({"under_int_eku_both", "int_eku_both"}), true},
        {"intermediate without EKU", Ec({"ec_leaf", "ec_int"}), true},
    };
    ExpectAgreement(cases);
    // The refusal names the CA whose purposes lack serverAuth, with the leaf's own purpose
    // reason and alert.
    for (const TAgreedCase& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.name);
        const TWireloTlsCertificateVerdict ours = Ours(c.served);
        EXPECT_EQ(ours.Reason, Reason::cfWrongPurpose);
        EXPECT_EQ(ours.AlertCode, 46);
        // Both cases must name the same CA. In the second it is not the leaf's own issuer, which
        // has no EKU, but the one above that, so blaming the nearest CA would fail here.
        EXPECT_NE(ours.Text.find("\"Intermediate EKU clientAuth only\""), std::string::npos) << ours.Text;
        EXPECT_NE(ours.Text.find("lacks serverAuth"), std::string::npos) << ours.Text;
    }
}

// SHA-1 is refused on a leaf or an intermediate but accepted on the self-signed root: an anchor
// counts because the client holds it, so its signature over itself proves nothing and its digest
// does not matter.
TEST_F(TlsVerifyOpensslTest, AlgorithmsAndKeys) {
    ExpectAgreement({
        {"RSA-PSS signed leaf", Rsa({"leaf_pss", "rsa_int"}), true},
        {"RSA-PSS SHA-384 signed intermediate", Rsa({"under_int_pss384", "int_pss384"}), true},
        {"RSA SHA-512", Rsa({"rsa_leaf_sha512", "rsa_int"}), true},
        {"P-521 leaf with ECDSA SHA-512", Ec({"leaf_p521", "ec_int"}), true},
        {"SHA-1 signed intermediate", Rsa({"under_int_sha1", "int_sha1"}), false},
        {"SHA-1 signed leaf", Ec({"leaf_sha1", "ec_int"}), false},
        {"SHA-1 self-signed root", Under("root_sha1", {"under_root_sha1"}), true},
        {"RSA-1024 leaf", Rsa({"leaf_rsa1024", "rsa_int"}), false},
        {"RSA-1024 intermediate", Rsa({"under_int_rsa1024", "int_rsa1024"}), false},
        {"flipped signature bit", Rsa({"leaf_bad_signature", "rsa_int"}), false},
        {"outer algorithm differs from the inner one", Rsa({"leaf_outer_mismatch", "rsa_int"}), false},
    });
}

TEST_F(TlsVerifyOpensslTest, NameConstraints) {
    ExpectAgreement({
        {"dNSName inside", Ec({"nc_dns_ok", "nc_dns"}), true},
        {"dNSName outside", Ec({"nc_dns_out", "nc_dns"}, "www.example.org"), false},
        {"second dNSName outside", Ec({"nc_dns_second_out", "nc_dns"}), false},
        {"dNSName excluded", Ec({"nc_dns_excluded", "nc_dns"}, "x.bad.example.com"), false},
        {"dNSName sharing only a suffix", Ec({"nc_dns_suffix", "nc_dns"}, "www.notexample.com"), false},
        {"iPAddress inside", Ec({"nc_ip_ok", "nc_ip"}, "192.0.2.10"), true},
        {"iPAddress outside", Ec({"nc_ip_out", "nc_ip"}, "198.51.100.1"), false},
        {"iPAddress excluded", Ec({"nc_ip_excluded", "nc_ip"}, "192.0.2.200"), false},
        {"IPv6 inside", Ec({"nc_ip6_ok", "nc_ip"}, "2001:db8::5"), true},
        {"IPv6 outside", Ec({"nc_ip6_out", "nc_ip"}, "2001:db9::5"), false},
    });
}

// Addresses and names never match across kinds: an IP host is refused when the leaf has the same
// text only as a dNSName. A wildcard stands for exactly one label, so with leaf_wild
// "a.example.com" passes while "a.b.example.com" and "example.com" do not.
TEST_F(TlsVerifyOpensslTest, HostNames) {
    ExpectAgreement({
        {"other name", Rsa({"rsa_leaf", "rsa_int"}, "mail.example.com"), false},
        {"parent name", Rsa({"rsa_leaf", "rsa_int"}, "example.com"), false},
        {"name in capitals", Rsa({"rsa_leaf", "rsa_int"}, "WWW.Example.COM"), true},
        {"IPv4 in the SAN", Ec({"ec_leaf", "ec_int"}, "192.0.2.10"), true},
        {"IPv6 in the SAN", Ec({"ec_leaf", "ec_int"}, "2001:db8::1"), true},
        {"other IPv4", Ec({"ec_leaf", "ec_int"}, "192.0.2.11"), false},
        {"name against an iPAddress-only leaf", Ec({"leaf_ip_only", "ec_int"}), false},
        {"IP against its text as dNSName", Ec({"leaf_ip_as_dns", "ec_int"}, "192.0.2.10"), false},
        {"wildcard one label", Ec({"leaf_wild", "ec_int"}, "a.example.com"), true},
        {"wildcard two labels", Ec({"leaf_wild", "ec_int"}, "a.b.example.com"), false},
        {"wildcard no label", Ec({"leaf_wild", "ec_int"}, "example.com"), false},
        {"wildcard over a single label", Ec({"leaf_wild_tld", "ec_int"}, "example.com"), false},
        {"wildcard not left-most", Ec({"leaf_wild_inner", "ec_int"}, "www.a.example.com"), false},
        {"common name beside a dNSName", Ec({"leaf_cn_and_san", "ec_int"}), false},
        {"international name as A-label", Ec({"leaf_idn", "ec_int"}, "xn--bcher-kva.example.com"), true},
    });
}

// Both answers are pinned, not merely required to differ, so a change on either side fails the
// case and shows that its entry needs another look. In the nine-certificate case the leaf, d1 to
// d7 and the root make one more than our limit of eight.
TEST_F(TlsVerifyOpensslTest, DeliberateDifferences) {
    // The U-label host is written as two literals because a hex escape takes in all hex digits
    // that follow: joined, the "c" of "cher" would become part of \xBC.
    const std::vector<TDifferentCase> cases = {
        {"partial wildcard", Ec({"leaf_wild_partial", "ec_int"}, "foo.example.com"), true, Reason::cfHostMismatch,
         "a wildcard is only ever the whole left-most label"},
        {"name only in the common name", Ec({"leaf_cn_only", "ec_int"}), true, Reason::cfHostMismatch,
         "the common name is never compared"},
        {"international name as U-label",
         Ec({"leaf_idn", "ec_int"},
            "b\xC3\xBC"
            "cher.example.com"),
         false, Reason::cfNone, "international names are compared as A-labels"},
        {"nine certificates", Under("depth_root", {"depth9_leaf", "d1", "d2", "d3", "d4", "d5", "d6", "d7"}), true,
         Reason::cfUntrusted, "a path holds at most eight certificates"},
        {"secp256k1 leaf", Ec({"leaf_k1", "ec_int"}), true, Reason::cfWeakAlgorithm,
         "EC keys only on P-256, P-384 and P-521"},
        {"keyEncipherment-only leaf signing", Rsa({"leaf_ke_only", "rsa_int"}), true, Reason::cfWrongPurpose,
         "a leaf that signs the handshake needs digitalSignature"},
        {"anyExtendedKeyUsage leaf", Ec({"leaf_any_eku", "ec_int"}), false, Reason::cfNone,
         "anyExtendedKeyUsage allows a TLS server"},
        {"anyExtendedKeyUsage intermediate", Ec({"under_int_eku_any", "int_eku_any"}), false, Reason::cfNone,
         "anyExtendedKeyUsage on a CA passes every purpose on, serverAuth included"},
        {"cross-signed copy from an untrusted root first", Rsa({"rsa_leaf", "rsa_int_cross", "rsa_int"}), false,
         Reason::cfNone, "an issuer that leads to no anchor gives way to the next candidate"},
        {"leaf ending this second", Ec({"leaf_ends_now", "ec_int"}), false, Reason::cfNone,
         "the validity period includes its notAfter second"},
        {"intermediate without keyUsage", Ec({"under_int_no_ku", "int_no_ku"}), false, Reason::cfNone,
         "keyCertSign is required only of an issuer with a keyUsage extension"},
        {"e-mail name constraint", Ec({"under_nc_email", "nc_email"}), true, Reason::cfUnsupported,
         "a name constraint form the client cannot enforce refuses the CA"},
    };
    MakeCertificates(cases);
    const std::vector<TOpensslAnswer> answers = OpensslAnswers(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TDifferentCase& c = cases[i];
        // Puts the reason for the difference into each failure message, so a reader sees which
        // rule is at stake without opening the table.
        SCOPED_TRACE(std::string(c.name) + " (" + c.why + ")");
        EXPECT_EQ(answers[i].accepted, c.opensslAccepts) << "openssl: " << answers[i].output;
        const TWireloTlsCertificateVerdict ours = Ours(c.served);
        EXPECT_EQ(ours.Accepted, c.ours == Reason::cfNone) << ours.Text;
        EXPECT_EQ(ours.Reason, c.ours) << ours.Text;
    }
}

}  // namespace
}  // namespace quenvail::crypto::tls
