// The mail message builder: address lists, header forms, bodies and attachments, and
// built messages read back by python3's email package as an independent reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "net/smtp/Wirelo.Smtp.Protocol.MailText.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "net/smtp/tests/SmtpTestSupport.h"
#include "platform/rtl/Rtl.Base64.h"
#include "tests/netns/Process.h"

using namespace quenvail::net;
using namespace quenvail::net::smtptest;

namespace {


// The text holds prefix + 32 lower-case hexadecimal digits + suffix.
bool HasToken(const std::string& text, const std::string& prefix, const std::string& suffix) {
    // Only the first occurrence of the prefix is examined, so the prefix must be specific enough
    // not to turn up earlier in the text.
    const size_t at = text.find(prefix);
    // The length test comes before the slicing because compare() throws when its start lies past
    // the end of the text. A token cut short therefore gives false instead of an exception.
    if (at == std::string::npos || text.size() < at + prefix.size() + 32 + suffix.size()) return false;
    const std::string hex = text.substr(at + prefix.size(), 32);
    // Upper-case digits fail here too, so a change in the case of the generated tokens would show
    // up.
    return hex.find_first_not_of("0123456789abcdef") == std::string::npos &&
           text.compare(at + prefix.size() + 32, suffix.size(), suffix) == 0;
}

// Takes out just the CR LF pairs and leaves the blank that opens a continuation line, so "a\r\n b"
// becomes "a b". The search resumes at the same position because erase() has moved the following
// text there.
std::string Unfold(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
    return text;
}

// Splits at CR LF only; a lone CR or LF stays inside its line. "a\r\n\r\n" gives "a" and "", and
// an empty text gives no lines and passes the check at the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t crlf = text.find("\r\n"); crlf != std::string::npos; crlf = text.find("\r\n", start)) {
        out.push_back(text.substr(start, crlf - start));
        start = crlf + 2;
    }
    // Text after the last CR LF is not in the result, so it has to be reported here. It is an
    // EXPECT because the ASSERT macros of GoogleTest cannot be used in a function that returns a
    // value.
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
    return out;
}

// 1994-11-06 08:49:37 as a day count from 1899-12-30.
constexpr double kSampleDate = 34644.0 + (8 * 3600 + 49 * 60 + 37) / 86400.0;

// The valid starting point for the tests below, each of which alters what it needs. The date and
// the message id are fixed so that a build gives the same bytes each time; clearing the id brings
// in a generated one.
TWireloMailMessage SimpleMessage() {
    TWireloMailMessage m;
    m.From.Address = "monitor@example.org";
    m.From.DisplayName = "LAN Monitor";
    m.ToList.AddList("admin@example.org");
    m.Subject = "New device";
    m.Body = "Hello";
    m.Date = kSampleDate;
    m.MessageId = "<id1@example.org>";
    return m;
}

}  // namespace

// Compares every byte, so header order, quoting of the display name and the blank line before the
// body are all pinned. The body is set without a line end, and the builder adds the final CR LF.
TEST(SmtpMailMessage, SimpleMessageExactly) {
    EXPECT_EQ(Text(SimpleMessage().BuildMessage()),
              "Date: Sun, 06 Nov 1994 08:49:37 +0000\r\n"
              "From: \"LAN Monitor\" <monitor@example.org>\r\n"
              "To: admin@example.org\r\n"
              "Subject: New device\r\n"
              "Message-ID: <id1@example.org>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n"
              "Hello\r\n");
}

