// The SMTP error, the checks on caller text, command formatting and dot-stuffing.

#include "net/smtp/Wirelo.Smtp.Protocol.h"

#include <limits>

namespace quenvail::net {

namespace {

// Checks and frames the text that goes out on an SMTP connection, and builds the error for an
// unexpected reply. CheckNoLineBreak is the shared guard: FormatCommand and CheckAddress call it
// so that one string cannot become two protocol lines. DotStuff prepares a message body, whose
// closing dot the caller adds.
std::string TrimRightControls(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
    return std::string(text.substr(0, end));
}

}  // namespace

EWireloSmtpError::EWireloSmtpError(int32_t replyCode, std::string_view text)
    : EWireloException("SMTP " + std::to_string(replyCode) + ": " + TrimRightControls(text)),
      replyCode_(replyCode) {}

// The result points into the caller's text and must not outlive it. The cast to uint8_t keeps
// bytes from 128 up, which a signed char would make negative and so trim.
std::string_view TrimControls(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<uint8_t>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
    return text.substr(begin, end - begin);
}

void CheckNoLineBreak(std::string_view text, std::string_view what) {
    // The explicit length 3 is needed to include the NUL, which would otherwise end the literal.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw EWireloException(std::string(what) + " contains a line break");
}

TSmtpBytes FormatCommand(std::string_view command) {
    CheckNoLineBreak(command, "SMTP command");
    TSmtpBytes out(command.begin(), command.end());
    out.push_back('\r');
    out.push_back('\n');
    return out;
}

void CheckAddress(std::string_view address) {
    if (TrimControls(address).empty()) throw EWireloException("SMTP address is empty");
    CheckNoLineBreak(address, "SMTP address");
    if (address.find_first_of("<>") != std::string_view::npos)
        throw EWireloException("SMTP address contains an angle bracket");
}

TSmtpBytes DotStuff(std::string_view text) {
    // The size is known before anything is copied: the message plus one byte per
    // doubled dot plus a possible CR LF must stay within a 32-bit signed length.
    size_t dots = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '.' && (i == 0 || text[i - 1] == '\n')) ++dots;
    // This is 2^31 - 1 less 2 for the CR LF. Testing the size first keeps the subtraction below
    // from wrapping.
    constexpr size_t kLargest = 2147483645;
    if (text.size() > kLargest || dots > kLargest - text.size())
        throw EWireloException("SMTP message is too large");
    const bool endsWithCrLf = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
    TSmtpBytes out;
    out.reserve(text.size() + dots + (endsWithCrLf ? 0 : 2));
    for (size_t i = 0; i < text.size(); ++i) {
        // ".a\n.b" becomes "..a\n..b" plus CR LF: 5 bytes, 2 dots and 2 more make 9.
        if (text[i] == '.' && (i == 0 || text[i - 1] == '\n')) out.push_back('.');
        out.push_back(static_cast<uint8_t>(text[i]));
    }
    if (!endsWithCrLf) {
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

}  // namespace quenvail::net
