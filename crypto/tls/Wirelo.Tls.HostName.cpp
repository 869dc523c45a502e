// Server names in the form certificates carry them, and the subjectAltName match.

#include "crypto/tls/Wirelo.Tls.HostName.h"

#include "crypto/tls/Wirelo.Tls.NameText.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quenvail::crypto::tls {
namespace {

constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxNameLength = 253;
constexpr std::string_view kALabelPrefix = "xn--";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLdh(char c) { return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-'; }

std::vector<std::string_view> SplitLabels(std::string_view name) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) {
            labels.push_back(name.substr(start));
            return labels;
        }
        labels.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
}

// A label the resolver reads as a number: decimal digits, or "0x" and hexadecimal digits.
bool IsNumericLabel(std::string_view label) {
    if (label.size() >= 2 && label[0] == '0' && label[1] == 'x')
        return std::all_of(label.begin() + 2, label.end(), [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); });
    return std::all_of(label.begin(), label.end(), IsDigit);
}

// A lower-case label of 1 to 63 letters, digits and hyphens.
bool IsLdhLabel(std::string_view label) {
    return !label.empty() && label.size() <= kMaxLabelLength && std::all_of(label.begin(), label.end(), IsLdh);
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) to code points.
std::optional<std::vector<uint32_t>> DecodeUtf8(std::string_view text) {
    std::vector<uint32_t> codePoints;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t value = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1Fu, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0Fu, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07u, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (extra > text.size() - i - 1) return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        codePoints.push_back(value);
        i += extra + 1;
    }
    return codePoints;
}