TEST(SmtpMailMessage, HeaderOrderOptionalHeadersAndGeneratedValues) {
    TWireloMailMessage m = SimpleMessage();
    m.MessageId.clear();
    // An empty subject does not drop the header: it is still written, as "Subject: " with nothing
    // after it.
    m.Subject.clear();
    m.Sender.Address = "relay@example.org";
    m.CcList.AddList("cc@example.org");
    m.BccList.AddList("hidden@example.org");
    m.ReplyToList.AddList("\"Desk\" <desk@example.org>");
    m.Headers = {"X-Monitor: lan-1"};
    const std::string text = Text(m.BuildMessage());
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        // The first empty line parts the headers from the body, so body text is not taken for
        // header names. A folded header would put its continuation line into the list as well; the
        // values used here are short enough not to fold.
        if (line.empty()) break;
        names.push_back(line.substr(0, line.find(':')));
    }
    // The custom header is expected between MIME-Version and the content headers, not at the end.
    // Bcc is absent although the list is filled.
    EXPECT_EQ(names, (std::vector<std::string>{"Date", "From", "Sender", "To", "Cc", "Reply-To", "Subject",
                                               "Message-ID", "MIME-Version", "X-Monitor", "Content-Type",
                                               "Content-Transfer-Encoding"}));
    EXPECT_NE(text.find("\r\nSubject: \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nReply-To: \"Desk\" <desk@example.org>\r\n"), std::string::npos);
    // The whole text is searched, not only the headers, since a blind recipient must not appear
    // anywhere in what the others receive. The same address has to come out of CollectRecipients
    // further down, because delivery depends on it.
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.find("Bcc"), std::string::npos);

    // A fresh id per build; the message itself keeps its empty field.
    EXPECT_TRUE(HasToken(text, "\r\nMessage-ID: <wirelo-", "@localhost>\r\n"));
    // The date is fixed and there are no attachments, hence no boundary, so the generated message
    // id is what makes two builds differ.
    EXPECT_NE(Text(m.BuildMessage()), text);
    EXPECT_TRUE(m.MessageId.empty());

    // The envelope sender is the Sender address when there is one, and the From address otherwise.
    EXPECT_EQ(m.EnvelopeSender(), "relay@example.org");
    std::vector<std::string> rcpt;
    m.CollectRecipients(rcpt);
    // Recipients come in the order To, Cc, Bcc.
    EXPECT_EQ(rcpt, (std::vector<std::string>{"admin@example.org", "cc@example.org", "hidden@example.org"}));
    // A Sender holding just a blank counts as unset, so the result falls back to From.
    m.Sender.Address = " ";
    EXPECT_EQ(m.EnvelopeSender(), "monitor@example.org");
}

TEST(SmtpMailMessage, AddressLists) {
    TWireloMailAddressList list;
    // This entry must be gone after the next call: AddList replaces the contents of the list
    // instead of appending, which is why the count below is 4 and not 5.
    list.AddList("old@example.org");
    // Commas and semicolons both separate entries, except inside quotes, as in "Doe, Jane". The
    // empty entry between the two commas is dropped, and "Ann Lee<ann@z>" needs no blank before
    // the bracket.
    list.AddList("\"Doe, Jane\" <jane@example.org>; bob@example.org ,, <x@y>;Ann Lee<ann@z>");
    ASSERT_EQ(list.Count(), 4);
    const std::pair<std::string, std::string> want[] = {
        {"Doe, Jane", "jane@example.org"}, {"", "bob@example.org"}, {"", "x@y"}, {"Ann Lee", "ann@z"}};
    for (int32_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].DisplayName, want[i].first) << i;
        EXPECT_EQ(list[i].Address, want[i].second) << i;
    }
    // Writing is uniform whatever the input looked like: entries are joined with a comma and a
    // blank, names are quoted even when they were given without quotes, and an address without a
    // name stands bare.
    EXPECT_EQ(FormatAddressList(list), "\"Doe, Jane\" <jane@example.org>, bob@example.org, x@y, \"Ann Lee\" <ann@z>");

    TWireloMailAddressItem item;
    ParseAddress(item, "\"\" <a@b>");
    EXPECT_EQ(item.DisplayName, "");
    ParseAddress(item, " \"Say \\\"hi\\\"\" <a@b> ");
    // The outer quotes are removed, but the backslashes before the inner quotes stay in the name.
    EXPECT_EQ(item.DisplayName, "Say \\\"hi\\\"");
    // The closing bracket stands before the opening one, so this is not the name and address form.
    // The whole text becomes the address, and the name left by the previous parse is cleared.
    ParseAddress(item, "a@b> <c");
    EXPECT_EQ(item.Address, "a@b> <c");
    EXPECT_EQ(item.DisplayName, "");

    item.Address = "a@b";
    item.DisplayName = "Back\\slash \"q\"";
    // Both the backslash and the quote get a backslash in front, so that the quoted name cannot
    // end early.
    EXPECT_EQ(FormatAddress(item), "\"Back\\\\slash \\\"q\\\"\" <a@b>");
    item.DisplayName = "Jürgen";
    // A name with non-ASCII bytes goes out as an encoded word, and then without quotes around it.
    EXPECT_EQ(FormatAddress(item), "=?UTF-8?B?SsO8cmdlbg==?= <a@b>");

    // The refusal is for the list as a whole, even though its first address is complete before the
    // break. The four entries from before are gone too, so after a failed call the list is empty,
    // not unchanged.
    EXPECT_EQ(ErrorOf([&] { list.AddList("a@b\r\nRCPT TO:<c@d>"); }), "mail address list contains a line break");
    EXPECT_EQ(list.Count(), 0);
}

