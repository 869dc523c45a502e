// SMTP protocol elements: the reply parser with its limits, the checks on caller text,
// capabilities and the AUTH choice, SASL responses and the strict challenge decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "net/smtp/tests/SmtpTestSupport.h"
#include "platform/rtl/Rtl.Exceptions.h"

using namespace quenvail::net;
using namespace quenvail::net::smtptest;
using M = TWireloSmtpAuthMechanism;

namespace {

// Passes the length along with the pointer, so zero bytes in a test text reach the parser too.
void FeedText(TWireloSmtpReplyParser& p, const std::string& text) {
    p.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// All replies of a text fed at once; the message of an exception goes to error.
std::vector<TWireloSmtpReply> ParseAll(const std::string& text, std::string* error = nullptr) {
    TWireloSmtpReplyParser p;
    std::vector<TWireloSmtpReply> out;
    // Feeding and reading both stand inside the try, because either can refuse the input. Replies
    // read before the exception stay in the result.
    try {
        FeedText(p, text);
        while (auto r = p.ReadReply()) out.push_back(*r);
    } catch (const EWireloException& e) {
        // The string is written only when something was thrown and is not cleared on success. A
        // caller that reuses it has to clear it first, as the Limits test does.
        if (error) *error = e.what();
    }
    return out;
}

// Builds expected replies for the tables, and server replies for the capability tests.
TWireloSmtpReply Reply(int32_t code, std::vector<std::string> lines) {
    TWireloSmtpReply r;
    r.ReplyCode = code;
    r.ReplyLines = std::move(lines);
    return r;
}

}  // namespace

TEST(SmtpReplyParser, MultiLineReplyWholeAndByteByByte) {
    const std::string ehlo = "250-mail.example.org Hello\r\n250-PIPELINING\r\n250 AUTH LOGIN PLAIN\r\n";
    const std::vector<std::string> want = {"mail.example.org Hello", "PIPELINING", "AUTH LOGIN PLAIN"};

    const auto whole = ParseAll(ehlo);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].ReplyCode, 250);
    EXPECT_EQ(whole[0].ReplyLines, want);
    // ReplyText puts CR LF after each line, including the last.
    EXPECT_EQ(whole[0].ReplyText(), "mail.example.org Hello\r\nPIPELINING\r\nAUTH LOGIN PLAIN\r\n");

    TWireloSmtpReplyParser p;
    // Feeding single bytes shows that the parser keeps its state between calls, even when a feed
    // ends inside a code or between CR and LF. The first two lines are complete long before the
    // end, yet nothing may be returned until the line with a blank after the code has its LF.
    for (size_t i = 0; i < ehlo.size(); ++i) {
        FeedText(p, ehlo.substr(i, 1));
        auto r = p.ReadReply();
        if (i + 1 < ehlo.size()) {
            ASSERT_FALSE(r.has_value()) << "reply before the last LF, at byte " << i;
        } else {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->ReplyCode, 250);
            EXPECT_EQ(r->ReplyLines, want);
        }
    }
    // A reply is handed out once; reading again finds nothing.
    EXPECT_FALSE(p.ReadReply().has_value());
}

TEST(SmtpReplyParser, LineForms) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<TWireloSmtpReply> want;
    };
    // The first line fixes the code, and later lines are treated leniently. A line that does not
    // fit the code and separator is kept as text: in "250-a", "251 b", "250 c" the middle line
    // stays whole, with its digits, and only the third ends the reply. Three digits without a
    // separator count as a last line with empty text.
    const std::vector<Case> cases = {
        {"bare LF ends a line", "220 ready\n", {Reply(220, {"ready"})}},
        {"three digits alone", "250\r\n", {Reply(250, {""})}},
        {"continuation of three digits", "250-a\r\n250\r\n", {Reply(250, {"a", ""})}},
        {"other code does not end the reply", "250-a\r\n251 b\r\n250 c\r\n", {Reply(250, {"a", "251 b", "c"})}},
        {"line without code kept whole, blanks cut", "250-a\r\n  x y\r\n250 c\r\n", {Reply(250, {"a", "x y", "c"})}},
        {"other separator on a later line", "250-a\r\n250_b\r\n250 c\r\n", {Reply(250, {"a", "250_b", "c"})}},
        {"two replies in one feed", "250 ok\r\n354 go\r\n", {Reply(250, {"ok"}), Reply(354, {"go"})}},
        {"one CR only is removed", "250 a\r\r\n", {Reply(250, {"a\r"})}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto got = ParseAll(c.input, &error);
        EXPECT_EQ(error, "") << c.name;
        // The loop below indexes both lists by the same number, so differing sizes must stop the
        // test first.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ReplyCode, c.want[i].ReplyCode) << c.name;
            EXPECT_EQ(got[i].ReplyLines, c.want[i].ReplyLines) << c.name;
        }
    }
}

