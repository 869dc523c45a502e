#pragma once
// Keys of their own for characters the keyboard map lacks (Cyrillic, Greek), so that
// xdotool types them as it types Latin letters. Without a key, xdotool changes the map
// around each keystroke and changes it back at once; a busy program that reads the
// keystroke after the change back sees no character at all.

#include <string>
#include <string_view>

#include "tests/desktop/DesktopSession.h"

namespace quenvail::testsupport {

// The keymap text (as xkbcomp writes it) with each of `characters` put
// on a key that has no symbols yet, highest key codes first. Throws std::runtime_error when
// the text has no key codes or symbols section, or too few spare keys.
std::string KeymapWithCharacters(const std::string& keymap, std::u32string_view characters);

// Loads into the session's X server its keymap with those characters added.
void MapCharactersOntoSpareKeys(const DesktopSession& session, std::u32string_view characters);

}  // namespace quenvail::testsupport