// Day 0 is 30 December 1899. Day 61 has to be 1 March 1900, because 1900 had no 29 February: 1
// January is day 2, 1 February day 33, and 28 more days make 61.
TEST(SmtpMailMessage, DateFormat) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "Sat, 30 Dec 1899 00:00:00 +0000"},
        {25569.0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {kSampleDate, "Sun, 06 Nov 1994 08:49:37 +0000"},
        {45351.99998842592, "Thu, 29 Feb 2024 23:59:59 +0000"},
        {61.0, "Thu, 01 Mar 1900 00:00:00 +0000"},
    };
    // The value for 29 February 2024 has a fraction just under 86,399 seconds, so the seconds must
    // be rounded rather than cut to print 23:59:59.
    for (const auto& [value, want] : cases) EXPECT_EQ(FormatMailDate(value), want) << value;
}

TEST(SmtpMailMessage, QuotedPrintableBody) {
    using quenvail::net::mailtext::QuotedPrintable;
    const std::string a100(100, 'a');
    // An output line holds at most 76 characters, counting the "=" of the soft break: 75 letters
    // and the "=" fill the first line, and the other 25 follow.
    EXPECT_EQ(QuotedPrintable(a100), std::string(75, 'a') + "=\r\n" + std::string(25, 'a') + "\r\n");
    // CR LF, a lone CR and a lone LF all come out as CR LF. The blank before the line end becomes
    // =20, since blanks at the end of a line can be stripped on the way.
    EXPECT_EQ(QuotedPrintable("x=1 \r\ny\rz\n"), "x=3D1=20\r\ny\r\nz\r\n");
    EXPECT_EQ(QuotedPrintable(""), "\r\n");
    // Tabs and blanks in the middle of a line are escaped as well, and UTF-8 text is escaped byte
    // by byte.
    EXPECT_EQ(QuotedPrintable("tab\there \xC3\xA4"), "tab=09here=20=C3=A4\r\n");
    // A three-character escape never straddles the soft break.
    const std::string qp = QuotedPrintable(std::string(74, 'b') + "=");
    // After 74 letters there is room for one more character before the soft break, but "=3D" needs
    // three, so the break comes first and the line ends at 75.
    EXPECT_EQ(qp, std::string(74, 'b') + "=\r\n=3D\r\n");
    // Each 0xFF byte turns into three characters, so 25 of them and the "=" make exactly 76.
    // Lines() also confirms that the result ends with CR LF.
    for (const std::string& line : Lines(QuotedPrintable(std::string(500, '\xff') + a100))) EXPECT_LE(line.size(), 76u);
}

