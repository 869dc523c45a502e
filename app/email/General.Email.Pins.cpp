// The confirmed server keys kept with the settings, one entry per server and port.

#include <optional>
#include <string>
#include <string_view>

#include "app/email/General.Email.h"
#include "net/smtp/Wirelo.Smtp.Protocol.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::app {

namespace {

struct TPinEntry {
    std::string_view Server;  // "host:port", or "host" in the older form
    std::string_view Key;     // hexadecimal
};

// Cuts at the first '=', so the colon and port stay with the server. An entry without '=' gives
// nothing, and the callers decide what that means.
std::optional<TPinEntry> SplitEntry(std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return TPinEntry{net::TrimControls(entry.substr(0, equals)), net::TrimControls(entry.substr(equals + 1))};
}

// Calls visit with each entry's text until it answers false.
template <class Visit>
void ForEachEntry(std::string_view pins, Visit&& visit) {
    // An empty list visits nothing, and a comma at the very end adds no last empty entry. Between
    // two commas the visitor does get an empty text and must cope with it.
    while (!pins.empty()) {
        const size_t comma = pins.find(',');
        if (!visit(pins.substr(0, comma))) return;
        if (comma == std::string_view::npos) return;
        pins.remove_prefix(comma + 1);
    }
}

// The bytes of an even-length hexadecimal text; nothing for any other text.
std::optional<crypto::TBytes> KeyFromHex(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    crypto::TBytes key;
    key.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = rtl::HexDigitValue(hex[i]), low = rtl::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make one byte, the high one first: "1f" gives 1 and 15, so 1 << 4 | 15 = 31.
        key.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return key;
}

std::string ServerAndPort(std::string_view host, int32_t port) {
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

// An entry for the exact port wins wherever it stands; the first readable one without a port is
// only the fallback. With "mail=aa,mail:587=bb", port 587 gets bb and port 25 gets aa.
std::optional<crypto::TBytes> FindCertificatePin(std::string_view pins, std::string_view host, int32_t port) {
    const std::string exact = ServerAndPort(host, port);
    std::optional<crypto::TBytes> hostOnly;
    std::optional<crypto::TBytes> found;
    ForEachEntry(pins, [&](std::string_view text) {
        const std::optional<TPinEntry> entry = SplitEntry(text);
        if (!entry) return true;
        if (rtl::SameText(entry->Server, exact)) {
            found = KeyFromHex(entry->Key);
            // An exact entry whose key can't be read doesn't end the search, so a later one may
            // still match.
            if (found) return false;
        } else if (!hostOnly && rtl::SameText(entry->Server, host)) {
            hostOnly = KeyFromHex(entry->Key);
        }
        return true;
    });
    return found ? found : hostOnly;
}

std::string WithCertificatePin(std::string_view pins, std::string_view host, int32_t port,
                               const crypto::TBytes& key) {
    const std::string exact = ServerAndPort(host, port);
    std::string result;
    ForEachEntry(pins, [&](std::string_view text) {
        const std::optional<TPinEntry> entry = SplitEntry(text);
        // Blank entries and every older key for this server and port are dropped, so the new one
        // replaces them. All others keep their text and order, including the form without a port
        // and texts that have no '='.
        if (net::TrimControls(text).empty() || (entry && rtl::SameText(entry->Server, exact))) return true;
        if (!result.empty()) result += ',';
        result += text;
        return true;
    });
    if (!result.empty()) result += ',';
    return result + exact + "=" + rtl::HexLower(key);
}

}  // namespace quenvail::app
