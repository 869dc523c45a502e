// Server names as certificates spell them (A-labels, strict IP literals) and the
// subjectAltName match, over certificates filled by hand.
#include "crypto/tls/Wirelo.Tls.HostName.h"

#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

using ::quenvail::crypto::testsupport::Hex;
using ::quenvail::crypto::testsupport::PythonOutputLines;
using ::quenvail::crypto::testsupport::ToHex;

TEST(TlsHostNameTest, ALabelsAgreeWithPythonPunycode) {
    const std::vector<std::string> labels = {
        "bücher",          "münchen",     "mañana-café", "ελληνικά",   "русский",     "日本語",
        "中文网",          "도메인",      "😀",          "a😀b",       "🏳️‍🌈flag",      "ドメイン名例",
        "ÄÖÜ",             "ünïcödé-123", "京都-kyoto",  "ab-ÿ-Ā-ÿ",   "e\xCC\x81tude",  // combining accent kept
        "MiXeD-ÇaSe",
    };
    std::string input;
    for (const std::string& label : labels) input += label + "\n";
    // ASCII letters are folded before the encoding, nothing else is mapped.
    const std::vector<std::string> expected = PythonOutputLines(
        "import sys\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    line = ''.join(c.lower() if c.isascii() else c for c in line)\n"
        "    print('xn--' + line.encode('punycode').decode('ascii'))\n",
        input);
    ASSERT_EQ(expected.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(ToALabel(labels[i]), expected[i]) << labels[i];
}

TEST(TlsHostNameTest, ALabelsOfPunycodeSamples) {
    // Samples from RFC 3492 section 7.1; their upper-case basic letters come out folded.
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"ليهمابتكلموشعربي؟", "xn--egbpdaj6bu4bxfgehfvwxn"},
        {"他们为什么不说中文", "xn--ihqwcrb4cv8a8dqg056pqjye"},
        {"Pročprostěnemluvíčesky", "xn--proprostnemluvesky-uyb24dma41a"},
        {"3年B組金八先生", "xn--3b-ww4c5e180e575a65lsy2b"},
        {"パフィーdeルンバ", "xn--de-jg4avhby1noc0d"},
        {"そのスピードで", "xn--d9juau41awczczp"},
    };
    for (const auto& [label, aLabel] : samples) EXPECT_EQ(ToALabel(label), aLabel) << label;
}

TEST(TlsHostNameTest, ALabelInputsAndLimits) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Mail", "mail"},
        {"xn--BCHER-kva", "xn--bcher-kva"},  // an A-label already: only folded
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'a'), std::nullopt},
        {std::string(20, 'a') + "ü" + std::string(38, 'b'), std::nullopt},  // the A-label needs 68
        {"", std::nullopt},
        {"b\xC3", std::nullopt},              // truncated sequence
        {"\xC0\xAF", std::nullopt},           // overlong "/"
        {"\xE0\x80\xAF", std::nullopt},       // overlong in three bytes
        {"\xED\xA0\x80", std::nullopt},       // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},   // above U+10FFFF
        {"\x80x", std::nullopt},              // a lone continuation byte
        {"\xFFx", std::nullopt},
    };
    for (const auto& [label, aLabel] : cases) EXPECT_EQ(ToALabel(label), aLabel) << ToHex(TBytes(label.begin(), label.end()));
}