TEST(SmtpMailMessage, AttachmentParts) {
    TWireloMailMessage m = SimpleMessage();
    m.BccList.AddList("hidden@example.org");
    // A fixed boundary makes the multipart text predictable; the generated form is tested at the
    // end.
    m.Boundary = "b1";
    std::vector<uint8_t> data(100);
    // The product wraps at 256, so the data mixes control, printable and high bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    TWireloMailAttachment& a = m.Attachments.Add();
    a.FileName = "scan \"1\".csv";
    a.ContentType = "text/csv";
    a.SetData(data);
    // The second attachment has neither data nor file name nor content type. It gets
    // application/octet-stream, no name parameters, and an empty body between its blank line and
    // the closing boundary.
    TWireloMailAttachment& b = m.Attachments.Add();
    b.ContentId = "<logo@x>";
    b.Disposition = "inline";
    const std::string text = Text(m.BuildMessage());
    const std::string b64 = quenvail::rtl::Base64Encode(std::span<const uint8_t>(data.data(), data.size()));
    const std::string tail =
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
        "\r\n"
        "This is a multipart message in MIME format.\r\n"
        "\r\n"
        "--b1\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Hello\r\n"
        "--b1\r\n"
        "Content-Type: text/csv; name=\"scan \\\"1\\\".csv\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"scan \\\"1\\\".csv\"\r\n"
        "\r\n" +
        b64.substr(0, 76) + "\r\n" + b64.substr(76) + "\r\n" +
        "--b1\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: inline\r\n"
        "Content-ID: <logo@x>\r\n"
        "\r\n"
        "\r\n"
        "--b1--\r\n";
    // 100 bytes make 34 groups of four characters, 136 in all, so the expected text splits them
    // into one line of 76 and one of 60.
    ASSERT_EQ(b64.size(), 136u);
    // The subtraction below is unsigned and would wrap around if the message were shorter than the
    // expected tail, so this check has to stop the test first.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("hidden"), std::string::npos);

    // The line break that ends the body stays with the body, not with the boundary after it.
    m.Body = "Hello\n";
    // With the body "Hello" the boundary follows directly on the next line, as above. With
    // "Hello\n" an empty line stands between them, because the body's own break is kept and
    // another one precedes the boundary.
    EXPECT_NE(Text(m.BuildMessage()).find("\r\n\r\nHello\r\n\r\n--b1\r\n"), std::string::npos);

    m.Boundary.clear();
    EXPECT_TRUE(HasToken(Text(m.BuildMessage()), "boundary=\"----wirelo-", "\"\r\n"));
}

// Each row changes a valid message in one respect, so the error text shows which check refused it.
// A zero byte counts as a line break too: the charset row builds its string with an explicit
// length of 2 to keep that byte. The address row has no break but 1000 letters without a place to
// fold.
TEST(SmtpMailMessage, RefusesBadFields) {
    const struct {
        const char* name;
        void (*change)(TWireloMailMessage&);
        const char* message;
    } cases[] = {
        {"no author", [](TWireloMailMessage& m) { m.From.Address.clear(); }, "SMTP address is empty"},
        {"no recipients", [](TWireloMailMessage& m) { m.ToList.Clear(); }, "mail message has no recipients"},
        {"subject", [](TWireloMailMessage& m) { m.Subject = "a\r\nBcc: x@y"; }, "mail header contains a line break"},
        {"display name", [](TWireloMailMessage& m) { m.From.DisplayName = "a\nb"; },
         "mail display name contains a line break"},
        {"message id", [](TWireloMailMessage& m) { m.MessageId = "<a\n>"; }, "mail message id contains a line break"},
        {"content type", [](TWireloMailMessage& m) { m.ContentType = "text/html\r\nX: y"; },
         "mail content type contains a line break"},
        {"charset", [](TWireloMailMessage& m) { m.Charset = std::string("a\0", 2); }, "mail charset contains a line break"},
        {"custom header without colon", [](TWireloMailMessage& m) { m.Headers = {"X-Bad"}; }, "invalid custom mail header"},
        {"custom header colon first", [](TWireloMailMessage& m) { m.Headers = {": v"}; }, "invalid custom mail header"},
        {"custom header break", [](TWireloMailMessage& m) { m.Headers = {"X: a\rb"}; },
         "custom mail header contains a line break"},
        {"boundary", [](TWireloMailMessage& m) { m.Attachments.Add(); m.Boundary = "b\n"; },
         "MIME boundary contains a line break"},
        {"file name", [](TWireloMailMessage& m) { m.Attachments.Add().FileName = "a\nb"; },
         "attachment filename contains a line break"},
        {"disposition", [](TWireloMailMessage& m) { m.Attachments.Add().Disposition = "a\nb"; },
         "attachment disposition contains a line break"},
        {"address in a header", [](TWireloMailMessage& m) { m.ToList[0].Address = std::string(1000, 'a'); },
         "mail header line is too long"},
    };
    for (const auto& c : cases) {
        // A fresh message per row keeps the damage done by one case out of the next.
        TWireloMailMessage m = SimpleMessage();
        c.change(m);
        EXPECT_EQ(ErrorOf([&] { (void)m.BuildMessage(); }), c.message) << c.name;
    }
}

