// Any bytes given to ParseUTF8 either raise one of the two documented errors (with a place
// inside the text) or give a tree that, written compact or pretty and parsed again, is the
// same tree. Bytes that decode as UTF-8 encode back to themselves.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/json/XmlJson.Common.h"
#include "core/json/XmlJson.Json.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::core;

namespace JsonParseFuzz {

bool SameNode(const TJsonNode& a, const TJsonNode& b) {
    return a.Kind == b.Kind && a.Name == b.Name && a.Value == b.Value && a.Count == b.Count;
}

// Walks both trees in step through their links (no recursion: parsed trees may be deep).
bool SameTree(const TJsonNode& a, const TJsonNode& b) {
    const TJsonNode* x = &a;
    const TJsonNode* y = &b;
    for (;;) {
        if (!SameNode(*x, *y)) return false;
        if (x->FirstChild != nullptr) {
            x = x->FirstChild;
            y = y->FirstChild;
            continue;
        }
        while (x != &a && x->NextSibling == nullptr) {
            if (y->NextSibling != nullptr) return false;
            x = x->Parent;
            y = y->Parent;
        }
        if (x == &a) return true;
        x = x->NextSibling;
        y = y->NextSibling;
        if (y == nullptr) return false;
    }
}

void CheckParseError(const EJsonParseError& e, size_t units) {
    if (e.Position() < 1 || static_cast<size_t>(e.Position()) > units + 1 || e.Line() < 1 || e.Column() < 1 ||
        e.Column() > e.Position())
        std::abort();
}

}  // namespace JsonParseFuzz

QUENVAIL_FUZZ_TARGET(JsonParseFuzz) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string units;
    try {
        units = Utf8ToUnicode(bytes, false);
    } catch (const EXmlJsonUnicodeError&) {
        // Skipping a leading mark changes nothing about where the bytes go wrong.
        TJsonDocument doc;
        try {
            doc.ParseUTF8(bytes);
        } catch (const EXmlJsonUnicodeError&) {
            return 0;
        }
        std::abort();
    }
    if (UnicodeToUtf8(units) != bytes) std::abort();

    TJsonDocument doc;
    try {
        doc.ParseUTF8(bytes);
    } catch (const EJsonParseError& e) {
        CheckParseError(e, units.size());
        if (doc.Root) std::abort();  // a failed parse installs nothing
        return 0;
    }
    if (!doc.Root) std::abort();

    for (const bool pretty : {false, true}) {
        const std::u16string text = doc.ToText(pretty, u"  ", u"\n");
        TJsonDocument again;
        again.Parse(text);
        if (!SameTree(*doc.Root, *again.Root)) std::abort();
        // Writing is stable: the text read back writes to the same text.
        if (again.ToText(pretty, u"  ", u"\n") != text) std::abort();
        std::ostringstream saved;
        doc.SaveToStream(&saved, pretty);
        if (saved.str() != UnicodeToUtf8(text)) std::abort();
    }
    return 0;
}
