// nameConstraints on dNSName and iPAddress subjectAltName entries, over certificates and
// constraints filled by hand.
#include "crypto/tls/Wirelo.Tls.NameConstraints.h"

#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::Hex;

// HasSubjectAltName is set even when both lists are empty, so a row without names stands for a
// certificate whose extension has no DNS or IP entries, not for one without the extension.
TWireloTlsCertificate Subject(std::vector<std::string> dnsNames, const std::vector<std::string>& ipHex = {}) {
    TWireloTlsCertificate certificate;
    certificate.HasSubjectAltName = true;
    certificate.DnsNames = std::move(dnsNames);
    for (const std::string& hex : ipHex) certificate.IpAddresses.push_back(Hex(hex));
    return certificate;
}

// Present is set whatever the lists hold, so an empty list means that side sets no limit, not that
// the certificate authority sent no constraints.
TWireloTlsNameConstraints Dns(std::vector<std::string> permitted, std::vector<std::string> excluded) {
    TWireloTlsNameConstraints constraints;
    constraints.Present = true;
    constraints.PermittedDns = std::move(permitted);
    constraints.ExcludedDns = std::move(excluded);
    return constraints;
}

// "address/mask" as hex, e.g. "0a000000/ff000000".
TWireloTlsIpSubtree Ip(const std::string& subtree) {
    // Both halves decode to raw bytes, so address and mask are written at the same length: 4 bytes
    // each for IPv4, 16 for IPv6. The slash is required, since the split depends on finding it.
    const size_t slash = subtree.find('/');
    return {Hex(subtree.substr(0, slash)), Hex(subtree.substr(slash + 1))};
}

TEST(TlsNameConstraintsTest, DnsSubtrees) {
    struct Case {
        TWireloTlsNameConstraints constraints;
        std::vector<std::string> names;
        bool allowed;
    };
    // With permitted subtrees, each name has to fall under at least one of them; an excluded match
    // refuses the certificate whatever is permitted. Matching ignores case and a trailing dot, and
    // badexample.com fails because no dot stands before example.com. For a wildcard, permission
    // must cover all its expansions while exclusion needs only one: *.example.com is refused by
    // excluded bad.example.com but not by excluded a.bad.example.com, which lies two labels
    // deeper.
    const std::vector<Case> cases = {
        // A subtree covers the name itself and what ends in ".subtree" at a label boundary.
        {Dns({"example.com"}, {}), {"example.com"}, true},
        {Dns({"example.com"}, {}), {"mail.example.com"}, true},
        {Dns({"Example.COM"}, {}), {"A.MAIL.example.com."}, true},
        {Dns({"example.com."}, {}), {"mail.example.com"}, true},
        {Dns({"example.com"}, {}), {"badexample.com"}, false},
        {Dns({"example.com"}, {}), {"example.com.evil"}, false},
        {Dns({"example.com"}, {}), {"com"}, false},
        {Dns({"example.com"}, {}), {"mail.example.com", "mail.example.net"}, false},
        {Dns({"example.com", "example.net"}, {}), {"mail.example.com", "mail.example.net"}, true},
        {Dns({"example.com"}, {}), {}, true},
        // A leading dot: descendants only.
        {Dns({".example.com"}, {}), {"example.com"}, false},
        {Dns({".example.com"}, {}), {"mail.example.com"}, true},
        // The empty subtree covers every name.
        {Dns({""}, {}), {"anything.example"}, true},
        {Dns({}, {""}), {"anything.example"}, false},
        // A wildcard entry stands for every name of one more label.
        {Dns({"example.com"}, {}), {"*.example.com"}, true},
        {Dns({".example.com"}, {}), {"*.example.com"}, true},
        {Dns({"mail.example.com"}, {}), {"*.example.com"}, false},
        {Dns({"example.com"}, {}), {"*.com"}, false},
        {Dns({}, {"bad.example.com"}), {"*.example.com"}, false},
        {Dns({}, {"bad.example.com"}), {"*.bad.example.com"}, false},
        {Dns({}, {".bad.example.com"}), {"*.example.com"}, true},
        {Dns({}, {"a.bad.example.com"}), {"*.example.com"}, true},
        {Dns({}, {"example.com"}), {"*.example.com"}, false},
        // Excluded subtrees.
        {Dns({}, {"bad.example.com"}), {"bad.example.com"}, false},
        {Dns({}, {"bad.example.com"}), {"x.BAD.example.com"}, false},
        {Dns({}, {"bad.example.com"}), {"good.example.com"}, true},
        {Dns({}, {"bad.example.com"}), {"notbad.example.com"}, true},
        {Dns({}, {".bad.example.com"}), {"bad.example.com"}, true},
        {Dns({}, {".bad.example.com"}), {"x.bad.example.com"}, false},
        {Dns({"example.com"}, {"secret.example.com"}), {"www.example.com"}, true},
        {Dns({"example.com"}, {"secret.example.com"}), {"www.example.com", "db.secret.example.com"}, false},
    };
    for (const Case& c : cases) {
        const std::string permitted = c.constraints.PermittedDns.empty() ? "-" : c.constraints.PermittedDns[0];
        const std::string excluded = c.constraints.ExcludedDns.empty() ? "-" : c.constraints.ExcludedDns[0];
        // These strings only label a failure. The last name is shown because it is the offending
        // one in the rows that refuse two names, and "-" tells an absent list from the empty
        // subtree, which prints as nothing.
        const std::string name = c.names.empty() ? "(none)" : c.names.back();
        EXPECT_EQ(NameConstraintsAllow(c.constraints, Subject(c.names)), c.allowed)
            << name << " permitted " << permitted << " excluded " << excluded;
    }
}

