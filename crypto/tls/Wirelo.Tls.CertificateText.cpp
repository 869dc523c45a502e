#include "crypto/tls/Wirelo.Tls.CertificateText.h"

#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.h"

#include <ctime>

namespace quenvail::crypto::tls {

namespace {

constexpr std::string_view kCommonNameOid = "2.5.4.3";
// Enough for a readable log line; a longer name is cut.
constexpr std::size_t kMaxCommonNameLength = 128;

std::string Printable(std::string text) {
    if (text.size() > kMaxCommonNameLength) text.resize(kMaxCommonNameLength);
    // Control characters would break the log line; UTF-8 above 0x7F stays as it is.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

std::string SubjectCommonName(const TWireloTlsCertificate& certificate) {
    // A name that cannot be read is left out; the text names the certificate's place. Every
    // value of a document that reads is readable, so the walk below raises for no input.
    const TWireloCryptoAsn1DocumentRead read =
        TWireloCryptoAsn1Document::Read(TWireloCryptoAsn1Format::afCertificate, certificate.Der);
    if (!read.Document) return {};
    TWireloCryptoLexemInfo& subject = read.Document->FindElement("Subject");
    for (std::size_t i = 0; i < subject.GetItemCount(); ++i) {
        TWireloCryptoLexemInfo& attributes = subject.GetItem(i).FindElement("Attrs");
        for (std::size_t j = 0; j < attributes.GetItemCount(); ++j) {
            TWireloCryptoLexemInfo& attribute = attributes.GetItem(j);
            if (attribute.FindElement("AttrType").AsOid() == kCommonNameOid)
                return Printable(attribute.FindElement("AttrValue").AsUnicodeText());
        }
    }
    return {};
}

std::string DescribeCertificate(const TWireloTlsCertificate& certificate, std::size_t position, bool anchor) {
    std::string place;
    if (position == 1)
        place = anchor ? "the server's own certificate, itself a trust anchor" : "the server's own certificate";
    else if (position > 1)
        place = "certificate " + std::to_string(position) + " sent by the server";
    else
        place = "a trust anchor";
    const std::string name = SubjectCommonName(certificate);
    return name.empty() ? place : "\"" + name + "\" (" + place + ")";
}

std::string CertificateFailureText(const std::string& detail) { return "TLS server certificate refused: " + detail; }

std::string IsoUtcTime(int64_t seconds) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&at, &parts) == nullptr) return std::to_string(seconds) + " s after 1970";
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return std::to_string(seconds);
    return text;
}

}  // namespace quenvail::crypto::tls
