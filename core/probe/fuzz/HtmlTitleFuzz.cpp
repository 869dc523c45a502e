// Web pages come from any device on the LAN: the title search must stay inside the page,
// give at most 32 trimmed bytes, and never split a character of a well-formed page; and any
// bytes, cleaned as a name, must give a name that is safe to keep.
#include "core/probe/Core.ThreadPool.h"

#include <cstdlib>
#include <string>

#include "crypto/Wirelo.Crypto.Functions.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::core;

QUENVAIL_FUZZ_TARGET(HtmlTitleFuzz) {
    // An exact-size copy so that a read past the end is caught.
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::string title = ExtractHtmlTitle(page);
    if (title.size() > 32) std::abort();
    if (!title.empty() && (static_cast<uint8_t>(title.front()) <= 32 || static_cast<uint8_t>(title.back()) <= 32))
        std::abort();
    if (page.find(title) == std::string::npos) std::abort();
    // A page of well-formed UTF-8 gives a well-formed title.
    if (quenvail::crypto::Utf8BytesToString(page) == page && quenvail::crypto::Utf8BytesToString(title) != title)
        std::abort();
    // Any bytes give a kept name: valid UTF-8 of at most 255 bytes without a control byte.
    const std::string clean = CleanNetworkName(page);
    if (quenvail::crypto::Utf8BytesToString(clean) != clean || clean.size() > 255) std::abort();
    for (const char c : clean)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) std::abort();
    return 0;
}
