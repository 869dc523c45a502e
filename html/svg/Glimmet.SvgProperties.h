#pragma once
// A map from lower-case property names to their declared texts, looked up by string_view
// without building a key.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenvail::html {

struct TGlimmetSvgTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <typename TValue>
using TGlimmetSvgTextMap = std::unordered_map<std::string, TValue, TGlimmetSvgTextHash, std::equal_to<>>;

using TGlimmetSvgProperties = TGlimmetSvgTextMap<std::string>;

}  // namespace quenvail::html
