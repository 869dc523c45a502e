#pragma once
// Base64 of RFC 4648 section 4 (the "+/" alphabet, "=" padding) as HTTP Basic
// authentication, SMTP authentication and PEM bodies use it.
//
// Two decoders: the strict one takes only the canonical text (the alphabet, padding to a
// multiple of four, nothing else, the unused bits of the last character zero), as the
// encoder writes it; the lenient one reads bodies that were wrapped into lines (MIME, PEM):
// it skips blanks and line breaks and does without the padding. Both refuse any other
// character, padding in the middle, and a last group of a single character.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::rtl {

std::string Base64Encode(std::span<const uint8_t> data);
std::string Base64Encode(std::string_view data);

// nullopt unless text is canonical Base64; "" decodes to no bytes.
[[nodiscard]] std::optional<std::vector<uint8_t>> Base64DecodeStrict(std::string_view text);
// As the strict form, but blanks, tabs, CR and LF anywhere are skipped, the padding may be
// left out and unused bits that are not zero are ignored.
[[nodiscard]] std::optional<std::vector<uint8_t>> Base64DecodeLenient(std::string_view text);

// The 6-bit value of an alphabet character, -1 for anything else (also for '=').
int Base64SextetOf(char c);

}  // namespace quenvail::rtl