TEST(TlsNameConstraintsTest, IpSubtrees) {
    TWireloTlsNameConstraints ten;
    ten.Present = true;
    ten.PermittedIp = {Ip("0a000000/ff000000"), Ip("20010db8000000000000000000000000/ffffffff000000000000000000000000")};
    ten.ExcludedIp = {Ip("0a0a0000/ffff0000")};
    struct Case {
        std::string address;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"0a010203", true},
        {"0affffff", true},
        {"0b000001", false},
        {"0a0a0101", false},                          // permitted but excluded
        {"20010db8000000000000000000000001", true},
        {"20010db9000000000000000000000001", false},
        {"00000000000000000000ffff0a010203", false},  // 10.1.2.3 mapped into IPv6 is another family
    };
    for (const Case& c : cases) EXPECT_EQ(NameConstraintsAllow(ten, Subject({}, {c.address})), c.allowed) << c.address;
    EXPECT_FALSE(NameConstraintsAllow(ten, Subject({}, {"0a010203", "0b000001"})));

    // Forms bind independently: IP constraints leave DNS names alone and the reverse.
    EXPECT_TRUE(NameConstraintsAllow(ten, Subject({"anything.example"})));
    EXPECT_TRUE(NameConstraintsAllow(Dns({"example.com"}, {}), Subject({}, {"0b000001"})));
    EXPECT_FALSE(NameConstraintsAllow(ten, Subject({"anything.example"}, {"0b000001"})));

    TWireloTlsNameConstraints excludedOnly;
    excludedOnly.Present = true;
    excludedOnly.ExcludedIp = {Ip("c0a80000/ffff0000")};
    EXPECT_FALSE(NameConstraintsAllow(excludedOnly, Subject({}, {"c0a80505"})));
    EXPECT_TRUE(NameConstraintsAllow(excludedOnly, Subject({}, {"0a000001"})));
    // ::1 has no mapped IPv4 address in it, so the IPv4 exclusion leaves it alone.
    EXPECT_TRUE(NameConstraintsAllow(excludedOnly, Subject({}, {"00000000000000000000000000000001"})));
    // An IPv4-mapped IPv6 entry reaches the IPv4 address, so the IPv4 exclusion binds it.
    EXPECT_FALSE(NameConstraintsAllow(excludedOnly, Subject({}, {"00000000000000000000ffffc0a80505"})));
    EXPECT_TRUE(NameConstraintsAllow(excludedOnly, Subject({}, {"00000000000000000000ffff0a000001"})));
}

}  // namespace
}  // namespace quenvail::crypto::tls
