#pragma once
// SMTP (RFC 5321) without sockets: the error class, the reply object and a bounded reply
// parser, the EHLO capability list with the AUTH choice, the SASL responses of the
// mechanisms the client speaks, a strict base64 decoder for challenges, command
// formatting, the checks that keep caller text from injecting protocol lines, and the
// mail message that is sent after DATA.
//
// The reply parser reads hostile input: every line, every reply and the buffer are
// checked against their limits before anything is stored. Caller text (commands,
// addresses, header values) with CR, LF or NUL is refused before it is used.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/sockets/Wirelo.Sys.Types.h"
#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::net {

using TSmtpBytes = std::vector<uint8_t>;

// A reply the server sent where another was expected. The message is "SMTP <code>: <text>".
class EWireloSmtpError : public EWireloException {
public:
    EWireloSmtpError(int32_t replyCode, std::string_view text);
    int32_t ReplyCode() const { return replyCode_; }

private:
    int32_t replyCode_;
};

// One complete reply.
struct TWireloSmtpReply {
    int32_t ReplyCode = 0;                 // 100..599
    std::vector<std::string> ReplyLines;   // the text of each line after the code
    // The lines, each followed by CR LF.
    std::string ReplyText() const;
};

// The first three characters as a number 100..599, else 0.
int32_t ParseReplyCode(std::string_view line);

// Splits received bytes into replies; multi-line replies ("250-..." up to "250 ...") are
// collected into one.
class TWireloSmtpReplyParser {
public:
    static constexpr size_t kMaxBuffered = 0x12000;    // bytes held after a Feed
    static constexpr size_t kMaxLine = 8192;           // one line without its line end
    static constexpr size_t kMaxReplyBytes = 65536;    // one reply with its line ends
    static constexpr size_t kMaxReplyLines = 256;

    // Appends received bytes; count 0 does nothing, a null buffer with a count is refused.
    void Feed(const uint8_t* data, size_t count);
    // The next complete reply, or nullopt when more bytes are needed.
    [[nodiscard]] std::optional<TWireloSmtpReply> ReadReply();
    void ClearParser();
    // Bytes were received that no returned reply used up.
    bool HasPendingData() const { return !buffer_.empty() || pendingCode_ != 0; }

private:
    // The next line without its line end, or nullopt when no LF is buffered.
    std::optional<std::string> TakeLine();
    // True when the line completed the reply in progress.
    bool AddReplyLine(const std::string& line);

    std::vector<uint8_t> buffer_;
    size_t replyBytes_ = 0;
    int32_t pendingCode_ = 0;
    std::vector<std::string> lines_;
};

enum class TWireloSmtpAuthMechanism : uint8_t {
    amAuto = 0,      // choose automatically
    amNone = 1,      // no authentication
    amXOAuth2 = 2,
    amCramSha1 = 3,
    amCramMd5 = 4,
    amLogin = 5,
    amPlain = 6,
};

// "XOAUTH2", "CRAM-SHA1", ...; empty for amAuto, amNone and values out of range.
std::string_view AuthMechanismName(TWireloSmtpAuthMechanism mechanism);

// A set of mechanisms; bit n stands for value n.
class TWireloSmtpAuthMechanisms {
public:
    constexpr TWireloSmtpAuthMechanisms() = default;
    constexpr TWireloSmtpAuthMechanisms(std::initializer_list<TWireloSmtpAuthMechanism> items) {
        for (const TWireloSmtpAuthMechanism m : items) Include(m);
    }
    // Every mechanism the client speaks.
    static constexpr TWireloSmtpAuthMechanisms All() {
        return {TWireloSmtpAuthMechanism::amXOAuth2, TWireloSmtpAuthMechanism::amCramSha1,
                TWireloSmtpAuthMechanism::amCramMd5, TWireloSmtpAuthMechanism::amLogin,
                TWireloSmtpAuthMechanism::amPlain};
    }
    constexpr void Include(TWireloSmtpAuthMechanism m) { bits_ |= Bit(m); }
    constexpr void Exclude(TWireloSmtpAuthMechanism m) { bits_ &= static_cast<uint8_t>(~Bit(m)); }
    constexpr bool Contains(TWireloSmtpAuthMechanism m) const { return (bits_ & Bit(m)) != 0; }
    constexpr uint8_t Bits() const { return bits_; }

private:
    static constexpr uint8_t Bit(TWireloSmtpAuthMechanism m) {
        const auto v = static_cast<uint8_t>(m);
        return v < 8 ? static_cast<uint8_t>(1u << v) : 0;
    }
    uint8_t bits_ = 0;
};

// The keyword lines of an EHLO reply.
class TWireloSmtpCapabilities {
public:
    // Every line but the first (the greeting), trimmed, empty ones left out.
    void LoadCapabilities(const TWireloSmtpReply& ehloReply);
    void ClearCapabilities() { lines_.clear(); }
    const std::vector<std::string>& CapabilityLines() const { return lines_; }
    // A line whose keyword (the text before the first blank or '=') equals keyword, ASCII
    // letters compared without case.
    bool HasCapability(std::string_view keyword) const;
    // An AUTH line lists the mechanism; never true for amAuto and amNone.
    bool SupportsAuthMechanism(TWireloSmtpAuthMechanism mechanism) const;
    // A named request: that mechanism when allowed and supported, else amNone. amAuto or
    // amNone: the first allowed and supported of CRAM-SHA1, CRAM-MD5, LOGIN, PLAIN, else amNone.
    TWireloSmtpAuthMechanism ChooseAuthMechanism(TWireloSmtpAuthMechanisms allowed,
                                                 TWireloSmtpAuthMechanism requested) const;

private:
    std::vector<std::string> lines_;
};

