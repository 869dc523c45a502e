#pragma once
// Interned names: every tag, pseudo-class, CSS property, unit, keyword, at-rule and media
// word the engine compares often is turned once into a 32-bit id and compared as a number
// from then on. The built-in names have fixed ids (TGlimmetStringId); any other text gets
// the next free id the first time it is interned. Ids are never reused.
//
// The table is process-wide and unlocked: the engine runs on the main thread only, and
// debug builds stop on a call from another thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::html {

// One member per built-in name, numbered from 0 in the order of Glimmet.StringIds.def. A
// member's text is its name without "psid_", every '_' read as '-'.
enum TGlimmetStringId : int32_t {
#define QV_STRING_ID(member) member,
#include "html/base/Glimmet.StringIds.def"
#undef QV_STRING_ID
    psid_count_
};

inline constexpr int32_t kNoStringId = -1;

// The ids of the empty text (381) and of "*" (382, the universal selector's tag).
extern int32_t EmptyNameId;
extern int32_t UniversalTagId;

// Names shorter than three characters or not starting with "--" are ASCII lower-cased;
// custom property names keep their case.
int32_t GetStringId(std::string_view name);
// Exact, case-sensitive.
int32_t InternString(std::string_view text);
// Asks the memory system for the table's slot where a look-up of exactly this text (as
// InternString takes it) begins, so that interning it a little later finds the slot in the
// cache. Only a hint: the table does not change.
void PrefetchStringId(std::string_view text);
// The empty text for an id outside the table.
const std::string& StringIdName(int32_t id);
// A custom property name, or a known name whose id lies in the property block. Never
// interns.
bool IsCssPropertyName(std::string_view name);
// The text of a built-in id, computed from the member's name.
std::string StringIdEnumName(int32_t id);

}  // namespace quenvail::html