TEST(SmtpMailMessage, LongHeadersFoldAndStayShort) {
    using namespace quenvail::net::mailtext;
    // Encoded words hold whole UTF-8 characters: 2-byte letters cut at 44 bytes, not 45.
    std::string umlauts;
    // 40 letters of two bytes make 80 bytes, more than one encoded word can carry.
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
    const std::string words = EncodeWords(umlauts);
    // The first word takes 44 bytes, 22 letters, and the second the other 36. A cut at 45 would
    // leave half a letter in each word, and each word must decode by itself.
    EXPECT_EQ(words, "=?UTF-8?B?" + quenvail::rtl::Base64Encode(umlauts.substr(0, 44)) + "?= =?UTF-8?B?" +
                         quenvail::rtl::Base64Encode(umlauts.substr(44)) + "?=");

    std::string words300;
    // Each piece is 11 characters with its blank, so the text is 330 long and has to fold several
    // times. It ends in a blank on purpose, which must not end up on a line of its own.
    for (int i = 0; i < 30; ++i) words300 += "word" + std::to_string(100000 + i) + " ";
    const std::string folded = FoldHeaderLine("Subject: " + words300);
    for (const std::string& line : Lines(folded)) {
        EXPECT_LE(line.size(), 78u);
        // A line of blanks only is easily taken for the end of the headers, which would turn the
        // remaining headers into body text.
        EXPECT_FALSE(line.find_first_not_of(' ') == std::string::npos) << "blank line in a folded header";
    }
    // Unfolding (removing the CR LF) gives the line back.
    EXPECT_EQ(Unfold(folded), "Subject: " + words300 + "");
    // A short line stays as it is, one that cannot be folded is refused.
    EXPECT_EQ(FoldHeaderLine("X: a b"), "X: a b\r\n");
    // "X: " and 996 letters are 999 characters, one over the limit of 998, which does not count
    // the CR LF. The next line, with 995 letters, lands exactly on it.
    EXPECT_EQ(ErrorOf([] { (void)FoldHeaderLine("X: " + std::string(996, 'a')); }), "mail header line is too long");
    EXPECT_EQ(FoldHeaderLine("X: " + std::string(995, 'a')), "X: " + std::string(995, 'a') + "\r\n");
    // A plain word too long for a folded line goes into encoded words.
    EXPECT_EQ(EncodeHeaderText(std::string(70, 'x')), std::string(70, 'x'));
    // One word of 71 letters is enough to have the text encoded from its start, including the
    // short "see" before it. The 70 letters above still pass as they are.
    EXPECT_EQ(EncodeHeaderText("see " + std::string(71, 'x')).substr(0, 10), "=?UTF-8?B?");
}