TEST(TlsHostNameTest, NormalizeNames) {
    struct Case {
        std::string name;
        std::optional<std::string> dnsName;  // nothing: not a host name at all
        std::string ipHex;                   // for an IP literal
    };
    const std::string label63(63, 'a');
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const std::vector<Case> cases = {
        {"Mail.Example.COM.", "mail.example.com", ""},
        {"localhost", "localhost", ""},
        {"bücher.example", "xn--bcher-kva.example", ""},
        {"Bücher.Example.", "xn--bcher-kva.example", ""},
        {"xn--BCHER-KVA.example", "xn--bcher-kva.example", ""},
        {"1.2.3.4a", "1.2.3.4a", ""},
        {"4.example.7z", "4.example.7z", ""},
        {name253, name253, ""},
        {name253 + ".", name253, ""},
        {name253 + "b", std::nullopt, ""},
        {label63 + "a.example", std::nullopt, ""},
        {"", std::nullopt, ""},
        {".", std::nullopt, ""},
        {"a..b", std::nullopt, ""},
        {".a.b", std::nullopt, ""},
        {"a.b..", std::nullopt, ""},
        {"under_score.example", std::nullopt, ""},
        {"sp ace.example", std::nullopt, ""},
        {"b\xC3.example", std::nullopt, ""},
        {"*.example.com", std::nullopt, ""},
        // IPv4 only in the strict dotted-quad form; other all-digit endings are no name.
        {"192.168.1.10", "", "c0a8010a"},
        {"0.0.0.0", "", "00000000"},
        {"255.255.255.255", "", "ffffffff"},
        {"010.1.1.1", std::nullopt, ""},
        {"1.2.3", std::nullopt, ""},
        {"256.1.1.1", std::nullopt, ""},
        {"1.2.3.4.", std::nullopt, ""},
        {"1.2.3.4.5", std::nullopt, ""},
        {"example.123", std::nullopt, ""},
        // The resolver reads a hexadecimal last label as an address part too ("1.0x7f" is
        // 1.0.0.127), so such a name is no host name either.
        {"1.0x7f", std::nullopt, ""},
        {"0x7f000001", std::nullopt, ""},
        {"Mail.0XCAFE.", std::nullopt, ""},
        {"example.0x", std::nullopt, ""},
        {"0x7f.example", "0x7f.example", ""},
        {"mail.0xfun", "mail.0xfun", ""},
        // IPv6, bracketed or not; a zone or a port is no literal.
        {"::1", "", "00000000000000000000000000000001"},
        {"[FE80::1]", "", "fe800000000000000000000000000001"},
        {"::ffff:1.2.3.4", "", "00000000000000000000ffff01020304"},
        {"fe80::1%eth0", std::nullopt, ""},
        {"[fe80::1%eth0]", std::nullopt, ""},
        {"[::1]:443", std::nullopt, ""},
        {"host:25", std::nullopt, ""},
        {"[1.2.3.4]", std::nullopt, ""},
        {"[]", std::nullopt, ""},
        // A NUL would end the text early for the system's reader.
        {std::string("::1\0x", 5), std::nullopt, ""},
        {std::string("[::1\0]", 6), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto host = NormalizeHostName(c.name);
        ASSERT_EQ(host.has_value(), c.dnsName.has_value()) << c.name;
        if (!host) continue;
        EXPECT_EQ(host->DnsName, *c.dnsName) << c.name;
        EXPECT_EQ(ToHex(host->IpAddress), c.ipHex) << c.name;
        EXPECT_EQ(host->IsIpAddress(), !c.ipHex.empty()) << c.name;
    }
}

TEST(TlsHostNameTest, SubjectAltNameMatch) {
    struct Case {
        std::vector<std::string> dnsNames;
        std::vector<std::string> ipHex;
        std::string host;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{"mail.example.com"}, {}, "MAIL.example.com.", true},
        {{"Mail.Example.COM."}, {}, "mail.example.com", true},
        {{"mail.example.com"}, {}, "smtp.example.com", false},
        {{"mail.example.com"}, {}, "example.com", false},
        {{"other.example.org", "mail.example.com"}, {}, "mail.example.com", true},
        {{}, {}, "mail.example.com", false},
        // Wildcards: the whole left-most label, exactly one label, two or more after it.
        {{"*.example.com"}, {}, "mail.example.com", true},
        {{"*.Example.COM."}, {}, "MAIL.example.com", true},
        {{"*.example.com"}, {}, "example.com", false},
        {{"*.example.com"}, {}, "a.mail.example.com", false},
        {{"*.com"}, {}, "example.com", false},
        {{"*"}, {}, "localhost", false},
        {{"f*.example.com"}, {}, "foo.example.com", false},
        {{"*oo.example.com"}, {}, "foo.example.com", false},
        {{"xn--*.example.com"}, {}, "bücher.example.com", false},
        {{"mail.*.com"}, {}, "mail.example.com", false},
        {{"*.*.example.com"}, {}, "a.b.example.com", false},
        {{"**.example.com"}, {}, "a.example.com", false},
        // International names compare as A-labels.
        {{"xn--bcher-kva.example"}, {}, "bücher.example", true},
        {{"XN--BCHER-KVA.example"}, {}, "xn--bcher-kva.example", true},
        {{"*.example.com"}, {}, "bücher.example.com", true},
        {{"*.xn--bcher-kva.example"}, {}, "mail.bücher.example", true},
        {{"bücher.example"}, {}, "bücher.example", false},
        // A malformed entry names nothing.
        {{"mail.example.com "}, {}, "mail.example.com", false},
        {{" mail.example.com"}, {}, "mail.example.com", false},
        {{"mail..example.com"}, {}, "mail.example.com", false},
        {{"mail.example.com.."}, {}, "mail.example.com", false},
        {{""}, {}, "mail.example.com", false},
        // IP literals: only an iPAddress entry of the same bytes.
        {{}, {"c0a8010a"}, "192.168.1.10", true},
        {{}, {"c0a8010a"}, "192.168.1.11", false},
        {{"192.168.1.10"}, {}, "192.168.1.10", false},
        {{"*.168.1.10"}, {}, "192.168.1.10", false},
        {{}, {"00000000000000000000ffffc0a8010a"}, "192.168.1.10", false},
        {{}, {"00000000000000000000000000000001"}, "[::1]", true},
        {{}, {"c0a8010a"}, "example.com", false},
    };
    for (const Case& c : cases) {
        TWireloTlsCertificate certificate;
        certificate.HasSubjectAltName = true;
        certificate.DnsNames = c.dnsNames;
        for (const std::string& hex : c.ipHex) certificate.IpAddresses.push_back(Hex(hex));
        const auto host = NormalizeHostName(c.host);
        ASSERT_TRUE(host.has_value()) << c.host;
        EXPECT_EQ(CertificateMatchesHost(certificate, *host), c.matches)
            << c.host << " against " << (c.dnsNames.empty() ? "(no dNSName)" : c.dnsNames[0]);
    }
}

TEST(TlsHostNameTest, CommonNameIsNeverConsulted) {
    // The subject names the host only in its common name; the client must not fall back to it.
    TWireloTlsCertificate certificate;
    certificate.SubjectName = Hex("301b3119301706035504030c106d61696c2e6578616d706c652e636f6d");
    const auto host = NormalizeHostName("mail.example.com");
    ASSERT_TRUE(host.has_value());
    EXPECT_FALSE(CertificateMatchesHost(certificate, *host));
}

}  // namespace
}  // namespace quenvail::crypto::tls