// Punycode (RFC 3492 section 6.3) of the code points; the basic ones come first as given.
std::string Punycode(const std::vector<uint32_t>& input) {
    constexpr uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    const auto digit = [](uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    const auto adapt = [&](uint64_t delta, uint64_t points, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / points;
        uint64_t k = 0;
        while (delta > ((kBase - kTMin) * kTMax) / 2) {
            delta /= kBase - kTMin;
            k += kBase;
        }
        return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
    };

    std::string output;
    for (const uint32_t c : input)
        if (c < 0x80) output.push_back(static_cast<char>(c));
    const uint64_t basic = output.size();
    if (basic > 0) output.push_back('-');

    // The caller bounds the label to a few dozen code points, so 64 bits never overflow.
    uint64_t n = 0x80, delta = 0, bias = 72, handled = basic;
    while (handled < input.size()) {
        uint64_t next = UINT32_MAX;
        for (const uint32_t c : input)
            if (c >= n && c < next) next = c;
        delta += (next - n) * (handled + 1);
        n = next;
        for (const uint32_t c : input) {
            if (c < n) ++delta;
            if (c != n) continue;
            uint64_t q = delta;
            for (uint64_t k = kBase;; k += kBase) {
                const uint64_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                if (q < t) break;
                output.push_back(digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            output.push_back(digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

// Exactly "a.b.c.d", each part 0-255 in decimal without leading zeros.
std::optional<TBytes> ParseIPv4(std::string_view text) {
    const std::vector<std::string_view> parts = SplitLabels(text);
    if (parts.size() != 4) return std::nullopt;
    TBytes address;
    for (const std::string_view part : parts) {
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit)) return std::nullopt;
        if (part.size() > 1 && part[0] == '0') return std::nullopt;
        int value = 0;
        for (const char c : part) value = value * 10 + (c - '0');
        if (value > 255) return std::nullopt;
        address.push_back(static_cast<uint8_t>(value));
    }
    return address;
}

// IPv6 text as the system reads it; a zone ("%eth0") names no certificate's address, and a
// NUL would hide the rest of the text from the system's reader.
std::optional<TBytes> ParseIPv6(std::string_view text) {
    if (text.find_first_of(std::string_view("%\0", 2)) != std::string_view::npos || text.size() > 64)
        return std::nullopt;
    const std::string terminated(text);
    TBytes address(16);
    if (::inet_pton(AF_INET6, terminated.c_str(), address.data()) != 1) return std::nullopt;
    return address;
}

// A subjectAltName dNSName as lower-case labels, the first possibly "*"; nothing when the
// entry is no well-formed name (it then names no host).
std::optional<std::vector<std::string>> CertificateNameLabels(std::string_view entry) {
    entry = DropTrailingDot(entry);
    if (entry.empty() || entry.size() > kMaxNameLength) return std::nullopt;
    std::vector<std::string> labels;
    for (const std::string_view label : SplitLabels(entry)) labels.push_back(AsciiLower(label));
    for (size_t i = 0; i < labels.size(); ++i)
        if (!IsLdhLabel(labels[i]) && !(i == 0 && labels[i] == "*")) return std::nullopt;
    return labels;
}

bool DnsEntryNamesHost(std::string_view entry, const std::vector<std::string_view>& hostLabels) {
    const auto labels = CertificateNameLabels(entry);
    if (!labels || labels->size() != hostLabels.size()) return false;
    const bool wildcard = (*labels)[0] == "*";
    // "*" stands for one label of a name with at least two labels after it.
    if (wildcard && labels->size() < 3) return false;
    for (size_t i = wildcard ? 1 : 0; i < labels->size(); ++i)
        if ((*labels)[i] != hostLabels[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> ToALabel(std::string_view label) {
    const auto codePoints = DecodeUtf8(label);
    if (!codePoints || codePoints->empty()) return std::nullopt;
    const bool ascii = std::all_of(codePoints->begin(), codePoints->end(), [](uint32_t c) { return c < 0x80; });
    if (ascii) {
        if (label.size() > kMaxLabelLength) return std::nullopt;
        return AsciiLower(label);
    }
    // The name is taken as the user typed it: only ASCII letters are folded; no other
    // mapping or normalisation is applied before the encoding.
    if (codePoints->size() > kMaxLabelLength - kALabelPrefix.size()) return std::nullopt;
    std::vector<uint32_t> folded(*codePoints);
    for (uint32_t& c : folded)
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    std::string aLabel = std::string(kALabelPrefix) + Punycode(folded);
    if (aLabel.size() > kMaxLabelLength) return std::nullopt;
    return aLabel;
}

std::optional<TWireloTlsHostName> NormalizeHostName(std::string_view serverName) {
    TWireloTlsHostName host;
    if (serverName.size() >= 2 && serverName.front() == '[' && serverName.back() == ']') {
        auto address = ParseIPv6(serverName.substr(1, serverName.size() - 2));
        if (!address) return std::nullopt;
        host.IpAddress = std::move(*address);
        return host;
    }
    if (serverName.find(':') != std::string_view::npos) {
        auto address = ParseIPv6(serverName);
        if (!address) return std::nullopt;
        host.IpAddress = std::move(*address);
        return host;
    }
    if (auto address = ParseIPv4(serverName)) {
        host.IpAddress = std::move(*address);
        return host;
    }

    const std::string_view name = DropTrailingDot(serverName);
    if (name.empty()) return std::nullopt;
    std::string dnsName;
    for (const std::string_view label : SplitLabels(name)) {
        const auto aLabel = ToALabel(label);
        if (!aLabel || !IsLdhLabel(*aLabel)) return std::nullopt;
        if (!dnsName.empty()) dnsName.push_back('.');
        dnsName += *aLabel;
    }
    if (dnsName.size() > kMaxNameLength) return std::nullopt;
    // A name ending in a numeric label is an address in a form the resolver still reads
    // ("127.1", "1.0x7f"), not a host name.
    if (IsNumericLabel(std::string_view(dnsName).substr(dnsName.rfind('.') + 1))) return std::nullopt;
    host.DnsName = std::move(dnsName);
    return host;
}

bool CertificateMatchesHost(const TWireloTlsCertificate& certificate, const TWireloTlsHostName& host) {
    if (host.IsIpAddress())
        return std::find(certificate.IpAddresses.begin(), certificate.IpAddresses.end(), host.IpAddress) !=
               certificate.IpAddresses.end();
    const std::string hostName = ComparableName(host.DnsName);
    if (hostName.empty()) return false;
    const std::vector<std::string_view> hostLabels = SplitLabels(hostName);
    return std::any_of(certificate.DnsNames.begin(), certificate.DnsNames.end(),
                       [&](const std::string& entry) { return DnsEntryNamesHost(entry, hostLabels); });
}

}  // namespace quenvail::crypto::tls
