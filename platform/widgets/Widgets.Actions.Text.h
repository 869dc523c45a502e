#pragma once
// Captions, hints and shortcuts as the program writes them, turned into what GTK shows.
// Pure functions: no toolkit state, no main-thread requirement.

#include <gdk/gdk.h>

#include <string>
#include <string_view>

namespace quenvail::widgets {

// "&File" marks F as the mnemonic; GTK marks it with "_". A literal "_" must be doubled so
// that GTK shows it, and "&&" is a literal "&". A lone "&" at the end is dropped.
std::string MnemonicToGtk(std::string_view caption);
// The caption without its mnemonic marks ("&&" stays one "&").
std::string StripMnemonic(std::string_view caption);
// A hint may hold "short|long": the tooltip shows the short part.
std::string ShortHint(std::string_view hint);

// A key with its modifiers (Ctrl, Shift, Alt). Letters are kept in lower case, as
// accelerators compare them.
struct TShortCut {
    guint Key = 0;
    GdkModifierType Modifiers = GdkModifierType(0);
    bool Empty() const { return Key == 0; }
    bool operator==(const TShortCut&) const = default;
};

TShortCut ShortCut(guint key, GdkModifierType modifiers);
// "Ctrl+P", "Shift+Ctrl+F5", "Alt+Enter", "Del": the modifier names Ctrl, Shift, Alt, Meta
// in any order, then one key (a letter or digit, F1-F24, or a name such as Del, Ins, Esc,
// Enter, Space, Tab, Home, End, PgUp, PgDn, Left, Right, Up, Down, BkSp, or a GDK key
// name). Empty text gives the empty shortcut; anything else raises EWidgetError.
TShortCut TextToShortCut(std::string_view text);
// The text TextToShortCut reads back ("Ctrl+P"), empty for the empty shortcut.
std::string ShortCutToText(const TShortCut& shortcut);

}  // namespace quenvail::widgets
