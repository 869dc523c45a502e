#pragma once
// Finds the English texts that the program's sources pass as literals to the dictionary
// (Translate, TranslatePlural, FormatPlural, FormatPluralArgs), so a test can hold the
// resource to them. Adjacent literals are joined as the compiler does; an argument that
// is not a literal is not a text of the resource and is passed over.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::core::testing_i18n {

struct SourceText {
    std::string File;
    int Line = 0;
    std::string Function;
    std::string Singular;  // Translate: the text; plural functions: the singular text
    std::string Plural;    // plural functions only
};

inline bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads one or more adjacent string literals at pos (after blanks); false when the text
// there is not a literal.
inline bool ReadLiteral(std::string_view src, size_t& pos, std::string& out) {
    auto skipBlanks = [&](size_t p) {
        while (p < src.size() && (src[p] == ' ' || src[p] == '\t' || src[p] == '\n' || src[p] == '\r')) ++p;
        return p;
    };
    size_t p = skipBlanks(pos);
    if (p >= src.size() || src[p] != '"') return false;
    out.clear();
    while (p < src.size() && src[p] == '"') {
        ++p;
        while (p < src.size() && src[p] != '"') {
            if (src[p] == '\\' && p + 1 < src.size()) {
                const char e = src[++p];
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case 'r': out += '\r'; break;
                    case 'x': {
                        int v = 0;
                        while (p + 1 < src.size() && std::isxdigit(static_cast<unsigned char>(src[p + 1])))
                            v = v * 16 + std::stoi(std::string(1, src[++p]), nullptr, 16);
                        out += static_cast<char>(v);
                        break;
                    }
                    default: out += e;
                }
                ++p;
            } else {
                out += src[p++];
            }
        }
        ++p;  // the closing quote
        p = skipBlanks(p);
    }
    pos = p;
    return true;
}

// The dictionary calls with literal texts in one source text.
inline std::vector<SourceText> FindSourceTexts(std::string_view src, const std::string& file) {
    static constexpr std::string_view kFunctions[] = {"TranslatePlural", "FormatPluralArgs", "FormatPlural",
                                                      "Translate"};
    std::vector<SourceText> found;
    for (size_t i = 0; i < src.size(); ++i) {
        if (i > 0 && IsIdentChar(src[i - 1])) continue;
        for (std::string_view fn : kFunctions) {
            if (src.substr(i, fn.size()) != fn) continue;
            size_t p = i + fn.size();
            if (p < src.size() && IsIdentChar(src[p])) continue;
            while (p < src.size() && (src[p] == ' ' || src[p] == '\n' || src[p] == '\r' || src[p] == '\t')) ++p;
            if (p >= src.size() || src[p] != '(') continue;
            ++p;
            SourceText t;
            t.File = file;
            t.Line = 1 + static_cast<int>(std::count(src.begin(), src.begin() + static_cast<ptrdiff_t>(i), '\n'));
            t.Function = fn;
            if (!ReadLiteral(src, p, t.Singular)) break;
            if (fn != "Translate") {
                if (p >= src.size() || src[p] != ',') break;
                ++p;
                if (!ReadLiteral(src, p, t.Plural)) break;
            }
            found.push_back(std::move(t));
            break;
        }
    }
    return found;
}

// Every such call in the C++ sources under root, leaving out tests, benchmarks, fuzz
// targets and build trees (their texts are fixtures, not the program's).
inline std::vector<SourceText> FindProgramTexts(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<SourceText> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name.starts_with(".") || name.starts_with("build") || name == "tests" || name == "benchmarks" ||
                name == "fuzz")
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto texts = FindSourceTexts(ss.str(), fs::relative(it->path(), root).string());
        all.insert(all.end(), texts.begin(), texts.end());
    }
    return all;
}

}  // namespace quenvail::core::testing_i18n
