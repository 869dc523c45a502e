#pragma once
// The document type declaration of an SVG text: where it lies, and the expansion of the
// internal entities its subset declares. The XML reader knows no entities of its own beyond
// the predefined and numeric ones, so the loader expands these first and then removes the
// declaration.
//
// The expansion makes one pass over the text with a map of the declared names, so its cost
// is linear in the text and in what it inserts, whatever the number of entities.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvail::html {

// At most this many bytes of entity values are inserted into one text; a reference whose value
// would exceed what is left ends the expansion (the references before it stay expanded).
inline constexpr int64_t kSvgEntityBudget = 1048576;

// The bytes of a declaration: from its "<!DOCTYPE" up to and including its closing ">", or to
// the end of the text when it has none.
struct TGlimmetDoctypeRange {
    size_t Start = 0;
    size_t End = 0;  // one past the declaration's last byte
};

// The first "<!DOCTYPE" (exact case) of the text. Its end is the first ">" after the keyword,
// a "[" passing over everything up to the next "]" (the internal subset).
[[nodiscard]] std::optional<TGlimmetDoctypeRange> FindDoctypeDeclaration(std::string_view text);

// The text after the declaration with every reference "&name;" to an internal entity of its
// subset replaced by the entity's value. The first declaration of a name wins; external and
// parameter entities are passed over; inserted values are not scanned again, so a value
// naming another entity keeps that reference as written. Names holding "&" or ";" cannot be
// referred to. Without a subset inside the declaration the text after it comes back unchanged.
[[nodiscard]] std::string ExpandDoctypeEntities(std::string_view text, TGlimmetDoctypeRange declaration);

// The text without its declaration, the entities expanded; false (and `result` untouched)
// when the text has no declaration.
bool StripDoctypeDeclaration(std::string_view text, std::string& result);

}  // namespace quenvail::html
