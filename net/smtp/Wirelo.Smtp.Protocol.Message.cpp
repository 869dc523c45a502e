// The mail message: envelope addresses and the text sent after DATA.

#include <chrono>
#include <cmath>
#include <cstdio>

#include "net/smtp/Wirelo.Smtp.Protocol.MailText.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"

namespace quenvail::net {

namespace {

// Day 0 of the date-time value is 1899-12-30; day 25569 is 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;
constexpr int64_t kMsPerDay = 86400000;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

rtl::TDateTime NowUtc() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<double>(kUnixEpochDay) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

class THeaderWriter {
public:
    void Append(std::string_view name, std::string_view value) {
        CheckNoLineBreak(name, "mail header name");
        CheckNoLineBreak(value, "mail header value");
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
    const auto ms = static_cast<int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const int64_t day = FloorDiv(ms, kMsPerDay);
    const int64_t secondOfDay = (ms - day * kMsPerDay) / 1000;
    // Civil date of a day count from 1970-01-01 (proleptic Gregorian calendar).
    const int64_t z = day - kUnixEpochDay + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // 1899-12-30 was a Saturday.
    const int64_t weekday = ((day % 7) + 7 + 6) % 7;
    char out[64];
    std::snprintf(out, sizeof out, "%s, %.2d %s %.4d %.2d:%.2d:%.2d +0000", kDays[weekday], static_cast<int>(d),
                  kMonths[m - 1], static_cast<int>(y), static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60));
    return out;
}

TWireloMailAttachment& TWireloMailAttachmentList::Add() { return items_.emplace_back(); }

std::string TWireloMailMessage::EnvelopeSender() const {
    std::string address(TrimControls(Sender.Address));
    if (address.empty()) address = std::string(TrimControls(From.Address));
    CheckAddress(address);
    return address;
}

void TWireloMailMessage::CollectRecipients(std::vector<std::string>& recipients) const {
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
    const rtl::TDateTime date = Date != 0 ? Date : NowUtc();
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
    for (const std::string& line : Headers) w.AppendCustom(line);

    if (Attachments.Empty()) {
        w.Append("Content-Type", type + "; charset=" + charset);
        w.Append("Content-Transfer-Encoding", "quoted-printable");
        w.AppendRaw("\r\n");
        w.AppendRaw(mailtext::QuotedPrintable(Body));
    } else {
        const std::string boundary = Boundary.empty() ? mailtext::RandomToken("----wirelo-") : Boundary;
        CheckNoLineBreak(boundary, "MIME boundary");
        w.Append("Content-Type", "multipart/mixed; boundary=\"" + mailtext::QuoteParam(boundary) + "\"");
        w.AppendRaw("\r\nThis is a multipart message in MIME format.\r\n\r\n");
        w.AppendRaw("--" + boundary + "\r\n");
        w.Append("Content-Type", type + "; charset=" + charset);
        w.Append("Content-Transfer-Encoding", "quoted-printable");
        w.AppendRaw("\r\n");
        w.AppendRaw(mailtext::QuotedPrintable(Body));
        for (const TWireloMailAttachment& a : Attachments) {
            w.AppendRaw("--" + boundary + "\r\n");
            const std::string partType = a.ContentType.empty() ? "application/octet-stream" : a.ContentType;
            CheckNoLineBreak(partType, "attachment content type");
            CheckNoLineBreak(a.FileName, "attachment filename");
            const std::string nameParam =
                a.FileName.empty() ? std::string() : "\"" + mailtext::QuoteParam(a.FileName) + "\"";
            w.Append("Content-Type", nameParam.empty() ? partType : partType + "; name=" + nameParam);
            w.Append("Content-Transfer-Encoding", "base64");
            const std::string disposition = a.Disposition.empty() ? "attachment" : a.Disposition;
            CheckNoLineBreak(disposition, "attachment disposition");
            w.Append("Content-Disposition",
                     nameParam.empty() ? disposition : disposition + "; filename=" + nameParam);
            if (!a.ContentId.empty()) w.Append("Content-ID", a.ContentId);
            w.AppendRaw("\r\n");
            w.AppendRaw(mailtext::Base64Lines(a.Data));
        }
        w.AppendRaw("--" + boundary + "--\r\n");
    }
    const std::string& text = w.Text();
    return TSmtpBytes(text.begin(), text.end());
}

}  // namespace quenvail::net