// Strictness applies to the first line, since it sets the code for the whole reply: "250_ok" is
// refused here, while "250_b" passes as text on a later line. In "2500 ok" the first three digits
// are a good code, so the complaint is about the fourth character as separator.
TEST(SmtpReplyParser, RefusesBadFirstLines) {
    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {"2500 ok\r\n", "SMTP reply has an invalid separator"},
        {"099 ok\r\n", "SMTP reply has an invalid code"},
        {"600 ok\r\n", "SMTP reply has an invalid code"},
        {"2a0 ok\r\n", "SMTP reply has an invalid code"},
        {"25\r\n", "SMTP reply has an invalid code"},
        {"\r\n", "SMTP reply has an invalid code"},
        {"250_ok\r\n", "SMTP reply has an invalid separator"},
    };
    for (const auto& c : cases) {
        std::string error;
        // No reply may come out along with the error.
        EXPECT_TRUE(ParseAll(c.input, &error).empty()) << c.input;
        EXPECT_EQ(error, c.message) << c.input;
    }
}

TEST(SmtpReplyParser, Limits) {
    // The limit of 8192 bytes covers the code and the separator but not the line end, which leaves
    // 8188 for the text.
    const std::string longest = "250 " + std::string(8192 - 4, 'x');
    std::string error;
    auto got = ParseAll(longest + "\r\n", &error);
    ASSERT_EQ(got.size(), 1u) << error;
    EXPECT_EQ(got[0].ReplyLines[0].size(), 8188u);

    ParseAll(longest + "x\r\n", &error);
    EXPECT_EQ(error, "SMTP reply line is too long");

    // Without an LF: the longest line and its CR may wait, one byte more may not.
    TWireloSmtpReplyParser p;
    // These are 8193 bytes without an LF. The last may be half of the line end, so the parser has
    // to wait; only the LF that follows settles it.
    FeedText(p, longest + "\r");
    EXPECT_FALSE(p.ReadReply().has_value());
    FeedText(p, "\n");
    EXPECT_TRUE(p.ReadReply().has_value());
    // With 8194 bytes and no LF the line is too long whatever comes next, so it is refused without
    // waiting for its end.
    FeedText(p, longest + "xy");
    EXPECT_EQ(ErrorOf([&] { (void)p.ReadReply(); }), "SMTP reply line is too long");

    std::string lines;
    // 255 continuation lines and the last one make 256, the most a reply may have. One more
    // continuation line below brings it to 257.
    for (int i = 0; i < 255; ++i) lines += "250-a\r\n";
    // The earlier call left its message in the string, and the success check below prints it on
    // failure.
    error.clear();
    got = ParseAll(lines + "250 last\r\n", &error);
    ASSERT_EQ(got.size(), 1u) << error;
    EXPECT_EQ(got[0].ReplyLines.size(), 256u);
    ParseAll(lines + "250-a\r\n250 last\r\n", &error);
    EXPECT_EQ(error, "SMTP reply has too many lines");

    // 9 lines of 8,000 bytes: 72,000 bytes may be buffered but not taken as one reply.
    std::string big;
    // 4 characters of code and separator, 7994 letters and the CR LF are 8000 bytes, so no single
    // line is too long and it is the total that gets refused.
    for (int i = 0; i < 9; ++i) big += "250-" + std::string(7994, 'b') + "\r\n";
    ParseAll(big, &error);
    EXPECT_EQ(error, "SMTP reply exceeds its size limit");

    TWireloSmtpReplyParser q;
    // 0x12000 is 73,728 bytes, the most that may wait in the buffer. The next byte is refused by
    // Feed itself, before any attempt to read a reply.
    const std::string chunk(0x12000, '2');
    FeedText(q, chunk);
    EXPECT_EQ(ErrorOf([&] { FeedText(q, "1"); }), "SMTP reply exceeds its size limit");
    // Clearing drops the waiting bytes, after which the same parser can be used for a new reply.
    q.ClearParser();
    FeedText(q, "220 again\r\n");
    ASSERT_TRUE(q.ReadReply().has_value());

    // A null pointer is refused only together with a length above zero; an empty feed may pass
    // null.
    EXPECT_THROW(q.Feed(nullptr, 1), quenvail::rtl::EArgumentException);
    EXPECT_NO_THROW(q.Feed(nullptr, 0));
}

