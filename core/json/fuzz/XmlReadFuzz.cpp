// Any bytes given to ReadXml give a result, never a crash, a hang or a read outside the
// input: on success the tree keeps within the limits, and WriteXml's text of it reads back
// and, once written again, stays the same; on failure the offset lies within the input.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/json/XmlJson.Xml.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::core;

QUENVAIL_FUZZ_TARGET(XmlReadFuzz) {
    TXmlLimits limits;
    limits.MaxDepth = 16;
    TXmlElement root;
    const auto result = ReadXml(std::span<const uint8_t>(data, size), root, limits);
    if (!result) {
        if (result.Offset() > size) std::abort();
        return 0;
    }
    // Walks the tree without recursion, checking the depth bound.
    std::vector<std::pair<const TXmlElement*, uint32_t>> stack = {{&root, 1}};
    while (!stack.empty()) {
        const auto [element, depth] = stack.back();
        stack.pop_back();
        if (depth > limits.MaxDepth || element->Name.empty()) std::abort();
        for (const auto& child : element->Children) stack.emplace_back(child.get(), depth + 1);
    }
    // Text of white space alone is dropped on reading, so the second writing is the fixed one.
    const std::string first = WriteXml(root);
    TXmlElement again;
    if (!ReadXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(first.data()), first.size()), again, limits))
        std::abort();
    const std::string second = WriteXml(again);
    TXmlElement third;
    if (!ReadXml(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(second.data()), second.size()), third, limits))
        std::abort();
    if (WriteXml(third) != second) std::abort();
    return 0;
}
