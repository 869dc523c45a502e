// GDK key values as the engine's key codes: one table for every drawn control.

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include <cstddef>

#include "platform/widgets/Widgets.DrawnControl.h"

namespace quenvail::widgets {

namespace {

struct TKeyEntry {
    uint32_t keyval;
    uint16_t code;
};

using namespace keys;

constexpr TKeyEntry kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK},   {GDK_KEY_Tab, VK_TAB},         {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},    {GDK_KEY_KP_Enter, VK_RETURN}, {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},    {GDK_KEY_Control_L, VK_CONTROL}, {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},       {GDK_KEY_Alt_R, VK_MENU},      {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Escape, VK_ESCAPE},    {GDK_KEY_space, VK_SPACE},     {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_KP_Page_Up, VK_PRIOR}, {GDK_KEY_Page_Down, VK_NEXT},  {GDK_KEY_KP_Page_Down, VK_NEXT},
    {GDK_KEY_End, VK_END},          {GDK_KEY_KP_End, VK_END},      {GDK_KEY_Home, VK_HOME},
    {GDK_KEY_KP_Home, VK_HOME},     {GDK_KEY_Left, VK_LEFT},       {GDK_KEY_KP_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},            {GDK_KEY_KP_Up, VK_UP},        {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_KP_Right, VK_RIGHT},   {GDK_KEY_Down, VK_DOWN},       {GDK_KEY_KP_Down, VK_DOWN},
    {GDK_KEY_Insert, VK_INSERT},    {GDK_KEY_KP_Insert, VK_INSERT}, {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_KP_Delete, VK_DELETE}, {GDK_KEY_Menu, VK_APPS},       {GDK_KEY_KP_Add, VK_ADD},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT}, {GDK_KEY_KP_Multiply, VK_MULTIPLY}, {GDK_KEY_KP_Divide, VK_DIVIDE},
};

}  // namespace

uint16_t KeyCodeOfKeyval(uint32_t keyval, bool& shift) {
    shift = keyval == GDK_KEY_ISO_Left_Tab;
    // Letters by their capital, digits as they are: the codes are the ASCII of the key cap.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<uint16_t>(keyval - GDK_KEY_a + 'A');
    if ((keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) || (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9))
        return static_cast<uint16_t>(keyval);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return static_cast<uint16_t>(keyval - GDK_KEY_F1 + VK_F1);
    for (const TKeyEntry& entry : kKeys)
        if (entry.keyval == keyval) return entry.code;
    const uint32_t character = gdk_keyval_to_unicode(keyval);
    // The keypad's operator characters act as the keypad keys wherever they are typed, so a
    // keyboard without a keypad has them too.
    switch (character) {
        case '*': return VK_MULTIPLY;
        case '+': return VK_ADD;
        case '-': return VK_SUBTRACT;
        case '/': return VK_DIVIDE;
        default: break;
    }
    // Any other key that types a character (punctuation, letters of other scripts): its
    // character follows from the input method, so the owner may prepare for it.
    if (character >= 0x20 && character != 0x7f) return VK_PACKET;
    return 0;
}

}  // namespace quenvail::widgets
