#pragma once
// A text as a JSON string the way python's json.dumps writes it with ensure_ascii off:
// the short escapes where JSON has one, \u00XX for the other control characters, every
// other byte as it is. Tests hand such strings to python scripts and compare their output.

#include <cstdio>
#include <string>
#include <string_view>

namespace quenvail::testsupport {

inline std::string QuoteJson(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace quenvail::testsupport
