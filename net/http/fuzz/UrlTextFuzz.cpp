// URLs from the settings must never crash their parser, and what ParseURL gives must hold
// together.
#include "net/http/Net.UrlClient.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(UrlTextFuzz) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const TUrlParts parts = TUrlClient::ParseURL(text);
    if (parts.Path.empty() || parts.Path[0] != '/') std::abort();
    if (parts.Host.find('/') != std::string::npos || parts.Port == 0) std::abort();
    if (parts.Host.size() + parts.Path.size() > text.size() + 1) std::abort();
    return 0;
}