TEST(SmtpChecks, LineBreaksAddressesAndCommands) {
    // The explicit length of 3 keeps the zero byte in the string. It is refused like CR and LF,
    // because each of them could end a command early or start a second one.
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_EQ(ErrorOf([&] { (void)FormatCommand(bad); }), "SMTP command contains a line break");
        EXPECT_EQ(ErrorOf([&] { CheckAddress(bad); }), "SMTP address contains a line break");
    }
    EXPECT_EQ(Text(FormatCommand("MAIL FROM:<a@b>")), "MAIL FROM:<a@b>\r\n");
    EXPECT_EQ(ErrorOf([] { CheckAddress(" \t "); }), "SMTP address is empty");
    EXPECT_EQ(ErrorOf([] { CheckAddress("a@b>"); }), "SMTP address contains an angle bracket");
    EXPECT_EQ(ErrorOf([] { CheckAddress("<a@b"); }), "SMTP address contains an angle bracket");
    // Blanks around an address are tolerated, whereas an address made of blanks and tabs alone
    // counts as empty.
    EXPECT_EQ(ErrorOf([] { CheckAddress(" a@b "); }), "");

    // Blanks and line ends at the end of the server's text are cut from the message. The reply
    // code is kept apart from ErrorCode, which stays 0.
    EXPECT_EQ(EWireloSmtpError(550, "mailbox unavailable \r\n").what(), std::string("SMTP 550: mailbox unavailable"));
    EXPECT_EQ(EWireloSmtpError(550, "x").ReplyCode(), 550);
    EXPECT_EQ(EWireloSmtpError(550, "x").ErrorCode(), 0);
}

TEST(SmtpChecks, DotStuffing) {
    // A dot is doubled at the start of the text and after a line break, and a lone LF counts as a
    // break although it is passed on unchanged. Without this a body line holding a single dot
    // would end the mail data in SMTP.
    EXPECT_EQ(Text(DotStuff(".one\r\ntwo\n.three")), "..one\r\ntwo\n..three\r\n");
    // A dot elsewhere in a line is left alone, and a text that already ends with CR LF gets no
    // second one.
    EXPECT_EQ(Text(DotStuff("a.\r\n")), "a.\r\n");
    EXPECT_EQ(Text(DotStuff("")), "\r\n");
    EXPECT_EQ(Text(DotStuff(".")), "..\r\n");
}

