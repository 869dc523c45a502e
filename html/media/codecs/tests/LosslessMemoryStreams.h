#pragma once
// Generated lossless streams that try to make the decoder hold too much memory: many prefix
// code groups, and a bundled picture whose coded size is small but whose full size is not.

#include <cstdint>
#include <vector>

namespace quenvail::html::testing {

// A 4 × 4 picture whose single entropy block names group 65,535 of 65,536 groups of simple
// codes (about 160 KB); group 65,535 codes every pixel as kUnusedGroupsColour.
inline constexpr uint32_t kUnusedGroupsColour = 0xFF334455;
std::vector<uint8_t> MakeUnusedGroupsStream();

// A 1024 × 1024 picture whose 65,536 entropy blocks each name a group of their own.
std::vector<uint8_t> MakeDistinctGroupsStream();

// A side × side picture of two colours, eight pixels bundled into each coded pixel and coded
// as one literal and long copies: index i of the picture is bit (i % 8) of kBundledPattern.
inline constexpr uint8_t kBundledPattern = 0xB2;
inline constexpr uint32_t kBundledColours[2] = {0xFF00FF00, 0x80123456};
std::vector<uint8_t> MakeBundledStream(int side);

}  // namespace quenvail::html::testing
