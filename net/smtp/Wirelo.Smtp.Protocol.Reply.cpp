// The bounded reply parser and the EHLO capability list.

#include <algorithm>

#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::net {

// Reassembles SMTP replies from bytes that arrive in arbitrary pieces, and reads the server's
// abilities from the EHLO reply. Feed buffers input, and ReadReply takes lines out through
// TakeLine and hands them to AddReplyLine until one completes a reply. Size limits apply to the
// buffer, the line, the whole reply and the number of lines, and exceeding one throws.
// LoadCapabilities then keeps the EHLO lines that HasCapability, SupportsAuthMechanism and
// ChooseAuthMechanism search.
std::string TWireloSmtpReply::ReplyText() const {
    std::string out;
    for (const std::string& line : ReplyLines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Returns 0 for anything but three leading digits from 100 to 599. "250-SIZE" builds 2, 25, 250,
// while "099" and "600" give 0.
int32_t ParseReplyCode(std::string_view line) {
    if (line.size() < 3) return 0;
    int32_t code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return (code >= 100 && code <= 599) ? code : 0;
}

void TWireloSmtpReplyParser::Feed(const uint8_t* data, size_t count) {
    if (count == 0) return;
    if (data == nullptr) throw rtl::EArgumentException("SMTP input is absent");
    // Testing count first keeps the subtraction from wrapping, and no sum can overflow. Refused
    // input leaves the buffer as it was.
    if (count > kMaxBuffered || buffer_.size() > kMaxBuffered - count)
        throw EWireloException("SMTP reply exceeds its size limit");
    buffer_.insert(buffer_.end(), data, data + count);
}

std::optional<std::string> TWireloSmtpReplyParser::TakeLine() {
    const auto lf = std::find(buffer_.begin(), buffer_.end(), uint8_t{'\n'});
    if (lf == buffer_.end()) {
        // A line of the longest length plus its CR may wait for its LF; one byte more cannot
        // become a valid line.
        if (buffer_.size() > kMaxLine + 1) throw EWireloException("SMTP reply line is too long");
        return std::nullopt;
    }
    auto end = lf;
    // The CR is optional. The first test guards an empty line, where nothing precedes the LF.
    if (end != buffer_.begin() && *(end - 1) == '\r') --end;
    if (static_cast<size_t>(end - buffer_.begin()) > kMaxLine)
        throw EWireloException("SMTP reply line is too long");
    std::string line(buffer_.begin(), end);
    const size_t taken = static_cast<size_t>(lf - buffer_.begin()) + 1;
    buffer_.erase(buffer_.begin(), lf + 1);
    // Counts line endings too and runs across the lines of one reply, so a long reply is bounded
    // even though the buffer is emptied as it goes.
    replyBytes_ += taken;
    if (replyBytes_ > kMaxReplyBytes) throw EWireloException("SMTP reply exceeds its size limit");
    return line;
}

// Returns true when the line ends the reply: "250-SIZE" stores "SIZE" and returns false, "250 OK"
// stores "OK" and returns true.
bool TWireloSmtpReplyParser::AddReplyLine(const std::string& line) {
    const int32_t code = ParseReplyCode(line);
    const bool bare = line.size() == 3;
    const char sep = line.size() > 3 ? line[3] : ' ';
    bool complete = false;
    // A pending code of 0 means that no reply has begun. The first line must be well formed, while
    // later ones that do not fit are kept as text and do not end the reply.
    if (pendingCode_ == 0) {
        if (code == 0) throw EWireloException("SMTP reply has an invalid code");
        if (!bare && sep != ' ' && sep != '-') throw EWireloException("SMTP reply has an invalid separator");
        pendingCode_ = code;
        lines_.push_back(bare ? std::string() : line.substr(4));
        complete = bare || sep == ' ';
    } else if (code == pendingCode_ && (bare || sep == ' ' || sep == '-')) {
        lines_.push_back(bare ? std::string() : line.substr(4));
        complete = bare || sep == ' ';
    } else {
        // Not a line of this reply's form: kept whole so that nothing the server said is lost.
        size_t begin = 0;
        while (begin < line.size() && static_cast<uint8_t>(line[begin]) <= 32) ++begin;
        lines_.push_back(line.substr(begin));
    }
    if (lines_.size() > kMaxReplyLines) throw EWireloException("SMTP reply has too many lines");
    return complete;
}

std::optional<TWireloSmtpReply> TWireloSmtpReplyParser::ReadReply() {
    for (;;) {
        std::optional<std::string> line = TakeLine();
        // Lines taken so far stay in lines_ and pendingCode_, so a later call resumes the same
        // reply after more input.
        if (!line) return std::nullopt;
        if (AddReplyLine(*line)) {
            TWireloSmtpReply reply;
            reply.ReplyCode = pendingCode_;
            reply.ReplyLines = std::move(lines_);
            // A moved-from vector has no guaranteed content, so it is cleared before the next
            // reply. buffer_ is left alone because it may already hold that reply.
            lines_.clear();
            pendingCode_ = 0;
            replyBytes_ = 0;
            return reply;
        }
    }
}

// Unlike the reset in ReadReply, this also drops unread bytes.
void TWireloSmtpReplyParser::ClearParser() {
    buffer_.clear();
    lines_.clear();
    pendingCode_ = 0;
    replyBytes_ = 0;
}

std::string_view AuthMechanismName(TWireloSmtpAuthMechanism mechanism) {
    switch (mechanism) {
        case TWireloSmtpAuthMechanism::amXOAuth2: return "XOAUTH2";
        case TWireloSmtpAuthMechanism::amCramSha1: return "CRAM-SHA1";
        case TWireloSmtpAuthMechanism::amCramMd5: return "CRAM-MD5";
        case TWireloSmtpAuthMechanism::amLogin: return "LOGIN";
        case TWireloSmtpAuthMechanism::amPlain: return "PLAIN";
        default: return "";
    }
}

namespace {

std::string_view KeywordOf(std::string_view line) {
    // Stopping at '=' as well makes "AUTH=LOGIN" yield AUTH.
    const size_t end = line.find_first_of(" =");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

}  // namespace

void TWireloSmtpCapabilities::LoadCapabilities(const TWireloSmtpReply& ehloReply) {
    lines_.clear();
    for (size_t i = 1; i < ehloReply.ReplyLines.size(); ++i) {
        const std::string_view line = TrimControls(ehloReply.ReplyLines[i]);
        if (!line.empty()) lines_.emplace_back(line);
    }
}

bool TWireloSmtpCapabilities::HasCapability(std::string_view keyword) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return rtl::SameText(KeywordOf(line), keyword); });
}

