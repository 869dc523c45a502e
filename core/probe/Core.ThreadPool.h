#pragma once
// What the probes of one host leave behind and how it becomes a name and a web port: the
// page title of a web reply, the statuses that count as a web server, the choice of the web
// port, and the cleaning every name from the network goes through. Names are data chosen by
// a device on the LAN: nothing in them is interpreted, and every name leaves here as valid
// UTF-8.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::core {

// The web ports probed, in the order they count.
inline constexpr std::array<uint16_t, 3> WebPorts = {80, 8000, 8080};

// The first text that is not empty, or the empty text.
std::string FirstNonEmpty(const std::vector<std::string>& texts);
// 200, 301, 302, 303, 307 and 401.
bool IsWebServerStatus(int32_t code);
// The text between "<TITLE>" and "</TITLE>" (ASCII letters in any case, no attributes)
// within the first 8192 bytes of a page: at most 32 bytes, cut before a UTF-8 character
// that would not fit whole, then trimmed. Not entity-decoded; white space inside is kept.
std::string ExtractHtmlTitle(std::string_view body);
// Every character with a code of 32 or less removed at both ends.
std::string_view TrimName(std::string_view name);
// A name from the network as the program's text: trimmed, and every ill-formed UTF-8
// sequence replaced by U+FFFD.
std::string CleanNetworkName(std::string_view raw);

// The first port whose status counts as a web server, with its page title (empty unless
// that reply was a 200 with a title). False, port 0 and no title when none counts.
bool FindWebPort(const std::array<int32_t, 3>& statuses, const std::array<std::string, 3>& titles, uint16_t& port,
                 std::string& title);

}  // namespace quenvail::core
