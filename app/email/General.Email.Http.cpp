// The mail relay transport: the message as one JSON request posted over HTTPS to the relay
// the settings name.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/email/General.Email.h"
#include "core/i18n/Core.Lang.h"
#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "crypto/Wirelo.Crypto.Functions.h"
#include "net/http/Wirelo.Http.Tls.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "platform/rtl/Rtl.Base64.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

namespace {

using core::TJsonNode;

// How much of a refusing reply's body the error text keeps: enough to show the relay's
// reason, never a whole page in a message box.
constexpr size_t kMaxReplyText = 1024;

// Text decoded as UTF-8, every ill-formed sequence as U+FFFD: a device name with stray bytes
// from the network still goes out in the alert.
std::u16string Utf16(std::string_view utf8) { return core::Utf8ToUnicode(crypto::Utf8BytesToString(utf8), false); }

std::u16string Utf16(const std::vector<uint8_t>& utf8) {
    return Utf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// One entry for each part between commas, trimmed. Only a part with nothing in it is left
// out: one of blanks alone gives an entry with an empty address.
void AddRecipients(TJsonNode& to, std::string_view recipients) {
    for (size_t start = 0;;) {
        const size_t comma = recipients.find(',', start);
        const std::string_view part =
            recipients.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!part.empty()) to.AddObject()->AddMemberString(u"email", Utf16(net::TrimControls(part)));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

void AddAttachments(TJsonNode& root, const TEmailAttachmentList& attachments) {
    TJsonNode* list = root.AddMemberArray(u"attachments");
    for (const TEmailAttachment& attachment : attachments) {
        if (attachment.Data.empty()) continue;
        TJsonNode* item = list->AddObject();
        item->AddMemberString(u"content", Utf16(rtl::Base64Encode(attachment.Data)));
        item->AddMemberString(u"filename", Utf16(attachment.FileName));
        item->AddMemberString(u"type", Utf16(attachment.ContentType));
        item->AddMemberString(u"disposition", u"attachment");
    }
}

// The relay's request as compact UTF-8 JSON.
std::string RelayRequest(const std::string& sender, const TEmailMessage& message) {
    core::TJsonDocument document;
    TJsonNode* root = document.NewRoot(core::TJsonNodeKind::jkObject);
    TJsonNode* from = root->AddMemberObject(u"from");
    from->AddMemberString(u"email", Utf16(sender));
    from->AddMemberString(u"name", Utf16(message.FromName));
    TJsonNode* personalization = root->AddMemberArray(u"personalizations")->AddObject();
    AddRecipients(*personalization->AddMemberArray(u"to"), message.Recipients);
    personalization->AddMemberString(u"subject", Utf16(message.Subject));
    TJsonNode* content = root->AddMemberArray(u"content")->AddObject();
    if (const TEmailAttachment* text = SingleTextAttachment(message)) {
        // The attachment is the message: no attachments go with it.
        content->AddMemberString(u"type", Utf16(text->ContentType));
        content->AddMemberString(u"value", Utf16(text->Data));
    } else {
        content->AddMemberString(u"type", u"text/plain");
        content->AddMemberString(u"value", Utf16(message.Body));
        if (!message.Attachments.empty()) AddAttachments(*root, message.Attachments);
    }
    return core::UnicodeToUtf8(document.ToText(false, u"", u""));
}

}  // namespace

bool THttpEmailSender::Send(const TEmailSettings& settings, const TEmailMessage& message, std::string& error) {
    return GuardSend(error, [&] {
        if (settings.RelayUrl.empty() || settings.RelaySender.empty()) {
            error = core::Translate("The mail relay is not configured");
            return false;
        }
        net::TWireloHttpsClient client(EmailAnchorTrust(settings.CaFile));
        client.TotalTimeout = TotalTimeout;
        client.ContentType = "application/json";
        client.Body = RelayRequest(settings.RelaySender, message);
        if (!client.Execute("POST", settings.RelayUrl)) {
            error = client.ErrorText().empty() ? core::Translate("HTTP request failed") : client.ErrorText();
            return false;
        }
        const int32_t status = client.StatusCode();
        if (status >= 200 && status <= 202) return true;
        error = rtl::Format("%d %s: %s", status, client.ReasonPhrase(), client.Body.substr(0, kMaxReplyText));
        return false;
    });
}

}  // namespace quenvail::app