bool TWireloSmtpCapabilities::SupportsAuthMechanism(TWireloSmtpAuthMechanism mechanism) const {
    const std::string_view name = AuthMechanismName(mechanism);
    // Needed because two blanks in a row produce an empty word below, which would match an empty
    // name.
    if (name.empty()) return false;
    for (const std::string& line : lines_) {
        if (!rtl::SameText(KeywordOf(line), "AUTH")) continue;
        // "AUTH LOGIN PLAIN" or the old form "AUTH=LOGIN PLAIN".
        std::string_view rest = std::string_view(line).substr(std::min<size_t>(5, line.size()));
        while (!rest.empty()) {
            const size_t blank = rest.find(' ');
            const std::string_view word = rest.substr(0, blank);
            if (rtl::SameText(word, name)) return true;
            if (blank == std::string_view::npos) break;
            rest.remove_prefix(blank + 1);
        }
    }
    return false;
}

TWireloSmtpAuthMechanism TWireloSmtpCapabilities::ChooseAuthMechanism(
    TWireloSmtpAuthMechanisms allowed, TWireloSmtpAuthMechanism requested) const {
    using M = TWireloSmtpAuthMechanism;
    // A specific request is met or answered with amNone, never swapped for another mechanism. A
    // request of amNone is handled like amAuto.
    if (requested != M::amAuto && requested != M::amNone)
        return allowed.Contains(requested) && SupportsAuthMechanism(requested) ? requested : M::amNone;
    // The order is the preference, and the first mechanism both allowed and offered wins.
    // amXOAuth2 is not in the list, so it is used only on request.
    for (const M m : {M::amCramSha1, M::amCramMd5, M::amLogin, M::amPlain})
        if (allowed.Contains(m) && SupportsAuthMechanism(m)) return m;
    return M::amNone;
}

}  // namespace quenvail::net