TEST(SmtpCapabilities, KeywordsAndAuthChoice) {
    TWireloSmtpCapabilities caps;
    // The first line of an EHLO reply is the greeting and is not stored as a capability. Empty
    // lines are dropped and outer blanks cut, but the spelling of the server is kept.
    caps.LoadCapabilities(Reply(250, {"mx greets you", " 8BITMIME ", "", "auth LOGIN cram-md5 PLAIN", "SIZE 1000"}));
    EXPECT_EQ(caps.CapabilityLines(), (std::vector<std::string>{"8BITMIME", "auth LOGIN cram-md5 PLAIN", "SIZE 1000"}));
    // Keywords match without regard to case and without their parameters, so "size" finds "SIZE
    // 1000". They must match whole, so "SIZ" does not.
    EXPECT_TRUE(caps.HasCapability("size"));
    EXPECT_TRUE(caps.HasCapability("8bitmime"));
    EXPECT_FALSE(caps.HasCapability("SIZ"));
    EXPECT_FALSE(caps.HasCapability("STARTTLS"));

    const auto all = TWireloSmtpAuthMechanisms::All();
    // Without a stated preference, be it amAuto or amNone, CRAM-MD5 wins over LOGIN although the
    // server lists LOGIN first.
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amAuto), M::amCramMd5);
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amNone), M::amCramMd5);
    EXPECT_EQ(caps.ChooseAuthMechanism({M::amLogin, M::amPlain}, M::amAuto), M::amLogin);
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amPlain), M::amPlain);
    // A stated preference is not replaced by something else: PLAIN is wanted but not allowed, so
    // the answer is amNone even though LOGIN would be possible.
    EXPECT_EQ(caps.ChooseAuthMechanism({M::amLogin}, M::amPlain), M::amNone);
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amCramSha1), M::amNone);
    EXPECT_FALSE(caps.SupportsAuthMechanism(M::amAuto));
    EXPECT_FALSE(caps.SupportsAuthMechanism(M::amNone));

    // Loading replaces the earlier capabilities. The form with "=" after AUTH is accepted as well,
    // both for the keyword and for the mechanism.
    caps.LoadCapabilities(Reply(250, {"mx", "AUTH=LOGIN"}));
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amAuto), M::amLogin);
    EXPECT_TRUE(caps.HasCapability("AUTH"));

    caps.LoadCapabilities(Reply(250, {"mx", "AUTH XOAUTH2"}));
    // XOAUTH2 is not picked automatically, even as the sole offer, since it takes a token where
    // the others take a password. It has to be asked for by name.
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amAuto), M::amNone);
    EXPECT_EQ(caps.ChooseAuthMechanism(all, M::amXOAuth2), M::amXOAuth2);

    caps.ClearCapabilities();
    EXPECT_TRUE(caps.CapabilityLines().empty());
}