// Built messages read by python3's email package (policy.default): the fields it decodes
// must be the ones that went in, and no line may exceed 998 octets.
TEST(SmtpMailMessage, ReadBackByPythonEmail) {
    using namespace quenvail::testsupport;
    // The probe imports the module that the script needs, so a python3 that is missing or cannot
    // import it skips the test instead of failing it.
    const ExecResult probe = RunProcess({kPython3, "-c", "import email.policy"});
    if (!probe.Ok()) GTEST_SKIP() << "python3 is not usable: " << probe.Describe();

    // Letters of one, two and three bytes are mixed so that the cuts between encoded words meet
    // different character widths. The text ends in a blank, which has to survive the trip as well.
    std::string longUtf8;
    while (longUtf8.size() < 300) longUtf8 += "Gerät éàü 设备 ";
    std::string longAscii;
    while (longAscii.size() < 300) longAscii += "Unknown device on the LAN ";
    // The comma and the parentheses have a meaning of their own in an address header, so they
    // check that a long name is protected while the header is folded.
    const std::string kLongName = "Monitoring station for the ground floor network, building B, rack 4 (main)";
    std::vector<uint8_t> bin(1000);
    // Mixing in the shifted index keeps the pattern from repeating every 256 bytes, so swapped or
    // repeated blocks would show.
    for (size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));

    std::vector<TWireloMailMessage> messages;
    {
        TWireloMailMessage m = SimpleMessage();
        m.From.DisplayName = "Jürgen Müller";
        // This replaces the recipient set by SimpleMessage, so just these two addresses are
        // expected when the message is read back.
        m.ToList.AddList("\"Doe, Jane\" <jane@example.org>; Ševčík <s@example.org>");
        m.CcList.AddList("cc@example.org");
        m.BccList.AddList("hidden@example.org");
        m.Subject = longUtf8;
        // One body covers an equals sign, a blank at a line end, a line starting with a dot, a
        // line that needs soft breaks, and a last line without a break. The dot must come back
        // single, as doubling it is not the builder's job but that of DotStuff.
        m.Body = "Line one with = and trailing blank \r\n.dot line\n" + std::string(200, 'z') + "\nÄnderung";
        messages.push_back(m);
    }
    {
        TWireloMailMessage m = SimpleMessage();
        m.From.DisplayName = kLongName;
        // The initialiser gives the address first and the display name second. A name of 120
        // letters without a blank cannot be folded and does not fit into one encoded word.
        m.CcList.Add() = {"cc@example.org", std::string(120, 'N')};
        m.Subject = longAscii;
        m.Body = "";
        TWireloMailAttachment& a = m.Attachments.Add();
        a.FileName = "scan.bin";
        a.SetData(bin);
        TWireloMailAttachment& b = m.Attachments.Add();
        b.FileName = "empty.txt";
        b.ContentType = "text/plain";
        messages.push_back(m);
    }

    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-smtp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "read.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before python3 starts. It prints a "message" line per file, then one line per field with
    // key, tab and value in hex. Hex keeps tabs, line breaks and non-ASCII text in a value from
    // upsetting that format.
    std::ofstream(script) << "import sys, email, email.policy\n"
                             "def out(k, v):\n"
                             "    if isinstance(v, str): v = v.encode('utf-8')\n"
                             "    print(k + '\\t' + v.hex())\n"
                             "for path in sys.argv[1:]:\n"
                             "    raw = open(path, 'rb').read()\n"
                             "    print('message')\n"
                             "    out('maxline', str(max(len(l) for l in raw.split(b'\\r\\n'))))\n"
                             "    m = email.message_from_bytes(raw, policy=email.policy.default)\n"
                             "    out('defects', str(len(m.defects)))\n"
                             "    for h in ('From', 'To', 'Cc', 'Bcc', 'Subject'):\n"
                             "        out(h, str(m[h]) if m[h] is not None else '-')\n"
                             "    for a in m['To'].addresses if m['To'] else []:\n"
                             "        out('to-name', a.display_name); out('to-addr', a.addr_spec)\n"
                             "    for a in m['Cc'].addresses if m['Cc'] else []:\n"
                             "        out('cc-name', a.display_name)\n"
                             "    out('from-name', m['From'].addresses[0].display_name)\n"
                             "    out('body', m.get_body(('plain',)).get_content())\n"
                             "    for p in m.iter_attachments():\n"
                             "        out('file', p.get_filename() or '-'); out('data', p.get_payload(decode=True))\n";
    std::vector<std::string> args = {kPython3, script};
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string path = (dir / ("m" + std::to_string(i) + ".eml")).string();
        const TSmtpBytes bytes = messages[i].BuildMessage();
        // Binary mode keeps the CR LF pairs as built on any platform.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        args.push_back(path);
    }
    const ExecResult run = RunProcess(args);
    // The directory is removed before the assertion, because a failed ASSERT leaves the test at
    // once and would leave the files behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(run.Ok()) << run.Describe();

    // One multimap of decoded fields per message.
    std::vector<std::multimap<std::string, std::string>> seen;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line == "message") {
            seen.emplace_back();
            continue;
        }
        const size_t tab = line.find('\t');
        // Any output that is neither "message" nor a field ends the test here, with the line
        // shown.
        ASSERT_NE(tab, std::string::npos) << line;
        std::string value;
        // Two hex digits make one byte, and the condition ignores an odd digit at the end. A field
        // with nothing after the tab gives an empty string, which is how an empty attachment
        // arrives.
        for (size_t i = tab + 1; i + 1 < line.size(); i += 2) value += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        // back() on an empty vector is undefined, so a field ahead of the first "message" line has
        // to stop the test.
        ASSERT_FALSE(seen.empty());
        seen.back().emplace(line.substr(0, tab), value);
    }
    ASSERT_EQ(seen.size(), 2u);
    // For keys that must occur exactly once per message. If the key is missing, the failure is
    // recorded and an empty string returned, so the iterator of a failed find() is not
    // dereferenced.
    auto one = [](const std::multimap<std::string, std::string>& m, const std::string& key) {
        EXPECT_EQ(m.count(key), 1u) << key;
        return m.count(key) ? m.find(key)->second : std::string();
    };
    // For keys that may repeat. A multimap keeps equal keys in the order of insertion, so the
    // values can be compared with the order in the message.
    auto all = [](const std::multimap<std::string, std::string>& m, const std::string& key) {
        std::vector<std::string> v;
        for (auto [it, end] = m.equal_range(key); it != end; ++it) v.push_back(it->second);
        return v;
    };
    for (const auto& s : seen) {
        EXPECT_LE(std::stoi(one(s, "maxline")), 998);
        EXPECT_EQ(one(s, "defects"), "0");
        // The script prints "-" for a header that is absent, so this says that there is no Bcc
        // header at all.
        EXPECT_EQ(one(s, "Bcc"), "-");
    }
    const auto& first = seen[0];
    EXPECT_EQ(one(first, "Subject"), longUtf8);
    EXPECT_EQ(one(first, "from-name"), "Jürgen Müller");
    EXPECT_EQ(all(first, "to-name"), (std::vector<std::string>{"Doe, Jane", "Ševčík"}));
    EXPECT_EQ(all(first, "to-addr"), (std::vector<std::string>{"jane@example.org", "s@example.org"}));
    EXPECT_EQ(one(first, "Cc"), "cc@example.org");
    // The lone LF breaks come back as CR LF, one is added after the last line, and the soft breaks
    // inside the 200 letters are gone.
    EXPECT_EQ(one(first, "body"),
              "Line one with = and trailing blank \r\n.dot line\r\n" + std::string(200, 'z') + "\r\nÄnderung\r\n");

    const auto& second = seen[1];
    EXPECT_EQ(one(second, "Subject"), longAscii);
    EXPECT_EQ(one(second, "from-name"), kLongName);
    // A word too long for one line is split into adjacent encoded words; RFC 2047 drops
    // the blanks between them, python3 keeps them inside a phrase.
    std::string ccName = one(second, "cc-name");
    // Comparing without blanks still proves that no letter was lost or doubled where the name was
    // split.
    ccName.erase(std::remove(ccName.begin(), ccName.end(), ' '), ccName.end());
    EXPECT_EQ(ccName, std::string(120, 'N'));
    // The line end before a boundary belongs to the boundary.
    EXPECT_EQ(one(second, "body"), "");
    EXPECT_EQ(all(second, "file"), (std::vector<std::string>{"scan.bin", "empty.txt"}));
    // The decoded data must equal the 1000 original bytes, and the attachment without data must
    // still be listed, with an empty value.
    EXPECT_EQ(all(second, "data"), (std::vector<std::string>{std::string(bin.begin(), bin.end()), ""}));
}
