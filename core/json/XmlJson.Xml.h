#pragma once
// A reader of XML documents that may come from anyone (a catalog file received from
// another person): elements with their attributes in document order and their text, and
// nothing that makes the reader reach outside the bytes or grow beyond them. A document
// type declaration is refused (so no entity can be declared, no external file named), the
// only references are the five predefined entities and character references, nesting and
// size are bounded, and a fault is a result with its place, never an exception. Names keep
// their case. Comments and processing instructions (the XML declaration) are skipped; the
// document must be UTF-8.
//
// Reading never recurses, so a deep document cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::core {

struct TXmlElement {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;  // in document order
    std::vector<std::unique_ptr<TXmlElement>> Children;
    std::string Text;  // the element's own character data, joined; runs of white space alone dropped

    // The attribute's value, or nullptr.
    [[nodiscard]] const std::string* Attribute(std::string_view name) const;
    // The first child of that name, or nullptr.
    [[nodiscard]] const TXmlElement* Child(std::string_view name) const;
};

struct TXmlLimits {
    uint64_t MaxBytes = 64u << 20;
    uint32_t MaxDepth = 64;
    uint32_t MaxAttributes = 64;   // per element
    uint32_t MaxNameBytes = 256;
    uint32_t MaxElements = 1000000;  // keeps memory near the size of the bytes
};

// Reads the whole document into root (replaced). Ok, or Truncated, Malformed, Limit or
// Unsupported (a document type declaration) with the byte offset where it was seen.
[[nodiscard]] rtl::TParseResult ReadXml(std::span<const uint8_t> bytes, TXmlElement& root,
                                        const TXmlLimits& limits = {});

// The document as UTF-8 text: the XML declaration, then one element a line indented by two
// spaces a level; an element with text is written on one line with all it holds, its text
// before its children. Values are escaped so that ReadXml gives them back as they are (tabs
// and line breaks in attributes as references).
[[nodiscard]] std::string WriteXml(const TXmlElement& root);

}  // namespace quenvail::core
