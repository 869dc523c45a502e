#pragma once
// The published TLS 1.3 example handshakes (tests/data/tls13-traces.txt), read into steps:
// each step is a "{client}  ..." or "{server}  ..." heading with the named byte strings
// under it ("secret (32 octets):  33 ad ..."), continuation lines and page breaks joined.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quenvail::crypto::tls::testsupport {

struct TraceStep {
    std::string Title;  // "{server}  derive secret for handshake \"tls13 s hs traffic\":"
    std::vector<std::pair<std::string, TBytes>> Fields;

    // The first field of that name ("secret", "complete record", "CertificateVerify").
    const TBytes& Field(const std::string& name) const {
        for (const auto& [fieldName, value] : Fields)
            if (fieldName == name) return value;
        throw std::runtime_error("trace step \"" + Title + "\" has no field \"" + name + "\"");
    }
    bool Has(const std::string& name) const {
        for (const auto& field : Fields)
            if (field.first == name) return true;
        return false;
    }
};

struct TraceSection {
    std::vector<TraceStep> Steps;

    // The n-th step (from 0) whose title contains the text.
    const TraceStep& Step(const std::string& titlePart, int n = 0) const {
        for (const TraceStep& step : Steps)
            if (step.Title.find(titlePart) != std::string::npos && n-- == 0) return step;
        throw std::runtime_error("trace has no step \"" + titlePart + "\"");
    }
    // The first field of that name in the first step whose title contains the text.
    const TBytes& Field(const std::string& titlePart, const std::string& name) const {
        return Step(titlePart).Field(name);
    }
};

inline std::string TracePath() { return std::string(QUENVAIL_SOURCE_DIR) + "/crypto/tls/tests/data/tls13-traces.txt"; }

namespace detail {

inline bool IsHexLine(const std::string& line) {
    bool any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        any = true;
    }
    return any;
}

inline void AppendHex(const std::string& text, TBytes& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
}

}  // namespace detail

// Section 3 (simple 1-RTT handshake), 5 (HelloRetryRequest), ... of the traces; throws
// when the file or the section is missing.
inline TraceSection LoadTraceSection(int section) {
    std::ifstream file(TracePath());
    if (!file) throw std::runtime_error("cannot open " + TracePath());
    const std::string heading = std::to_string(section) + ".  ";
    const std::string nextHeading = std::to_string(section + 1) + ".  ";
    TraceSection result;
    bool inside = false;
    TBytes* open = nullptr;  // the field whose hex may continue on the next lines
    std::string openName;
    std::size_t expected = 0;
    // A field whose octets did not all parse would silently shorten a check.
    const auto closeField = [&] {
        if (open != nullptr && open->size() != expected)
            throw std::runtime_error("trace field \"" + openName + "\" has " + std::to_string(open->size()) +
                                     " of " + std::to_string(expected) + " octets");
        open = nullptr;
    };
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Section headings start in column 0; the table of contents is indented.
        if (!inside) {
            inside = line.rfind(heading, 0) == 0;
            continue;
        }
        if (line.rfind(nextHeading, 0) == 0) break;
        const std::size_t octets = line.find(" octets):");
        if (line.rfind("   {client}", 0) == 0 || line.rfind("   {server}", 0) == 0) {
            closeField();
            result.Steps.push_back({line.substr(3), {}});
        } else if (!result.Steps.empty() && octets != std::string::npos) {
            // "      name (N octets):  hex hex ..."
            const std::size_t open_paren = line.rfind(" (", octets);
            const std::size_t first = line.find_first_not_of(' ');
            if (open_paren == std::string::npos || first >= open_paren) continue;
            closeField();
            auto& fields = result.Steps.back().Fields;
            openName = line.substr(first, open_paren - first);
            fields.emplace_back(openName, TBytes{});
            open = &fields.back().second;
            expected = std::stoul(line.substr(open_paren + 2, octets - open_paren - 2));
            const std::string rest = line.substr(octets + 9);
            if (detail::IsHexLine(rest)) detail::AppendHex(rest, *open);  // not "(empty)"
        } else if (open != nullptr && open->size() < expected && detail::IsHexLine(line)) {
            detail::AppendHex(line, *open);
        }
    }
    closeField();
    if (result.Steps.empty()) throw std::runtime_error("trace section " + std::to_string(section) + " not found");
    return result;
}

}  // namespace quenvail::crypto::tls::testsupport
