// The mail message: envelope addresses and the text sent after DATA.

#include <cstdio>

#include "net/smtp/Wirelo.Smtp.Protocol.MailText.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"

namespace quenvail::net {

namespace {

// Produces the envelope addresses of a mail and the bytes sent after DATA. BuildMessage passes
// everything through one THeaderWriter, which collects headers and bodies in a single string, so
// the order of the calls is the order of the message. Append and AppendCustom check a header line
// and fold it, while AppendRaw adds text untouched, so blank lines, boundaries and encoded bodies
// must bring their own line breaks. BccList feeds CollectRecipients, but no header is written from
// it.
class THeaderWriter {
public:
    void Append(std::string_view name, std::string_view value) {
        CheckNoLineBreak(name, "mail header name");
        CheckNoLineBreak(value, "mail header value");
        // A colon in the name would end it early, both for the receiver and for FoldHeaderLine,
        // which looks for the first colon.
        if (name.empty() || name.find(':') != std::string_view::npos)
            throw EWireloException("invalid mail header name");
        std::string line(name);
        line += ": ";
        line += value;
        text_ += mailtext::FoldHeaderLine(line);
    }
    void AppendCustom(std::string_view line) {
        CheckNoLineBreak(line, "custom mail header");
        const size_t colon = line.find(':');
        // The line carries name and value together, so a colon at position 0 means an empty name.
        if (colon == std::string_view::npos || colon == 0) throw EWireloException("invalid custom mail header");
        text_ += mailtext::FoldHeaderLine(line);
    }
    void AppendRaw(std::string_view text) { text_ += text; }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

}  // namespace

std::string FormatMailDate(rtl::TDateTime value) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The value is taken as UTC, since the zone is written as a fixed +0000. The name tables keep
    // the output English whatever the locale. DayOfWeek counts from 0 for Sunday, and Month from
    // 1.
    const rtl::TDateTimeParts t = rtl::DecodeDateTime(value);
    char out[64];
    std::snprintf(out, sizeof out, "%s, %.2d %s %.4d %.2d:%.2d:%.2d +0000", kDays[t.DayOfWeek], t.Day,
                  kMonths[t.Month - 1], t.Year, t.Hour, t.Minute, t.Second);
    return out;
}

TWireloMailAttachment& TWireloMailAttachmentList::Add() { return items_.emplace_back(); }

std::string TWireloMailMessage::EnvelopeSender() const {
    std::string address(TrimControls(Sender.Address));
    // From stands in when Sender is empty after trimming, and the check then applies to whichever
    // was chosen.
    if (address.empty()) address = std::string(TrimControls(From.Address));
    CheckAddress(address);
    return address;
}

void TWireloMailMessage::CollectRecipients(std::vector<std::string>& recipients) const {
    // Adds to the vector without clearing it, in To, Cc, Bcc order. An address present in two
    // lists is added twice.
    for (const TWireloMailAddressList* list : {&ToList, &CcList, &BccList}) {
        for (const TWireloMailAddressItem& item : *list) {
            const std::string_view address = TrimControls(item.Address);
            CheckAddress(address);
            recipients.emplace_back(address);
        }
    }
}

TSmtpBytes TWireloMailMessage::BuildMessage() const {
    CheckAddress(From.Address);
    if (ToList.Empty() && CcList.Empty() && BccList.Empty())
        throw EWireloException("mail message has no recipients");
    // A Date of 0 means not set, and the current time is used.
    const rtl::TDateTime date = Date != 0 ? Date : rtl::NowUtc();
    const std::string messageId =
        MessageId.empty() ? "<" + mailtext::RandomToken("wirelo-") + "@localhost>" : MessageId;
    CheckNoLineBreak(messageId, "mail message id");
    const std::string type = ContentType.empty() ? "text/plain" : ContentType;
    const std::string charset = Charset.empty() ? "UTF-8" : Charset;
    CheckNoLineBreak(type, "mail content type");
    CheckNoLineBreak(charset, "mail charset");

    THeaderWriter w;
    w.Append("Date", FormatMailDate(date));
    w.Append("From", FormatAddress(From));
    if (!Sender.Address.empty()) w.Append("Sender", FormatAddress(Sender));
    if (!ToList.Empty()) w.Append("To", FormatAddressList(ToList));
    if (!CcList.Empty()) w.Append("Cc", FormatAddressList(CcList));
    if (!ReplyToList.Empty()) w.Append("Reply-To", FormatAddressList(ReplyToList));
    w.Append("Subject", mailtext::EncodeHeaderText(Subject));
    w.Append("Message-ID", messageId);
    w.Append("MIME-Version", "1.0");
    // Custom lines are added after the standard headers and replace none of them.
    for (const std::string& line : Headers) w.AppendCustom(line);

    if (Attachments.Empty()) {
        w.Append("Content-Type", type + "; charset=" + charset);
        w.Append("Content-Transfer-Encoding", "quoted-printable");
        // This blank line ends the headers, so every Append has to come before it.
        w.AppendRaw("\r\n");
        w.AppendRaw(mailtext::QuotedPrintable(Body));
    } else {
        // The default carries 32 random hexadecimal digits, so a body line is very unlikely to
        // match it. The header shows the boundary quoted, while the delimiter lines use it bare
        // after "--".
        const std::string boundary = Boundary.empty() ? mailtext::RandomToken("----wirelo-") : Boundary;
        CheckNoLineBreak(boundary, "MIME boundary");
        w.Append("Content-Type", "multipart/mixed; boundary=\"" + mailtext::QuoteParam(boundary) + "\"");
        w.AppendRaw("\r\nThis is a multipart message in MIME format.\r\n\r\n");
        w.AppendRaw("--" + boundary + "\r\n");
        // From here Append writes the headers of the first part, not of the message.
        w.Append("Content-Type", type + "; charset=" + charset);
        w.Append("Content-Transfer-Encoding", "quoted-printable");
        w.AppendRaw("\r\n");
        w.AppendRaw(mailtext::QuotedPrintable(Body));
        // The line break before a boundary belongs to the boundary, so a body that ends
        // in a line break needs one more to keep it.
        if (!Body.empty() && (Body.back() == '\n' || Body.back() == '\r')) w.AppendRaw("\r\n");
        for (const TWireloMailAttachment& a : Attachments) {
            // The delimiter must start a line. It does, because QuotedPrintable and Base64Lines
            // both end their output in CR LF.
            w.AppendRaw("--" + boundary + "\r\n");
            const std::string partType = a.ContentType.empty() ? "application/octet-stream" : a.ContentType;
            CheckNoLineBreak(partType, "attachment content type");
            CheckNoLineBreak(a.FileName, "attachment filename");
            // Holds the quotes already, so an empty string means no file name, and both the name
            // and the filename parameter are then left out.
            const std::string nameParam =
                a.FileName.empty() ? std::string() : "\"" + mailtext::QuoteParam(a.FileName) + "\"";
            w.Append("Content-Type", nameParam.empty() ? partType : partType + "; name=" + nameParam);
            w.Append("Content-Transfer-Encoding", "base64");
            const std::string disposition = a.Disposition.empty() ? "attachment" : a.Disposition;
            CheckNoLineBreak(disposition, "attachment disposition");
            w.Append("Content-Disposition",
                     nameParam.empty() ? disposition : disposition + "; filename=" + nameParam);
            // Written as given: any angle brackets must already be in ContentId.
            if (!a.ContentId.empty()) w.Append("Content-ID", a.ContentId);
            w.AppendRaw("\r\n");
            w.AppendRaw(mailtext::Base64Lines(a.Data));
        }
        // The trailing "--" marks the end of the last part.
        w.AppendRaw("--" + boundary + "--\r\n");
    }
    const std::string& text = w.Text();
    return TSmtpBytes(text.begin(), text.end());
}

}  // namespace quenvail::net
