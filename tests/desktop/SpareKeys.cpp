/*
 * Gives characters keys of their own by editing the text of an X keymap. The keymap is dumped with
 * xkbcomp into the session's runtime folder, rewritten there and loaded back into the same
 * display. The rewriting collects the declared key codes, rules out keys that already have a
 * symbols entry, and adds one entry per character at the end of the symbols section.
 */
#include "tests/desktop/SpareKeys.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quenvail::testsupport {
namespace {

// The text of the section that starts with `kind` ("xkb_keycodes"), from its opening brace
// to its closing "};" at the start of a line; npos pair when there is none.
std::pair<size_t, size_t> Section(const std::string& keymap, const std::string& kind) {
    const size_t start = keymap.find(kind);
    if (start == std::string::npos) return {std::string::npos, std::string::npos};
    const size_t open = keymap.find('{', start);
    const size_t close = keymap.find("\n};", open);
    if (open == std::string::npos || close == std::string::npos) return {std::string::npos, std::string::npos};
    // The end is the position of the closing brace itself, so text inserted there stays inside the
    // section.
    return {open, close + 1};
}

}  // namespace

std::string KeymapWithCharacters(const std::string& keymap, std::u32string_view characters) {
    const auto [codesBegin, codesEnd] = Section(keymap, "xkb_keycodes");
    const auto [symbolsBegin, symbolsEnd] = Section(keymap, "xkb_symbols");
    if (codesBegin == std::string::npos || symbolsBegin == std::string::npos)
        throw std::runtime_error("the keymap has no key codes or no symbols");

    std::map<int, std::string, std::greater<>> codes;  // highest first
    const std::string codesText = keymap.substr(codesBegin, codesEnd - codesBegin);
    // A line "<AE01> = 10;" yields codes[10] = "AE01"; alias lines do not match, as a word
    // precedes their first bracket.
    static const std::regex code(R"(\n\s*<([A-Za-z0-9+_-]+)>\s*=\s*(\d+)\s*;)");
    for (std::sregex_iterator it(codesText.begin(), codesText.end(), code), end; it != end; ++it)
        codes[std::stoi((*it)[2])] = (*it)[1];
    std::set<std::string> used;
    const std::string symbolsText = keymap.substr(symbolsBegin, symbolsEnd - symbolsBegin);
    static const std::regex key(R"(\bkey\s*<([A-Za-z0-9+_-]+)>)");
    for (std::sregex_iterator it(symbolsText.begin(), symbolsText.end(), key), end; it != end; ++it)
        used.insert((*it)[1]);

    std::ostringstream added;
    auto spare = codes.begin();
    // A character given twice takes two keys.
    for (const char32_t c : characters) {
        while (spare != codes.end() && used.contains(spare->second)) ++spare;
        if (spare == codes.end()) throw std::runtime_error("the keymap has too few spare keys");
        char name[16];
        // U+0416 becomes "U0416"; larger values simply use more digits.
        std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(c));
        added << "    key <" << spare->second << "> { [ " << name << " ] };\n";
        // Marking the key as used is what makes the loop above step past it for the next
        // character.
        used.insert(spare->second);
    }
    std::string result = keymap;
    result.insert(symbolsEnd, added.str());
    return result;
}

void MapCharactersOntoSpareKeys(const DesktopSession& session, std::u32string_view characters) {
    const std::string path = session.RuntimeDir() + "/keymap-" + std::to_string(::getpid()) + ".xkb";
    const ExecResult dumped = session.Run({"xkbcomp", "-xkb", session.Display(), path});
    if (!dumped.Ok()) throw std::runtime_error("xkbcomp could not read the keymap: " + dumped.Describe());
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    // The old text is already in memory when the file is truncated, and the temporary stream
    // closes at the end of this statement, before xkbcomp reads the file.
    std::ofstream(path, std::ios::trunc) << KeymapWithCharacters(text.str(), characters);
    const ExecResult loaded = session.Run({"xkbcomp", path, session.Display()});
    ::unlink(path.c_str());
    // Checked after the unlink, so a keymap that fails to load leaves no file either.
    if (!loaded.Ok()) throw std::runtime_error("xkbcomp could not load the keymap: " + loaded.Describe());
}

}  // namespace quenvail::testsupport
