// The DNS message codec: names, escapes, reverse names, address texts, the decoder's
// limits on hostile input and the encoder's refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Protocol.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/support/WireBuilder.h"

using namespace quenvail::net;

namespace {

using Bytes = std::vector<uint8_t>;
using quenvail::testsupport::WireBuilder;

// The 12-byte message header: id, flags and the four section counts.
WireBuilder Header(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns = 0, uint16_t ar = 0) {
    // The counts are only what the header claims. What the caller appends afterwards need not
    // agree with them, which is how the tests build messages that lie. The builder is returned so
    // that calls can be chained onto it.
    WireBuilder b;
    b.U16(id).U16(flags).U16(qd).U16(an).U16(ns).U16(ar);
    return b;
}

// One row of the rejection table. The text is compared in full, so a reworded error message in the
// decoder must be changed here too.
struct DecodeFailure {
    const char* what;
    Bytes bytes;
    TDnsDecodeKind kind;
    std::string text;
};

}  // namespace

// Splitting is lenient: empty labels at the front or in the middle are kept, and only a single dot
// at the end is dropped. Both "" and "." mean the root and give no labels. Refusing empty labels
// is left to the encoder.
TEST(DnsNames, SplitJoinAndEscape) {
    struct Case {
        std::string text;
        std::vector<std::string> labels;
    } cases[] = {
        {"a\\.b.c", {"a.b", "c"}},
        {"x.", {"x"}},
        {".x", {"", "x"}},
        {"a..b", {"a", "", "b"}},
        {"\\065", {"A"}},
        {"\\256", {"256"}},        // not a byte value: the backslash quotes the '2'
        {"\\12", {"12"}},          // fewer than three digits
        {"ab\\", {"ab\\"}},        // a trailing backslash stands for itself
        {"\\\\x", {"\\x"}},
        {"", {}},
        {".", {}},
        {"www.Example.COM", {"www", "Example", "COM"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitDnsName(c.text), c.labels) << c.text;

    // The three digits are decimal, as in zone files, so a space is 032 and not its hex or octal
    // value.
    EXPECT_EQ(EscapeDnsLabel(" "), "\\032");
    // The length 8 is given because the last byte is a zero, which would otherwise end the string.
    // A dot or a backslash gets a backslash in front; bytes outside the printable range become
    // three digits.
    EXPECT_EQ(EscapeDnsLabel(std::string("a.b\\c\x7f\xff\x00", 8)), "a\\.b\\\\c\\127\\255\\000");
    EXPECT_EQ(JoinDnsName({}), "");
    // The dot inside the first label is escaped and the one between the labels is not, which lets
    // a split find the same two labels again.
    EXPECT_EQ(JoinDnsName({"a.b", "c d"}), "a\\.b.c\\032d");

    // Every byte survives escaping and splitting.
    std::string all;
    // The values run from 3 for i = 1 to 251 for i = 63, in steps of four. That makes 63 bytes, a
    // label of the greatest length, with control bytes and values above 127 in it.
    for (int i = 1; i < 64; ++i) all += static_cast<char>(i * 4 - 1);
    EXPECT_EQ(SplitDnsName(JoinDnsName({all, "x"})), (std::vector<std::string>{all, "x"}));
}

// The text must be a complete address; anything else gives an empty name and no exception. Leading
// zeros in IPv4 are read as decimal, so "010" is 10 and not the octal 8.
TEST(DnsNames, ReverseLookupNames) {
    // An IPv6 name lists all 32 hex digits, the last one first. For ::1 that is a single 1
    // followed by 31 zeros.
    std::string v6loop = "1.";
    for (int i = 0; i < 31; ++i) v6loop += "0.";
    v6loop += "ip6.arpa";
    struct Case {
        std::string address, name;
    } cases[] = {
        {"10.0.0.1", "1.0.0.10.in-addr.arpa"},
        {"192.168.1.20", "20.1.168.192.in-addr.arpa"},
        {"010.001.000.255", "255.0.1.10.in-addr.arpa"},
        {"::1", v6loop},
        {"0:0:0:0:0:0:0:1", v6loop},
        {"::0.0.0.1", v6loop},
        {"2001:DB8::a:1", "1.0.0.0.a.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"},
        {"::ffff:10.1.2.3", "3.0.2.0.1.0.a.0.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
        {"1.2.3", ""},
        {"256.1.1.1", ""},
        {"1.2.3.4.", ""},
        {"1.2.3.-4", ""},
        {"1234.1.1.1", ""},
        {"fe80::1%3", ""},
        {"", ""},
        {"1:2:3:4:5:6:7", ""},
        {"1:2:3:4:5:6:7:8:9", ""},
        {"1::2::3", ""},
        {"1:2:3:4:5:6:7::8", ""},   // "::" must stand for at least one group
        {"12345::", ""},
        {":1:2:3:4:5:6:7", ""},
        {"1:2:3:4:5:6:7:", ""},
        {"1.2.3.4::", ""},
        {"::1.2.3.4:5", ""},
        {"1:2:3:4:5:6:7:1.2.3.4", ""},
        {"g::1", ""},
    };
    // Different spellings of one address have to give the same name, as the three forms of ::1 do.
    // An IPv4-mapped address stays under ip6.arpa with its full 32 digits.
    for (const Case& c : cases) EXPECT_EQ(ReverseLookupName(c.address), c.name) << c.address;
    // The first eight characters are the last two bytes, low digit first: 4 gives "4.0." and 3
    // gives "3.0.". This shows that a dotted tail can fill the last two groups.
    EXPECT_EQ(ReverseLookupName("1:2:3:4:5:6:1.2.3.4").substr(0, 8), "4.0.3.0.");
    // Skips 28 digits with their dots, 28 * 2 = 56 characters. What remains is the first group,
    // 0001, read backwards.
    EXPECT_EQ(ReverseLookupName("1::").substr(56), "1.0.0.0.ip6.arpa");
}

TEST(DnsNames, TypeNamesFindAndMatching) {
    EXPECT_EQ(DnsTypeName(12), "PTR");
    EXPECT_EQ(DnsTypeName(252), "AXFR");
    // A type without a known name is written as TYPE and its number.
    EXPECT_EQ(DnsTypeName(99), "TYPE99");

    TWireloDnsRecordArray records(3);
    records[0].RRType = 5;
    records[1].RRType = 12;
    records[2].RRType = 12;
    // The last argument is the index at which the search starts, and that index is included. A
    // negative start counts as 0, and a start at or past the end finds nothing and gives -1.
    EXPECT_EQ(FindDnsRecord(records, 12, -5), 1);
    EXPECT_EQ(FindDnsRecord(records, 12, 2), 2);
    EXPECT_EQ(FindDnsRecord(records, 12, 3), -1);
    EXPECT_EQ(FindDnsRecord(records, 1, 0), -1);

    EXPECT_TRUE(quenvail::rtl::SameText("Host.LAN", "host.lan"));
    // The comparison is of plain text, so the final dot counts, although both texts split into the
    // same labels.
    EXPECT_FALSE(quenvail::rtl::SameText("host.lan", "host.lan."));
    EXPECT_FALSE(quenvail::rtl::SameText("\xc4", "\xe4"));   // only ASCII letters fold

    TWireloDnsMessage query, reply;
    query.Id = 7;
    query.AddQuestion("1.0.0.10.in-addr.arpa", 12, 1, false);
    // The reply begins as a copy and is then changed one field at a time. Letter case and the
    // unicast-response flag must not matter; the id, the question type and the presence of the
    // question must.
    reply = query;
    reply.Questions[0].Name = "1.0.0.10.IN-ADDR.ARPA";
    reply.Questions[0].UnicastResponse = true;
    EXPECT_TRUE(DnsReplyMatchesQuery(reply, query));
    reply.Id = 8;
    EXPECT_FALSE(DnsReplyMatchesQuery(reply, query));
    // The right id is put back so that the next check can fail only because of the type.
    reply.Id = 7;
    reply.Questions[0].QType = 1;
    EXPECT_FALSE(DnsReplyMatchesQuery(reply, query));
    reply.Questions.clear();
    EXPECT_FALSE(DnsReplyMatchesQuery(reply, query));
}

// The flags word is taken apart into single flags, an opcode and a response code, and put together
// again. The bit 0x0040 is not kept: 0x8140 comes back as 0x8100.
TEST(DnsMessage, HeaderFlagsEdnsAndQuestions) {
    TWireloDnsMessage m;
    m.SetFlagsWord(0x8140);   // QR, RD and the Z bit
    EXPECT_TRUE(m.Flags.Contains(dfQR));
    EXPECT_TRUE(m.Flags.Contains(dfRD));
    EXPECT_EQ(m.FlagsWord(), 0x8100);
    // With all bits set the two four-bit fields reach their highest value, 15, and the word comes
    // back as 0xffff less 0x0040.
    m.SetFlagsWord(0xffff);
    EXPECT_EQ(m.Opcode, 15);
    EXPECT_EQ(m.RCode, 15);
    EXPECT_EQ(m.FlagsWord(), 0xffbf);

    m.Clear();
    // The top bit of the class is masked off, so 0x8001 is stored as class 1.
    m.AddQuestion("a", 1, 0x8001, false);
    EXPECT_EQ(m.Questions[0].QClass, 1);
    m.SetQuestionUnicastResponse(0, true);
    EXPECT_TRUE(m.Questions[0].UnicastResponse);
    try {
        // There is one question, so index 1 is the first that does not exist. The line after this
        // call is reached only when nothing was thrown.
        m.SetQuestionUnicastResponse(1, true);
        ADD_FAILURE() << "no exception";
    } catch (const quenvail::rtl::ERangeError& e) {
        EXPECT_STREQ(e.what(), "question index 1 out of range (1 present)");
    }

    m.RemoveEdns();   // none there: nothing happens
    m.SetEdns(1232, true);
    // A value planted so that the next SetEdns() has something to wipe. That call must reuse the
    // record and not add a second, put 4096 in the class and set the TTL back to 0, which also
    // clears the flag set by the first call.
    m.Additional[0].TTL = 5;
    m.SetEdns(4096, false);
    ASSERT_EQ(m.Additional.size(), 1u);
    EXPECT_EQ(m.Additional[0].RRClass, 4096);
    EXPECT_EQ(m.Additional[0].TTL, 0u);
    m.RemoveEdns();
    EXPECT_TRUE(m.Additional.empty());
}

// Each type goes in as raw RDATA, is encoded, and is decoded into typed fields. The checks address
// the answers by index, in the order of the add() calls, so a record inserted between them shifts
// all the indices after it.
TEST(DnsMessage, EncodesAndDecodesEveryTypedRecord) {
    TWireloDnsMessage m;
    m.Id = 0xbeef;
    m.Flags = {dfQR, dfAA, dfRD};
    m.AddQuestion("20.1.168.192.in-addr.arpa", 12, 1, true);
    auto add = [&](uint16_t type, Bytes rdata, uint16_t cls = 1, bool flush = false) {
        TWireloDnsRecord r;
        r.Name = "n.lan";
        r.RRType = type;
        r.RRClass = cls;
        r.CacheFlush = flush;
        r.TTL = 0x01020304;
        r.RData = std::move(rdata);
        r.Target = "ignored";   // typed fields are never encoded
        m.Answers.push_back(r);
    };
    add(kDnsTypeA, {10, 1, 2, 3});
    add(kDnsTypeAAAA, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3});
    add(kDnsTypeAAAA, {0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    // With flush set, class 1 goes out with the top bit on. The checks below want both back apart:
    // CacheFlush true and RRClass still 1.
    add(kDnsTypePTR, {4, 'h', 'o', 's', 't', 0}, 1, true);
    add(kDnsTypeMX, {0, 10, 2, 'm', 'x', 0});
    // Priority 1, weight 2 and port 0x1f90, which is 8080, followed by the target "s". The
    // priority comes back in Preference, the field MX uses as well.
    add(kDnsTypeSRV, {0, 1, 0, 2, 0x1f, 0x90, 1, 's', 0});
    add(kDnsTypeSOA, {1, 'a', 0, 1, 'b', 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5});
    // Three strings: "hi", an empty one, and three bytes that include a dot and 0xff. Texts are
    // kept as raw bytes, so nothing is escaped on the way back.
    add(kDnsTypeTXT, {2, 'h', 'i', 0, 3, ' ', '.', 0xff});
    // A TXT record with no RDATA at all is accepted and gives an empty list, not a list with one
    // empty string.
    add(kDnsTypeTXT, {});
    add(99, {1, 2, 3});
    m.SetEdns(1232, true);
    // Two options written by hand: code 10 with two bytes of data, and code 11 with none.
    m.Additional[0].RData = {0, 10, 0, 2, 0xab, 0xcd, 0, 11, 0, 0};

    const Bytes wire = m.Encode();
    TWireloDnsMessage d;
    ASSERT_EQ(d.Decode(wire), TDnsDecodeKind::Ok) << d.ErrorText;
    EXPECT_EQ(d.Id, 0xbeef);
    EXPECT_EQ(d.Flags, (TWireloDnsFlags{dfQR, dfAA, dfRD}));
    ASSERT_EQ(d.Questions.size(), 1u);
    EXPECT_EQ(d.Questions[0].Name, "20.1.168.192.in-addr.arpa");
    EXPECT_TRUE(d.Questions[0].UnicastResponse);
    ASSERT_EQ(d.Answers.size(), 10u);
    EXPECT_EQ(d.Answers[0].Address, "10.1.2.3");
    EXPECT_EQ(d.Answers[1].Address, "::ffff:10.1.2.3");
    EXPECT_EQ(d.Answers[2].Address, "2001:db8::1:0:0:1");
    EXPECT_EQ(d.Answers[3].Target, "host");
    EXPECT_TRUE(d.Answers[3].CacheFlush);
    EXPECT_EQ(d.Answers[3].RRClass, 1);
    EXPECT_EQ(d.Answers[4].Preference, 10);
    EXPECT_EQ(d.Answers[4].Target, "mx");
    EXPECT_EQ(d.Answers[5].Preference, 1);
    EXPECT_EQ(d.Answers[5].Weight, 2);
    EXPECT_EQ(d.Answers[5].Port, 8080);
    EXPECT_EQ(d.Answers[5].Target, "s");
    EXPECT_EQ(d.Answers[6].Soa.MName, "a");
    EXPECT_EQ(d.Answers[6].Soa.RName, "b");
    EXPECT_EQ(d.Answers[6].Soa.Serial, 1u);
    EXPECT_EQ(d.Answers[6].Soa.Minimum, 5u);
    EXPECT_EQ(d.Answers[7].Texts, (TWireloDnsTextArray{"hi", "", " .\xff"}));
    EXPECT_TRUE(d.Answers[8].Texts.empty());
    EXPECT_EQ(d.Answers[9].RData, (Bytes{1, 2, 3}));
    EXPECT_EQ(d.Answers[0].TTL, 0x01020304u);
    ASSERT_EQ(d.Additional.size(), 1u);
    const TWireloDnsRecord& opt = d.Additional[0];
    // OPT keeps the UDP payload size in the class field, so 1232 has to come back whole, without
    // the cache-flush split that other records get.
    EXPECT_EQ(opt.RRClass, 1232);
    EXPECT_FALSE(opt.CacheFlush);
    // The bit 0x8000 in the TTL of an OPT record is the DNSSEC OK flag, which the true given to
    // SetEdns() asked for.
    EXPECT_EQ(opt.TTL, 0x8000u);
    ASSERT_EQ(opt.Options.size(), 2u);
    EXPECT_EQ(opt.Options[0].Code, 10);
    EXPECT_EQ(opt.Options[0].Data, (Bytes{0xab, 0xcd}));
    EXPECT_EQ(opt.Options[1].Code, 11);
    EXPECT_TRUE(opt.Options[1].Data.empty());
    // Re-encoding the decoded message gives the same bytes.
    EXPECT_EQ(d.Encode(), wire);
}

TEST(DnsMessage, AaaaTextFollowsRfc5952) {
    struct Case {
        Bytes b;
        std::string text;
    } cases[] = {
        {Bytes(16, 0), "::"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, "::102:304"},   // not the old compatible form
        {{0x20, 1, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},   // first of equal runs
        {{0x20, 1, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},   // one group stays
        {{0x20, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:0:0:1::1"},   // the longest run
        {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0xab, 0xcd, 0, 0, 0, 0, 0, 0}, "fe80::abcd:0:0:0"},
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0}, "::ffff:0.0.0.0"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 1, 2, 3, 4}, "::1:ffff:102:304"},
    };
    // The function gets only a pointer and no length, so every row must hold the full 16 bytes.
    // The dotted form needs ten zero bytes followed by ff ff; the last row has a 1 just before the
    // ff ff and therefore stays in hex.
    for (const Case& c : cases) EXPECT_EQ(DnsIpv6Text(c.b.data()), c.text) << c.text;
}

TEST(DnsMessage, DecodesCompressedNames) {
    // Answer: name points at the question's name; PTR target = "host" + pointer at "lan".
    const Bytes b = Header(1, 0x8180, 1, 1)
                        .DnsName({"x", "lan"})   // at 12; "lan" at 14
                        .U16(12).U16(1)
                        .DnsPointer(12).U16(12).U16(1).U32(60)
                        .Prefixed16(WireBuilder().DnsLabels({"Host"}).DnsPointer(14));
    // Pointers count from the start of the message, header included. The question's name begins at
    // 12, the label "x" takes two bytes, and so "lan" can be reached at 14.
    TWireloDnsMessage m;
    ASSERT_EQ(m.Decode(b), TDnsDecodeKind::Ok) << m.ErrorText;
    EXPECT_EQ(m.Answers[0].Name, "x.lan");
    // The letter case is that of the bytes that were read: "Host" comes from the RDATA and "lan"
    // from the question.
    EXPECT_EQ(m.Answers[0].Target, "Host.lan");

    // A PTR whose RDLENGTH is larger than its name keeps the unread bytes in RData.
    const Bytes longer = Header(1, 0x8180, 0, 1).DnsName({"a"}).U16(12).U16(1).U32(0).Prefixed16(
        WireBuilder().DnsName({"b"}).Raw({0xee, 0xff}));
    // The RDATA is 01 'b' 00 ee ff, five bytes, of which the name uses three. Reading less than
    // RDLENGTH is allowed; reading beyond it is refused, as the rejection table shows.
    ASSERT_EQ(m.Decode(longer), TDnsDecodeKind::Ok) << m.ErrorText;
    EXPECT_EQ(m.Answers[0].Target, "b");
    EXPECT_EQ(m.Answers[0].RData.size(), 5u);
}

TEST(DnsMessage, PointerChainsAndNameLengthLimits) {
    // A chain of pointers, each aiming at the previous one: 64 decode, 65 do not.
    // build(n): a name question "end" at 12; answer 1 (an unknown type) carries in its
    // RDATA a chain of n - 1 pointers, each aiming at the one before; answer 2's owner is a
    // pointer to the chain's last link, so reading it follows n pointers.
    auto build = [](int pointers) {
        WireBuilder b = Header(1, 0, 1, 2);
        b.DnsName({"end"}).U16(1).U16(1);   // question name at 12
        // A pointer takes two bytes, so RDLENGTH is twice the number of links: 63 links, 126
        // bytes, for build(64). Type 99 keeps the decoder from reading the chain as a name at this
        // point.
        b.DnsPointer(12).U16(99).U16(1).U32(0).U16(static_cast<uint16_t>(2 * (pointers - 1)));
        uint16_t previous = 12;
        for (int i = 0; i < pointers - 1; ++i) {
            // The offset is taken before the pointer is written, because the next link has to aim
            // at the start of this one. The first link lies at 33: 12 of header, 9 of question and
            // 12 for the head of the answer.
            const uint16_t here = static_cast<uint16_t>(b.Size());
            b.DnsPointer(previous);
            previous = here;
        }
        // This owner is one pointer itself and leads through the other pointers - 1 links back to
        // "end" at 12.
        b.DnsPointer(previous).U16(99).U16(1).U32(0).U16(0);
        return b.Data();
    };
    TWireloDnsMessage m;
    EXPECT_EQ(m.Decode(build(64)), TDnsDecodeKind::Ok) << m.ErrorText;
    EXPECT_EQ(m.Answers[1].Name, "end");
    // Decodes into the message that still holds the two answers of build(64), so the check for
    // empty Answers below shows that a failure clears earlier content.
    EXPECT_EQ(m.Decode(build(65)), TDnsDecodeKind::BadPointer);
    EXPECT_EQ(m.ErrorText, "too many compression pointers");
    EXPECT_TRUE(m.Answers.empty());

    // A name of exactly 255 wire bytes: 3 labels of 63, one of 61, the final zero.
    const std::vector<std::string> longest{std::string(63, 'a'), std::string(63, 'b'), std::string(63, 'c'),
                                           std::string(61, 'd')};
    const Bytes ok = Header(1, 0, 1, 0).DnsName(longest).U16(1).U16(1);
    ASSERT_EQ(m.Decode(ok), TDnsDecodeKind::Ok) << m.ErrorText;
    // 3 * 64 + 62 + 1 = 255, so the longest legal name must pass the encoder as well as the
    // decoder.
    EXPECT_EQ(m.Encode(), ok);
    // One more byte in the last label makes 256 on the wire, although each label by itself is
    // still within 63.
    std::vector<std::string> over = longest;
    over.back() += 'd';
    const Bytes tooLong = Header(1, 0, 1, 0).DnsName(over).U16(1).U16(1);
    EXPECT_EQ(m.Decode(tooLong), TDnsDecodeKind::Limit);
    EXPECT_EQ(m.ErrorText, "name exceeds 255 bytes");
    // The limit counts through pointers too.
    const Bytes viaPointer = Header(1, 0, 2, 0)
                                 .DnsName({std::string(63, 'a'), std::string(63, 'b'), std::string(63, 'c')})   // 12
                                 .U16(1).U16(1)
                                 .DnsLabels({std::string(62, 'x')}).DnsPointer(12).U16(1).U16(1);
    // The second name takes only 65 bytes in the message, but spelled out it is 63 + 3 * 64 + 1 =
    // 256. The limit is on the expanded name.
    EXPECT_EQ(m.Decode(viaPointer), TDnsDecodeKind::Limit);

    TWireloDnsMessage e;
    // AddQuestion() accepts the name as it is; the length is checked in Encode(), which throws and
    // quotes the name in its escaped form.
    e.AddQuestion(JoinDnsName(over), 1, 1, false);
    try {
        e.Encode();
        ADD_FAILURE() << "no exception";
    } catch (const EWireloException& ex) {
        EXPECT_EQ(std::string(ex.what()), "DNS name \"" + JoinDnsName(over) + "\" exceeds 255 bytes");
    }
}

TEST(DnsMessage, RejectsHostileMessages) {
    // The bytes are placed raw at offset 12, right behind the header, so pointer values in the
    // rows can be worked out from there: in {1, 'a', 0xc0, 20, 0} the pointer itself sits at 14.
    auto withQuestion = [](std::initializer_list<uint8_t> name) -> Bytes {
        return Header(1, 0, 1, 0).Raw(name).U16(1).U16(1);
    };
    // The RDATA behind its own length, or behind rdlength where that is to lie.
    auto withAnswer = [](uint16_t type, const Bytes& rdata, int rdlength = -1) -> Bytes {
        return Header(1, 0x8000, 0, 1)
            .DnsName({"a"})
            .U16(type).U16(1).U32(0)
            .U16(static_cast<uint16_t>(rdlength < 0 ? rdata.size() : static_cast<size_t>(rdlength)))
            .Raw(rdata);
    };
    // One more than the decoder takes of each: 256 strings in a TXT record and 64 options in an
    // OPT record.
    WireBuilder txt257, opt65;
    for (int i = 0; i < 257; ++i) txt257.Raw({1, 'x'});
    for (int i = 0; i < 65; ++i) opt65.U16(1).U16(0);
    // The smallest record takes 11 bytes, one for a root owner and ten of fixed fields, so the 28
    // bytes behind the header could hold two at most. The claim is refused as such, before any
    // record is kept.
    Bytes manyAnswers = Header(1, 0, 0, 65535);
    manyAnswers.resize(40);

    // The kind tells what went wrong. Truncated means that the message ends too early, Malformed
    // that its parts contradict each other, and Limit that it asks for more than the decoder
    // allows. A pointer may only aim backwards, which is why the loop already fails at its first
    // pointer, the one from 12 to 14.
    const DecodeFailure cases[] = {
        {"11 bytes", Bytes(11), TDnsDecodeKind::Truncated, "shorter than a DNS header"},
        {"65535 answers in 40 bytes", manyAnswers, TDnsDecodeKind::Truncated, "section claims 65535 entries the message cannot hold"},
        {"pointer to itself", withQuestion({0xc0, 12}), TDnsDecodeKind::BadPointer, "compression pointer at 12 aims forward to 12"},
        {"pointer forward", withQuestion({1, 'a', 0xc0, 20, 0}), TDnsDecodeKind::BadPointer, "compression pointer at 14 aims forward to 20"},
        {"loop through two pointers", withQuestion({0xc0, 14, 0xc0, 12}), TDnsDecodeKind::BadPointer, "compression pointer at 12 aims forward to 14"},
        {"reserved label type", withQuestion({0x40, 0}), TDnsDecodeKind::Malformed, "reserved label type $40"},
        {"label past the end", Header(1, 0, 1, 0).Raw({5, 'a', 'b', 'c', 'd'}), TDnsDecodeKind::Truncated, "label runs past the end of the message"},
        {"pointer cut in half", Header(1, 0, 1, 0).DnsLabels({"a", "b"}).U8(0xc0), TDnsDecodeKind::Truncated, "compression pointer is cut in half"},
        {"name without end", Header(1, 0, 1, 0).DnsLabels({"a", "b"}).U8(1), TDnsDecodeKind::Truncated, "label runs past the end of the message"},
        {"question cut", Header(1, 0, 1, 0).DnsName({"a"}).Raw({0, 1, 0}), TDnsDecodeKind::Truncated, "message ends mid-field"},
        {"A of 5 bytes", withAnswer(1, {1, 2, 3, 4, 5}), TDnsDecodeKind::Malformed, "A record RDATA is not 4 bytes"},
        {"AAAA of 4 bytes", withAnswer(28, {1, 2, 3, 4}), TDnsDecodeKind::Malformed, "AAAA record RDATA is not 16 bytes"},
        {"RDATA past the end", withAnswer(99, {1, 2}, 3), TDnsDecodeKind::Truncated, "message ends mid-field"},
        {"PTR name beyond RDLENGTH", withAnswer(12, {1, 'b', 0}, 2), TDnsDecodeKind::Malformed, "PTR RDATA overruns its RDLENGTH"},
        {"MX cut inside RDLENGTH", withAnswer(15, {0}, 1), TDnsDecodeKind::Truncated, "message ends mid-field"},
        {"TXT overrun", withAnswer(16, {3, 'a'}), TDnsDecodeKind::Malformed, "TXT character-string overruns its RDATA"},
        {"257 TXT strings", withAnswer(16, txt257), TDnsDecodeKind::Limit, "too many TXT character-strings"},
        {"OPT header overrun", withAnswer(41, {0, 1, 0}), TDnsDecodeKind::Malformed, "EDNS option header overruns its RDATA"},
        {"OPT data overrun", withAnswer(41, {0, 1, 0, 2, 9}), TDnsDecodeKind::Malformed, "EDNS option data overruns its RDATA"},
        {"65 EDNS options", withAnswer(41, opt65), TDnsDecodeKind::Limit, "too many EDNS options"},
    };
    // The message is filled with an id and a question first, so the last checks prove that a
    // failed decode leaves nothing of the old content, not even the id.
    for (const DecodeFailure& c : cases) {
        TWireloDnsMessage m;
        m.Id = 99;
        m.AddQuestion("old", 1, 1, false);
        EXPECT_EQ(m.Decode(c.bytes), c.kind) << c.what;
        EXPECT_EQ(m.ErrorKind, c.kind) << c.what;
        EXPECT_EQ(m.ErrorText, c.text) << c.what;
        EXPECT_EQ(m.Id, 0) << c.what;
        EXPECT_TRUE(m.Questions.empty() && m.Answers.empty()) << c.what;
    }

    // The good edges of the same rules.
    TWireloDnsMessage m;
    // Twelve bytes with all counts at zero are a complete message, one byte more than the row that
    // fails.
    EXPECT_EQ(m.Decode(Header(5, 0, 0, 0).Data()), TDnsDecodeKind::Ok);
    EXPECT_TRUE(m.ErrorText.empty());
    // Each zero byte is the length of an empty string, so 256 of them make exactly the allowed
    // number of strings.
    EXPECT_EQ(m.Decode(withAnswer(16, Bytes(256, 0))), TDnsDecodeKind::Ok);
    EXPECT_EQ(m.Answers[0].Texts.size(), 256u);
    // Class 0x8001 on an ordinary record is IN with the cache-flush bit; OPT keeps it whole.
    const Bytes flush =
        Header(1, 0, 0, 2).DnsName({}).U16(99).U16(0x8001).U32(0).U16(0).DnsName({}).U16(41).U16(0x8001).U32(0).U16(0);
    ASSERT_EQ(m.Decode(flush), TDnsDecodeKind::Ok);
    EXPECT_EQ(m.Answers[0].RRClass, 1);
    EXPECT_TRUE(m.Answers[0].CacheFlush);
    EXPECT_EQ(m.Answers[1].RRClass, 0x8001);
    EXPECT_FALSE(m.Answers[1].CacheFlush);
    // Bytes after the last record are ignored.
    const Bytes trailing = Header(1, 0, 0, 0).Raw({1, 2, 3});
    EXPECT_EQ(m.Decode(trailing), TDnsDecodeKind::Ok);
}

TEST(DnsMessage, AFailedDecodeSaysWhereTheFaultLies) {
    // One answer "a" of the given type: header 0-11, owner 12-14, head 15-24, RDATA from 25.
    auto withAnswer = [](uint16_t type, const Bytes& rdata, uint16_t rdlength) -> Bytes {
        return Header(1, 0x8000, 0, 1).DnsName({"a"}).U16(type).U16(1).U32(0).U16(rdlength).Raw(rdata);
    };
    // The name starts at 12 with the label "a", which puts the pointer at 14. In the next message
    // the name ends at 14, the type fills 15 and 16, and only one byte of the class is left at 17.
    const Bytes forward = Header(1, 0, 1, 0).Raw({1, 'a', 0xc0, 20, 0, 0, 1, 0, 1});
    const Bytes cut = Header(1, 0, 1, 0).Raw({1, 'a', 0, 0, 1, 0});
    Bytes manyAnswers = Header(1, 0, 0, 65535);
    manyAnswers.resize(40);
    struct Case {
        const char* what;
        Bytes bytes;
        uint64_t offset;
    } cases[] = {
        {"short header", Bytes(11), 0},
        {"count larger than the message", manyAnswers, 12},
        {"pointer forward: the pointer", forward, 14},
        {"class cut: the field's start", cut, 17},
        {"TXT string: its length byte", withAnswer(16, {0, 3, 'a'}, 3), 26},
        {"PTR name past RDLENGTH: the RDATA's end", withAnswer(12, {1, 'b', 0}, 2), 27},
        {"A of 5 bytes: the RDATA", withAnswer(1, {1, 2, 3, 4, 5}, 5), 25},
        {"RDATA past the end: the RDATA", withAnswer(99, {1, 2}, 3), 25},
    };
    // The result carries the offset as well, while kind and text are also stored in the message;
    // the two have to agree. A failed result converts to false.
    for (const Case& c : cases) {
        TWireloDnsMessage m;
        const TDnsDecodeResult r = m.Decode(c.bytes);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.Offset(), c.offset) << c.what << ": " << r;
        EXPECT_EQ(r.Kind(), m.ErrorKind) << c.what;
        EXPECT_EQ(r.Text(), m.ErrorText) << c.what;
    }
}

// The encoder throws where a value does not fit its field and does not cut it short. The empty
// labels in the first two names are the ones SplitDnsName() lets through.
TEST(DnsMessage, EncoderRefusesWhatTheWireCannotHold) {
    struct Case {
        std::string name;
        std::string text;
    } names[] = {
        {".x", "DNS name \".x\" has an empty or over-long label"},
        {"a..b", "DNS name \"a..b\" has an empty or over-long label"},
        {std::string(64, 'a'), "DNS name \"" + std::string(64, 'a') + "\" has an empty or over-long label"},
    };
    // A fresh message for each name, so no question from an earlier row can cause the exception.
    for (const Case& c : names) {
        TWireloDnsMessage m;
        m.AddQuestion(c.name, 1, 1, false);
        try {
            m.Encode();
            ADD_FAILURE() << c.name;
        } catch (const EWireloException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    TWireloDnsMessage root;
    root.AddQuestion(".", 2, 1, false);
    // The root name is a single zero byte, and type and class take two bytes each, which makes
    // five behind the header.
    EXPECT_EQ(root.Encode().size(), 12u + 5u);

    TWireloDnsMessage big;
    big.Answers.resize(1);
    big.Answers[0].RRType = 16;
    // One byte more than the 16-bit RDLENGTH can express. The record has no owner name set, which
    // is the root on the wire.
    big.Answers[0].RData.resize(65536);
    try {
        big.Encode();
        ADD_FAILURE() << "no exception";
    } catch (const EWireloException& e) {
        EXPECT_STREQ(e.what(), "TXT RDATA is 65536 bytes; RDLENGTH holds at most 65535");
    }
    big.Answers[0].RData.resize(65535);
    // The greatest size that fits: 12 of header and 11 of record head, made up of the root owner
    // 1, type 2, class 2, TTL 4 and RDLENGTH 2, before the data.
    EXPECT_EQ(big.Encode().size(), 12u + 11u + 65535u);   // also grows the writer well past 512

    TWireloDnsMessage many;
    // The section counts in the header have 16 bits too, so 65536 is the first number that does
    // not fit. Default records are enough, since the error is about their number and not their
    // content.
    many.Authority.resize(65536);
    try {
        many.Encode();
        ADD_FAILURE() << "no exception";
    } catch (const EWireloException& e) {
        EXPECT_STREQ(e.what(), "65536 authority records; the header count holds at most 65535");
    }
}