TEST(SmtpSasl, Responses) {
    // RFC 2195 section 2.
    const std::string challenge = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
    // The answer is the user name, a blank and the keyed digest in lower-case hex, all in Base64.
    // The password is the key and the decoded challenge the message.
    EXPECT_EQ(SaslChallengeResponse(M::amCramMd5, 0, challenge, "tim", "tanstaaftanstaaf"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    // The same exchange with HMAC-SHA-1, from python3's hmac module.
    EXPECT_EQ(SaslChallengeResponse(M::amCramSha1, 0, " " + challenge + "\r\n", "tim", "tanstaaftanstaaf"),
              "dGltIDhjYjEwZWQwYThiNzY0YWIwZTA1MTI1ZGQ2ZWFhMjk1ZjE5YjU5NDM=");

    EXPECT_EQ(SaslInitialResponse(M::amXOAuth2, "me@x.org", "tok"), "dXNlcj1tZUB4Lm9yZwFhdXRoPUJlYXJlciB0b2sBAQ==");
    // PLAIN sends a zero byte, the user name, another zero byte and the password in one Base64
    // text. The next check gets the same text as the answer to an empty challenge.
    EXPECT_EQ(SaslInitialResponse(M::amPlain, "me", "pw"), "AG1lAHB3");
    EXPECT_EQ(SaslChallengeResponse(M::amPlain, 0, "", "me", "pw"), "AG1lAHB3");
    // LOGIN has nothing to say until the server asks, so its initial response is empty.
    EXPECT_EQ(SaslInitialResponse(M::amLogin, "me", "pw"), "");
    EXPECT_EQ(SaslChallengeResponse(M::amLogin, 0, "VXNlcm5hbWU6", "me", "pw"), "bWU=");
    // LOGIN goes by the number of the challenge, 0 for the user name and 1 for the password, and
    // ignores the server's text; even text that is not Base64 is accepted.
    EXPECT_EQ(SaslChallengeResponse(M::amLogin, 1, "garbage!", "me", "pw"), "cHc=");
    // A challenge to XOAUTH2 after the token was sent is answered with an empty line.
    EXPECT_EQ(SaslChallengeResponse(M::amXOAuth2, 0, "eyJzdGF0dXMiOiI0MDEifQ==", "me", "tok"), "");

    const struct {
        M mechanism;
        int32_t n;
        const char* message;
    } refused[] = {
        {M::amLogin, 2, "SMTP LOGIN sent too many challenges"},
        {M::amCramMd5, 1, "SMTP CRAM sent too many challenges"},
        {M::amCramSha1, 1, "SMTP CRAM sent too many challenges"},
        {M::amXOAuth2, 1, "SMTP AUTH sent too many challenges"},
        {M::amPlain, 1, "SMTP AUTH sent too many challenges"},
        {M::amAuto, 0, "SMTP authentication mechanism is invalid"},
        {M::amNone, 0, "SMTP authentication mechanism is invalid"},
    };
    // The challenge number counts from 0, so each limit is the first number past the steps of that
    // mechanism: 2 for LOGIN, 1 for the others. Without a limit a server could keep the exchange
    // going.
    for (const auto& c : refused)
        EXPECT_EQ(ErrorOf([&] { (void)SaslChallengeResponse(c.mechanism, c.n, "", "me", "pw"); }), c.message)
            << static_cast<int>(c.mechanism) << " " << c.n;

    // Line breaks in credentials are refused, and the secret never shows in the message.
    EXPECT_EQ(ErrorOf([] { (void)SaslInitialResponse(M::amPlain, "me\r\nQUIT", "pw"); }),
              "SMTP username contains a line break");
    EXPECT_EQ(ErrorOf([] { (void)SaslChallengeResponse(M::amLogin, 1, "", "me", "sec\nret"); }),
              "SMTP password contains a line break");
}

TEST(SmtpSasl, StrictChallengeDecoding) {
    // Outer blanks and line ends are cut first, then the length must be a multiple of four:
    // "dGVzdA=" has 7 characters and fails. A blank inside is an invalid character, not skipped.
    // Errors after the first "=" of a group or after its end are reported as padding errors.
    const struct {
        std::string text;
        std::string want;   // decoded bytes, when message is empty
        const char* message;
    } cases[] = {
        {"dGVzdA==", "test", ""},
        {"dGVzdDE=", "test1", ""},
        {"dGVzdDEy", "test12", ""},
        {"  dGVzdA==\r\n", "test", ""},
        {"", "", ""},
        {"dGVzdA=", "", "invalid SMTP base64 challenge"},
        {"dGVzdA=a", "", "invalid SMTP base64 padding"},
        {"dGVz=A==", "", "invalid SMTP base64 challenge"},
        {"dGVzdA==dGVz", "", "invalid SMTP base64 padding"},
        {"dG!zdA==", "", "invalid SMTP base64 challenge"},
        {"dGVzd*==", "", "invalid SMTP base64 challenge"},
        {"dGVzdA=*", "", "invalid SMTP base64 padding"},
        {"dGV zdA=", "", "invalid SMTP base64 challenge"},
    };
    for (const auto& c : cases) {
        std::string got;
        // The result is copied inside the lambda, so after a refusal it stays empty and only the
        // error text is compared.
        const std::string error = ErrorOf([&] {
            const TSmtpBytes b = Base64DecodeChallenge(c.text);
            got.assign(b.begin(), b.end());
        });
        EXPECT_EQ(error, c.message) << c.text;
        if (error.empty()) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
    // The zero byte must give two digits, "00", and the high bytes must not come out with a sign
    // or in upper case.
    const uint8_t bytes[] = {0x00, 0x7f, 0xab, 0xff};
    EXPECT_EQ(HexLower(bytes, sizeof bytes), "007fabff");
    EXPECT_EQ(Base64EncodeBytes(bytes, 0), "");
}
