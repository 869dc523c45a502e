#pragma once
// Shared by the conformance and differential tests: the canonical one-line form of a JSON
// tree (the same form core/json/tests/data/json_oracle.py prints for python3's trees), the
// oracle script and the files the oracle reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/XmlJson.Json.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::core::jsontest {

// Printable ASCII other than quote and backslash as itself, every other UTF-16 unit as
// \uxxxx in lower case: two texts are equal exactly when their units are.
inline void AppendQuoted(std::string& out, std::u16string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char16_t u : text) {
        if (u >= 0x20 && u <= 0x7e && u != u'"' && u != u'\\') {
            out += static_cast<char>(u);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xf];
        }
    }
    out += '"';
}

// The canonical form of a tree, walked through the sibling and parent links (no recursion):
// null, true, false, #<number text>, "<string>", [a,b], {"name":value} in order.
inline std::string Canonical(const TJsonNode& root) {
    std::string out;
    const TJsonNode* node = &root;
    for (;;) {
        if (node != &root && node->Parent->Kind == TJsonNodeKind::jkObject) {
            AppendQuoted(out, node->Name);
            out += ':';
        }
        bool descended = false;
        switch (node->Kind) {
            case TJsonNodeKind::jkNull: out += "null"; break;
            case TJsonNodeKind::jkBoolean:
            case TJsonNodeKind::jkNumber:
                if (node->Kind == TJsonNodeKind::jkNumber) out += '#';
                out.append(node->Value.begin(), node->Value.end());  // ASCII by construction
                break;
            case TJsonNodeKind::jkString: AppendQuoted(out, node->Value); break;
            case TJsonNodeKind::jkArray:
            case TJsonNodeKind::jkObject:
                out += node->Kind == TJsonNodeKind::jkArray ? '[' : '{';
                if (node->FirstChild) {
                    node = node->FirstChild;
                    descended = true;
                } else {
                    out += node->Kind == TJsonNodeKind::jkArray ? ']' : '}';
                }
                break;
        }
        if (descended) continue;
        // Close every container this node ends, then move on to the next sibling.
        while (node != &root && !node->NextSibling) {
            node = node->Parent;
            out += node->Kind == TJsonNodeKind::jkArray ? ']' : '}';
        }
        if (node == &root) return out;
        out += ',';
        node = node->NextSibling;
    }
}

inline std::string OracleScript() {
    return std::string(QUENVAIL_SOURCE_DIR) + "/core/json/tests/data/json_oracle.py";
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Strings framed as <4-byte big-endian length><bytes>, one after another.
inline std::vector<std::string> ReadFramed(const std::string& path) {
    const std::string data = ReadFile(path);
    std::vector<std::string> items;
    for (size_t pos = 0; pos + 4 <= data.size();) {
        const auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(data[pos + i])); };
        const size_t n = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        items.push_back(data.substr(pos + 4, n));
        pos += 4 + n;
    }
    return items;
}

// Runs the oracle with the given arguments; its standard output, or a test failure.
inline std::string RunOracle(const std::vector<std::string>& args) {
    std::vector<std::string> argv{testsupport::kPython3, OracleScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::ExecResult r = testsupport::RunProcess(argv, std::chrono::seconds(120));
    EXPECT_TRUE(r.Ok()) << r.Describe();
    return r.out;
}

}  // namespace quenvail::core::jsontest
