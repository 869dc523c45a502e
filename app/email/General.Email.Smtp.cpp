// The SMTP transport: the user's own server through the SMTP client.

#include <exception>
#include <string>
#include <string_view>

#include "app/email/General.Email.h"
#include "core/i18n/Core.Lang.h"
#include "net/smtp/Wirelo.Smtp.Sync.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

namespace {

using net::TWireloSmtpSecurity;

struct TSecurityChoice {
    TWireloSmtpSecurity mode;
    int32_t defaultPort;   // 0: none, the port must be given
};

TSecurityChoice ChooseSecurity(uint8_t connectionType) {
    switch (static_cast<TEmailConnectionType>(connectionType)) {
        case TEmailConnectionType::ctUnsecured:
            return {TWireloSmtpSecurity::secNone, 25};
        case TEmailConnectionType::ctStartTls:
            // Required, not "when offered": a server without STARTTLS would otherwise get
            // the alert in clear although the user asked for a secure connection.
            return {TWireloSmtpSecurity::secStartTlsRequired, 587};
        case TEmailConnectionType::ctImplicitTls:
            return {TWireloSmtpSecurity::secImplicitTls, 465};
    }
    return {TWireloSmtpSecurity::secNone, 0};
}

// The first entry of a list separated by ',' or ';', trimmed.
std::string FirstRecipient(std::string_view recipients) {
    return std::string(net::TrimControls(recipients.substr(0, recipients.find_first_of(",;"))));
}

net::TWireloMailMessage BuildMail(const TEmailSettings& settings, const TEmailMessage& message) {
    net::TWireloMailMessage mail;
    mail.From.DisplayName = message.FromName;
    mail.From.Address = settings.UserName.empty() ? FirstRecipient(message.Recipients) : settings.UserName;
    mail.ToList.AddList(message.Recipients);
    mail.Subject = message.Subject;
    mail.ContentType = "text/plain";
    mail.Charset = "UTF-8";
    if (const TEmailAttachment* text = SingleTextAttachment(message)) {
        mail.Body.assign(text->Data.begin(), text->Data.end());
        mail.ContentType = text->ContentType;
        return mail;
    }
    mail.Body = message.Body;
    for (const TEmailAttachment& attachment : message.Attachments) {
        if (attachment.Data.empty()) continue;
        net::TWireloMailAttachment& item = mail.Attachments.Add();
        item.FileName = attachment.FileName;
        item.ContentType = attachment.ContentType;
        item.SetData(attachment.Data);
    }
    return mail;
}

}  // namespace

int32_t EmailPort(const TEmailSettings& settings) {
    return settings.Port == 0 ? ChooseSecurity(settings.ConnectionType).defaultPort : settings.Port;
}

bool TSmtpEmailSender::Send(const TEmailSettings& settings, const TEmailMessage& message, std::string& error) {
    RefusedCertificate.reset();
    return GuardSend(error, [&] {
        const TSecurityChoice security = ChooseSecurity(settings.ConnectionType);
        const int32_t port = EmailPort(settings);
        if (port < 1 || port > 65535) {
            error = rtl::Format(core::Translate("Invalid SMTP port: %d"), port);
            return false;
        }
        net::TWireloSmtpClient client(EmailServerTrust(settings));
        client.Host = settings.Server;
        client.Port = static_cast<uint16_t>(port);
        client.SecurityMode = security.mode;
        client.TotalTimeout = TotalTimeout;
        if (settings.UserName.empty() || settings.Password.empty()) {
            client.AuthMechanism = net::TWireloSmtpAuthMechanism::amNone;
        } else {
            client.Username = settings.UserName;
            client.Password = settings.Password;
        }
        bool loggedIn = false;
        try {
            client.Connect();
            try {
                loggedIn = client.Login();
            } catch (const net::EWireloSmtpError&) {
                // A refusal after the session is as secure as asked for answers the AUTH.
                if (!client.IsSecure() && security.mode != TWireloSmtpSecurity::secNone) throw;
            }
        } catch (...) {
            // The handshake's verdict outlives the failed session: the caller may offer to
            // trust the server's key.
            if (!client.CertificateVerdict().Accepted) RefusedCertificate = client.CertificateVerdict();
            throw;
        }
        if (!loggedIn) {
            // The server's reply says why (a wrong password, a locked account).
            error = core::Translate("SMTP authentication failed");
            if (client.LastReplyCode() != 0)
                error += ": " + std::to_string(client.LastReplyCode()) + " " +
                         std::string(net::TrimControls(client.LastReplyText()));
            return false;
        }
        client.Send(BuildMail(settings, message));
        return true;  // the client's destructor sends QUIT
    });
}

}  // namespace quenvail::app
