// Any reply bytes through the reply check: a version it takes is short, version-like and
// found in the reply itself; a refusal points inside the reply.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "app/update/General.OnlineUpdate.h"
#include "tests/fuzz/FuzzTarget.h"

QUENVAIL_FUZZ_TARGET(VersionReplyFuzz) {
    using namespace quenvail::app;
    std::string version;
    const TVersionReplyResult result = ParseVersionReply(std::span(data, size), version);
    if (!result) {
        if (!version.empty() || result.Offset() > size) std::abort();
        return 0;
    }
    if (version.empty() || version.size() > kMaxVersionLength) std::abort();
    const auto allowed = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
    };
    if (!std::all_of(version.begin(), version.end(), allowed)) std::abort();
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (reply.find(version) == std::string_view::npos) std::abort();
    return 0;
}