// The response sent with AUTH itself (XOAUTH2 and PLAIN); empty for the others.
std::string SaslInitialResponse(TWireloSmtpAuthMechanism mechanism, std::string_view user,
                                std::string_view secret);
// The answer to challenge number n (from 0) of the server.
std::string SaslChallengeResponse(TWireloSmtpAuthMechanism mechanism, int32_t n,
                                  std::string_view challenge, std::string_view user,
                                  std::string_view secret);

// Standard alphabet with padding, no line breaks.
std::string Base64EncodeBytes(const uint8_t* data, size_t count);
std::string Base64EncodeBytes(std::string_view data);
// Strict decoding of a server challenge (trimmed first); raises "invalid SMTP base64
// challenge" or "invalid SMTP base64 padding".
[[nodiscard]] TSmtpBytes Base64DecodeChallenge(std::string_view text);
// Two lower-case hexadecimal digits per byte.
std::string HexLower(const uint8_t* data, size_t count);

// Raises what + " contains a line break" when text holds CR, LF or NUL.
void CheckNoLineBreak(std::string_view text, std::string_view what);
// The command plus CR LF.
[[nodiscard]] TSmtpBytes FormatCommand(std::string_view command);
// Not empty after trimming, no line break, no angle bracket.
void CheckAddress(std::string_view address);
// Dots that start a line doubled; CR LF appended when the text does not end with it.
[[nodiscard]] TSmtpBytes DotStuff(std::string_view text);

// Blanks and control characters (<= 32) removed at both ends.
std::string_view TrimControls(std::string_view text);

// ---- The mail message ----

struct TWireloMailAddressItem {
    std::string Address;
    std::string DisplayName;
};

class TWireloMailAddressList {
public:
    // A new empty item at the end.
    TWireloMailAddressItem& Add();
    // Clears the list, then adds one item per entry of a comma- or semicolon-separated
    // text; separators inside double quotes or angle brackets do not split.
    void AddList(std::string_view text);
    void Clear() { items_.clear(); }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TWireloMailAddressItem& operator[](int32_t index) { return items_.at(static_cast<size_t>(index)); }
    const TWireloMailAddressItem& operator[](int32_t index) const { return items_.at(static_cast<size_t>(index)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TWireloMailAddressItem> items_;
};

struct TWireloMailAttachment {
    std::string FileName;      // empty: no name parameters
    std::string ContentType;   // empty: "application/octet-stream"
    std::string Disposition;   // empty: "attachment"
    std::string ContentId;     // empty: no Content-ID header
    TSmtpBytes Data;
    void SetData(const uint8_t* data, size_t count) { Data.assign(data, data + count); }
    void SetData(const TSmtpBytes& data) { Data = data; }
};

class TWireloMailAttachmentList {
public:
    TWireloMailAttachment& Add();
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TWireloMailAttachment& operator[](int32_t index) { return items_.at(static_cast<size_t>(index)); }
    const TWireloMailAttachment& operator[](int32_t index) const { return items_.at(static_cast<size_t>(index)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<TWireloMailAttachment> items_;
};

// Fills one item from "Name <address>", "\"Name\" <address>" or a bare address.
void ParseAddress(TWireloMailAddressItem& item, std::string_view text);
// "\"Name\" <address>", encoded words for a name that needs them, or the bare address.
std::string FormatAddress(const TWireloMailAddressItem& item);
std::string FormatAddressList(const TWireloMailAddressList& list);
// "Sun, 06 Nov 1994 08:49:37 +0000" of a value taken as UTC.
std::string FormatMailDate(rtl::TDateTime value);

class TWireloMailMessage {
public:
    TWireloMailAddressItem From;
    TWireloMailAddressItem Sender;
    TWireloMailAddressList ToList;
    TWireloMailAddressList CcList;
    TWireloMailAddressList BccList;   // envelope only, never written
    TWireloMailAddressList ReplyToList;
    TWireloMailAttachmentList Attachments;
    std::string Subject;
    std::string Body;                 // bytes of Charset
    std::string ContentType = "text/plain";
    std::string Charset = "UTF-8";
    std::string MessageId;            // with angle brackets; empty: generated at build
    std::string Boundary;             // empty: generated at build
    rtl::TDateTime Date = 0;          // UTC; 0: the time of the build
    std::vector<std::string> Headers; // whole header lines "Name: value"

    // The trimmed Sender address, else the trimmed From address; checked.
    std::string EnvelopeSender() const;
    // Appends the trimmed addresses of To, Cc and Bcc, in that order, each checked.
    void CollectRecipients(std::vector<std::string>& recipients) const;
    // The whole message text; the message itself is not changed.
    [[nodiscard]] TSmtpBytes BuildMessage() const;
};

}  // namespace quenvail::net
