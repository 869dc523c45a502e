/*
 * Converts captions, hints and shortcut texts between the program's notation and GTK's. Captions
 * are rewritten in one pass over their bytes. Shortcut text loses its modifiers from the left, the
 * remainder is looked up as a key, and ShortCut normalises the result so that it can be compared.
 * Writing a shortcut back uses the same name table as reading it.
 */
#include "platform/widgets/Widgets.Actions.Text.h"

#include <array>
#include <cctype>
#include <cstring>

#include "platform/widgets/Widgets.Errors.h"

namespace quenvail::widgets {

// "&Save_As && Go" becomes "_Save__As & Go".
std::string MnemonicToGtk(std::string_view caption) {
    std::string out;
    out.reserve(caption.size() + 4);
    for (size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                // Skips the second "&", which would otherwise be read as a mark of its own.
                ++i;
            } else if (i + 1 < caption.size()) {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

std::string StripMnemonic(std::string_view caption) {
    std::string out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            // A single "&" is dropped wherever it stands: "&Fit && Go" gives "Fit & Go".
            continue;
        }
        out += caption[i];
    }
    return out;
}

// "Open|Open a file" gives "Open"; a hint without a bar is returned whole, and one starting with a
// bar gives an empty text.
std::string ShortHint(std::string_view hint) {
    const size_t bar = hint.find('|');
    return std::string(bar == std::string_view::npos ? hint : hint.substr(0, bar));
}

namespace {

struct KeyName {
    const char* name;
    guint key;
};

// The names the program's tables use, first one of each key is the one written back.
constexpr std::array<KeyName, 20> kKeyNames{{
    {"Del", GDK_KEY_Delete},      {"Delete", GDK_KEY_Delete}, {"Ins", GDK_KEY_Insert},
    {"Insert", GDK_KEY_Insert},   {"Esc", GDK_KEY_Escape},    {"Escape", GDK_KEY_Escape},
    {"Enter", GDK_KEY_Return},    {"Return", GDK_KEY_Return}, {"Space", GDK_KEY_space},
    {"Tab", GDK_KEY_Tab},         {"Home", GDK_KEY_Home},     {"End", GDK_KEY_End},
    {"PgUp", GDK_KEY_Page_Up},    {"PgDn", GDK_KEY_Page_Down}, {"Left", GDK_KEY_Left},
    {"Right", GDK_KEY_Right},     {"Up", GDK_KEY_Up},         {"Down", GDK_KEY_Down},
    {"BkSp", GDK_KEY_BackSpace},  {"Backspace", GDK_KEY_BackSpace},
}};

// Equal lengths keep b[i] in range. The casts matter because std::tolower is undefined for
// negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Returns 0 when nothing matches. The name must not be empty, since name[0] is read;
// TextToShortCut checks this before calling.
guint KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalnum(c)) return gdk_keyval_to_lower(gdk_unicode_to_keyval(c));
        if (std::isgraph(c)) return gdk_unicode_to_keyval(c);
        return 0;
    }
    for (const KeyName& k : kKeyNames)
        if (EqualsNoCase(name, k.name)) return k.key;
    // A lone "F" was already taken as a letter above. For "F12" n goes 1, then 1 * 10 + 2 = 12,
    // giving GDK_KEY_F1 + 11; "F0" and "F25" give 0.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n >= 1 && n <= 24 ? GDK_KEY_F1 + static_cast<guint>(n - 1) : 0;
    }
    // GDK needs a terminated string, which a string_view does not promise.
    const std::string copy(name);
    const guint key = gdk_keyval_from_name(copy.c_str());
    return key == GDK_KEY_VoidSymbol ? 0 : key;
}

// The first table match wins, so GDK_KEY_Delete is written "Del". Letters are kept in lower case
// and shown in upper case: the key p gives "P".
std::string NameOfKey(guint key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    if (key >= GDK_KEY_F1 && key <= GDK_KEY_F24) return "F" + std::to_string(key - GDK_KEY_F1 + 1);
    const guint32 ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
    // Printable ASCII without the space, which the table names.
    if (ch > 0x20 && ch < 0x7f) return std::string(1, static_cast<char>(ch));
    const char* name = gdk_keyval_name(key);
    return name ? name : "";
}

}  // namespace

TShortCut ShortCut(guint key, GdkModifierType modifiers) {
    TShortCut s;
    s.Key = gdk_keyval_to_lower(key);
    // Drops state bits such as Caps Lock and mouse buttons, which would make equal shortcuts
    // compare unequal.
    s.Modifiers = GdkModifierType(modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK |
                                               GDK_META_MASK | GDK_SUPER_MASK));
    return s;
}

TShortCut TextToShortCut(std::string_view text) {
    if (text.empty()) return {};
    unsigned mods = 0;
    std::string_view rest = text;
    for (;;) {
        // A "+" as the key itself ("Ctrl++") is the last character.
        const size_t plus = rest.size() > 1 ? rest.find('+') : std::string_view::npos;
        if (plus == std::string_view::npos) break;
        const std::string_view part = rest.substr(0, plus);
        if (EqualsNoCase(part, "Ctrl")) mods |= GDK_CONTROL_MASK;
        else if (EqualsNoCase(part, "Shift")) mods |= GDK_SHIFT_MASK;
        else if (EqualsNoCase(part, "Alt")) mods |= GDK_MOD1_MASK;
        else if (EqualsNoCase(part, "Meta")) mods |= GDK_META_MASK;
        else throw EWidgetError("Unknown modifier \"" + std::string(part) + "\" in shortcut \"" +
                                std::string(text) + "\"");
        rest = rest.substr(plus + 1);
    }
    // "Ctrl+" leaves nothing for the key and ends in the exception below.
    const guint key = rest.empty() ? 0 : KeyFromName(rest);
    if (key == 0)
        throw EWidgetError("Unknown key \"" + std::string(rest) + "\" in shortcut \"" +
                           std::string(text) + "\"");
    return ShortCut(key, GdkModifierType(mods));
}

// Modifiers are written in a fixed order whatever order was read: "Ctrl+Shift+P" comes back as
// "Shift+Ctrl+P".
std::string ShortCutToText(const TShortCut& shortcut) {
    if (shortcut.Empty()) return {};
    std::string out;
    if (shortcut.Modifiers & GDK_SHIFT_MASK) out += "Shift+";
    if (shortcut.Modifiers & GDK_CONTROL_MASK) out += "Ctrl+";
    if (shortcut.Modifiers & GDK_MOD1_MASK) out += "Alt+";
    if (shortcut.Modifiers & GDK_META_MASK) out += "Meta+";
    return out + NameOfKey(shortcut.Key);
}

}  // namespace quenvail::widgets
